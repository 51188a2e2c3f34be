// A client's statement reaches no file and no program beyond the server's own database: on
// SQLite the statements that open other files are refused, on PostgreSQL the server works as
// a role that owns its database and nothing more, and refuses one with rights over the
// server's files and programs.
#include "AppServerCalls.h"

#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestReachesNoFiles final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_postgres.usePostgres(&why), qPrintable(why));
        m_cluster = PostgresCluster::shared(&why);
        m_sqlite.setDatabase(m_sqlite.databasePath());
        QVERIFY2(m_sqlite.start({}, &why), qPrintable(why));
        QVERIFY2(m_postgres.start({}, &why), qPrintable(why));
    }

    void statements_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("select"); // SelectData, else UpdateQuery
        QTest::addColumn<QString>("statement"); // %DIR%: a folder of the test's own
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mustNotExist"); // in %DIR%
        const auto row = [](const char *name, bool pg, bool select, const QString &sql, int code,
                            const QString &file = {}) {
            QTest::newRow(name) << pg << select << sql << code << file;
        };
        row("sqlite: vacuum into", false, false, u"vacuum into '%DIR%/copy.db'"_s, 3, u"copy.db"_s);
        row("sqlite: attach", false, false, u"attach '%DIR%/other.db' as other"_s, 3, u"other.db"_s);
        row("sqlite: attach in a select", false, true,
            u"select 1; attach '%DIR%/other.db' as other"_s, 2, u"other.db"_s);
        row("sqlite: load_extension", false, true, u"select load_extension('%DIR%/x')"_s, 2);
        row("sqlite: temporary files moved", false, false,
            u"pragma temp_store_directory = '%DIR%'"_s, 3);
        row("sqlite: a plain vacuum still runs", false, false, u"vacuum"_s, 0);
        row("postgres: copy to program", true, false,
            u"copy (select 1) to program 'touch %DIR%/ran'"_s, 3, u"ran"_s);
        row("postgres: copy to a file", true, false, u"copy (select 1) to '%DIR%/out'"_s, 3,
            u"out"_s);
        row("postgres: read a server file", true, true, u"select pg_read_file('PG_VERSION')"_s, 2);
        row("postgres: list the server's folder", true, true, u"select pg_ls_dir('.')"_s, 2);
        row("postgres: an ordinary select", true, true, u"select count(*) from CD_CK"_s, 0);
    }

    void statements()
    {
        QFETCH(bool, postgres);
        QFETCH(bool, select);
        QFETCH(QString, statement);
        QFETCH(int, code);
        QFETCH(QString, mustNotExist);
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        statement.replace(u"%DIR%"_s, dir.path());
        const auto link = connectTo((postgres ? m_postgres : m_sqlite).port());
        QCOMPARE(select ? selectData(*link, statement).code : updateQuery(*link, statement), code);
        if (!mustNotExist.isEmpty())
            QVERIFY(!QFile::exists(dir.filePath(mustNotExist)));
        // The link goes on serving.
        QCOMPARE(selectData(*link, u"select 1 as one"_s).code, 0);
    }

    void rightsOverServerFilesRefusedUnlessAllowed_data()
    {
        QTest::addColumn<QString>("grant"); // to the role of the server, wms
        QTest::addColumn<QString>("revoke");
        QTest::addColumn<QString>("reach"); // as the log names it
        QTest::newRow("superuser") << u"alter role wms superuser"_s
                                   << u"alter role wms nosuperuser"_s << u"a superuser"_s;
        for (const char *role :
             {"pg_execute_server_program", "pg_read_server_files", "pg_write_server_files"}) {
            const QString name = QString::fromLatin1(role);
            QTest::newRow(role) << u"grant %1 to wms"_s.arg(name)
                                << u"revoke %1 from wms"_s.arg(name) << u"a member of "_s + name;
        }
        // A member that does not inherit their rights can still "set role" to them.
        QTest::newRow("through a role that does not inherit")
            << u"create role wms_files noinherit; grant pg_read_server_files, "
               "pg_write_server_files to wms_files; grant wms_files to wms"_s
            << u"drop role wms_files"_s
            << u"a member of pg_read_server_files, pg_write_server_files"_s;
    }

    // Refused at start and by every link as it opens its connection (the role may gain the
    // rights while the server runs); served with a warning under --allow-superuser.
    void rightsOverServerFilesRefusedUnlessAllowed()
    {
        QFETCH(QString, grant);
        QFETCH(QString, revoke);
        QFETCH(QString, reach);
        const QString admin = m_cluster->adminConninfo(u"postgres"_s);
        QString why;
        QVERIFY2(PostgresCluster::exec(admin, grant, &why), qPrintable(why));
        auto revokeAtEnd = qScopeGuard([&] { PostgresCluster::exec(admin, revoke); });

        AppServerFixture refused;
        refused.setDatabase(m_postgres.database());
        QVERIFY(!refused.start({}, &why));
        QVERIFY2(why.contains(u"refusing to serve"_s) && why.contains(u"its role is "_s + reach + u','),
                 qPrintable(why));
        QVERIFY(!refused.running());

        AppServerFixture allowed;
        allowed.setDatabase(m_postgres.database());
        QVERIFY2(allowed.start({u"--allow-superuser"_s}, &why), qPrintable(why));
        QVERIFY2(allowed.output().contains(u"warning: --allow-superuser"_s) &&
                     allowed.output().contains(u"is "_s + reach + u';'),
                 qPrintable(allowed.output()));
        QCOMPARE(selectData(*connectTo(allowed.port()), u"select 1 as one"_s).code, 0);

        // The server started before the grant.
        const auto link = connectTo(m_postgres.port());
        QCOMPARE(selectData(*link, u"select 1 as one"_s).code, 1); // the database cannot be opened
        QVERIFY2(m_postgres.waitForOutput(u"its role is "_s + reach + u'\n'),
                 qPrintable(m_postgres.output()));
        revokeAtEnd.dismiss();
        QVERIFY2(PostgresCluster::exec(admin, revoke, &why), qPrintable(why));
        QCOMPARE(selectData(*link, u"select 1 as one"_s).code, 0);
    }

private:
    PostgresCluster *m_cluster = nullptr;
    AppServerFixture m_sqlite;
    AppServerFixture m_postgres;
};

QTEST_GUILESS_MAIN(TestReachesNoFiles)
#include "tst_reachesnofiles.moc"
