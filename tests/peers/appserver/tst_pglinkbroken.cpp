// The server's connections to PostgreSQL ended under it, as by a restart of the database
// server: a select is sent again once on a new connection and answers, an update batch is
// not (it fails once, applied neither half nor twice) and the next call works.
#include "AppServerCalls.h"

#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPgLinkBroken final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_server.usePostgres(&why), qPrintable(why));
        m_cluster = PostgresCluster::shared(&why);
        QVERIFY2(m_server.start({}, &why), qPrintable(why));
    }

    void init()
    {
        m_link = connectTo(m_server.port());
        // The link's connection opens here.
        QCOMPARE(updateQuery(*m_link, u"update CD_CK set Phone = '0' where CKDM = %1"_s.arg(firstWarehouse)), 0);
        QCOMPARE(phone(), u"0"_s);
    }

    void selectIsSentAgain()
    {
        endServerConnections();
        const Answer answer = selectData(*m_link, u"select count(*) as n from CD_CK"_s);
        QCOMPARE(answer.code, 0);
        QVERIFY(!answer.packet().rows.isEmpty());
        QVERIFY(m_server.waitForOutput(u"broke; sending the statement that reads again"_s));
    }

    void updateIsNotSentAgain()
    {
        endServerConnections();
        const QString update =
            u"update CD_CK set Phone = cast(cast(Phone as integer) + 1 as varchar(20)) "
            "where CKDM = %1"_s.arg(firstWarehouse);
        QCOMPARE(updateQuery(*m_link, update), 3);
        QCOMPARE(phone(), u"0"_s); // not applied
        QCOMPARE(updateQuery(*m_link, update), 0);
        QCOMPARE(phone(), u"1"_s); // applied once
    }

private:
    static constexpr auto firstWarehouse = u"(select min(CKDM) from CD_CK)";

    QString phone()
    {
        const Answer answer =
            selectData(*m_link, u"select Phone from CD_CK where CKDM = %1"_s.arg(firstWarehouse));
        return answer.code == 0 && !answer.packet().rows.isEmpty()
                   ? answer.packet().rows.first().first().toString()
                   : QString();
    }

    // Ends every connection of the application server to its database, as a restart does.
    void endServerConnections()
    {
        const QString admin = m_cluster->adminConninfo(u"postgres"_s);
        const QString database = m_server.database().section(u'/', -1);
        QString why;
        QVERIFY2(PostgresCluster::exec(admin,
                                       u"select pg_terminate_backend(pid) from pg_stat_activity "
                                       "where datname = '%1' and pid <> pg_backend_pid()"_s.arg(database),
                                       &why),
                 qPrintable(why));
        // Gone once the database lists none of them (bounded).
        QTRY_VERIFY_WITH_TIMEOUT(
            PostgresCluster::exec(admin, u"do $$ begin if exists (select 1 from pg_stat_activity "
                                         "where datname = '%1' and backend_type = 'client backend') "
                                         "then raise exception 'still there'; end if; end $$"_s.arg(database)),
            10000);
    }

    PostgresCluster *m_cluster = nullptr;
    AppServerFixture m_server;
    std::unique_ptr<TSocketConnection> m_link;
};

QTEST_GUILESS_MAIN(TestPgLinkBroken)
#include "tst_pglinkbroken.moc"
