#pragma once

#include <QByteArray>
#include <QString>

// The ANSI code page of the system (GBK, code page 936), used at every 8-bit boundary.
namespace Ansi {

// Characters that GBK cannot hold become '?'; *lossless (when given) tells whether any did.
QByteArray encode(const QString &text, bool *lossless = nullptr);
// Byte sequences that are not GBK (including a trailing lone lead byte) become U+FFFD;
// *lossless tells whether any did.
QString decode(const QByteArray &bytes, bool *lossless = nullptr);

} // namespace Ansi
