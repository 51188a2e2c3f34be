#include "peers/appserver/AppServerOptions.h"

using namespace Qt::StringLiterals;

namespace {
// Goods codes stay unique up to this count: the style part repeats after 300,000 styles of 48.
constexpr int maxGoods = 10'000'000;
constexpr int mostConnections = 1'000'000;
constexpr int longestTimeout = 86'400; // a day
constexpr int longestRetention = 3650;   // days
} // namespace

QString AppServerOptions::usage()
{
    return u"usage: wms-appserver --database FILE|postgresql://... [--port PORT] [--bind ADDR]\n"
           "         [--demo] [--goods N] [--trace] [--update-version VERSION]\n"
           "         [--update-config FILE] [--max-connections N] [--statement-timeout SECONDS]\n"
           "         [--message-server HOST:PORT] [--change-retention DAYS]\n"
           "         [--tls-cert FILE --tls-key FILE --tls-ca FILE [--tls-crl FILE]] [--allow-plain]\n"
           "  --statement-timeout SECONDS  a statement running longer fails (default 120, 0: no limit)\n"
           "  --message-server HOST:PORT   told of every change of the cached tables\n"
           "  --change-retention DAYS      changes kept for clients to catch up (default 30)\n"
           "  --tls-cert, --tls-key  the server's certificate and key (wms-site server)\n"
           "  --tls-ca FILE          the site authority: only machines it enrolled are served over TLS\n"
           "  --tls-crl FILE         the site's revocation list, read again on SIGHUP\n"
           "  --allow-plain          also serve plain connections from other machines (else loopback only)"_s;
}

bool AppServerOptions::parse(const QStringList &arguments, AppServerOptions &options,
                             QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text + u'\n' + usage();
        return false;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        const auto value = [&](QString &out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        QString text;
        bool ok = true;
        if (arg == u"--help"_s || arg == u"-h"_s) {
            options.help = true;
            return true;
        } else if (arg == u"--demo"_s) {
            options.demo = true;
        } else if (arg == u"--trace"_s) {
            options.trace = true;
        } else if (arg == u"--database"_s) {
            if (!value(options.database) || options.database.isEmpty())
                return fail(u"--database needs a file or a PostgreSQL connection string"_s);
        } else if (arg == u"--port"_s) {
            const uint port = value(text) ? text.toUInt(&ok) : (ok = false, 0u);
            if (!ok || port > 65535)
                return fail(u"--port needs a number from 0 to 65535"_s);
            options.port = quint16(port);
        } else if (arg == u"--bind"_s) {
            if (!value(text) || !options.bind.setAddress(text))
                return fail(u"--bind needs a numeric address"_s);
        } else if (arg == u"--update-version"_s) {
            if (!value(options.updateVersion))
                return fail(u"--update-version needs a version"_s);
        } else if (arg == u"--update-config"_s) {
            if (!value(options.updateConfig) || options.updateConfig.isEmpty())
                return fail(u"--update-config needs a file"_s);
        } else if (arg == u"--goods"_s) {
            options.goods = value(text) ? text.toInt(&ok) : (ok = false, 0);
            if (!ok || options.goods < 0 || options.goods > maxGoods)
                return fail(u"--goods needs a number from 0 to %1"_s.arg(maxGoods));
        } else if (arg == u"--max-connections"_s) {
            options.maxConnections = value(text) ? text.toInt(&ok) : (ok = false, 0);
            if (!ok || options.maxConnections < 1 || options.maxConnections > mostConnections)
                return fail(
                    u"--max-connections needs a number from 1 to %1"_s.arg(mostConnections));
        } else if (arg == u"--statement-timeout"_s) {
            options.statementTimeout = value(text) ? text.toInt(&ok) : (ok = false, 0);
            if (!ok || options.statementTimeout < 0 || options.statementTimeout > longestTimeout)
                return fail(
                    u"--statement-timeout needs seconds from 0 to %1"_s.arg(longestTimeout));
        } else if (arg == u"--message-server"_s) {
            const qsizetype colon = value(text) ? text.lastIndexOf(u':') : -1;
            const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : (ok = false, 0u);
            if (!ok || port == 0 || port > 65535)
                return fail(u"--message-server needs HOST:PORT"_s);
            options.messageHost = text.left(colon);
            options.messagePort = quint16(port);
        } else if (arg == u"--change-retention"_s) {
            options.changeRetentionDays = value(text) ? text.toInt(&ok) : (ok = false, 0);
            if (!ok || options.changeRetentionDays < 0 ||
                options.changeRetentionDays > longestRetention)
                return fail(
                    u"--change-retention needs days from 0 to %1"_s.arg(longestRetention));
        } else if (arg == u"--allow-plain"_s) {
            options.allowPlain = true;
        } else if (QString *file = arg == u"--tls-cert"_s  ? &options.tlsCert
                                   : arg == u"--tls-key"_s ? &options.tlsKey
                                   : arg == u"--tls-ca"_s  ? &options.tlsCa
                                   : arg == u"--tls-crl"_s ? &options.tlsCrl
                                                           : nullptr) {
            if (!value(*file) || file->isEmpty())
                return fail(u"%1 needs a file"_s.arg(arg));
        } else {
            return fail(u"unknown argument %1"_s.arg(arg));
        }
    }
    if (options.database.isEmpty())
        return fail(u"--database is required"_s);
    const int tlsFiles = int(!options.tlsCert.isEmpty()) + int(!options.tlsKey.isEmpty()) + int(!options.tlsCa.isEmpty());
    if (tlsFiles != 0 && tlsFiles != 3)
        return fail(u"--tls-cert, --tls-key and --tls-ca go together"_s);
    if (!options.tlsCrl.isEmpty() && tlsFiles == 0)
        return fail(u"--tls-crl needs --tls-cert, --tls-key and --tls-ca"_s);
    return true;
}
