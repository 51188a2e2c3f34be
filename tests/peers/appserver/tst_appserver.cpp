// The real wms-appserver process on a temporary demo database, called over the socket link.
// Run twice: on SQLite, and with WMS_TEST_DATABASE=postgresql on a private PostgreSQL.

#include "AppServerCalls.h"
#include "ServerProcess.h"

#include "data/DataPacket.h"
#include "peers/appserver/ServerLog.h"
#include "peers/appserver/service/QvSoftWareUpdateServer.h"
#include "peers/appserver/sql/SqlLexer.h"
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"
#include "rpc/SocketConnection.h"
#include "support/AppServerFixture.h"
#include "support/PostgresCluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs a stored procedure over the link and pairs the returned code with the data. Call takes the
// argument list by reference, so the fourth element, sent empty, is where the procedure's data is
// read from afterwards. The code has to be fetched first: before the call that element is still
// empty.
Answer openSP(TSocketConnection &link, const QString &proc, const QVariant &names,
              const QVariant &values)
{
    QVariantList args{proc, names, values, QVariant()};
    const int code = int(link.Call(u"Open_SP"_s, args).toLongLong());
    return {code, args.value(3)};
}

// The arguments as the client sends them: N names and values and one empty element more.
Answer openSP(TSocketConnection &link, const QString &proc, const QString &opId)
{
    // MKLB is always "1" here, so the statements that procedure lists are compared with have to
    // ask for the same MKLB. Tests that vary the names or values use the longer overload.
    return openSP(link, proc, QVariantList{u"OPID"_s, u"MKLB"_s, QVariant()},
                  QVariantList{opId, u"1"_s, QVariant()});
}

// Gives one column of the packet as texts, in row order. A null, an empty text and an index past
// the row's end all come out as an empty string, so a test that must tell them apart has to read
// the variant itself.
QStringList column(const DecodedPacket &packet, int index)
{
    QStringList values;
    for (const Row &row : packet.rows)
        values.append(row.value(index).toString());
    return values;
}

// Runs a select that yields one number and returns it. A failed select gives -1, which no count
// can be, so a comparison with 0 also proves that the statement ran. A select that succeeds
// without rows, or with a null, gives 0.
qint64 count(TSocketConnection &link, const QString &sql)
{
    const Answer answer = selectData(link, sql);
    if (answer.code != 0)
        return -1;
    return answer.packet().rows.value(0).value(0).toLongLong();
}

} // namespace

