/*
 * Turns the server's command line into an AppServerOptions, or into an error text followed by the
 * usage. One option table feeds both the help text and the parsing, so the two list the same
 * options. Parsing goes from syntax to help to single values, and ends with the rules that tie the
 * TLS files together. The first failure ends it, and numeric options that were not given keep the
 * defaults the struct was constructed with.
 */
#include "peers/appserver/AppServerOptions.h"

#include <QCommandLineParser>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Goods codes stay unique up to this count: the style part repeats after 300,000 styles of 48.
constexpr int maxGoods = 10'000'000;
constexpr int mostConnections = 1'000'000;
constexpr int longestTimeout = 86'400; // a day
constexpr int longestRetention = 3650;   // days

// Called for a fresh parser by both usage() and parse(); an option added here is accepted and
// listed in the help at once, but has no effect until parse() reads it.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        u"The application server of the WMS client on SQLite or PostgreSQL."_s);
    parser.addHelpOption();
    parser.addOptions({
        {u"database"_s,
         u"the SQLite database file, or a PostgreSQL connection string postgresql://... "
         "(required)"_s,
         u"FILE"_s},
        {u"port"_s, u"TCP port (default 211, 0 picks a free one)"_s, u"PORT"_s},
        {u"bind"_s, u"numeric address to listen on (default 127.0.0.1)"_s, u"ADDR"_s},
        {u"demo"_s, u"create the demo database when it does not exist, or bring an older one's columns up to date"_s},
        {u"goods"_s, u"with --demo: generated goods of a new demo database (default 240)"_s,
         u"N"_s},
        {u"trace"_s, u"also log every statement text, passwords masked"_s},
        {u"update-version"_s, u"the release offered to everyone"_s, u"VERSION"_s},
        {u"update-config"_s, u"the releases offered per customer and software kind"_s,
         u"FILE"_s},
        {u"max-connections"_s, u"connections served at once (default 10000)"_s, u"N"_s},
        {u"statement-timeout"_s,
         u"a statement running longer fails (default 120, 0: no limit)"_s, u"SECONDS"_s},
        {u"message-server"_s, u"told of every change of the cached tables"_s, u"HOST:PORT"_s},
        {u"change-retention"_s, u"changes kept for clients to catch up (default 30)"_s,
         u"DAYS"_s},
        {u"tls-cert"_s, u"the server's certificate (wms-site server)"_s, u"FILE"_s},
        {u"tls-key"_s, u"the key of --tls-cert"_s, u"FILE"_s},
        {u"tls-ca"_s, u"the site authority: only machines it enrolled are served over TLS"_s,
         u"FILE"_s},
        {u"tls-crl"_s, u"the site's revocation list, read again on SIGHUP"_s, u"FILE"_s},
        {u"allow-plain"_s,
         u"also serve plain connections from other machines (else loopback only)"_s},
        {u"allow-superuser"_s,
         u"serve on a PostgreSQL role that is a superuser or a member of "
         "pg_execute_server_program, pg_read_server_files or pg_write_server_files (else "
         "refused: its rights reach the database server's files and programs)"_s},
    });
}

// The option's value as a number within [low, high]; false when it is set and not one.
bool number(const QCommandLineParser &parser, const QString &name, int low, int high, int &out)
{
    // An absent option counts as success and leaves out untouched, so goods stays -1 when --goods
    // is not given.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // Both bounds are inclusive, and out is written only after this check: a rejected value never
    // reaches the options.
    if (!ok || value < low || value > high)
        return false;
    out = value;
    return true;
}
} // namespace

QString AppServerOptions::usage()
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText().trimmed();
}

