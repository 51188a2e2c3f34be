// wms-appserver's command line: each option's values and bounds, in both spellings.
#include "peers/appserver/AppServerOptions.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Every field as text, so one table row can name the field it expects.
QMap<QString, QString> fields(const AppServerOptions &o)
{
    // Flags come out as "1" or "0" and numbers in decimal, so a row can hold one plain string
    // whatever the field's type. A key must match the name used in a row exactly: QMap::value()
    // returns an empty string for an unknown key, and since no accepted row expects an empty
    // value, a misspelt name fails the comparison.
    return {{u"database"_s, o.database},
            {u"bind"_s, o.bind.toString()},
            {u"port"_s, QString::number(o.port)},
            {u"demo"_s, QString::number(o.demo)},
            {u"goods"_s, QString::number(o.goods)},
            {u"trace"_s, QString::number(o.trace)},
            {u"updateVersion"_s, o.updateVersion},
            {u"updateConfig"_s, o.updateConfig},
            {u"help"_s, QString::number(o.help)},
            {u"maxConnections"_s, QString::number(o.maxConnections)},
            {u"statementTimeout"_s, QString::number(o.statementTimeout)},
            {u"message"_s, u"%1 %2"_s.arg(o.messageHost).arg(o.messagePort)},
            {u"changeRetentionDays"_s, QString::number(o.changeRetentionDays)},
            {u"tls"_s, QStringList{o.tlsCert, o.tlsKey, o.tlsCa, o.tlsCrl}.join(u' ')},
            {u"allowPlain"_s, QString::number(o.allowPlain)},
            {u"allowSuperuser"_s, QString::number(o.allowSuperuser)}};
}
} // namespace

