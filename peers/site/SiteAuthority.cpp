/*
 * Runs a small certificate authority kept as PEM files in one folder, on top of OpenSSL. init
 * makes the authority's key, its self-signed certificate and an empty revocation list; issueServer
 * and issueClient load that authority to sign new key pairs, and revoke adds a machine's serial
 * number to the list. The work is done by Maker, which builds the objects, writes them through
 * SiteFiles and records the error text and the paths written. init has to come first, since the
 * other commands read ca.pem and ca.key. Each command builds its objects in memory before it
 * writes the first file.
 */
#include "peers/site/SiteAuthority.h"

#include "peers/site/SiteFiles.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <memory>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;

namespace {

// The free function is a template argument, so the deleter has no state and a unique_ptr using it
// needs no function pointer at run time.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Crl = std::unique_ptr<X509_CRL, Deleter<X509_CRL_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

// These lifetimes apply when the caller's Validity gives no positive number of days.
constexpr int AuthorityDays = 3650;
constexpr int CertificateDays = 825;
// A certificate is valid from a little before it was made, for clocks slightly behind.
constexpr qint64 ClockSlackSeconds = 300;

// Takes the oldest queued OpenSSL error, usually the root cause, and empties the queue so that a
// later failure does not report a stale one. With nothing queued the text is "unknown".
QString libraryError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    char text[256] = "unknown";
    if (e != 0)
        ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

// write must return 1 on success, as the PEM_write_bio functions do; otherwise the result is
// empty, which callers treat as failure.
QByteArray toPem(const std::function<int(BIO *)> &write)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer, so the bytes are copied out before bio is freed on
    // return.
    return QByteArray(data, qsizetype(size));
}

