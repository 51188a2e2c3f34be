#include "wmsclient/resources/ShellResources.h"

#include <QImage>
#include <QResource>
#include <QtEndian>

using namespace Qt::StringLiterals;

void InitShellResources()
{
    Q_INIT_RESOURCE(WmsClient);
}

QPixmap LoginPicture(const QString &name)
{
    const QResource raw(u":/login/%1.raw"_s.arg(name));
    const auto *data = raw.data();
    constexpr qint64 head = 12;
    if (raw.compressionAlgorithm() == QResource::NoCompression && data && raw.size() >= head) {
        const quint32 width = qFromLittleEndian<quint32>(data);
        const quint32 height = qFromLittleEndian<quint32>(data + 4);
        const auto format = QImage::Format(qFromLittleEndian<quint32>(data + 8));
        if ((format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) &&
            width > 0 && width <= 4096 && height > 0 && height <= 4096 &&
            raw.size() == head + qint64(width) * height * 4) {
            // Wraps the program's own bytes; the pixmap takes its copy.
            const QImage image(data + head, int(width), int(height), int(width) * 4, format);
            return QPixmap::fromImage(image);
        }
    }
    return QPixmap(u":/login/%1.png"_s.arg(name)); // the same picture, decoded
}
