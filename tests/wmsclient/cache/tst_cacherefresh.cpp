// Refresh by change: the cache files against the real application server, on SQLite and, with
// WMS_TEST_DATABASE=postgresql, on a private PostgreSQL.
#include "peers/appserver/AppServerCalls.h"
#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"

#include "data/ChangeFile.h"
#include "data/DataPacket.h"
#include "rpc/SocketConnection.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheVersion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// Runs cache refreshes against a live application server and compares the decoded cache file with
// a fresh select of the same table. A typical test refreshes to bring the file level, changes rows
// through a server link, refreshes again, then checks the returned CacheRefreshed value, the
// contents and the held version. The server, its link and the cache folder are shared by the whole
// run and no test resets them, so what one test or data row leaves behind is the next one's
// starting point and their order matters.
Q_DECLARE_METATYPE(CacheRefreshed)

namespace {

// A packet's fields and its rows as sorted texts: row order is not part of the contract.
struct Content {
    FieldDefs fields;
    QStringList rows;
    friend bool operator==(const Content &, const Content &) = default;
};

Content contentOf(const QByteArray &packet)
{
    const DecodedPacket decoded = DataPacket::decode(packet);
    Content content{decoded.fields, {}};
    for (const Row &row : decoded.rows) {
        QStringList values;
        // A null gets its own text; as plain toString it would compare equal to an empty string.
        for (const QVariant &value : row)
            values.append(value.isNull() ? u"<null>"_s : value.toString());
        content.rows.append(values.join(u'|'));
    }
    // Sorting drops nothing, so a row that a merge doubled or lost still makes the lists differ.
    content.rows.sort();
    return content;
}

// QCOMPARE finds this overload through the argument's namespace and prints its text on a mismatch.
// Qt Test releases the result with delete[], so it has to come from qstrdup.
char *toString(const Content &content)
{
    QStringList names;
    for (const FieldDef &field : content.fields)
        names.append(field.name);
    return qstrdup(qPrintable(names.join(u',') + u"\n"_s + content.rows.join(u'\n')));
}

} // namespace

class TestCacheRefresh final : public QObject {
    Q_OBJECT

    AppServerFixture m_server;
    // Declared after m_server and so destroyed before it: the link closes while its server still
    // exists. restart() keeps the same order by hand.
    std::unique_ptr<TSocketConnection> m_link;
    QTemporaryDir m_dir;
    // Ends with a slash, because path() and file() append the table name directly.
    QString m_cache;

    // Reads the change state anew on each call, so statements run just before are part of it. The
    // link is a parameter so that one cache folder can be refreshed from different servers.
    CacheRefreshed refresh(const QString &table, TSocketConnection &link)
    {
        OwnLinkSource source(link);
        const ChangeState state = ChangeState::read(source);
        return RefreshCacheTable(source, state, m_cache, table);
    }

    Content server(const QString &table)
    {
        OwnLinkSource source(*m_link);
        return contentOf(source.select(u"Select * from "_s + table));
    }
    // Reads through PacketFile, which takes in the changes kept beside the file; rawBytes() shows
    // the file alone. changesKeptBesideUntilFolded depends on that difference.
    Content file(const QString &table) const
    {
        return contentOf(PacketFile::read(m_cache + table + u".dat"_s));
    }

    // With one column selected, the joined row text is the bare number and converts directly. The
    // table must hold a row, as first() may not be called on an empty list.
    qint64 currentVersion()
    {
        return contentOf(OwnLinkSource(*m_link).select(u"Select Version from WMS_ChangeState"_s))
            .rows.first()
            .toLongLong();
    }
    QString path(const QString &table) const { return m_cache + table + u".dat"_s; }
    // A file that cannot be opened gives an empty array, so "no change file before, none after"
    // compares as equal.
    static QByteArray rawBytes(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The link is dropped before its server stops and made again afterwards from the port the new
    // start reports. After a failed start m_link stays null, so the caller must not go on using
    // it.
    bool restart(const QStringList &args)
    {
        m_link.reset();
        m_server.stop();
        QString why;
        if (!m_server.start(args, &why)) {
            qWarning("%s", qPrintable(why));
            return false;
        }
        m_link = connectTo(m_server.port());
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_server.start({}, &why), qPrintable(why));
        m_link = connectTo(m_server.port());
        m_cache = m_dir.filePath(u"CacheData/"_s);
        QVERIFY(QDir().mkpath(m_cache));
    }

