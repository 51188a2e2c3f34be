// Writes a picture as the pixels the screen takes, so that the shell shows it without
// decoding it at start:
//   wms-raw-picture <in.png> <out.raw>
// out.raw: width and height (32-bit, little-endian), then the rows in QImage's RGB32 form.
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
    const QImage image = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (image.isNull() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const quint32 size[] = {qToLittleEndian(quint32(image.width())),
                            qToLittleEndian(quint32(image.height()))};
    out.write(reinterpret_cast<const char *>(size), sizeof size);
    for (int y = 0; y < image.height(); ++y)
        out.write(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return out.flush() ? 0 : 1;
}