// Fields are filled in as parsing goes on, so after a false return the options may be half set and
// must not be used. The first element of arguments is taken as the program name and skipped.
bool AppServerOptions::parse(const QStringList &arguments, AppServerOptions &options,
                             QString *error)
{
    // Accepts a null error pointer, and returns false so that each check can report and leave in
    // one statement.
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text + u'\n' + usage();
        return false;
    };
    QCommandLineParser parser;
    describe(parser);
    // Unlike process(), parse() does not end the program on a bad option; the caller decides what
    // happens.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(u"unknown argument %1"_s.arg(parser.positionalArguments().constFirst()));
    // Tested before the required --database, so --help alone is valid. addHelpOption() also
    // defines help-all.
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s)) {
        options.help = true;
        return true;
    }
    options.demo = parser.isSet(u"demo"_s);
    options.trace = parser.isSet(u"trace"_s);
    options.database = parser.value(u"database"_s);
    // value() is empty both for an absent option and for an empty one; isSet() picks the message
    // that fits.
    if (options.database.isEmpty())
        return fail(parser.isSet(u"database"_s)
                        ? u"--database needs a file or a PostgreSQL connection string"_s
                        : u"--database is required"_s);
    if (parser.isSet(u"port"_s)) {
        bool ok = false;
        const uint port = parser.value(u"port"_s).toUInt(&ok);
        // The range is checked before narrowing to quint16, where 65536 would wrap to 0, the value
        // that asks for a free port.
        if (!ok || port > 65535)
            return fail(u"--port needs a number from 0 to 65535"_s);
        options.port = quint16(port);
    }
    // setAddress() only parses numeric addresses and looks up no host names, so "localhost" is
    // refused.
    if (parser.isSet(u"bind"_s) && !options.bind.setAddress(parser.value(u"bind"_s)))
        return fail(u"--bind needs a numeric address"_s);
    options.updateVersion = parser.value(u"update-version"_s);
    if (parser.isSet(u"update-config"_s)) {
        options.updateConfig = parser.value(u"update-config"_s);
        if (options.updateConfig.isEmpty())
            return fail(u"--update-config needs a file"_s);
    }
    if (!number(parser, u"goods"_s, 0, maxGoods, options.goods))
        return fail(u"--goods needs a number from 0 to %1"_s.arg(maxGoods));
    if (!number(parser, u"max-connections"_s, 1, mostConnections, options.maxConnections))
        return fail(u"--max-connections needs a number from 1 to %1"_s.arg(mostConnections));
    if (!number(parser, u"statement-timeout"_s, 0, longestTimeout, options.statementTimeout))
        return fail(u"--statement-timeout needs seconds from 0 to %1"_s.arg(longestTimeout));
    if (parser.isSet(u"message-server"_s)) {
        const QString text = parser.value(u"message-server"_s);
        // The last colon separates the port, so an IPv6 host keeps its own colons: "::1:5000"
        // gives host "::1" and port 5000.
        const qsizetype colon = text.lastIndexOf(u':');
        bool ok = false;
        // A missing colon (-1) or an empty host (0) skips the conversion, leaving ok false, so the
        // next check refuses both. Port 0 is refused too, since here it is a port to connect to.
        const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0u;
        if (!ok || port == 0 || port > 65535)
            return fail(u"--message-server needs HOST:PORT"_s);
        options.messageHost = text.left(colon);
        options.messagePort = quint16(port);
    }
    if (!number(parser, u"change-retention"_s, 0, longestRetention, options.changeRetentionDays))
        return fail(u"--change-retention needs days from 0 to %1"_s.arg(longestRetention));
    options.allowPlain = parser.isSet(u"allow-plain"_s);
    options.allowSuperuser = parser.isSet(u"allow-superuser"_s);
    // Each name is paired with the address of its field, so the loop stores straight into options.
    // An option given with an empty value is an error, which lets the checks below treat an empty
    // field as not given.
    for (const auto &[name, file] : {std::pair{u"tls-cert"_s, &options.tlsCert},
                                     {u"tls-key"_s, &options.tlsKey},
                                     {u"tls-ca"_s, &options.tlsCa},
                                     {u"tls-crl"_s, &options.tlsCrl}}) {
        if (!parser.isSet(name))
            continue;
        *file = parser.value(name);
        if (file->isEmpty())
            return fail(u"--%1 needs a file"_s.arg(name));
    }
    // Counts the three files that must come together: 0 means no TLS, 3 means TLS. A certificate
    // and key without the authority count 2 and are refused.
    const int tlsFiles = int(!options.tlsCert.isEmpty()) + int(!options.tlsKey.isEmpty()) +
                         int(!options.tlsCa.isEmpty());
    if (tlsFiles != 0 && tlsFiles != 3)
        return fail(u"--tls-cert, --tls-key and --tls-ca go together"_s);
    // The count can only be 0 or 3 here, so testing for 0 is enough to refuse a revocation list
    // without TLS.
    if (!options.tlsCrl.isEmpty() && tlsFiles == 0)
        return fail(u"--tls-crl needs --tls-cert, --tls-key and --tls-ca"_s);
    return true;
}