// Qt Test runs the private slots as tests. The class is declared in a .cpp file, so the moc output
// has to be included after it, at the end.
class TestAppServerOptions final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before parse() and then runs parse() once for each row.
    void parse_data()
    {
        // Columns must exist before the first row is added, and each row streams its values in
        // this order. The names and types must match the QFETCH lines in parse().
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("field");    // the field checked; empty: the line fails
        QTest::addColumn<QString>("expected"); // its value, or the start of the error

        // A row names a database unless it is about the database.
        const auto withDatabase = [](QStringList args) {
            // The prefix matches both "--database=x" and a bare "--database" whose value is the
            // next argument.
            if (!std::any_of(args.cbegin(), args.cend(),
                             [](const QString &a) { return a.startsWith(u"--database"_s); }))
                args.prepend(u"--database=wms.db"_s);
            // The list was taken by value, so the caller's arguments stay unchanged. Prepending
            // keeps the row's own arguments last, which "port missing" relies on: an argument
            // placed after its bare "--port" could be taken as the port.
            return args;
        };
        const auto ok = [&](const char *name, const QStringList &args, const QString &field,
                            const QString &value) {
            QTest::newRow(name) << withDatabase(args) << field << value;
        };
        // The empty field is what tells parse() to expect a refusal; the third column then holds
        // the start of the error.
        const auto bad = [&](const char *name, const QStringList &args, const QString &error) {
            QTest::newRow(name) << withDatabase(args) << QString() << error;
        };
        ok("defaults: port", {}, u"port"_s, u"211"_s);
        ok("defaults: bind", {}, u"bind"_s, u"127.0.0.1"_s);
        ok("defaults: timeout", {}, u"statementTimeout"_s, u"120"_s);
        ok("defaults: retention", {}, u"changeRetentionDays"_s, u"30"_s);
        // -1 lies outside the range the option accepts, so leaving out --goods stays distinct from
        // --goods=0.
        ok("defaults: goods", {}, u"goods"_s, u"-1"_s);
        ok("database=", {u"--database=/tmp/x.db"_s}, u"database"_s, u"/tmp/x.db"_s);
        ok("postgres", {u"--database"_s, u"postgresql://wms@db/wms"_s}, u"database"_s,
           u"postgresql://wms@db/wms"_s);
        ok("port=0", {u"--port=0"_s}, u"port"_s, u"0"_s);
        ok("port 0", {u"--port"_s, u"0"_s}, u"port"_s, u"0"_s);
        ok("port highest", {u"--port=65535"_s}, u"port"_s, u"65535"_s);
        // A repeated option is not an error; the later value replaces the earlier one.
        ok("last port wins", {u"--port=1"_s, u"--port=2"_s}, u"port"_s, u"2"_s);
        ok("bind v6", {u"--bind=::1"_s}, u"bind"_s, u"::1"_s);
        ok("demo", {u"--demo"_s}, u"demo"_s, u"1"_s);
        ok("trace", {u"--trace"_s}, u"trace"_s, u"1"_s);
        ok("goods 0", {u"--goods=0"_s}, u"goods"_s, u"0"_s);
        ok("goods most", {u"--goods"_s, u"10000000"_s}, u"goods"_s, u"10000000"_s);
        ok("update version", {u"--update-version=1.2"_s}, u"updateVersion"_s, u"1.2"_s);
        ok("update config", {u"--update-config=u.ini"_s}, u"updateConfig"_s, u"u.ini"_s);
        ok("connections", {u"--max-connections=1"_s}, u"maxConnections"_s, u"1"_s);
        ok("no time limit", {u"--statement-timeout=0"_s}, u"statementTimeout"_s, u"0"_s);
        ok("message server", {u"--message-server=127.0.0.1:56885"_s}, u"message"_s,
           u"127.0.0.1 56885"_s);
        // The last colon separates host from port, so "::1:7" gives host "::1" and port 7.
        ok("message server v6", {u"--message-server=::1:7"_s}, u"message"_s, u"::1 7"_s);
        ok("retention 0", {u"--change-retention=0"_s}, u"changeRetentionDays"_s, u"0"_s);
        // The expected text ends in a space because the unset CRL is still joined as an empty
        // fourth part.
        ok("tls", {u"--tls-cert=c"_s, u"--tls-key=k"_s, u"--tls-ca=a"_s}, u"tls"_s, u"c k a "_s);
        ok("tls with crl", {u"--tls-cert=c"_s, u"--tls-key=k"_s, u"--tls-ca=a"_s, u"--tls-crl=r"_s},
           u"tls"_s, u"c k a r"_s);
        ok("allow plain", {u"--allow-plain"_s}, u"allowPlain"_s, u"1"_s);
        ok("superuser refused by default", {}, u"allowSuperuser"_s, u"0"_s);
        ok("allow superuser", {u"--allow-superuser"_s}, u"allowSuperuser"_s, u"1"_s);
        ok("help without a database", {u"--help"_s}, u"help"_s, u"1"_s);
        ok("-h", {u"-h"_s}, u"help"_s, u"1"_s);

        // Added directly, since bad() would supply the database whose absence is tested here.
        QTest::newRow("no database") << QStringList{u"--port=0"_s} << QString()
                                     << u"--database is required"_s;
        bad("empty database", {u"--database="_s},
            u"--database needs a file or a PostgreSQL connection string"_s);
        // Together with "port highest" this pins the upper bound: 65535 passes and 65536 is
        // refused.
        bad("port too high", {u"--port=65536"_s}, u"--port needs a number from 0 to 65535"_s);
        bad("port negative", {u"--port=-1"_s}, u"--port needs a number from 0 to 65535"_s);
        bad("port text", {u"--port"_s, u"http"_s}, u"--port needs a number from 0 to 65535"_s);
        bad("port missing", {u"--port"_s}, u"Missing value after '--port'"_s);
        bad("bind a name", {u"--bind=localhost"_s}, u"--bind needs a numeric address"_s);
        bad("goods too many", {u"--goods=10000001"_s},
            u"--goods needs a number from 0 to 10000000"_s);
        bad("no connections", {u"--max-connections=0"_s},
            u"--max-connections needs a number from 1 to 1000000"_s);
        bad("timeout too long", {u"--statement-timeout=86401"_s},
            u"--statement-timeout needs seconds from 0 to 86400"_s);
        bad("message server without port", {u"--message-server=host"_s},
            u"--message-server needs HOST:PORT"_s);
        // Unlike --port, where 0 is accepted, the message server's port must not be 0.
        bad("message server port 0", {u"--message-server=host:0"_s},
            u"--message-server needs HOST:PORT"_s);
        bad("message server without host", {u"--message-server=:7"_s},
            u"--message-server needs HOST:PORT"_s);
        bad("retention too long", {u"--change-retention=3651"_s},
            u"--change-retention needs days from 0 to 3650"_s);
        bad("empty update config", {u"--update-config="_s}, u"--update-config needs a file"_s);
        // Two of the three files are not enough; the CRL is the only optional one.
        bad("tls without authority", {u"--tls-cert=c"_s, u"--tls-key=k"_s},
            u"--tls-cert, --tls-key and --tls-ca go together"_s);
        bad("crl alone", {u"--tls-crl=r"_s}, u"--tls-crl needs --tls-cert, --tls-key and --tls-ca"_s);
        bad("empty key", {u"--tls-key="_s}, u"--tls-key needs a file"_s);
        bad("unknown option", {u"--nosuch"_s}, u"Unknown option 'nosuch'"_s);
        bad("operand", {u"extra"_s}, u"unknown argument extra"_s);
    }

    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The first entry stands for the program name, as in argv. The "port=0" row becomes:
        // wms-appserver --database=wms.db --port=0.
        const QStringList line = QStringList{u"wms-appserver"_s} + args;
        AppServerOptions options;
        QString error;
        const bool parsed = AppServerOptions::parse(line, options, &error);
        if (field.isEmpty()) {
            // When a bad line is accepted, the command line is printed, as it shows which input
            // got through.
            QVERIFY2(!parsed, qPrintable(line.join(u' ')));
            QVERIFY2(error.startsWith(expected), qPrintable(error));
            // The usage follows, so the user sees what would have worked.
            QVERIFY2(error.contains(u"--database <FILE>"_s), qPrintable(error));
        } else {
            QVERIFY2(parsed, qPrintable(error));
            // Only the named field is compared, so a change to another field goes unnoticed by
            // this row.
            QCOMPARE(fields(options).value(field), expected);
        }
    }

    void usageNamesEveryOption()
    {
        const QString usage = AppServerOptions::usage();
        // This list is kept by hand, so a new option is checked only once it is added here.
        // QVERIFY2 leaves the test at the first text not found and prints that option.
        for (const char *option :
             {"--database <FILE>", "--port <PORT>", "--bind <ADDR>", "--demo", "--goods <N>",
              "--trace", "--update-version <VERSION>", "--update-config <FILE>",
              "--max-connections <N>", "--statement-timeout <SECONDS>",
              "--message-server <HOST:PORT>", "--change-retention <DAYS>", "--tls-cert <FILE>",
              "--tls-key <FILE>", "--tls-ca <FILE>", "--tls-crl <FILE>", "--allow-plain",
              "--allow-superuser", "--help"})
            QVERIFY2(usage.contains(QLatin1StringView(option)), option);
    }
};

// Guiless means a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestAppServerOptions)
#include "tst_appserveroptions.moc"
