// Change tracking of the cached tables on the real wms-appserver, and the message it sends to
// the message server when they change. Run twice: on SQLite, and with
// WMS_TEST_DATABASE=postgresql on a private PostgreSQL.

#include "AppServerCalls.h"

#include "msgclient/MessageFrame.h"
#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs a select that yields one number and gives its first column of the first row. A select the
// server answers with a nonzero code gives -1, which no version equals, so a caller can tell
// failure from a counter still at 0.
qint64 value(TSocketConnection &link, const QString &sql)
{
    const Answer answer = selectData(link, sql);
    if (answer.code != 0)
        return -1;
    return answer.packet().rows.value(0).value(0).toLongLong();
}

// The keys of a table changed after version since, as the client asks for them.
QStringList changedKeys(TSocketConnection &link, const QString &table, qint64 since)
{
    // The change table holds table names in lower case, so the name is lowered before comparing.
    // The bound is strict: passing the version last seen leaves out the change that made it. Keys
    // come in order of their latest change, and a change to a table without a key comes as an
    // empty string.
    const Answer answer = selectData(
        link, u"select RowKey from WMS_RowChange where TableName = '%1' and Version > %2 "
              "order by Version"_s.arg(table.toLower())
                  .arg(since));
    QStringList keys;
    for (const Row &row : answer.packet().rows)
        keys.append(row.value(0).toString());
    return keys;
}

// A stand-in message server that counts the numbers it is sent.
class NumberSink final : public QObject {
public:
    // Listens from construction on a port the system picks (port 0), so address() is already valid
    // when a server is started with it. The numbers are appended by socket signals, so the list
    // grows only while this thread processes events, as the QTRY macros do while waiting.
    NumberSink()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each connection has its own reader, held by the lambda, because one frame may
                // arrive over several reads and its first part must be kept until the rest comes.
                auto reader = std::make_shared<MessageFrame::Reader>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
                    reader->append(socket->readAll());
                    QByteArray payload;
                    while (reader->next(payload))
                        numbers.append(payload);
                });
            }
        });
    }
    QString address() const { return u"127.0.0.1:%1"_s.arg(m_server.serverPort()); }

    // Declared before the server so that it outlives the sockets whose handlers append to it.
    QList<QByteArray> numbers;

private:
    QTcpServer m_server;
};

} // namespace

// The slots run in the order declared and share one server, one database and one link, with
// nothing undone between them. Most updates therefore pick a row of their own, and checks start
// from a version read just before the write. The tests that read m_sink must stay ahead of
// retentionRaisesTheHorizon, which restarts the server without --message-server.
class tst_ChangeTracking final : public QObject {
    Q_OBJECT

private:
    // Declared first, so it is listening before the server starts and is destroyed after the
    // server and the link.
    NumberSink m_sink;
    AppServerFixture m_server;
    std::unique_ptr<TSocketConnection> m_link;

    // Reads the counter over the shared link, so m_link must be replaced after each restart before
    // this is called.
    qint64 version() { return value(*m_link, u"select Version from WMS_ChangeState"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_server.start({u"--message-server"_s, m_sink.address()}, &why), qPrintable(why));
        m_link = connectTo(m_server.port());
    }

    void everyTableOfTheCacheIsTracked()
    {
        const Answer answer =
            selectData(*m_link, u"select TableName, KeyColumn from WMS_ChangeTables"_s);
        QCOMPARE(answer.code, 0);
        QHash<QString, QString> keys;
        for (const Row &row : answer.packet().rows)
            keys.insert(row.value(0).toString(), row.value(1).toString().toLower());
        QCOMPARE(keys.value(u"cd_guige1"_s), u"guige1dm"_s);
        QCOMPARE(keys.value(u"cd_splist"_s), u"spdm"_s);
        // No primary key: any change means the whole table.
        QVERIFY(keys.contains(u"cd_sysinfo"_s));
        // A hash also gives an empty string for a table it does not hold, so this proves nothing
        // without the contains check before it.
        QCOMPARE(keys.value(u"cd_sysinfo"_s), QString());
        QVERIFY(!keys.contains(u"users"_s));
        // A count of 1 means one state row has an id of 32 characters or more; a shorter id would
        // give 0.
        QCOMPARE(value(*m_link, u"select count(*) from WMS_ChangeState where length(DbId) >= 32"_s), 1);
    }

