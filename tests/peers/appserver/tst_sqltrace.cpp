// The statement texts the --trace log shows: password values never appear.

#include "peers/appserver/sql/SqlTrace.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each row pairs a statement with the exact text to be logged. The rule they pin down works on
// whole statements: once a statement names a password column, or could reach one unnamed, every
// string, number and double-quoted name in it is masked, wherever it stands. Otherwise the text is
// logged unchanged. Error texts go through maskedError, which has only the message to go by.
class tst_SqlTrace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void masked_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("logged");
        const auto row = [](const char *name, const QString &sql, const QString &logged) {
            QTest::newRow(name) << sql << logged;
        };
        // Anywhere in a statement that names a password column.
        row("assigned", u"update Users set PASSWORD = 'Sec' where OpID = 'op1'"_s,
            u"update Users set PASSWORD = '***' where OpID = '***'"_s);
        // The literal stands before the column, so looking only at what follows the name would
        // miss it.
        row("compared on the right", u"select OpID from Users where 'Sec' = password"_s,
            u"select OpID from Users where '***' = password"_s);
        // Numbers are masked like strings, even the 1 that has nothing to do with the password;
        // the keyword null stays.
        row("coalesce", u"select 1 from Users where PASSWORD = coalesce(null, 'Sec')"_s,
            u"select '***' from Users where PASSWORD = coalesce(null, '***')"_s);
        // Each part of a joined value is masked by itself, and the operator stays.
        row("concatenated", u"select OpID from Users where PASSWORD = 'x' || 'Sec'"_s,
            u"select OpID from Users where PASSWORD = '***' || '***'"_s);
        row("case",
            u"select OpID from Users where PASSWORD = case when OpID = 'a' then 'Sec' end"_s,
            u"select OpID from Users where PASSWORD = case when OpID = '***' then '***' end"_s);
        row("subquery", u"select OpID from Users where PASSWORD = (select 'Sec')"_s,
            u"select OpID from Users where PASSWORD = (select '***')"_s);
        row("row value", u"select OpID from Users where (PASSWORD, OpName) = ('Sec', 'x')"_s,
            u"select OpID from Users where (PASSWORD, OpName) = ('***', '***')"_s);
        row("between", u"select OpID from Users where PASSWORD between 'Sec' and 'Sed'"_s,
            u"select OpID from Users where PASSWORD between '***' and '***'"_s);
        row("glob", u"select OpID from Users where PASSWORD glob 'Sec*'"_s,
            u"select OpID from Users where PASSWORD glob '***'"_s);
        row("is", u"select OpID from Users where PASSWORD is 'Sec'"_s,
            u"select OpID from Users where PASSWORD is '***'"_s);
        // The column is inside a call, so the arguments 1 and 8 become '***' as well.
        row("substr", u"select OpID from Users where substr(PASSWORD, 1, 8) = 'Sec'"_s,
            u"select OpID from Users where substr(PASSWORD, '***', '***') = '***'"_s);
        // The column is found whatever its case and although it is quoted, and its quoted name is
        // then masked too. The N prefix of a national string stays in front of the mask.
        row("in a list", u"select OpID from Users where \"PassWord\" in ('a', lower(N'Sec'))"_s,
            u"select OpID from Users where \"***\" in ('***', lower(N'***'))"_s);
        // SQLite takes a double-quoted name that is no column for a string.
        row("double quotes", u"update Users set PASSWORD = \"Sec\" where 0"_s,
            u"update Users set PASSWORD = \"***\" where '***'"_s);
        // A doubled quote does not end a string: 'x''Sec' is one literal and gives one mask.
        // Ending it at the second quote would leave Sec in the log.
        row("doubled quote", u"update Users set Comment = 'password=', PassWord='x''Sec'"_s,
            u"update Users set Comment = '***', PassWord='***'"_s);
        // Comments can repeat a value, so they are dropped, including one that runs to the end of
        // the line.
        row("comment", u"update Users set PASSWORD = 'x' /* was Sec */ where 0 -- Sec\n"_s,
            u"update Users set PASSWORD = '***' where '***'"_s);
        row("insert with columns", u"insert into Users (OpID, PASSWORD) values ('t1', 'Sec')"_s,
            u"insert into Users (OpID, PASSWORD) values ('***', '***')"_s);
        // Columns that are not named can be a password column.
        row("insert by position", u"insert into Users values ('t1', 'n', 'Sec', 0)"_s,
            u"insert into Users values ('***', '***', '***', '***')"_s);
        // The table is recognised behind a schema name, and the values may come from a select
        // instead of a values list.
        row("insert into a schema's table", u"insert or replace into main.Users select 'Sec'"_s,
            u"insert or replace into main.Users select '***'"_s);
        row("wildcard", u"select 1 where ('a', 'Sec') in (select * from Users)"_s,
            u"select '***' where ('***', '***') in (select * from Users)"_s);
        // The values sit in the other half of the intersect, away from the wildcard, and are
        // masked all the same.
        row("qualified wildcard", u"select u.* from Users u intersect select 'a', 'Sec'"_s,
            u"select u.* from Users u intersect select '***', '***'"_s);

        // Statements that cannot reach a password stay readable.
        const QStringList kept{
            u"update CD_CK set Phone = '0571' where CKDM = 'CK01'"_s,
            u"select count(*), 2 * 3 from CD_CK where CKDM = 'CK01' /* kept */"_s,
            u"insert into CD_CK (CKDM, CKMC) values ('CK09', 'x')"_s,
            u"select Comment from Users where Comment = 'password'"_s,
        };
        // The expected text is the statement itself. The cases cover near misses: count(*) and 2 *
        // 3 are no wildcards, and 'password' inside a string names no column.
        for (const QString &sql : kept)
            QTest::newRow(qPrintable(u"kept: "_s + sql)) << sql << sql;
    }
    void masked()
    {
        QFETCH(QString, sql);
        QFETCH(QString, logged);
        QCOMPARE(SqlTrace::masked(sql), logged);
    }

    // Whatever stands in double quotes is masked, even a harmless column name, since a fragment of
    // the statement looks the same there.
    void errorsHideQuotedFragments()
    {
        QCOMPARE(SqlTrace::maskedError(u"near \"'Sec'\": syntax error"_s),
                 u"near \"***\": syntax error"_s);
        // The message ends before its quote is closed; everything after the opening quote is
        // masked and the closing quote is added.
        QCOMPARE(SqlTrace::maskedError(u"unrecognized token: \"'Sec"_s),
                 u"unrecognized token: \"***\""_s);
        // The row's values are not quoted, so the whole parenthesis is replaced.
        QCOMPARE(SqlTrace::maskedError(u"ERROR:  null value in column \"opid\"\nDETAIL:  Failing row contains "
                                       "(null, n, 5f4dcc3b, 0).\n"_s),
                 u"ERROR:  null value in column \"***\"\nDETAIL:  Failing row contains (***).\n"_s);
        // Only the value after the equals sign is hidden; the key's column name stays readable.
        QCOMPARE(SqlTrace::maskedError(u"DETAIL:  Key (opid)=(Sec) already exists."_s),
                 u"DETAIL:  Key (opid)=(***) already exists."_s);
    }
};

QTEST_GUILESS_MAIN(tst_SqlTrace)
#include "tst_sqltrace.moc"