    // Has to run before any other test refreshes CD_Guige1, since it expects a folder without a
    // version. Qt Test runs the slots in the order they are declared.
    void firstRefreshCopiesWhole()
    {
        // No version held: the whole table, and the version beside it.
        QCOMPARE(refresh(u"CD_Guige1"_s, *m_link), CacheRefreshed::Copied);
        QCOMPARE(file(u"CD_Guige1"_s), server(u"CD_Guige1"_s));
        QVERIFY(CacheVersion::read(m_cache, u"CD_Guige1"_s).held());
        QCOMPARE(refresh(u"CD_Guige1"_s, *m_link), CacheRefreshed::Unchanged);
    }

    void oldCacheIsCopiedOnce()
    {
        // A cache file written before versions existed: copied whole once, merged after.
        QCOMPARE(refresh(u"CD_CK"_s, *m_link), CacheRefreshed::Copied);
        // Only the version goes. The data file stays, which gives the state the test is about.
        CacheVersion::remove(m_cache, u"CD_CK"_s);
        QCOMPARE(refresh(u"CD_CK"_s, *m_link), CacheRefreshed::Copied);
        QCOMPARE(updateQuery(*m_link, u"update CD_CK set Phone = '1' where CKDM = 'CK01'"_s), 0);
        QCOMPARE(refresh(u"CD_CK"_s, *m_link), CacheRefreshed::Merged);
        QCOMPARE(file(u"CD_CK"_s), server(u"CD_CK"_s));
    }