    void changesTakeVersions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("insert") << u"insert into CD_Guige1 (Guige1DM, Guige1MC) values ('T1', '试色')"_s
                                << u"CD_Guige1"_s << QStringList{u"T1"_s};
        QTest::newRow("update") << u"update CD_Guige1 set Guige1MC = '改名' where Guige1DM = '01'"_s
                                << u"CD_Guige1"_s << QStringList{u"01"_s};
        QTest::newRow("delete") << u"delete from CD_Guige2 where Guige2DM = 'S'"_s
                                << u"CD_Guige2"_s << QStringList{u"S"_s};
        // The old key goes as a delete would, the new one as an insert.
        QTest::newRow("key changed") << u"update CD_CK set CKDM = 'CK99' where CKDM = 'CK04'"_s
                                     << u"CD_CK"_s << QStringList{u"CK04"_s, u"CK99"_s};
        QTest::newRow("no key") << u"update CD_SYSINFO set BillCount = 8"_s << u"CD_SYSINFO"_s
                                << QStringList{QString()};
    }

    // Asks only that the version grew, not by how much, since one statement can leave several
    // entries: the key change leaves both CK04 and CK99.
    void changesTakeVersions()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        const qint64 before = version();
        QVERIFY(before >= 0);
        QCOMPARE(updateQuery(*m_link, sql), 0);
        QVERIFY(version() > before);
        QStringList changed = changedKeys(*m_link, table, before);
        // The keys come in version order while the expected lists are alphabetical, so sorting
        // keeps the check independent of which of the two keys is recorded first.
        changed.sort();
        QCOMPARE(changed, keys);
    }

    // If the counter stands at 10, the updates take versions 11 and 12 and middle is 11. Asking
    // from 10 gives the key once, so there are not two entries; asking from 11 still gives it, so
    // the entry carries 12; asking from 12 gives nothing.
    void sameRowTwiceKeepsOneEntry()
    {
        const qint64 before = version();
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = 'a' where Guige1DM = '02'"_s), 0);
        const qint64 middle = version();
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = 'b' where Guige1DM = '02'"_s), 0);
        QCOMPARE(changedKeys(*m_link, u"CD_Guige1"_s, before), QStringList{u"02"_s});
        // The entry moved to the later version.
        QCOMPARE(changedKeys(*m_link, u"CD_Guige1"_s, middle), QStringList{u"02"_s});
        QCOMPARE(changedKeys(*m_link, u"CD_Guige1"_s, version()), QStringList());
    }

    void failedBatchLeavesNoChange()
    {
        const qint64 before = version();
        // The first update succeeds and the second fails with code 7 from wms_result. The counter
        // must be rolled back along with the rows, otherwise the version would grow with no entry
        // to explain it.
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = 'c' where Guige1DM = '03'; "
                                      "update CD_Guige1 set Guige1MC = wms_result(7)"_s),
                 7);
        QCOMPARE(version(), before);
        QCOMPARE(changedKeys(*m_link, u"CD_Guige1"_s, before), QStringList());
    }

    void changeIsAnnounced()
    {
        // Changes of earlier tests were announced to the same sink, so the list is emptied before
        // an exact comparison.
        m_sink.numbers.clear();
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = '通知' where Guige1DM = '04'"_s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.numbers, QList<QByteArray>{"7026"}, 10000);
        // A write to a table outside the cache says nothing.
        m_sink.numbers.clear();
        QCOMPARE(updateQuery(*m_link, u"update Users set OpName = OpName where OpID = 'admin'"_s), 0);
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = '再通知' where Guige1DM = '04'"_s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.numbers.size(), 1, 10000);
    }

    void burstIsGathered()
    {
        // 1,000 changes, each committed on its own, from two links: a message per window of
        // gathering at most, not one per change.
        auto second = connectTo(m_server.port());
        m_sink.numbers.clear();
        const qint64 before = version();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 500; ++i) {
            QCOMPARE(updateQuery(*m_link, u"update CD_SpList set SPMC = 'b%1' where SPDM = "
                                          "(select min(SPDM) from CD_SpList)"_s.arg(i)),
                     0);
            QCOMPARE(updateQuery(*second, u"update CD_Guige1 set Guige1MC = 'b%1' where "
                                          "Guige1DM = '05'"_s.arg(i)),
                     0);
        }
        // Taken before the waits below, so that time spent waiting does not raise the number of
        // messages allowed.
        const qint64 elapsed = clock.elapsed();
        // Two links writing by turns take exactly one version per commit, with none lost or
        // shared.
        QCOMPARE(version() - before, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_sink.numbers.isEmpty(), 10000);
        // Whatever is still on its way has arrived once a last change is announced after it.
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = 'end' where Guige1DM = '05'"_s), 0);
        const qsizetype seen = m_sink.numbers.size();
        QTRY_VERIFY_WITH_TIMEOUT(m_sink.numbers.size() > seen, 10000);
        // One message per 100 ms, plus three for those outside the measured time, such as that of
        // the last change. A run of 2,000 ms allows 20 + 3 = 23 messages for the 1,000 changes.
        const qint64 windows = elapsed / 100 + 3;
        QVERIFY2(m_sink.numbers.size() <= windows,
                 qPrintable(u"%1 messages for 1,000 changes in %2 ms"_s.arg(m_sink.numbers.size())
                                .arg(elapsed)));
    }

    void retentionRaisesTheHorizon()
    {
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = '旧' where Guige1DM = '06'"_s), 0);
        const qint64 last = version();
        // Horizon is 0 while no entry has been dropped. With a retention of 0 the restart drops
        // them all and raises it to the last version, while the counter itself keeps its value.
        QCOMPARE(value(*m_link, u"select Horizon from WMS_ChangeState"_s), 0);
        m_server.stop();
        QString why;
        QVERIFY2(m_server.start({u"--change-retention"_s, u"0"_s}, &why), qPrintable(why));
        // The old link belonged to the stopped server.
        m_link = connectTo(m_server.port());
        QCOMPARE(value(*m_link, u"select Horizon from WMS_ChangeState"_s), last);
        QCOMPARE(value(*m_link, u"select count(*) from WMS_RowChange"_s), 0);
        QCOMPARE(version(), last);
    }

    void olderDatabaseGetsItsTracking()
    {
        // A database from before the tracking: its tables gain it when a server starts on it.
        m_server.stop();
        // On PostgreSQL all the tracking goes, the counter included; on SQLite only the triggers
        // of one table and the list of tables go, while the state and the entries stay.
        const QString drop =
            testingPostgres()
                ? u"set client_min_messages = warning; drop table wms_changestate, wms_rowchange, wms_changetables cascade; "
                  "drop function wms_change_row() cascade; drop function wms_change_lock() cascade; drop function wms_change_note(text, text, bigint)"_s
                : u"drop trigger wms_change_ins_cd_guige1; drop trigger wms_change_upd_cd_guige1; "
                  "drop trigger wms_change_del_cd_guige1; drop table WMS_ChangeTables"_s;
        QVERIFY(m_server.exec(drop));
        QString why;
        QVERIFY2(m_server.start({}, &why), qPrintable(why));
        m_link = connectTo(m_server.port());
        // Read after the restart, because the counter may have been created anew and an earlier
        // version would not compare with it.
        const qint64 before = version();
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = '新' where Guige1DM = '07'"_s), 0);
        QCOMPARE(changedKeys(*m_link, u"CD_Guige1"_s, before), QStringList{u"07"_s});
    }

    void twoServersShareTheCounterAndTheMessage()
    {
        // A change through one server is announced by the other (PostgreSQL's notifications);
        // on SQLite each server tells of its own writes only.
        NumberSink otherSink;
        // Declared after its sink, so the server ends before the sink it reports to.
        AppServerFixture second;
        second.setDatabase(m_server.database());
        QString why;
        QVERIFY2(second.start({u"--message-server"_s, otherSink.address()}, &why), qPrintable(why));
        auto other = connectTo(second.port());
        const qint64 before = version();
        QCOMPARE(updateQuery(*other, u"update CD_Guige1 set Guige1MC = '另' where Guige1DM = '08'"_s), 0);
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = '此' where Guige1DM = '01'"_s), 0);
        QCOMPARE(version(), before + 2);
        // Not sorted here: the order 08, 01 shows that the writes of both servers are numbered in
        // one sequence. The outer parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(changedKeys(*m_link, u"CD_Guige1"_s, before), (QStringList{u"08"_s, u"01"_s}));
        // On SQLite the second server tells of its own write; on PostgreSQL of both, in one
        // message as they came together.
        QTRY_COMPARE_WITH_TIMEOUT(otherSink.numbers.size(), 1, 10000);
        if (!testingPostgres())
            return;
        // This change goes through the first server alone, so a message in otherSink can only come
        // from the second server hearing of it.
        otherSink.numbers.clear();
        QCOMPARE(updateQuery(*m_link, u"update CD_Guige1 set Guige1MC = '此二' where Guige1DM = '01'"_s), 0);
        QTRY_COMPARE_WITH_TIMEOUT(otherSink.numbers.size(), 1, 10000);
    }
};

// Gives the tests a QCoreApplication, whose event handling the sink's sockets need, without a
// display.
QTEST_GUILESS_MAIN(tst_ChangeTracking)
#include "tst_changetracking.moc"