// The BIO reads straight from bytes without copying, so the array must outlive it and stay
// unchanged. The callers use the BIO as a temporary within one read call.
Bio readable(const QByteArray &bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

struct Paths {
    QDir dir;
    QString file(const QString &name) const { return dir.filePath(name); }
};

// Holds the caller's error and written pointers for the length of one command. Failures go through
// fail or failLibrary, whose false or the null of a builder is passed up; both pointers are
// written through unchecked, so they must not be null.
class Maker {
public:
    explicit Maker(QString *error, QStringList *written) : m_error(error), m_written(written) {}

    bool fail(const QString &text)
    {
        *m_error = text;
        return false;
    }
    bool failLibrary(const QString &what) { return fail(u"%1: %2"_s.arg(what, libraryError())); }

    // A new elliptic-curve key on P-256, or null on failure, which callers check before using it.
    Key newKey()
    {
        return Key(EVP_EC_gen("P-256"));
    }

    // The PEM is made with no cipher and no passphrase, and it is the one kind of file saved with
    // the secret flag set.
    bool writeKey(const QString &path, EVP_PKEY *key)
    {
        const QByteArray pem = toPem([key](BIO *b) {
            return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
        });
        return !pem.isEmpty() && save(path, pem, true);
    }
    bool writeCert(const QString &path, X509 *cert)
    {
        const QByteArray pem = toPem([cert](BIO *b) { return PEM_write_bio_X509(b, cert); });
        return !pem.isEmpty() && save(path, pem, false);
    }
    bool writeCrl(const QString &path, X509_CRL *crl)
    {
        const QByteArray pem = toPem([crl](BIO *b) { return PEM_write_bio_X509_CRL(b, crl); });
        return !pem.isEmpty() && save(path, pem, false);
    }
    bool save(const QString &path, const QByteArray &bytes, bool secret)
    {
        if (!SiteFiles::write(path, bytes, secret, m_error))
            return false;
        // Noted after the write succeeded, so when a command stops halfway the list names just the
        // files it did write.
        m_written->append(path);
        return true;
    }

    // The site's authority, for a command about one machine (a name checked first).
    bool authorityFor(const QString &machine, const Paths &site, Cert *cert, Key *key)
    {
        // The name becomes part of a folder path and the certificate's common name, so it is
        // checked before any file is touched.
        if (!SiteAuthority::validMachineName(machine))
            return fail(u"\"%1\" is not a machine name (letters, digits, '.', '_' and '-', at most 63)"_s.arg(machine));
        return loadAuthority(site, cert, key);
    }

    bool loadAuthority(const Paths &site, Cert *cert, Key *key)
    {
        QByteArray bytes;
        if (!SiteFiles::read(site.file(u"ca.pem"_s), &bytes, m_error))
            return false;
        // The temporary BIO lives until the end of the full expression, long enough for the read.
        cert->reset(PEM_read_bio_X509(readable(bytes).get(), nullptr, nullptr, nullptr));
        if (!*cert)
            return failLibrary(u"cannot read %1"_s.arg(site.file(u"ca.pem"_s)));
        if (!SiteFiles::read(site.file(u"ca.key"_s), &bytes, m_error))
            return false;
        key->reset(PEM_read_bio_PrivateKey(readable(bytes).get(), nullptr, nullptr, nullptr));
        // Wipes the private key's text from memory before the result is looked at, so that it is
        // cleared after a failed parse too.
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        if (!*key)
            return failLibrary(u"cannot read %1"_s.arg(site.file(u"ca.key"_s)));
        // Both files can be readable and still come from different authorities; signing with such
        // a pair would give certificates that do not verify against ca.pem.
        if (X509_check_private_key(cert->get(), key->get()) != 1)
            return fail(u"%1 does not belong to %2"_s.arg(site.file(u"ca.key"_s), site.file(u"ca.pem"_s)));
        return true;
    }

    // A certificate for key, signed by issuerKey (self-signed when issuer is null).
    Cert certificate(const QString &commonName, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey,
                     const SiteAuthority::Validity &validity, int defaultDays,
                     const QList<std::pair<int, QString>> &extensions)
    {
        Cert cert(X509_new());
        if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1 || !randomSerial(cert.get()))
            return nullptr;
        // A start given by the caller is used exactly; the slack applies just to the default of
        // now.
        const qint64 start = validity.start.isValid() ? validity.start.toSecsSinceEpoch()
                                                      : QDateTime::currentSecsSinceEpoch() - ClockSlackSeconds;
        // The end is counted from the start, slack included. With neither start nor days given, a
        // machine's certificate begins 300 seconds ago and ends 825 * 86400 = 71,280,000 seconds
        // after that.
        const qint64 days = validity.days > 0 ? validity.days : defaultDays;
        if (!ASN1_TIME_set(X509_getm_notBefore(cert.get()), time_t(start))
            || !ASN1_TIME_set(X509_getm_notAfter(cert.get()), time_t(start + days * 86400)))
            return nullptr;
        // This pointer belongs to the certificate, so adding the entry edits the subject in place.
        // With a null issuer the same name then serves as issuer name, which makes the certificate
        // self-signed.
        X509_NAME *name = X509_get_subject_name(cert.get());
        const QByteArray cn = commonName.toUtf8();
        if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char *>(cn.constData()), int(cn.size()), -1, 0) != 1
            || X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) != 1
            || X509_set_pubkey(cert.get(), key) != 1)
            return nullptr;
        // The context supplies what the extension texts refer to: "hash" is computed from the
        // subject's public key and "keyid" is taken from the issuer's certificate. The public key
        // must therefore be set before this loop.
        X509V3_CTX v3;
        X509V3_set_ctx(&v3, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
        for (const auto &[nid, value] : extensions) {
            X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.toLatin1().constData());
            // X509_add_ext stores a copy, so the extension is freed here whether or not it was
            // added; freeing null does nothing.
            const bool added = extension && X509_add_ext(cert.get(), extension, -1) == 1;
            X509_EXTENSION_free(extension);
            if (!added)
                return nullptr;
        }
        // Signing comes last because the signature covers all the fields set above. It returns the
        // signature's length, hence the test for <= 0 and not for 1.
        if (X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0)
            return nullptr;
        return cert;
    }

    // Builds a whole new list: the entries of previous, if given, then newlyRevoked, if given.
    // init passes null for both and gets a signed, empty list.
    Crl revocationList(X509 *authority, EVP_PKEY *authorityKey, X509_CRL *previous,
                       const ASN1_INTEGER *newlyRevoked)
    {
        Crl crl(X509_CRL_new());
        std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME_free>> now(ASN1_TIME_set(nullptr, time(nullptr)));
        if (!crl || !now || X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2) != 1
            || X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(authority)) != 1
            || X509_CRL_set1_lastUpdate(crl.get(), now.get()) != 1
            // Valid as long as the authority: a list that ran out would shut every machine out.
            || X509_CRL_set1_nextUpdate(crl.get(), X509_get0_notAfter(authority)) != 1)
            return nullptr;
        if (previous) {
            const STACK_OF(X509_REVOKED) *entries = X509_CRL_get_REVOKED(previous);
            // A list without entries gives a null stack, whose count is -1, so the loop does not
            // run.
            for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
                // add0 takes ownership of what it is given, so previous keeps its entry and the
                // new list gets a duplicate.
                X509_REVOKED *copy = X509_REVOKED_dup(sk_X509_REVOKED_value(entries, i));
                if (!copy || X509_CRL_add0_revoked(crl.get(), copy) != 1)
                    return nullptr;
            }
        }
        // The serial is copied into the entry, so the certificate it came from keeps its own. The
        // entry passes to the list when add0 succeeds; until then it is freed here on failure.
        if (newlyRevoked) {
            X509_REVOKED *entry = X509_REVOKED_new();
            if (!entry || X509_REVOKED_set_serialNumber(entry, const_cast<ASN1_INTEGER *>(newlyRevoked)) != 1
                || X509_REVOKED_set_revocationDate(entry, now.get()) != 1
                || X509_CRL_add0_revoked(crl.get(), entry) != 1) {
                X509_REVOKED_free(entry);
                return nullptr;
            }
        }
        // Sorting by serial has to precede signing, because the signature covers the entries in
        // their order.
        if (X509_CRL_sort(crl.get()) != 1 || X509_CRL_sign(crl.get(), authorityKey, EVP_sha256()) <= 0)
            return nullptr;
        return crl;
    }