    void merge_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("serverArgs"); // restart the server with these first
        QTest::addColumn<CacheRefreshed>("expected");
        const QString g = u"CD_Guige1"_s;
        QTest::newRow("insert") << g << QStringList{u"insert into CD_Guige1 values ('N1', '新色', 9)"_s}
                                << QStringList() << CacheRefreshed::Merged;
        QTest::newRow("update") << g << QStringList{u"update CD_Guige1 set Guige1MC = '纯黑' where Guige1DM = '01'"_s}
                                << QStringList() << CacheRefreshed::Merged;
        QTest::newRow("delete") << g << QStringList{u"delete from CD_Guige1 where Guige1DM = '02'"_s}
                                << QStringList() << CacheRefreshed::Merged;
        // Both changes reach the cache in one refresh, which must leave row 03 with 'b' and 30,
        // not with 'a'.
        QTest::newRow("same row changed twice")
            << g
            << QStringList{u"update CD_Guige1 set Guige1MC = 'a' where Guige1DM = '03'"_s,
                           u"update CD_Guige1 set Guige1MC = 'b', SortNo = 30 where Guige1DM = '03'"_s}
            << QStringList() << CacheRefreshed::Merged;
        // The order of the two changes counts: with the delete applied last, the new row 04 would
        // be lost.
        QTest::newRow("deleted and inserted again")
            << g
            << QStringList{u"delete from CD_Guige1 where Guige1DM = '04'"_s,
                           u"insert into CD_Guige1 values ('04', '重来', 44)"_s}
            << QStringList() << CacheRefreshed::Merged;
        // The rows end as they began, but the table did change, so Merged is expected and the
        // version must move on.
        QTest::newRow("inserted and deleted")
            << g
            << QStringList{u"insert into CD_Guige1 values ('N2', '短命', 1)"_s,
                           u"delete from CD_Guige1 where Guige1DM = 'N2'"_s}
            << QStringList() << CacheRefreshed::Merged;
        // The row under the old key 05 has to go as well as K5 arrive; looking up the new key
        // alone would leave both.
        QTest::newRow("key changed")
            << g << QStringList{u"update CD_Guige1 set Guige1DM = 'K5' where Guige1DM = '05'"_s}
            << QStringList() << CacheRefreshed::Merged;
        QTest::newRow("many rows at once")
            << u"CD_SpList"_s
            << QStringList{u"update CD_SpList set SPMC = '改' where SPDM = (select min(SPDM) from "
                           "CD_SpList) or SPDM = (select max(SPDM) from CD_SpList)"_s}
            << QStringList() << CacheRefreshed::Merged;
        QTest::newRow("nothing changed") << g << QStringList() << QStringList()
                                         << CacheRefreshed::Unchanged;
        QTest::newRow("table without a key")
            << u"CD_SYSINFO"_s << QStringList{u"update CD_SYSINFO set BillCount = 9"_s}
            << QStringList() << CacheRefreshed::Copied;
        // Stays below the rows that insert: they give three values without naming columns, which
        // SQLite refuses once the table has a fourth.
        QTest::newRow("a column added")
            << g << QStringList{u"alter table CD_Guige1 add Remark varchar(20)"_s}
            << QStringList() << CacheRefreshed::Copied;
        // The change is made first and the server restarted after it, so the cache holds a version
        // from before the changes still kept and cannot be merged.
        QTest::newRow("retention passed")
            << g << QStringList{u"update CD_Guige1 set Guige1MC = '久' where Guige1DM = '06'"_s}
            << QStringList{u"--change-retention"_s, u"0"_s} << CacheRefreshed::Copied;
        // Empty serverArgs mean no restart, so in a full run this still uses the server started
        // with retention 0. A change made since that start can be merged.
        QTest::newRow("after the retention, merged again")
            << g << QStringList{u"update CD_Guige1 set Guige1MC = '近' where Guige1DM = '06'"_s}
            << QStringList() << CacheRefreshed::Merged;
    }

    void merge()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, statements);
        QFETCH(QStringList, serverArgs);
        QFETCH(CacheRefreshed, expected);
        // The table's cache first brought up to date.
        refresh(table, *m_link);
        QCOMPARE(file(table), server(table));
        // Taken before the statements run; it is the expected version only for the row where
        // nothing changes.
        const qint64 held = CacheVersion::read(m_cache, table).version;
        for (const QString &sql : statements)
            QCOMPARE(updateQuery(*m_link, sql), 0);
        if (!serverArgs.isEmpty())
            QVERIFY(restart(serverArgs));

        QCOMPARE(refresh(table, *m_link), expected);
        QCOMPARE(file(table), server(table));
        // The version moves with the file; a table nobody changed keeps its own.
        QCOMPARE(CacheVersion::read(m_cache, table).version,
                 expected == CacheRefreshed::Unchanged ? held : currentVersion());
    }

    void versionFromAnotherDatabase()
    {
        // The same cache pointed at another database with the same tables: copied whole.
        QCOMPARE(refresh(u"CD_Guige2"_s, *m_link), CacheRefreshed::Copied);
        AppServerFixture other;
        QString why;
        QVERIFY2(other.start({}, &why), qPrintable(why));
        auto otherLink = connectTo(other.port());
        // Makes the two databases differ, so a refresh that trusted the version number alone would
        // leave the wrong text in the file.
        QVERIFY(other.exec(u"update CD_Guige2 set Guige2MC = '别处' where Guige2DM = 'S'"_s));
        QCOMPARE(refresh(u"CD_Guige2"_s, *otherLink), CacheRefreshed::Copied);
        // server() asks through m_link, the first database, so the expected rows are selected here
        // from the other one.
        OwnLinkSource source(*otherLink);
        QCOMPARE(file(u"CD_Guige2"_s), contentOf(source.select(u"Select * from CD_Guige2"_s)));
    }

    void changesKeptBesideUntilFolded()
    {
        // A few changed rows go beside the file, which stays as it is; once they are a share
        // of it they are folded into it.
        const QString table = u"CD_SpList"_s;
        refresh(table, *m_link);
        const QByteArray whole = rawBytes(path(table));
        // Touches a single key, a small enough share to stay beside the file. The update of every
        // row further down is what forces the folding.
        QCOMPARE(updateQuery(*m_link, u"update CD_SpList set SPMC = '旁' where SPDM = (select max(SPDM) from CD_SpList)"_s), 0);
        QCOMPARE(refresh(table, *m_link), CacheRefreshed::Merged);
        QCOMPARE(rawBytes(path(table)), whole);
        QVERIFY(ChangeFile::exists(path(table)));
        QCOMPARE(file(table), server(table));
        QCOMPARE(CacheVersion::read(m_cache, table).version, currentVersion());

        QCOMPARE(updateQuery(*m_link, u"update CD_SpList set SPMC = SPMC || '改'"_s), 0);
        QCOMPARE(refresh(table, *m_link), CacheRefreshed::Merged);
        QVERIFY(!ChangeFile::exists(path(table)));
        QVERIFY(rawBytes(path(table)) != whole);
        QCOMPARE(file(table), server(table));
        QCOMPARE(CacheVersion::readFile(m_cache, table).version, currentVersion());
    }

    void changeFileOfAnotherVersionCopiesWhole_data()
    {
        QTest::addColumn<bool>("damaged"); // else the folder was copied: another file
        QTest::newRow("folder copied") << false;
        QTest::newRow("change file damaged") << true;
    }

    void changeFileOfAnotherVersionCopiesWhole()
    {
        QFETCH(bool, damaged);
        const QString table = u"CD_SpList"_s;
        refresh(table, *m_link);
        QCOMPARE(updateQuery(*m_link, u"update CD_SpList set SPMC = '移' where SPDM = (select min(SPDM) from CD_SpList)"_s), 0);
        QCOMPARE(refresh(table, *m_link), CacheRefreshed::Merged);
        QVERIFY(ChangeFile::exists(path(table)));
        if (damaged) {
            QFile changes(ChangeFile::nameFor(path(table)));
            // Cuts the last three bytes off, so the change file is still there but incomplete.
            QVERIFY(changes.open(QIODevice::ReadWrite) && changes.resize(changes.size() - 3));
        } else {
            const QString moved = path(table) + u".moved"_s;
            QVERIFY(QFile::copy(path(table), moved));
            // The new file has the same name and the same bytes, so comparing contents could not
            // tell it from the old one.
            QVERIFY(QFile::remove(path(table)) && QFile::rename(moved, path(table)));
        }
        // Nothing changed on the server since the last refresh, yet Unchanged would be wrong here:
        // the change file can no longer be used with the data file.
        QCOMPARE(refresh(table, *m_link), CacheRefreshed::Copied);
        QVERIFY(!ChangeFile::exists(path(table)));
        QCOMPARE(file(table), server(table));
    }

    void killDuringMergeLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("kept beside")
            << u"update CD_SpList set SPMC = '断' where SPDM = (select min(SPDM) from CD_SpList)"_s;
        QTest::newRow("folded into the file") << u"update CD_SpList set SPMC = SPMC || '断'"_s;
    }

    void killDuringMergeLeavesTheOldFile()
    {
        QFETCH(QString, change);
        const QString table = u"CD_SpList"_s;
        refresh(table, *m_link);
        const QByteArray before = PacketFile::read(path(table));
        // Empty when no change file exists yet; the comparison after the kill then requires that
        // none has appeared.
        const QByteArray changesBefore = rawBytes(ChangeFile::nameFor(path(table)));
        const CacheVersion held = CacheVersion::read(m_cache, table);
        // Must come before the child starts: without a change to merge, the child would not reach
        // the point where it halts.
        QCOMPARE(updateQuery(*m_link, change), 0);

        QProcess child;
        child.start(QStringLiteral(WMS_BIN_DIR "/cache-refresh-child"),
                    {QString::number(m_server.port()), m_cache, table});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // Each read drains the pipe, so the pieces are collected in said: "mid" and then "way"
        // still match. Watching the state as well ends the wait at once if the child exits early,
        // not after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("midway") ||
                                     child.state() != QProcess::Running,
                                 20000);
        // A child that has ended did not stop half-way; its output is then shown as the reason.
        QVERIFY2(child.state() == QProcess::Running,
                 qPrintable(QString::fromUtf8(said + child.readAllStandardError())));
        // On Unix this is SIGKILL, so the child gets no chance to tidy up or finish the file.
        child.kill();
        QVERIFY(child.waitForFinished());

        QCOMPARE(PacketFile::read(path(table)), before);
        QCOMPARE(rawBytes(ChangeFile::nameFor(path(table))), changesBefore);
        QCOMPARE(CacheVersion::read(m_cache, table).version, held.version);
        // And the next refresh brings the change.
        QCOMPARE(refresh(table, *m_link), CacheRefreshed::Merged);
        QCOMPARE(file(table), server(table));
    }

    void changeThroughAnotherServer()
    {
        // Two servers on one database: a change made through one reaches a cache kept
        // through the other.
        AppServerFixture second;
        // Set before start(), so that the second server comes up on the first one's database.
        second.setDatabase(m_server.database());
        QString why;
        QVERIFY2(second.start({}, &why), qPrintable(why));
        auto otherLink = connectTo(second.port());
        refresh(u"CD_Guige1"_s, *m_link);
        QCOMPARE(updateQuery(*otherLink, u"update CD_Guige1 set Guige1MC = '他处' where Guige1DM = '07'"_s), 0);
        QCOMPARE(refresh(u"CD_Guige1"_s, *m_link), CacheRefreshed::Merged);
        QCOMPARE(file(u"CD_Guige1"_s), server(u"CD_Guige1"_s));
        // Equal contents alone would also pass if neither side had the change, so the new text is
        // looked for by itself.
        QVERIFY(file(u"CD_Guige1"_s).rows.join(u'\n').contains(u"他处"_s));
    }
};

// Supplies a main with a QCoreApplication, so the tests need no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCacheRefresh)
#include "tst_cacherefresh.moc"
