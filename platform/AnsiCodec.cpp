#include "platform/AnsiCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// Stateless, so that a trailing lone lead byte is reported instead of swallowed.
constexpr auto codecFlags = QStringConverter::Flag::Stateless;
} // namespace

namespace Ansi {

QByteArray encode(const QString &text, bool *lossless)
{
    QStringEncoder encoder("GBK", codecFlags);
    Q_ASSERT(encoder.isValid());
    QByteArray bytes = encoder.encode(text);
    if (lossless)
        *lossless = !encoder.hasError();
    return bytes;
}

QString decode(const QByteArray &bytes, bool *lossless)
{
    QStringDecoder decoder("GBK", codecFlags);
    Q_ASSERT(decoder.isValid());
    QString text = decoder.decode(bytes);
    bool ok = !decoder.hasError();
    // The converter drops a trailing lone lead byte; keep a visible trace of it.
    qsizetype i = 0;
    while (i < bytes.size())
        i += uchar(bytes.at(i)) < 0x80 ? 1 : 2;
    if (i > bytes.size()) {
        text += QChar(QChar::ReplacementCharacter);
        ok = false;
    }
    if (lossless)
        *lossless = ok;
    return text;
}

} // namespace Ansi