private:
    // Writes the number into the certificate's own serial field, so there is nothing to hand back
    // or free.
    static bool randomSerial(X509 *cert)
    {
        std::unique_ptr<BIGNUM, Deleter<BN_free>> serial(BN_new());
        // 127 random bits: unique without a register, and positive as the standard wants.
        return serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
               && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
    }

    QString *m_error;
    QStringList *m_written;
};

// A command about one enrolled machine: its name checked and the site's authority loaded.
struct MachineJob {
    MachineJob(const QString &dir, const QString &machine, QString *error, QStringList *written)
        : make(error, written), site{QDir(dir)}, ready(make.authorityFor(machine, site, &authority, &authorityKey))
    {
    }
    // The order of these members matters: they are initialised as declared, and the initialiser of
    // ready uses make and site and fills authority and authorityKey. Declared earlier, ready would
    // write into members not yet constructed.
    Maker make;
    Paths site;
    Cert authority;
    Key authorityKey;
    bool ready;
};

// What server and machine certificates share; purpose is serverAuth or clientAuth, which keeps one
// kind from passing as the other where the usage is checked. "keyid:always" makes the extension
// fail if the issuer has no key identifier, so init gives the authority one.
const QList<std::pair<int, QString>> leafExtensions(const QString &purpose)
{
    return {{NID_basic_constraints, u"critical,CA:FALSE"_s},
            {NID_key_usage, u"critical,digitalSignature"_s},
            {NID_ext_key_usage, purpose},
            {NID_subject_key_identifier, u"hash"_s},
            {NID_authority_key_identifier, u"keyid:always"_s}};
}

