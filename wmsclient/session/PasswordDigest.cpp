#include "wmsclient/session/Session.h"

#include "platform/AnsiCodec.h"

#include <QCryptographicHash>

QString PasswordDigest(const QString &text)
{
    // Stored digests were made from the ANSI bytes of the password, so hash those, not UTF-8.
    const QByteArray digest = QCryptographicHash::hash(Ansi::encode(text), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}
