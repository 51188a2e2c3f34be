#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// A site's certificates, made with OpenSSL: the site authority (DIR/ca.pem, DIR/ca.key), the
// server's certificate (DIR/server.pem, DIR/server.key), one certificate per enrolled machine
// (DIR/clients/MACHINE/) and the revocation list (DIR/crl.pem). Keys are P-256, written mode
// 0600 and never encrypted: the folder itself is what the site keeps safe.
namespace SiteAuthority {

struct Validity {
    QDateTime start; // invalid: now
    int days = 0;    // 0: the default of the kind
};

// Each returns false with the reason in *error; *written lists the files made.
bool init(const QString &dir, const Validity &validity, QStringList *written, QString *error);
bool issueServer(const QString &dir, const QString &host, const QStringList &addresses, const Validity &validity,
                 QStringList *written, QString *error);
bool issueClient(const QString &dir, const QString &machine, const Validity &validity, QStringList *written,
                 QString *error);
bool revoke(const QString &dir, const QString &machine, QStringList *written, QString *error);

// Names that may go into a certificate and a folder name unchanged.
bool validMachineName(const QString &name);
bool validHostName(const QString &name);

} // namespace SiteAuthority