// Six random bytes as twelve hex digits, to tell one authority's name from another's. Empty when
// the generator fails, which init checks before it writes anything.
QString randomTag()
{
    unsigned char bytes[6];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

} // namespace

// One letter or digit, then up to 62 more characters, 63 in all, which fits the 64 allowed in a
// common name. "desk-1.a" passes; ".." fails on its first character and "a/b" on the slash, so the
// name cannot lead out of the clients folder.
bool SiteAuthority::validMachineName(const QString &name)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9][A-Za-z0-9._-]{0,62}$"_s);
    return pattern.match(name).hasMatch();
}

// Labels joined by dots, each starting and ending with a letter or digit: "wms-1.local" passes,
// "-wms" and "a..b" do not. Commas are refused too, which matters because issueServer puts the
// name into a comma-separated extension text. 253 is the DNS limit for a whole name.
bool SiteAuthority::validHostName(const QString &name)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"_s);
    return name.size() <= 253 && pattern.match(name).hasMatch();
}

bool SiteAuthority::init(const QString &dir, const Validity &validity, QStringList *written, QString *error)
{
    Maker make(error, written);
    const Paths site{QDir(dir)};
    if (!QDir().mkpath(dir))
        return make.fail(u"cannot create the folder %1"_s.arg(dir));
    // Either file alone is enough to refuse, so a half-present authority is not overwritten.
    if (QFileInfo::exists(site.file(u"ca.key"_s)) || QFileInfo::exists(site.file(u"ca.pem"_s)))
        return make.fail(u"%1 already holds a site authority; a new one would shut out every enrolled machine"_s.arg(dir));
    const Key key = make.newKey();
    if (!key)
        return make.failLibrary(u"cannot make a key"_s);
    const QString tag = randomTag();
    // Self-signed: no issuer, and the key signs its own certificate. pathlen:0 lets it sign server
    // and machine certificates but no further authorities.
    const Cert cert = make.certificate(u"WMS site authority %1"_s.arg(tag), key.get(), nullptr, key.get(), validity,
                                       AuthorityDays,
                                       {{NID_basic_constraints, u"critical,CA:TRUE,pathlen:0"_s},
                                        {NID_key_usage, u"critical,keyCertSign,cRLSign"_s},
                                        {NID_subject_key_identifier, u"hash"_s}});
    if (tag.isEmpty() || !cert)
        return make.failLibrary(u"cannot make the site authority"_s);
    const Crl crl = make.revocationList(cert.get(), key.get(), nullptr, nullptr);
    if (!crl)
        return make.failLibrary(u"cannot make the revocation list"_s);
    // The first failed write stops the chain.
    return make.writeKey(site.file(u"ca.key"_s), key.get()) && make.writeCert(site.file(u"ca.pem"_s), cert.get())
           && make.writeCrl(site.file(u"crl.pem"_s), crl.get());
}

bool SiteAuthority::issueServer(const QString &dir, const QString &host, const QStringList &addresses,
                                const Validity &validity, QStringList *written, QString *error)
{
    Maker make(error, written);
    if (!validHostName(host))
        return make.fail(u"\"%1\" is not a host name (letters, digits, '-' and '.')"_s.arg(host));
    // Clients compare the host they dialled with these alternative names, so the host is listed
    // here as well as in the common name. The result reads "DNS:host,IP:address,IP:address".
    QStringList names{u"DNS:"_s + host};
    for (const QString &text : addresses) {
        QHostAddress address;
        if (!address.setAddress(text) || address.protocol() == QAbstractSocket::UnknownNetworkLayerProtocol)
            return make.fail(u"\"%1\" is not a numeric IPv4 or IPv6 address"_s.arg(text));
        // toString() puts the parsed address into the extension, not the caller's spelling.
        names << u"IP:"_s + address.toString();
    }
    const Paths site{QDir(dir)};
    Cert authority;
    Key authorityKey;
    if (!make.loadAuthority(site, &authority, &authorityKey))
        return false;
    const Key key = make.newKey();
    QList<std::pair<int, QString>> extensions = leafExtensions(u"serverAuth"_s);
    extensions.append({NID_subject_alt_name, names.join(u',')});
    const Cert cert =
        key ? make.certificate(host, key.get(), authority.get(), authorityKey.get(), validity, CertificateDays, extensions)
            : nullptr;
    if (!cert)
        return make.failLibrary(u"cannot make the server certificate"_s);
    return make.writeKey(site.file(u"server.key"_s), key.get()) && make.writeCert(site.file(u"server.pem"_s), cert.get());
}