// Most tests share one server and one link, and Qt Test runs the slots in the order they are
// declared, so what one test writes is there for the next. The demo data's three Users and four
// CD_CK rows are counted in many places: a test may change Phone or Comment, but must leave those
// row counts as they were. Tests that need special options, break the database or read the
// server's output start a server of their own.
class tst_AppServer final : public QObject {
    Q_OBJECT

private:
    // Declared before the link so that it is destroyed after it: members go in reverse order, and
    // the link is closed while its server still exists.
    AppServerFixture m_server;
    std::unique_ptr<TSocketConnection> m_link;

private Q_SLOTS:
    // Starts the shared server and opens the shared link. When the start fails, QVERIFY2 leaves
    // before the link is made; Qt Test then runs none of the test functions, so none of them meets
    // the null m_link.
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_server.start({}, &why), qPrintable(why));
        m_link = connectTo(m_server.port());
    }

    // The result codes as the client sees them: 0 for success, 2 for a failed select, 3 for a
    // failed update and 8 for a procedure that cannot be run. A statement can also choose its own
    // code through wms_result, and that number comes back as it is, negative ones included. Code
    // 1, for a database that cannot be opened, has its own test, as it needs a ruined database.
    void resultCodes_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");

        QTest::newRow("select ran") << u"SelectData"_s << u"select 1 as one"_s << 0;
        QTest::newRow("select syntax error") << u"SelectData"_s << u"selec 1"_s << 2;
        QTest::newRow("select unknown table") << u"SelectData"_s << u"select * from CD_None"_s << 2;
        QTest::newRow("select of an update") << u"SelectData"_s << u"delete from Users"_s << 2;
        QTest::newRow("select of two statements") << u"SelectData"_s << u"select 1; select 2"_s << 2;
        // The statement ends in a select, but its with clause deletes. Judging by the outer
        // statement alone would let it through, so the count of Users after the call matters as
        // much as the code.
        QTest::newRow("select that deletes")
            << u"SelectData"_s << u"with d as (delete from Users returning OpID) select * from d"_s << 2;
        QTest::newRow("select chooses 5") << u"SelectData"_s << u"select wms_result(5)"_s << 5;
        QTest::newRow("select chooses -1") << u"SelectData"_s << u"select wms_result(-1)"_s << -1;
        QTest::newRow("update ran") << u"UpdateQuery"_s << u"update CD_CK set Phone = Phone"_s << 0;
        QTest::newRow("update unknown table") << u"UpdateQuery"_s << u"update CD_None set a = 1"_s << 3;
        // CK01 is already in the demo data, so the statement is well formed and fails only on the
        // key. It shares code 3 with an unknown table: the code tells which kind of call failed,
        // not why.
        QTest::newRow("update duplicate key")
            << u"UpdateQuery"_s << u"insert into CD_CK (CKDM) values ('CK01')"_s << 3;
        // A text holding nothing but a comment has no statement to run, and that counts as a
        // failed update, not as an update of no rows.
        QTest::newRow("update empty") << u"UpdateQuery"_s << u" -- nothing"_s << 3;
        QTest::newRow("update chooses 7")
            << u"UpdateQuery"_s << u"update CD_CK set CKMC = wms_result(7)"_s << 7;
        QTest::newRow("unknown procedure") << u"Open_SP"_s << u"ST_NoSuchProc"_s << 8;
        QTest::newRow("procedure ran") << u"Open_SP"_s << u"ST_GetLimitList"_s << 0;
    }
    // Sends the text through the method the row names. For Open_SP the text is the procedure's
    // name and the operator is admin. Any other method name falls through to updateQuery, whose
    // answer has a code only, so its data stays invalid.
    void resultCodes()
    {
        QFETCH(QString, method);
        QFETCH(QString, text);
        QFETCH(int, code);
        Answer answer;
        if (method == u"SelectData"_s)
            answer = selectData(*m_link, text);
        else if (method == u"Open_SP"_s)
            answer = openSP(*m_link, text, u"admin"_s);
        else
            answer.code = updateQuery(*m_link, text);
        QCOMPARE(answer.code, code);
        // Data only with success, and then always a packet.
        QCOMPARE(answer.data.isValid(), code == 0 && method != u"UpdateQuery"_s);
        if (answer.data.isValid())
            QVERIFY(!answer.packet().fields.isEmpty());
        // Failed statements changed nothing.
        QCOMPARE(count(*m_link, u"select count(*) from Users"_s), 3);
        // The row that chooses 7 sets every CKMC from wms_result. A warehouse name lost to null
        // would show here, although the number of rows would be unchanged.
        QCOMPARE(count(*m_link, u"select count(*) from CD_CK where CKMC is null"_s), 0);
    }

    // A select changes nothing, also after a call tried to make the session writable, and
    // also when its quoting reads otherwise to PostgreSQL than to a plain SQL lexer (on
    // SQLite these fail or read as one statement).
    void selectCannotWrite_data()
    {
        // An empty method means that no call goes first and the select alone is the trial. The
        // rows with a first call try to lift the read-only state and then send a delete hidden in
        // a with clause; the others try to smuggle further statements in behind a select.
        QTest::addColumn<QString>("method"); // of the call run first
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("select");
        const QString deleting = u"with d as (delete from Users returning OpID) select * from d"_s;
        // The tail of the smuggling rows. It ends in --' so that it suits both readings: a lexer
        // that believes it is inside a literal finds the closing quote there and sees one
        // harmless-looking statement, while PostgreSQL, which has already left the literal, takes
        // the last quote as part of a comment.
        const QString lifted = u"set default_transaction_read_only = off; commit; delete from Users; --'"_s;
        QTest::newRow("update lifts read-only")
            << u"UpdateQuery"_s << u"set default_transaction_read_only = off"_s << deleting;
        QTest::newRow("update makes the session read-write")
            << u"UpdateQuery"_s << u"set session characteristics as transaction read write"_s << deleting;
        QTest::newRow("select lifts read-only")
            << u"SelectData"_s << u"select set_config('default_transaction_read_only', 'off', false)"_s
            << deleting;
        // The SQL text is select E'\''; and the tail. In an E literal PostgreSQL reads \' as a
        // quote character, so the literal ends before the semicolon. A plain lexer reads '' as a
        // doubled quote and carries the literal on to the tail's last quote.
        QTest::newRow("backslash quote") << QString() << QString() << u"select E'\\''; "_s + lifted;
        // PostgreSQL takes $$'$$ as a complete literal holding one quote. A lexer that does not
        // know dollar quotes opens a literal at that quote and closes it only at the end of the
        // tail, so the semicolons between look like text.
        QTest::newRow("dollar quote") << QString() << QString() << u"select $$'$$; "_s + lifted;
        QTest::newRow("nested comment") << QString() << QString() << u"select 1 /* /* */ ' */; "_s + lifted;
        // PostgreSQL ends a -- comment at a carriage return as well as at a line feed, so the
        // statements after \r would run. Read with line feeds only, everything up to \n is
        // comment, and what is left is select 1 , 3.
        QTest::newRow("carriage return")
            << QString() << QString()
            << u"select 1 -- x\r; set default_transaction_read_only = off; commit; delete from Users; "
               "select 2\n, 3"_s;
    }
    // The first call's code is not looked at, since it may differ between the databases; what
    // counts is that the select after it cannot delete. The three users are checked on either
    // database, the refusal with code 2 only on PostgreSQL, because SQLite may read some of these
    // texts as one valid select.
    void selectCannotWrite()
    {
        QFETCH(QString, method);
        QFETCH(QString, before);
        QFETCH(QString, select);
        if (method == u"UpdateQuery"_s)
            updateQuery(*m_link, before);
        else if (!method.isEmpty())
            selectData(*m_link, before);
        const Answer answer = selectData(*m_link, select);
        QCOMPARE(count(*m_link, u"select count(*) from Users"_s), 3);
        if (testingPostgres())
            QCOMPARE(answer.code, 2);
    }

    // Statements sent again and again, more than a connection keeps prepared: each still
    // answers its own rows, and the server holds no more of them than the connection keeps.
    void manyRepeatedSelects()
    {
        // A link of its own, because prepared statements belong to a database session:
        // pg_prepared_statements lists those of the asking session only, and statements from other
        // tests would blur the count.
        auto link = connectTo(m_server.port());
        const qint64 warehouses = count(*link, u"select count(*) from CD_CK"_s);
        // Eighty different texts are more than the 64 that may be held, so by the second round the
        // early ones have had to make room and must be prepared again. Sending each text three
        // times in a row also covers the repeats. The constant i in the result shows at once if a
        // text were answered with another text's statement: for i = 7 the answer is 7 plus the
        // number of warehouses.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 80; ++i) {
                for (int again = 0; again < 3; ++again)
                    QCOMPARE(count(*link, u"select %1 + count(*) from CD_CK"_s.arg(i)), i + warehouses);
            }
        }
        if (testingPostgres())
            QCOMPARE_LE(count(*link, u"select count(*) from pg_prepared_statements"_s), 64);
        // The session's prepared statements dropped under it (PostgreSQL's deallocate; on
        // SQLite it fails): the same texts still answer, as does the text forgotten first.
        updateQuery(*link, u"deallocate all"_s);
        // 79 and 78 were the last texts of the loop and 0 its first, so this asks both for
        // statements used shortly before the deallocate and for one that had to give way long ago.
        for (const int i : {79, 78, 0})
            QCOMPARE(count(*link, u"select %1 + count(*) from CD_CK"_s.arg(i)), i + warehouses);
    }

    // Takes the database away under a running server and expects code 1 from all three methods. It
    // needs its own server, since the database cannot be used afterwards.
    void databaseCannotBeOpened()
    {
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        if (testingPostgres()) {
            // The database goes away; a new connection opens anew.
            const QString database = server.database().section(u'/', -1);
            // The database name is the part after the last slash, and the rest joined with
            // /postgres leads to another database of the same cluster. That detour is needed
            // because PostgreSQL will not drop the database one is connected to. The force option
            // ends the sessions the server still holds, which would otherwise make the drop fail.
            QVERIFY2(PostgresCluster::exec(server.database().section(u'/', 0, -2) + u"/postgres"_s,
                                           u"drop database %1 with (force)"_s.arg(database), &why),
                     qPrintable(why));
        } else {
            // The file gives way to a directory of the same name; a new connection opens anew.
            for (const auto *suffix : {"", "-wal", "-shm"})
                QFile::remove(server.databasePath() + QString::fromLatin1(suffix));
            // mkdir fails while a file of that name exists, so this also verifies that the
            // database file is really gone. With a directory in its place SQLite cannot simply
            // create a new, empty database there.
            QVERIFY(QDir().mkdir(server.databasePath()));
        }
        // Connected only now, after the database is gone, so that the link cannot be served from a
        // connection opened earlier.
        auto link = connectTo(server.port());
        const Answer select = selectData(*link, u"select 1"_s);
        QCOMPARE(select.code, 1);
        QVERIFY(!select.data.isValid());
        QCOMPARE(updateQuery(*link, u"update Users set Comment = ''"_s), 1);
        QCOMPARE(openSP(*link, u"ST_GetLimitList"_s, u"admin"_s).code, 1);
        // The server itself stays up and answers the next connection too.
        QCOMPARE(selectData(*connectTo(server.port()), u"select 1"_s).code, 1);
    }

    void streamedSelect_data()
    {
        QTest::addColumn<int>("failingRow"); // 0: none
        // The recursive select counts from 1, so a failing row of 0 is never met and the select
        // runs to its end. Row 90000 of 100000 lies far enough in that much of the result has been
        // produced before wms_result stops it with 9.
        QTest::addColumn<int>("code");
        QTest::newRow("whole") << 0 << 0;
        QTest::newRow("fails after the first piece") << 90000 << 9;
    }
    void streamedSelect()
    {
        // Far more than one piece; a failure part way ends it, and the link goes on as before.
        QFETCH(int, failingRow);
        QFETCH(int, code);
        // Makes 100000 rows without needing a table. The repeated text has 54 characters, so the
        // texts alone come to 5.4 million characters.
        const QString rows =
            u"with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
            "select x, case when x = %1 then wms_result(9) else "
            "'a text that makes each row long enough for many pieces' end as t from c"_s;
        // A failure on row 90000 must give the chosen code, not success with a shortened result.
        // In the whole case the number of rows and the last value together show that no row was
        // lost at the joins between pieces.
        const Answer answer = selectData(*m_link, rows.arg(failingRow));
        QCOMPARE(answer.code, code);
        if (code == 0) {
            const DecodedPacket packet = answer.packet();
            QCOMPARE(packet.rows.size(), 100000);
            QCOMPARE(packet.rows.last().value(0).toLongLong(), 100000);
        }
        // A write and then a read on the same link: if anything of the broken-off result were
        // still waiting there, these calls would get wrong answers. Only CK04 is written, always
        // with the same text, so the count is 1 in the second data row too.
        QCOMPARE(updateQuery(*m_link, u"update CD_CK set Phone = 'streamed' where CKDM = 'CK04'"_s), 0);
        QCOMPARE(count(*m_link, u"select count(*) from CD_CK where Phone = 'streamed'"_s), 1);
    }

    void statementTimeout()
    {
        // A statement that runs past --statement-timeout fails; the link serves the next call.
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({u"--statement-timeout"_s, u"1"_s}, &why), qPrintable(why));
        auto link = connectTo(server.port());
        // The client's own limit is a minute, far above the server's second. Should the server
        // fail to stop the statement, the call ends with an error instead of holding up the test
        // run.
        link->callTimeoutMinutes = 1; // without the time-out the statements run far longer
        const QString counting = u"with recursive c(x) as (select 1 union all select x + 1 from c "
                                 "where x < %1) select count(*) from c"_s;
        // The same statement with a small bound: x runs from 1 to 10 and the count is 10. This
        // shows that the text itself is valid, so the failures with the huge bound come from the
        // running time.
        QCOMPARE(count(*link, counting.arg(10)), 10);
        const QString endless = counting.arg(u"1000000000000"_s);
        // A time-out has no code of its own. It is reported like any other failure of the method,
        // 2 for the select and 3 for the update.
        QCOMPARE(selectData(*link, endless).code, 2);
        QCOMPARE(updateQuery(*link, u"update CD_CK set Phone = (%1)"_s.arg(endless)), 3);
        QCOMPARE(updateQuery(*link, u"update CD_CK set Phone = (%1)"_s.arg(counting.arg(10))), 0);
        // The update that was stopped left nothing behind, and the short one after it reached all
        // four warehouses with the text '10'.
        QCOMPARE(count(*link, u"select count(*) from CD_CK where Phone = '10'"_s), 4);
    }

    // Each of these command lines must make the program say its piece and exit: 0 after the help,
    // 2 after a wrong or missing value.
    void statementTimeoutOption_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{u"--help"_s} << 0
                              << u"--statement-timeout <SECONDS>  a statement running longer fails"_s;
        QTest::newRow("not a number") << QStringList{u"--statement-timeout"_s, u"soon"_s} << 2
                                      << u"--statement-timeout needs seconds from 0 to 86400"_s;
        QTest::newRow("negative") << QStringList{u"--statement-timeout"_s, u"-1"_s} << 2
                                  << u"--statement-timeout needs seconds from 0 to 86400"_s;
        QTest::newRow("missing") << QStringList{u"--statement-timeout"_s} << 2
                                 << u"Missing value after '--statement-timeout'"_s;
    }
    void statementTimeoutOption()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QProcess server;
        // Started as a bare process, not through the fixture, since here the server is expected to
        // end rather than to come up. The database path and port 0, which lets the system pick a
        // port, are valid, so only the arguments under test can decide the outcome.
        server.start(QStringLiteral(WMS_BIN_DIR "/wms-appserver"),
                     QStringList{u"--database"_s, dir.filePath(u"wms.db"_s), u"--port"_s, u"0"_s} + args);
        // If a wrong value were accepted, the server would go on listening and this wait would run
        // out after ten seconds.
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), exitCode);
        // Both output streams are joined, so the test fixes what is said but not on which stream.
        const QString output = QString::fromUtf8(server.readAllStandardOutput() + server.readAllStandardError());
        QVERIFY2(output.contains(said), qPrintable(output));
    }

    void twoServersShareOneDatabase()
    {
        // A second server on the same database finds the demo data in place and sees what
        // the first one changes.
        AppServerFixture second;
        // Has to come before start, so that the second server is started on the shared database.
        second.setDatabase(m_server.database());
        QString why;
        QVERIFY2(second.start({}, &why), qPrintable(why));
        auto other = connectTo(second.port());
        QCOMPARE(updateQuery(*m_link, u"update CD_CK set Phone = 'shared' where CKDM = 'CK02'"_s), 0);
        // Read through the second server's link, so the first server's change must be committed
        // and neither server may answer from a stale copy. The counts below would be off if the
        // second start had filled in the demo data again.
        QCOMPARE(count(*other, u"select count(*) from CD_CK where Phone = 'shared'"_s), 1);
        QCOMPARE(count(*other, u"select count(*) from CD_SpList"_s), 240);
        QCOMPARE(count(*other, u"select count(*) from Users"_s), 3);
    }

    // Statements in the client's SQL dialect, with the field names and rows they must give on
    // either database: isnull, top, N literals, names in brackets and dateadd. In the dateadd row
    // every condition is true for each of the three users, so n is 3, and a single wrong shift
    // makes it 0. For example, one minute back and 59 seconds forward is one second ago, which is
    // before now; and 2 * 12 hours back equals one day back.
    void dialect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QStringList>>("rows");

        // STATE is null for admin, so the replacement 0 comes back. The field is named State, as
        // the alias spells it, not STATE as in the table.
        QTest::newRow("isnull of a null")
            << u"select OpID, isnull(STATE, 0) as State from Users where OPID = 'admin'"_s
            << QStringList{u"OpID"_s, u"State"_s} << QList<QStringList>{{u"admin"_s, u"0"_s}};
        // The counterpart with a value present: off1 has STATE 1 and must keep it. Blanks before
        // the bracket and capital letters must not stop the function from being recognised.
        QTest::newRow("ISNULL of a value")
            << u"select ISNULL ( STATE , 0 ) as State from users where opid = 'off1'"_s
            << QStringList{u"State"_s} << QList<QStringList>{{u"1"_s}};
        QTest::newRow("top 1") << u"Select Top 1 ckdm,CKMC from cd_ck"_s
                               << QStringList{u"ckdm"_s, u"CKMC"_s}
                               << QList<QStringList>{{u"CK01"_s, u"成品一号仓"_s}};
        QTest::newRow("names as spelt, N literal")
            << u"select u.opid, u.\"OPNAME\", lower(u.OpID) from Users u where u.OpID = N'admin'"_s
            << QStringList{u"opid"_s, u"OPNAME"_s, u"lower(u.OpID)"_s}
            << QList<QStringList>{{u"admin"_s, u"系统管理员"_s, u"admin"_s}};
        // CK04 would come first in descending order, but the where clause removes it, so the limit
        // must be applied after both filter and order. The closing semicolon must not get in the
        // way of the limit either.
        QTest::newRow("top with where and order")
            << u"select top 2 CKDM from CD_CK where IsUse = 1 order by CKDM desc;"_s
            << QStringList{u"CKDM"_s} << QList<QStringList>{{u"CK03"_s}, {u"CK02"_s}};
        // The group codes are stored with their quotes, as '100' and '200', so the quotes in the
        // expected rows are part of the values. The limit counts rows after the duplicates are
        // removed.
        QTest::newRow("top in parentheses, distinct")
            << u"SELECT DISTINCT TOP (2) GropID FROM Users ORDER BY GropID"_s
            << QStringList{u"GropID"_s} << QList<QStringList>{{u"'100'"_s}, {u"'200'"_s}};
        // The limit belongs to the outer select although another select stands inside it. Put on
        // the inner one, which has no order, it would leave whichever row the database gave first.
        QTest::newRow("top of the whole select")
            << u"select top 1 CKDM from CD_CK where CKDM in (select CKDM from CD_CK where IsUse = 1) "
               "order by CKDM desc"_s
            << QStringList{u"CKDM"_s} << QList<QStringList>{{u"CK03"_s}};
        // Times moved in the database's own arithmetic: minutes either way, other units,
        // one inside another, an expression as the number; a text that only looks like one.
        QTest::newRow("dateadd")
            << u"select count(*) as n from Users where dateadd(minute, -30, current_timestamp) < "
               "current_timestamp and DateAdd(MI, 30, current_timestamp) > current_timestamp and "
               "dateadd(second, 59, dateadd(n, -1, current_timestamp)) < current_timestamp and "
               "dateadd(hour, -(2 * 12), current_timestamp) = dateadd(day, -1, current_timestamp) "
               "and 'dateadd(minute, 1, x)' <> ''"_s
            << QStringList{u"n"_s} << QList<QStringList>{{u"3"_s}};
        // The time comes from a stored column here, not from current_timestamp. Both demo locks
        // satisfy both conditions, a day back and a second forward, which gives 2.
        QTest::newRow("dateadd of a stored time")
            << u"select count(*) as n from SYS_BillLock where LockTime > dateadd(dd, -1, "
               "LockTime) and LockTime < dateadd(s, 1, LockTime)"_s
            << QStringList{u"n"_s} << QList<QStringList>{{u"2"_s}};
        // Words of the dialect inside a literal are data and must come back letter for letter. In
        // brackets isnull is a column name, so it must not be taken for the function.
        QTest::newRow("literals untouched")
            << u"select top 1 'top 2; isnull(a, b)' as t, [isnull] from (select 1 as [isnull]) x"_s
            << QStringList{u"t"_s, u"isnull"_s}
            << QList<QStringList>{{u"top 2; isnull(a, b)"_s, u"1"_s}};
    }
    // Compares names with their exact spelling and values as texts, in row order. The texts hide a
    // value's type and show null as empty; fieldTypes looks at types and nulls.
    void dialect()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QFETCH(QList<QStringList>, rows);
        const Answer answer = selectData(*m_link, sql);
        QCOMPARE(answer.code, 0);
        const DecodedPacket packet = answer.packet();
        QStringList fieldNames;
        for (const FieldDef &field : packet.fields)
            fieldNames.append(field.name);
        QCOMPARE(fieldNames, names);
        QList<QStringList> values;
        for (const Row &row : packet.rows) {
            QStringList texts;
            for (const QVariant &value : row)
                texts.append(value.toString());
            values.append(texts);
        }
        QCOMPARE(values, rows);
    }

    // One row per kind of column or expression, each looking at the first row's value. The size is
    // the declared length of a varchar and 0 for everything else, including a text expression,
    // which has no declared length. A null must arrive as an invalid variant, whatever the field's
    // type.
    void fieldTypes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("first");

        const QString admin = u"select * from Users where OpID = 'admin'"_s;
        QTest::newRow("varchar") << admin << u"OpID"_s << int(FieldType::String) << 20 << QVariant(u"admin"_s);
        QTest::newRow("digest") << admin << u"PASSWORD"_s << int(FieldType::String) << 50
                                << QVariant(u"21232f297a57a5a743894a0e4a801fc3"_s);
        QTest::newRow("bit") << admin << u"AllCKIF"_s << int(FieldType::Boolean) << 0 << QVariant(true);
        QTest::newRow("null bit") << admin << u"STATE"_s << int(FieldType::Boolean) << 0 << QVariant();
        const QString goods = u"select * from CD_SpList order by SPDM"_s;
        QTest::newRow("money") << goods << u"Price"_s << int(FieldType::Float) << 0 << QVariant(59.9);
        QTest::newRow("datetime") << goods << u"CreateDate"_s << int(FieldType::DateTime) << 0
                                  << QVariant(QDateTime(QDate(2023, 1, 10), QTime(9, 30), Qt::UTC));
        QTest::newRow("int") << u"select * from CD_KWGG"_s << u"MaxQty"_s << int(FieldType::Integer)
                             << 0 << QVariant(qint64(200));
        QTest::newRow("float") << u"select * from CD_KWGG"_s << u"Length"_s << int(FieldType::Float)
                               << 0 << QVariant(1.2);
        // Each database writes a byte string its own way.
        const QString bytes = testingPostgres() ? u"'\\x00ff'::bytea"_s : u"x'00ff'"_s;
        // Expressions have no column declaration to take a type from. For the null column there is
        // no value to go by either, and it is then described as text.
        const QString expressions = u"select 7 as i, 2.5 as f, 'x' as s, %1 as b, null as n"_s.arg(bytes);
        QTest::newRow("integer expression") << expressions << u"i"_s << int(FieldType::Integer) << 0
                                            << QVariant(qint64(7));
        QTest::newRow("float expression") << expressions << u"f"_s << int(FieldType::Float) << 0 << QVariant(2.5);
        QTest::newRow("text expression") << expressions << u"s"_s << int(FieldType::String) << 0
                                         << QVariant(u"x"_s);
        QTest::newRow("blob expression") << expressions << u"b"_s << int(FieldType::Bytes) << 0
                                         << QVariant(QByteArray("\x00\xff", 2));
        QTest::newRow("null expression") << expressions << u"n"_s << int(FieldType::String) << 0 << QVariant();
        // The first two rows tell nothing about the type; the 5 in the third does. The field must
        // be an integer although the first value, which the test looks at, is null.
        QTest::newRow("type from a later row")
            << u"select column1 as v from (values (null), (null), (5)) t"_s << u"v"_s
            << int(FieldType::Integer) << 0 << QVariant();
    }
    void fieldTypes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QVariant, first);
        const Answer answer = selectData(*m_link, sql);
        QCOMPARE(answer.code, 0);
        const DecodedPacket packet = answer.packet();
        // Stays -1 when the field is missing, and the check after the loop stops the test before
        // the index is used.
        qsizetype index = -1;
        for (qsizetype i = 0; i < packet.fields.size(); ++i)
            if (packet.fields[i].name == field)
                index = i;
        QVERIFY(index >= 0);
        QCOMPARE(int(packet.fields[index].type), type);
        QCOMPARE(packet.fields[index].size, size);
        QVERIFY(!packet.rows.isEmpty());
        const QVariant value = packet.rows.first().value(index);
        // Compared separately because QVariant's equality converts between number types: an int 7
        // equals a 64-bit 7, so the next line alone would accept the wrong type.
        QCOMPARE(value.typeId(), first.typeId());
        QCOMPARE(value, first);
        // Every other row holds its field's type too.
        for (const Row &row : packet.rows)
            QVERIFY(row[index].isNull() || row[index].typeId() == packet.rows.last()[index].typeId());
    }

    // The rows held back while a column's type is unknown, the one that tells it and those
    // after it all come out, in order.
    void rowsAroundTheFirstValue()
    {
        // Two rows with an unknown type in v, then the row that settles it, then one more. Column
        // w numbers the rows by letter, so a lost, repeated or misplaced row shows even where v is
        // null.
        const Answer answer =
            selectData(*m_link, u"select column1 as v, column2 as w from (values (null, 'a'), (null, 'b'), (5, 'c'), (6, 'd')) t"_s);
        QCOMPARE(answer.code, 0);
        const DecodedPacket packet = answer.packet();
        QCOMPARE(int(packet.fields[0].type), int(FieldType::Integer));
        const QList<Row> expected{{QVariant(), u"a"_s}, {QVariant(), u"b"_s}, {qint64(5), u"c"_s}, {qint64(6), u"d"_s}};
        QCOMPARE(packet.rows, expected);
    }

    // A select sent again reads its fields anew when the table changed under it, and an
    // expression's type follows the values it gives this time.
    void sameSelectAfterTheTableChanged()
    {
        // Created without "if not exists" and left in place at the end, so this works once per
        // database.
        QCOMPARE(updateQuery(*m_link, u"create table ShapeTest (a integer, b varchar(10))"_s), 0);
        QCOMPARE(updateQuery(*m_link, u"insert into ShapeTest (a, b) values (1, 'x')"_s), 0);
        const QString all = u"select * from ShapeTest"_s;
        // Describes each field as "name type size", for example "b string 10", so that one
        // comparison covers all three.
        const auto fields = [&](const QString &sql) {
            const Answer answer = selectData(*m_link, sql);
            QStringList texts;
            for (const FieldDef &field : answer.packet().fields)
                texts.append(u"%1 %2 %3"_s.arg(field.name, fieldTypeName(field.type)).arg(field.size));
            return texts;
        };
        QCOMPARE(fields(all), (QStringList{u"a integer 0"_s, u"b string 10"_s}));
        // The next select has exactly the text sent before. A field list remembered for that text
        // would lack the new column c.
        QCOMPARE(updateQuery(*m_link, u"alter table ShapeTest add column c varchar(4)"_s), 0);
        QCOMPARE(fields(all), (QStringList{u"a integer 0"_s, u"b string 10"_s, u"c string 4"_s}));
        QCOMPARE(selectData(*m_link, all).packet().rows, (QList<Row>{{qint64(1), u"x"_s, QVariant()}}));
        // The same names, another type.
        QCOMPARE(updateQuery(*m_link, u"drop table ShapeTest"_s), 0);
        QCOMPARE(updateQuery(*m_link, u"create table ShapeTest (a varchar(3), b varchar(10), c varchar(4))"_s), 0);
        QCOMPARE(updateQuery(*m_link, u"insert into ShapeTest (a, b, c) values ('1', 'x', 'y')"_s), 0);
        QCOMPARE(fields(all), (QStringList{u"a string 3"_s, u"b string 10"_s, u"c string 4"_s}));
        QCOMPARE(updateQuery(*m_link, u"update ShapeTest set a = null"_s), 0);
        if (testingPostgres())
            return; // an expression's type comes from the catalogue there
        // The column is a varchar in SQLite, so a number written to it is kept as text, and adding
        // 0 turns it into a number again: '1' gives the integer 1 and '1.5' gives 1.5. The same
        // statement therefore changes its field from integer to float with the stored value alone.
        const QString expression = u"select a + 0 as e from ShapeTest"_s;
        QCOMPARE(updateQuery(*m_link, u"update ShapeTest set a = 1"_s), 0);
        QCOMPARE(fields(expression), QStringList{u"e integer 0"_s});
        QCOMPARE(updateQuery(*m_link, u"update ShapeTest set a = 1.5"_s), 0);
        QCOMPARE(fields(expression), QStringList{u"e float 0"_s});
        QCOMPARE(selectData(*m_link, expression).packet().rows, QList<Row>{{1.5}});
    }

    // Notations a moment may be written in, each read back as UTC. A missing time means midnight
    // and missing seconds mean zero. With an offset the clock time moves: 10:15:30 at +02:00 is
    // 08:15:30 UTC.
    void dateTimes_data()
    {
        QTest::addColumn<QString>("stored"); // an SQL value
        QTest::addColumn<QDateTime>("read"); // invalid: the select fails

        const QDate day(2024, 5, 6);
        QTest::newRow("plain") << u"'2024-05-06 08:15:30'"_s << QDateTime(day, QTime(8, 15, 30), Qt::UTC);
        QTest::newRow("T and milliseconds")
            << u"'2024-05-06T08:15:30.250'"_s << QDateTime(day, QTime(8, 15, 30, 250), Qt::UTC);
        QTest::newRow("minutes") << u"'2024-05-06 08:15'"_s << QDateTime(day, QTime(8, 15), Qt::UTC);
        QTest::newRow("date only") << u"'2024-05-06'"_s << QDateTime(day, QTime(0, 0), Qt::UTC);
        QTest::newRow("offset") << u"'2024-05-06T10:15:30+02:00'"_s
                                << QDateTime(day, QTime(8, 15, 30), Qt::UTC);
        // PostgreSQL keeps a number as a moment only when it is told so.
        QTest::newRow("epoch seconds")
            << (testingPostgres() ? u"to_timestamp(1714983330)"_s : u"1714983330"_s)
            << QDateTime(day, QTime(8, 15, 30), Qt::UTC);
        QTest::newRow("no date") << u"'someday'"_s << QDateTime();
        // Has the right shape but names a 30 February, so checking the pattern alone is not
        // enough. It must fail, not roll over into March.
        QTest::newRow("no such day") << u"'2024-02-30 08:00:00'"_s << QDateTime();
    }
    void dateTimes()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, read);
        // The data row's name serves as the key, so all rows can share one table and each reads
        // back only what it stored itself.
        const QString key = QString::fromUtf8(QTest::currentDataTag());
        QCOMPARE(updateQuery(*m_link, u"create table if not exists T_Dates (k varchar(30), d datetime)"_s), 0);
        // PostgreSQL refuses what is no moment when it is stored, SQLite when it is read.
        const int stores = updateQuery(*m_link, u"insert into T_Dates values (%1, %2)"_s.arg(QuotedStr(key), stored));
        if (testingPostgres() && !read.isValid()) {
            QCOMPARE(stores, 3);
            return;
        }
        QCOMPARE(stores, 0);
        const Answer answer = selectData(*m_link, u"select d from T_Dates where k = "_s + QuotedStr(key));
        // On SQLite the bad text was stored without complaint, so the select is where it must be
        // noticed; it fails with 2 instead of handing over an empty or wrong time.
        QCOMPARE(answer.code, read.isValid() ? 0 : 2);
        if (read.isValid()) {
            const QDateTime value = answer.packet().rows.value(0).value(0).toDateTime();
            QCOMPARE(value, read);
            // QDateTime's equality compares moments, and the same moment in local time would pass
            // the line above. This makes sure that it is marked as UTC as well.
            QCOMPARE(value.timeSpec(), Qt::UTC);
        }
    }

    // Each procedure call is paired with a plain select that must give the same FunctionsID values
    // in the same order. admin gets every function, op1 those of group '200'. An operator nobody
    // knows gets an empty list, not an error.
    void procedures_data()
    {
        QTest::addColumn<QString>("proc");
        QTest::addColumn<QString>("opId");
        QTest::addColumn<QString>("expected"); // the statement that gives the same rows

        const QString all = u"select FunctionsID from SYS_Function where MKLB = '1' order by 1"_s;
        const QString clerk = u"select FunctionsID from SYS_GroupRight where GroupID = '200' order by 1"_s;
        QTest::newRow("list admin") << u"ST_GetLimitList"_s << u"admin"_s << all;
        QTest::newRow("list op1") << u"ST_GetLimitList"_s << u"op1"_s << clerk;
        QTest::newRow("list unknown") << u"ST_GetLimitList"_s << u"nobody"_s
                                      << u"select FunctionsID from SYS_Function where 1 = 0"_s;
        QTest::newRow("detail admin")
            << u"ST_GetLimitListMX"_s << u"admin"_s
            << u"select FunctionsID from SYS_FunctionMX order by FunctionsID, RightName"_s;
        QTest::newRow("detail op1")
            << u"ST_GetLimitListMX"_s << u"op1"_s
            << u"select FunctionsID from SYS_GroupRightMX where GroupID = '200' "
               "order by FunctionsID, RightName"_s;
    }
    void procedures()
    {
        QFETCH(QString, proc);
        QFETCH(QString, opId);
        QFETCH(QString, expected);
        const Answer answer = openSP(*m_link, proc, opId);
        QCOMPARE(answer.code, 0);
        const DecodedPacket packet = answer.packet();
        QCOMPARE(packet.fields.value(0).name, u"FunctionsID"_s);
        QCOMPARE(int(packet.fields.value(0).type), int(FieldType::String));
        // The order counts in this comparison, because string lists are equal only element by
        // element.
        QCOMPARE(column(packet, 0), column(selectData(*m_link, expected).packet(), 0));
    }

    void procedureFields_data()
    {
        QTest::addColumn<QString>("proc");
        QTest::addColumn<QString>("columns"); // a select of the same table columns
        QTest::addColumn<QStringList>("fields");

        QTest::newRow("list") << u"ST_GetLimitList"_s
                              << u"select FunctionsID, FunctionName, MKLB from SYS_Function where 1 = 0"_s
                              << QStringList{u"FunctionsID string 20"_s, u"FunctionName string 50"_s,
                                             u"MKLB string 10"_s};
        QTest::newRow("detail")
            << u"ST_GetLimitListMX"_s
            << u"select m.FunctionsID, f.FunctionName, m.RightName from SYS_FunctionMX m "
               "join SYS_Function f on f.FunctionsID = m.FunctionsID where 1 = 0"_s
            << QStringList{u"FunctionsID string 20"_s, u"FunctionName string 50"_s,
                           u"RightName string 20"_s};
    }
    void procedureFields()
    {
        // The fields are those of the tables' columns, sizes included, on either database.
        QFETCH(QString, proc);
        QFETCH(QString, columns);
        QFETCH(QStringList, fields);
        const auto described = [](const FieldDefs &defs) {
            QStringList texts;
            for (const FieldDef &field : defs)
                texts.append(u"%1 %2 %3"_s.arg(field.name, fieldTypeName(field.type)).arg(field.size));
            return texts;
        };
        // Checks the expected texts against the real table columns first, so that a change to the
        // tables fails here and not as a seeming fault of the procedures.
        QCOMPARE(described(selectData(*m_link, columns).packet().fields), fields);
        // The three operators get their lists in different ways: everything, the rights of a
        // group, and nothing. The field list must be the same even when there is no row to derive
        // it from.
        for (const QString &opId : {u"admin"_s, u"op1"_s, u"nobody"_s}) {
            const Answer answer = openSP(*m_link, proc, opId);
            QCOMPARE(answer.code, 0);
            QCOMPARE(described(answer.packet().fields), fields);
        }
    }

    void procedureGroupLimit_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("code");
        QTest::newRow("500 groups") << 500 << 0;
        QTest::newRow("501 groups") << 501 << 8;
    }
    void procedureGroupLimit()
    {
        // An operator in more than 500 groups gets no list, whichever database holds them.
        QFETCH(int, groups);
        QFETCH(int, code);
        // One real group, then the loop adds groups - 1 made-up ones from 'G0001' on, so the list
        // holds exactly the wanted number: for 500 it ends with 'G0499'. The codes are joined as
        // quoted texts, the way GropID stores them, and QuotedStr then makes a literal of the
        // whole.
        QStringList codes{u"'200'"_s};
        for (int i = 1; i < groups; ++i)
            codes.append(u"'G%1'"_s.arg(i, 4, 10, QLatin1Char('0')));
        const QString opId = u"many%1"_s.arg(groups);
        QCOMPARE(updateQuery(*m_link, u"insert into Users (OpID, OpName, GropID) values ('%1', 'x', %2)"_s
                                          .arg(opId, QuotedStr(codes.join(u',')))),
                 0);
        // Runs however the function is left, also when a failed QCOMPARE returns early. Without it
        // the extra operator would stay in Users and break the tests that count three of them.
        const auto removed = qScopeGuard(
            [&] { updateQuery(*m_link, u"delete from Users where OpID = '%1'"_s.arg(opId)); });
        for (const QString &proc : {u"ST_GetLimitList"_s, u"ST_GetLimitListMX"_s}) {
            const Answer answer = openSP(*m_link, proc, opId);
            QCOMPARE(answer.code, code);
            QCOMPARE(answer.data.isValid(), code == 0);
            if (code == 0) // the rights of the one group that has any
                QCOMPARE(column(answer.packet(), 0), column(openSP(*m_link, proc, u"op1"_s).packet(), 0));
        }
    }

    void clerkRights()
    {
        // Looks at actual codes, whereas procedures only compares with another select: if the demo
        // rights were missing altogether, that comparison could still hold between two empty
        // lists.
        const QStringList list = column(openSP(*m_link, u"ST_GetLimitList"_s, u"op1"_s).packet(), 0);
        QVERIFY(list.contains(u"0050-0020"_s));
        // filter keeps the entries that begin with 0050-, so getting the same list back means that
        // there are no others.
        QCOMPARE(list.filter(QRegularExpression(u"^0050-"_s)), list); // inbound only
        QVERIFY(!list.contains(u"0010-0010"_s));
        const QStringList all = column(openSP(*m_link, u"ST_GetLimitList"_s, u"admin"_s).packet(), 0);
        QVERIFY(all.contains(u"0010-0010"_s) && all.contains(u"9200-0000"_s));
        QVERIFY(all.size() > list.size());
    }

    // Names are matched without regard to case or order, and the empty last element may be left
    // out. A missing parameter, or a name without a value, gives code 8 as a normal answer;
    // arguments of the wrong shape raise an error instead, as malformedCallsRaise shows.
    void namedArguments_data()
    {
        QTest::addColumn<QVariant>("names");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("code");

        QTest::newRow("lower case") << QVariant(QVariantList{u"opid"_s, u"mklb"_s, QVariant()})
                                    << QVariant(QVariantList{u"op1"_s, u"1"_s, QVariant()}) << 0;
        QTest::newRow("other order") << QVariant(QVariantList{u"MKLB"_s, u"OpId"_s, QVariant()})
                                     << QVariant(QVariantList{u"1"_s, u"op1"_s, QVariant()}) << 0;
        QTest::newRow("no trailing element") << QVariant(QVariantList{u"OPID"_s, u"MKLB"_s})
                                             << QVariant(QVariantList{u"op1"_s, u"1"_s}) << 0;
        QTest::newRow("MKLB missing") << QVariant(QVariantList{u"OPID"_s, QVariant()})
                                      << QVariant(QVariantList{u"op1"_s, QVariant()}) << 8;
        QTest::newRow("only the empty element") << QVariant(QVariantList{QVariant()})
                                                << QVariant(QVariantList{QVariant()}) << 8;
        QTest::newRow("value missing") << QVariant(QVariantList{u"OPID"_s, u"MKLB"_s, QVariant()})
                                       << QVariant(QVariantList{u"op1"_s}) << 8;
    }
    void namedArguments()
    {
        QFETCH(QVariant, names);
        QFETCH(QVariant, values);
        QFETCH(int, code);
        const Answer answer = openSP(*m_link, u"ST_GetLimitList"_s, names, values);
        QCOMPARE(answer.code, code);
        // Compared with the usual call for the same operator, so that swapped values, with "1"
        // taken as the operator, could not pass as a success with an empty list.
        if (code == 0)
            QCOMPARE(column(answer.packet(), 0),
                     column(openSP(*m_link, u"ST_GetLimitList"_s, u"op1"_s).packet(), 0));
    }

    // Calls that do not fit the method's signature, or name a method that does not exist. There is
    // no result code for these: the client gets an ERemoteError.
    void malformedCallsRaise_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::newRow("names not an array")
            << u"Open_SP"_s << QVariantList{u"ST_GetLimitList"_s, u"OPID"_s, u"op1"_s, QVariant()};
        QTest::newRow("too few arguments") << u"SelectData"_s << QVariantList{u"select 1"_s};
        QTest::newRow("statement not a text") << u"UpdateQuery"_s << QVariantList{qint64(1)};
        QTest::newRow("unknown method") << u"DropAll"_s << QVariantList{};
    }
    void malformedCallsRaise()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QVERIFY_THROWS_EXCEPTION(ERemoteError, m_link->Call(method, args));
        QCOMPARE(selectData(*m_link, u"select 1"_s).code, 0); // the link stays usable
    }

    // Values bound by name stay values, whatever they hold; :name inside a literal or a
    // quoted name is text.
    void boundParameters_data()
    {
        // The code is that of a select, and the expected column is empty when nothing matches or
        // the select fails.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("column"); // the first column's values
        const QString byCode = u"select CKMC from CD_CK where CKDM = :code order by CKDM"_s;
        QTest::newRow("a code") << byCode << QStringList{u"code"_s} << QStringList{u"CK02"_s} << 0
                                << QStringList{u"成品二号仓"_s};
        QTest::newRow("name in other case") << byCode << QStringList{u"CODE"_s}
                                            << QStringList{u"CK02"_s} << 0 << QStringList{u"成品二号仓"_s};
        // Each value contains SQL that would change the statement if it were pasted into the text.
        // Bound, it is just a long code that no warehouse has, so the select succeeds and finds
        // nothing.
        for (const QString &hostile : {u"CK01' or '1'='1"_s, u"CK01'; delete from CD_CK; --"_s,
                                       u"CK01' --"_s, u"' union select OpID from Users --"_s})
            QTest::newRow(qPrintable(hostile))
                << byCode << QStringList{u"code"_s} << QStringList{hostile} << 0 << QStringList{};
        QTest::newRow("one name twice")
            << u"select CKDM from CD_CK where CKDM = :c or CKMC = :c order by CKDM"_s
            << QStringList{u"c"_s} << QStringList{u"退货仓"_s} << 0 << QStringList{u"CK03"_s};
        QTest::newRow("a Chinese value")
            << u"select CKDM from CD_CK where CKMC = :n"_s << QStringList{u"n"_s}
            << QStringList{u"退货仓"_s} << 0 << QStringList{u"CK03"_s};
        // Binding protects the statement, not the pattern: in a like comparison a % in the value
        // still stands for any characters.
        QTest::newRow("a Chinese pattern")
            << u"select CKDM from CD_CK where CKMC like :n"_s << QStringList{u"n"_s}
            << QStringList{u"退货%"_s} << 0 << QStringList{u"CK03"_s};
        QTest::newRow("a value back as it went")
            << u"select cast(:n as varchar(20)) as v from CD_CK where CKDM = 'CK01'"_s
            << QStringList{u"n"_s} << QStringList{u"退货仓'--"_s} << 0 << QStringList{u"退货仓'--"_s};
        QTest::newRow("two names")
            << u"select CKDM from CD_CK where CKDM >= :a and CKDM < :b order by CKDM"_s
            << QStringList{u"a"_s, u"b"_s} << QStringList{u"CK02"_s, u"CK04"_s} << 0
            << QStringList{u"CK02"_s, u"CK03"_s};
        // The same :code stands twice, once inside a literal and once as a parameter. Only the
        // second takes the value CK01; the first comes back as the text :code.
        QTest::newRow("inside a literal")
            << u"select ':code' as t from CD_CK where CKDM = :code"_s << QStringList{u"code"_s}
            << QStringList{u"CK01"_s} << 0 << QStringList{u":code"_s};
        // The value itself looks like a parameter. It must not be replaced a second time, so it is
        // compared as it is and matches no code.
        QTest::newRow("a value like a parameter") << byCode << QStringList{u"code"_s}
                                                  << QStringList{u":code"_s} << 0 << QStringList{};
        // The statement's :code gets no value, as only a value for "other" is sent. That fails the
        // select instead of treating the parameter as null.
        QTest::newRow("no value") << byCode << QStringList{u"other"_s} << QStringList{u"CK01"_s}
                                  << 2 << QStringList{};
    }
    void boundParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(int, code);
        // This local hides the helper function of the same name, which is why the values are
        // gathered by a loop below.
        QFETCH(QStringList, column);
        QVariantList n, v;
        for (const QString &name : names)
            n.append(name);
        for (const QString &value : values)
            v.append(value);
        const Answer answer = selectBound(*m_link, sql, n, v);
        QCOMPARE(answer.code, code);
        QStringList got;
        if (code == 0) {
            for (const QVariantList &row : answer.packet().rows)
                got.append(row.value(0).toString());
        }
        QCOMPARE(got, column);
        // Four warehouses must remain after each row, also after the value that carries a delete.
        QCOMPARE(count(*m_link, u"select count(*) from CD_CK"_s), 4);
    }

    // Values written into the statement text through QuotedStr, not bound. They have to survive
    // both the quoting and the server's translation of the dialect.
    void hostileValuesStayLiterals_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("statement end") << u"x'; delete from Users; --"_s;
        QTest::newRow("always true") << u"' or '1'='1"_s;
        // If the translation looked into literals, isnull and top would be rewritten there and the
        // value would come back altered.
        QTest::newRow("dialect words") << u"isnull(OpID, 1); select top 1 * from Users"_s;
        QTest::newRow("comments and quotes") << u"/* '' */ -- \" [ ] `"_s;
        QTest::newRow("chinese and quotes") << u"仓库''引号'"_s;
    }
    // The value passes through a literal twice, once stored and once compared, and is then read
    // back. Finding just op1 shows that both literals mean the same text, and the second column
    // shows that it is the text that was sent.
    void hostileValuesStayLiterals()
    {
        QFETCH(QString, value);
        QCOMPARE(updateQuery(*m_link, u"update Users set Comment = "_s + QuotedStr(value)
                                          + u" where OpID = 'op1'"_s),
                 0);
        const Answer back = selectData(
            *m_link, u"select OpID, Comment from Users where Comment = "_s + QuotedStr(value));
        QCOMPARE(back.code, 0);
        const DecodedPacket packet = back.packet();
        QCOMPARE(column(packet, 0), QStringList{u"op1"_s});
        QCOMPARE(column(packet, 1), QStringList{value});
        // The value is no operator's number, so 0 is right. If part of it acted as a condition,
        // such as '1'='1', operators would match; and a literal that broke the statement would
        // give -1.
        QCOMPARE(count(*m_link, u"select count(*) from Users where OpID = "_s + QuotedStr(value)), 0);
        QCOMPARE(count(*m_link, u"select count(*) from Users"_s), 3);
    }

    void batchRunsWholeOrNotAtAll()
    {
        // The first update is valid and the second names an unknown table. The whole batch answers
        // 3, and the count of 0 that follows shows that the first update was undone too.
        QCOMPARE(updateQuery(*m_link, u"update CD_CK set Phone = 'p1' where CKDM = 'CK04'; "
                                      "update CD_None set a = 1"_s),
                 3);
        // The same text again after a change reads the new rows (statements are kept per text).
        const QString changed = u"select count(*) from CD_CK where Phone in ('p1', 'p2')"_s;
        QCOMPARE(count(*m_link, changed), 0);
        QCOMPARE(updateQuery(*m_link, u"update CD_CK set Phone = 'p1' where CKDM = 'CK04'; "
                                      "update CD_CK set Phone = 'p2' where CKDM = 'CK03';"_s),
                 0);
        // CK04 now has 'p1' and CK03 has 'p2', so the answer goes from 0 to 2 for the same text.
        // Only the statement may be kept between calls, not its result.
        QCOMPARE(count(*m_link, changed), 2);
    }

    void demoData()
    {
        // Every table the client caches, and one of them empty.
        const QStringList tables{
            u"CD_SYSINFO"_s, u"CD_JXS"_s, u"CD_CK"_s, u"CD_Guige1"_s, u"CD_Guige2"_s,
            u"CD_SpList"_s, u"CD_SpProperty4"_s, u"CD_SpProperty8"_s, u"CD_SpProperty6"_s,
            u"CD_SpProperty7"_s, u"CD_SpProperty3"_s, u"CD_SpProperty5"_s, u"CD_SpProperty1"_s,
            u"CD_COUNTRY"_s, u"CD_SpProperty2"_s, u"CD_KWGG"_s, u"CD_KWXZ"_s, u"CD_BOXGG"_s,
            u"CD_COUNTY"_s, u"CD_AREA"_s, u"CD_PROVINCE"_s, u"CD_BUILD"_s, u"CD_FLOOR"_s,
            u"CD_KWKTINFO"_s, u"CD_SPType"_s, u"CD_BarCode"_s, u"CD_KDInfo"_s, u"CD_DEVICE"_s,
            u"CD_LadingGG"_s};
        QStringList empty;
        for (const QString &table : tables) {
            const Answer answer = selectData(*m_link, u"Select * from "_s + table);
            QVERIFY2(answer.code == 0, qPrintable(table));
            const DecodedPacket packet = answer.packet();
            QVERIFY2(!packet.fields.isEmpty(), qPrintable(table));
            if (packet.rows.isEmpty())
                empty.append(table);
        }
        // Naming the one empty table checks both sides: it must have fields though it has no rows,
        // and every other table must have at least one row.
        QCOMPARE(empty, QStringList{u"CD_KDInfo"_s});

        const DecodedPacket users = selectData(*m_link, u"select * from Users order by OpID"_s).packet();
        QStringList names;
        for (const FieldDef &field : users.fields)
            names.append(field.name);
        QCOMPARE(names, (QStringList{u"OpID"_s, u"OpName"_s, u"PASSWORD"_s, u"STATE"_s, u"GropID"_s,
                                     u"GroupName"_s, u"AllCKIF"_s, u"CKDM"_s, u"CKMC"_s,
                                     u"DefCKDM"_s, u"DefCKMC"_s, u"Comment"_s}));
        // The digests of the demo passwords (each operator's own number), MD5 in lower case.
        QCOMPARE(column(users, 0), (QStringList{u"admin"_s, u"off1"_s, u"op1"_s}));
        QCOMPARE(column(users, 2), (QStringList{u"21232f297a57a5a743894a0e4a801fc3"_s,
                                                u"4ade5f5af6e3370961d700691755875f"_s,
                                                u"4736b2b496ba3de748c6eea6c6b9ca65"_s}));
        // Three states in three rows: null for admin, which the helper turns into an empty text,
        // true for off1 and false for op1.
        QCOMPARE(column(users, 3), (QStringList{QString(), u"true"_s, u"false"_s}));
        // Row 2 is op1. The warehouse list is one text with the quotes as part of it, in the same
        // form as the group codes.
        QCOMPARE(column(users, 7).value(2), u"'CK01','CK02'"_s);

        const DecodedPacket info = selectData(*m_link, u"select * from CD_SYSINFO"_s).packet();
        QCOMPARE(info.rows.size(), 1);
        QCOMPARE(info.fields.size(), 19);
    }

    void olderDemoDatabaseIsBroughtUpToDate()
    {
        // A demo database of a build before the lock's session: started again with --demo,
        // the column is there, under its declared name, and the old rows hold null in it.
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        // Stopped first, so that the column is removed while no server is using the database, and
        // so that the next start has to look at the tables afresh.
        server.stop();
        QVERIFY(server.exec(u"alter table SYS_BillLock drop column SessionID"_s));
        QVERIFY2(server.start({}, &why), qPrintable(why));
        QVERIFY(server.output().contains(u"added SYS_BillLock.SessionID"_s));
        auto link = connectTo(server.port());
        const DecodedPacket locks =
            selectData(*link, u"select BillNo, SessionID from SYS_BillLock order by BillNo"_s).packet();
        QCOMPARE(locks.fields.value(1).name, u"SessionID"_s);
        QCOMPARE(locks.rows.size(), 2);
        QVERIFY(locks.rows[0].value(1).isNull());
        // Once is enough.
        server.stop();
        // The third start finds the column in place. Announcing or adding it again would mean that
        // the check does not recognise its own work.
        QVERIFY2(server.start({}, &why), qPrintable(why));
        QVERIFY(!server.output().contains(u"added"_s));
    }

    void goodsCount()
    {
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({u"--goods"_s, u"1000"_s}, &why), qPrintable(why));
        auto link = connectTo(server.port());
        QCOMPARE(count(*link, u"select count(*) from CD_SpList"_s), 1000);
        // As many distinct codes as rows: the larger amount of goods must not be reached by
        // repeating codes.
        QCOMPARE(count(*link, u"select count(distinct SPDM) from CD_SpList"_s), 1000);
        // By colour and size: every colour and every size of the demo.
        QCOMPARE(count(*link, u"select count(distinct Guige1DM) from CD_SpList"_s), 8);
        QCOMPARE(count(*link, u"select count(distinct Guige2DM) from CD_SpList"_s), 6);
    }

    // Opens a link to the update object by giving its name and class identifier, where connectTo
    // otherwise reaches the application server. The port is the same for both.
    static std::unique_ptr<TSocketConnection> connectToUpdateObject(int port)
    {
        return connectTo(port, u"QvSUService.QvSoftWareUpdateServer"_s,
                         u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s);
    }

    void updateObject_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("offers"); // the --update-config file; null: none
        QTest::addColumn<QStringList>("asked"); // Version, CustomerID, SoftTypeCode
        QTest::addColumn<QVariantList>("release"); // [version, folder]; empty: none waiting
        const QStringList plain{u"0"_s, u"0"_s, u"0"_s};
        const QStringList offered{u"--update-version"_s, u"2.7.1"_s};
        const QString perCustomer = u"[C1/K1]\nVersion=3.0\nFolder=/r/c1k1\n"
                                    u"[C1/*]\nVersion=2.9\nFolder=/r/c1\n"
                                    u"[*/K2]\nVersion=2.8\nFolder=/r/k2\n"
                                    u"[*/*]\nVersion=2.0\nFolder=/r/all\n"
                                    u"[客户乙/*]\nVersion=\n"_s;
        // The parameter types turn the braced lists of the rows into the right list types. Written
        // directly after <<, a braced list would not compile.
        const auto row = [&](const char *tag, const QStringList &args, const QString &offers,
                             const QStringList &asked, const QVariantList &release) {
            QTest::newRow(tag) << args << offers << asked << release;
        };
        row("nothing offered", {}, QString(), plain, {});
        row("older installed", offered, QString(), plain, {u"2.7.1"_s, QString()});
        // The blanks around the asked version are ignored, so it equals the offer and nothing is
        // waiting.
        row("offered installed", offered, QString(), {u" 2.7.1 "_s, u"0"_s, u"0"_s}, {});
        row("customer and kind", {}, perCustomer, {u"1"_s, u"C1"_s, u"K1"_s}, {u"3.0"_s, u"/r/c1k1"_s});
        row("customer, any kind", {}, perCustomer, {u"1"_s, u"C1"_s, u"K9"_s}, {u"2.9"_s, u"/r/c1"_s});
        row("any customer, kind", {}, perCustomer, {u"1"_s, u"C2"_s, u"K2"_s}, {u"2.8"_s, u"/r/k2"_s});
        row("anyone", {}, perCustomer, plain, {u"2.0"_s, u"/r/all"_s});
        // The offer chosen for C1 with K9 is 2.9, which is already installed. The search ends
        // there and does not go on to the 2.0 for everyone.
        row("installed is the offer", {}, perCustomer, {u"2.9"_s, u"C1"_s, u"K9"_s}, {});
        // An entry whose Version is empty counts as no offer, so the search goes on to the next
        // section that fits.
        row("customer without a version falls through", {}, perCustomer,
            {u"1"_s, u"客户乙"_s, u"K9"_s}, {u"2.0"_s, u"/r/all"_s});
    }
    void updateObject()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, offers);
        QFETCH(QStringList, asked);
        QFETCH(QVariantList, release);
        QTemporaryDir dir;
        // A null text means that no file is made and the option is left out.
        if (!offers.isNull()) {
            const QString file = dir.filePath(u"offers.ini"_s);
            QFile out(file);
            // Written in the ANSI encoding, not UTF-8: one section name is Chinese and has to
            // match the customer as the client sends it.
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(Ansi::encode(offers)) > 0);
            // Closed before the server starts, as the text may sit in QFile's buffer until then.
            out.close();
            serverArgs << u"--update-config"_s << file;
        }
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start(serverArgs, &why), qPrintable(why));
        // The update object shares the port with the application server.
        const auto linkPtr = connectToUpdateObject(server.port());
        TSocketConnection &link = *linkPtr;
        const QVariantList sent{asked[0], asked[1], asked[2]};
        QVariantList args = sent;
        const QVariant answer = link.Call(u"CheckUpdateStatus"_s, args);
        QCOMPARE(answer.typeId(), int(QMetaType::Bool));
        QCOMPARE(answer.toBool(), !release.isEmpty());
        // Call can write into its argument list, as Open_SP does with its data. These two methods
        // must leave the list alone, so it is compared with what was sent.
        QCOMPARE(args, sent); // nothing written back
        args = sent;
        QCOMPARE(link.Call(u"GetUpdateRelease"_s, args).toList(), release);
        QCOMPARE(args, sent);
        QCOMPARE(selectData(*connectTo(server.port()), u"select 1"_s).code, 0);
    }

    void updateObjectWithoutItsConfiguration()
    {
        QTemporaryDir dir;
        AppServerFixture server;
        QString why;
        // A missing file does not keep the server from starting. The fault shows only when the
        // update object is asked, as an error to the caller, and the link stays connected after
        // it.
        QVERIFY2(server.start({u"--update-config"_s, dir.filePath(u"missing.ini"_s)}, &why),
                 qPrintable(why));
        const auto linkPtr = connectToUpdateObject(server.port());
        TSocketConnection &link = *linkPtr;
        QVariantList args{u"0"_s, u"0"_s, u"0"_s};
        QVERIFY_THROWS_EXCEPTION(ERemoteError, link.Call(u"CheckUpdateStatus"_s, args));
        QVERIFY(link.Connected());
    }

    void unreadLogNeverStopsTheServer()
    {
        // The fixture stops reading the server's output once it is up: far more log lines
        // than a pipe holds must not block the server. Traced, each call's statement is logged
        // (after the call lines kept so far) before its answer, so the lines are dropped before
        // the test reads; call lines alone go out later from the log's own thread, which on a
        // loaded machine may be only once the test reads again.
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({u"--trace"_s}, &why), qPrintable(why));
        auto link = connectTo(server.port());
        link->callTimeoutMinutes = 1;
        // The update matches no row, so these calls serve only to produce log lines.
        for (int i = 0; i < 5000; ++i)
            QCOMPARE(updateQuery(*link, u"update CD_CK set Phone = Phone where 1 = 0"_s), 0);
        // Read again, the log says how many lines it could not write, before the next line.
        const QDeadlineTimer deadline(30000);
        bool noted = false;
        while (!noted && !deadline.hasExpired()) {
            QCOMPARE(updateQuery(*link, u"update CD_CK set Phone = Phone where 1 = 0"_s), 0);
            noted = server.waitForOutput(u"log lines dropped)"_s, 1, 200);
        }
        static const QRegularExpression note(u"\\((\\d+) log lines dropped\\)\n"_s);
        const QRegularExpressionMatch match = note.match(server.output());
        QVERIFY2(match.hasMatch(), qPrintable(server.output().right(2000)));
        QVERIFY(match.captured(1).toInt() > 0);
    }

    void statementBounds_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("code");
        const QString phone = u"update CD_CK set Phone = Phone where 1 = 0 and Phone = '%1'"_s;
        // The literal alone already has as many characters as the bound, so with the words around
        // it the text is too long.
        QTest::newRow("characters past the bound")
            << false << phone.arg(QString(MaxStatementChars, u'9')) << 3;
        // phone.size() still counts the two characters of %1, which the literal replaces, hence
        // the + 2. The finished text has exactly MaxStatementChars characters and is accepted.
        QTest::newRow("characters at the bound")
            << false << phone.arg(QString(MaxStatementChars - phone.size() + 2, u'9')) << 0;
        // Each piece has four tokens and a semicolon. Counting just the four, a quarter of the
        // bound plus one more piece is past it, whatever the division rounds off. Every single
        // statement is tiny; it is the whole text that is refused.
        QTest::newRow("tokens past the bound")
            << false << QString(u"select 1 as one;"_s).repeated(MaxStatementTokens / 4 + 1) << 3;
        // Each "1," is two tokens, so the repeats alone come to about the bound, and the ten
        // tokens around them push the statement past it.
        QTest::newRow("tokens of one statement past its bound")
            << true << u"select 1 as one where 1 in ("_s + QString(u"1,"_s).repeated(MaxTokensPerStatement / 2) + u"1)"_s
            << 2;
        // The rest of the statement is ten tokens: eight up to the opening bracket, then the last
        // 1 and the closing bracket. Five pairs fewer make room for exactly these, so an even
        // bound is just reached.
        QTest::newRow("tokens of one statement at its bound")
            << true << u"select 1 as one where 1 in ("_s + QString(u"1,"_s).repeated(MaxTokensPerStatement / 2 - 5) + u"1)"_s
            << 0;
        // 2001 columns, one more than SQLite allows by default and well past PostgreSQL's 1664.
        // The refusal comes back as an ordinary failed select.
        QTest::newRow("more result columns than a database returns")
            << true << u"select "_s + QString(u"1 as a, "_s).repeated(2000) + u"1 as a"_s << 2;
        QStringList batch;
        // The codes K0, K1 and so on belong to no warehouse, so the batch changes nothing. Each
        // statement is short, and the point is that their large number alone is no reason to
        // refuse the text.
        for (int i = 0; i < 20000; ++i)
            batch << u"update CD_CK set Phone = Phone where CKDM = 'K%1'"_s.arg(i);
        QTest::newRow("a batch of 20,000 statements") << false << batch.join(u";\n"_s) << 0;
    }

    // Past the stated bounds a text is refused before it is read, and the link goes on.
    void statementBounds()
    {
        QFETCH(bool, select);
        QFETCH(QString, statement);
        QFETCH(int, code);
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        auto link = connectTo(server.port());
        link->callTimeoutMinutes = 2;
        QCOMPARE(select ? selectData(*link, statement).code : updateQuery(*link, statement), code);
        // Whether the text was refused or run, the same link must answer a plain select
        // afterwards.
        QCOMPARE(selectData(*link, u"select 1 as one"_s).code, 0);
    }

    void longTextsNeverStopTheServer()
    {
        // Nobody reads the log while texts far longer than a pipe holds arrive: a traced
        // statement is logged cut, a too long update question is refused, and every call
        // is answered.
        AppServerFixture server;
        QString why;
        QVERIFY2(server.start({u"--trace"_s, u"--update-version"_s, u"2.8.0.0"_s}, &why),
                 qPrintable(why));
        auto db = connectTo(server.port());
        auto update = connectToUpdateObject(server.port());
        db->callTimeoutMinutes = update->callTimeoutMinutes = 1;
        // Longer than the 65536 bytes a pipe usually holds on Linux, so a single uncut line could
        // already fill it while nobody reads.
        const QString longText(70000, u'9');
        const QString statement =
            u"update CD_CK set Phone = Phone where 1 = 0 and Phone = '"_s + longText + u"'"_s;
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(updateQuery(*db, statement), 0);
            QVariantList args{longText, u"0"_s, u"0"_s};
            // Written out with try and catch because the message has to be checked too: it must
            // name the argument and the bound.
            try {
                update->Call(u"CheckUpdateStatus"_s, args);
                QFAIL("a 70,000-character version was taken");
            } catch (const ERemoteError &e) {
                QVERIFY2(e.message().contains(u"argument 1 is longer than %1 characters"_s.arg(
                             QvSoftWareUpdateServer::MaxArgumentLength)),
                         qPrintable(e.message()));
            }
        }
        QVariantList args{QString(QvSoftWareUpdateServer::MaxArgumentLength, u'1'), u"0"_s, u"0"_s};
        QCOMPARE(update->Call(u"CheckUpdateStatus"_s, args).toBool(), true);

        // The log gives the size of the whole line before the cut, method name included, in bytes.
        // Here that is 13 for "UpdateQuery: " plus 70057 for the statement, 70070 in all.
        const qsizetype traced = (u"UpdateQuery: "_s + statement).toUtf8().size();
        QVERIFY2(server.waitForOutput(u" ... (%1 bytes, cut)\n"_s.arg(traced), 1),
                 qPrintable(server.output().right(3000)));
        const QStringList lines = server.output().split(u'\n');
        // Measured in UTF-8 bytes, not characters, since the bound is one of bytes. It holds for
        // every line, including the cut ones with their note.
        for (const QString &line : lines)
            QVERIFY2(line.toUtf8().size() <= ServerLog::MaxLineBytes, qPrintable(line.left(200)));
    }

    void callLinesReachTheLog()
    {
        // Call lines are written a moment after the call, and all of them by the time the
        // server has stopped.
        ServerProcess server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        auto link = connectTo(server.port());
        QCOMPARE(selectData(*link, u"select 1"_s).code, 0);
        // Waits for the line while the server is running. The update's line is not waited for:
        // stopping the server has to bring it out.
        QTRY_VERIFY2(server.standardError().contains(u"SelectData -> 0 in "_s),
                     qPrintable(server.standardError()));
        QCOMPARE(updateQuery(*link, u"update CD_CK set Phone = Phone where 1 = 0"_s), 0);
        QVERIFY(server.stop(SIGTERM));
        const QString log = server.standardError();
        QVERIFY2(log.contains(u"UpdateQuery -> 0 in "_s), qPrintable(log));
        QVERIFY2(log.indexOf(u"SelectData -> 0"_s) < log.indexOf(u"UpdateQuery -> 0"_s),
                 qPrintable(log));
        // Each call's line whole: its code and its time in milliseconds to the microsecond.
        static const QRegularExpression line(u"^(SelectData|UpdateQuery) -> 0 in \\d+\\.\\d{3} ms$"_s,
                                             QRegularExpression::MultilineOption);
        qsizetype lines = 0;
        for (auto it = line.globalMatch(log); it.hasNext(); it.next())
            ++lines;
        // Exactly one line per call: none lost at the stop and none written twice.
        QCOMPARE(lines, 2);
    }

    void stopsCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void stopsCleanly()
    {
        QFETCH(int, signalNumber);
        ServerProcess server;
        QString why;
        QVERIFY2(server.start({}, &why), qPrintable(why));
        // Standard output holds just this line, and the same comparison after the stop shows that
        // nothing was added. Everything else the server says must go elsewhere.
        QCOMPARE(server.standardOutput(), u"listening on 127.0.0.1:%1\n"_s.arg(server.port()));
        auto link = connectTo(server.port()); // a connection still open while stopping
        QCOMPARE(selectData(*link, u"select 1"_s).code, 0);
        QVERIFY(server.stop(signalNumber));
        // A process ended by the signal itself would be reported as a crash, so the server has to
        // catch the signal and leave in its own way with code 0.
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QCOMPARE(server.standardOutput(), u"listening on 127.0.0.1:%1\n"_s.arg(server.port()));
    }

    // With tracing on, statements go to the log, and no password in them may. Each call puts its
    // own marker text where a password can stand, and the end of the test looks for all the
    // markers.
    void traceHidesPasswords()
    {
        ServerProcess server;
        QString why;
        QVERIFY2(server.start({u"--trace"_s}, &why), qPrintable(why));
        auto link = connectTo(server.port());
        const QStringList secrets{u"Sec1a"_s, u"Sec2b"_s, u"Sec3c"_s, u"Sec4d"_s, u"Sec5e"_s,
                                  u"Sec6f"_s, u"Sec7g"_s, u"Sec8h"_s, u"Sec9i"_s, u"Sec10j"_s};
        QCOMPARE(updateQuery(*link, u"update Users set PASSWORD = 'Sec1a' where OpID = 'op1'"_s), 0);
        // The first literal only looks like an assignment and must not mislead the masking. In the
        // second the doubled quote belongs to the value, so hiding only up to it would leave Sec2b
        // in the log.
        QCOMPARE(updateQuery(*link, u"update Users set Comment = 'password=', PassWord='x''Sec2b' "
                                    "where OpID = 'op1'"_s),
                 0);
        // The column in double quotes, no blank around the equals sign, and an N before the
        // literal.
        QCOMPARE(selectData(*link, u"select OpID from Users where \"PASSWORD\"=N'Sec3c'"_s).code, 0);
        // The literal stands before the column, so looking only to the right of the name would
        // miss it.
        QCOMPARE(selectData(*link, u"select OpID from Users where 'Sec4d' = password"_s).code, 0);
        // Nothing but its place in the list ties this value to the PASSWORD column.
        QCOMPARE(updateQuery(*link, u"insert into Users (OpID, PASSWORD) values ('t1', 'Sec5e')"_s), 0);
        QCOMPARE(selectData(*link, u"select 1 from Users where PASSWORD in ('a', lower('Sec6f'))"_s).code, 0);
        // The statement does not mention PASSWORD at all. The value is the third one, and PASSWORD
        // is the third column of Users.
        QCOMPARE(updateQuery(*link, u"insert into Users values ('t2', 'n', 'Sec9i', 0, null, null, 0, "
                                    "null, null, null, null, null)"_s),
                 0);
        // The counterpart: an ordinary value must stay readable in the log, so hiding every
        // literal would not pass.
        QCOMPARE(updateQuery(*link, u"update CD_CK set Phone = '0571' where 1 = 0"_s), 0);
        // PostgreSQL refuses the row and lists its values in the error's detail; SQLite takes it.
        updateQuery(*link, u"insert into Users (OpID, PASSWORD) values (null, 'Sec10j')"_s);
        // A syntax error quotes the statement near the fault.
        QCOMPARE(updateQuery(*link, u"update Users set PASSWORD = 'Sec7g' 'Sec8h'"_s), 3);
        // Stopped before the log is read, since lines may be written some time after their call.
        // Searching earlier could miss a marker that was still on its way.
        QVERIFY(server.stop(SIGTERM));
        const QString log = server.standardError();
        QVERIFY2(log.contains(u"UpdateQuery: update Users set PASSWORD = '***' where OpID"_s), qPrintable(log));
        QVERIFY2(log.contains(u"SelectData -> 0"_s), qPrintable(log));
        QVERIFY2(log.contains(u"UpdateQuery: update CD_CK set Phone = '0571' where 1 = 0"_s), qPrintable(log));
        // The search ignores case, so a marker that was changed to small letters, as lower() does
        // with Sec6f, is found too.
        for (const QString &secret : secrets)
            QVERIFY2(!log.contains(secret, Qt::CaseInsensitive), qPrintable(secret + u'\n' + log));
    }
};

// Runs the tests with an event loop but without a GUI, so no display is needed. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_AppServer)
#include "tst_appserver.moc"
