// Writes a picture as the pixels the screen takes, so that the shell shows it without
// decoding it at start:
//   wms-raw-picture <in.png> <out.raw>
// out.raw: width, height and QImage format (32-bit, little-endian each), then the rows: RGB32
// for an opaque picture, premultiplied ARGB32 for one with transparency.
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

int main(int argc, char *argv[])
{
    constexpr char usage[] = "usage: wms-raw-picture IN.png OUT.raw (a build step of WmsClient)\n";
    if (argc == 2 && (qstrcmp(argv[1], "--help") == 0 || qstrcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    const QImage read(QString::fromLocal8Bit(argv[1]));
    const QImage image = read.convertToFormat(read.hasAlphaChannel()
                                                  ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (image.isNull() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const quint32 size[] = {qToLittleEndian(quint32(image.width())),
                            qToLittleEndian(quint32(image.height())),
                            qToLittleEndian(quint32(image.format()))};
    out.write(reinterpret_cast<const char *>(size), sizeof size);
    for (int y = 0; y < image.height(); ++y)
        out.write(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return out.flush() ? 0 : 1;
}