bool SiteAuthority::issueClient(const QString &dir, const QString &machine, const Validity &validity,
                                QStringList *written, QString *error)
{
    MachineJob job(dir, machine, error, written);
    if (!job.ready)
        return false;
    const QString folder = job.site.file(u"clients/"_s + machine);
    if (!QDir().mkpath(folder))
        return job.make.fail(u"cannot create the folder %1"_s.arg(folder));
    const Key key = job.make.newKey();
    const Cert cert = key ? job.make.certificate(machine, key.get(), job.authority.get(), job.authorityKey.get(), validity,
                                             CertificateDays, leafExtensions(u"clientAuth"_s))
                          : nullptr;
    if (!cert)
        return job.make.failLibrary(u"cannot make the machine's certificate"_s);
    const QDir out(folder);
    // The folder gets what the machine needs: its key, its certificate and the authority's
    // certificate to check the server against. The authority's private key is not copied.
    return job.make.writeKey(out.filePath(u"machine.key"_s), key.get())
           && job.make.writeCert(out.filePath(u"machine.pem"_s), cert.get())
           && job.make.writeCert(out.filePath(u"site-ca.pem"_s), job.authority.get());
}

bool SiteAuthority::revoke(const QString &dir, const QString &machine, QStringList *written, QString *error)
{
    MachineJob job(dir, machine, error, written);
    if (!job.ready)
        return false;
    QByteArray bytes;
    // The serial number to revoke comes from this file, so it must still be in the machine's
    // folder.
    const QString machineCert = job.site.file(u"clients/%1/machine.pem"_s.arg(machine));
    if (!SiteFiles::read(machineCert, &bytes, error))
        return false;
    const Cert cert(PEM_read_bio_X509(readable(bytes).get(), nullptr, nullptr, nullptr));
    if (!cert)
        return job.make.failLibrary(u"cannot read %1"_s.arg(machineCert));
    Crl previous;
    // Without a list a new one is started. An existing one must parse and carry this authority's
    // signature, or the command stops; going on would drop its entries or sign foreign ones.
    if (QFileInfo::exists(job.site.file(u"crl.pem"_s))) {
        if (!SiteFiles::read(job.site.file(u"crl.pem"_s), &bytes, error))
            return false;
        previous.reset(PEM_read_bio_X509_CRL(readable(bytes).get(), nullptr, nullptr, nullptr));
        if (!previous || X509_CRL_verify(previous.get(), job.authorityKey.get()) != 1)
            return job.make.failLibrary(u"%1 is not a revocation list of this site"_s.arg(job.site.file(u"crl.pem"_s)));
    }
    // listed is just an output the lookup fills with a pointer into previous; it must not be
    // freed.
    X509_REVOKED *listed = nullptr;
    const bool already = previous
                         && X509_CRL_get0_by_serial(previous.get(), &listed,
                                                    X509_get0_serialNumber(cert.get())) == 1;
    // Revoking a machine twice adds no second entry: null is passed, and the list is signed again
    // with the same entries and a new issue time.
    const Crl crl = job.make.revocationList(job.authority.get(), job.authorityKey.get(), previous.get(),
                                        already ? nullptr : X509_get0_serialNumber(cert.get()));
    if (!crl)
        return job.make.failLibrary(u"cannot make the revocation list"_s);
    return job.make.writeCrl(job.site.file(u"crl.pem"_s), crl.get());
}
