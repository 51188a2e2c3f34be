#include "wmsclient/resources/ShellResources.h"

#include <QImage>
#include <QResource>
#include <QtEndian>

using namespace Qt::StringLiterals;

void InitShellResources()
{
    Q_INIT_RESOURCE(WmsClient);
}

QPixmap LoginBackground()
{
    const QResource raw(u":/login/background.raw"_s);
    const auto *data = raw.data();
    constexpr qint64 head = 8;
    if (raw.compressionAlgorithm() == QResource::NoCompression && data && raw.size() >= head) {
        const quint32 width = qFromLittleEndian<quint32>(data);
        const quint32 height = qFromLittleEndian<quint32>(data + 4);
        if (width > 0 && width <= 4096 && height > 0 && height <= 4096 &&
            raw.size() == head + qint64(width) * height * 4) {
            // Wraps the program's own bytes; the pixmap takes its copy.
            const QImage image(data + head, int(width), int(height), int(width) * 4,
                               QImage::Format_RGB32);
            return QPixmap::fromImage(image);
        }
    }
    return QPixmap(u":/login/background.png"_s); // the same picture, decoded
}
