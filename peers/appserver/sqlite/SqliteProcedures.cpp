/*
 * Answers the two permission-list procedures with queries built into the program. The operator's
 * groups are looked up first, and they decide between the query for all rights and the one limited
 * to groups; its rows are then encoded as a packet. Values reach SQLite as bound parameters, and
 * only placeholder numbers are put into the text.
 */
#include "peers/appserver/sqlite/SqliteProcedures.h"

#include "peers/appserver/backend/LimitProcedures.h"
#include "peers/appserver/sqlite/SqliteDb.h"
#include "peers/appserver/sqlite/SqliteRows.h"
#include "platform/StringRules.h"

using namespace Qt::StringLiterals;

namespace {

const QString administratorGroup = u"100"_s;

// Both queries of a procedure return the same columns in the same order, so the packet has one
// layout whichever runs. The %1 in groupRights takes the list of placeholders.
struct Procedure {
    QString name;
    const char *allRights;   // ?1 = MKLB
    const char *groupRights; // ?1 = MKLB, then the group codes
};

// A right held through several groups is listed once: the first procedure tests with "in", the
// second selects distinct rows.
const Procedure procedures[] = {
    {u"ST_GetLimitList"_s,
     "select f.FunctionsID, f.FunctionName, f.MKLB from SYS_Function f where f.MKLB = ?1 "
     "order by f.FunctionsID",
     "select f.FunctionsID, f.FunctionName, f.MKLB from SYS_Function f where f.MKLB = ?1 "
     "and f.FunctionsID in (select FunctionsID from SYS_GroupRight where GroupID in (%1)) "
     "order by f.FunctionsID"},
    {u"ST_GetLimitListMX"_s,
     "select m.FunctionsID, f.FunctionName, m.RightName from SYS_FunctionMX m "
     "join SYS_Function f on f.FunctionsID = m.FunctionsID where f.MKLB = ?1 "
     "order by m.FunctionsID, m.RightName",
     "select distinct g.FunctionsID, f.FunctionName, g.RightName from SYS_GroupRightMX g "
     "join SYS_Function f on f.FunctionsID = g.FunctionsID where f.MKLB = ?1 "
     "and g.GroupID in (%1) order by g.FunctionsID, g.RightName"},
};

const Procedure *find(const QString &name)
{
    for (const Procedure &p : procedures)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QStringList operatorGroups(sqlite3 *db, const QString &opId)
{
    SqlStatement lookup(db, "select GropID from Users where OpID = ?1");
    lookup.bind(1, opId);
    if (!lookup.step())
        return {}; // an unknown operator may do nothing
    // A null GropID gives a null pointer here, then an empty text and no groups.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(lookup.get(), 0));
    return SqliteProcedures::groupCodes(QString::fromUtf8(text));
}

} // namespace

// For example, "'100',7,'a''b'" gives 100 and a'b: the bare 7 is dropped and the doubled quote
// becomes one. The split comes first, so a code cannot contain a comma.
QStringList SqliteProcedures::groupCodes(const QString &gropId)
{
    QStringList codes;
    for (const QString &item : gropId.split(u',')) {
        const QString code = Trim(item);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (code.size() >= 2 && code.startsWith(u'\'') && code.endsWith(u'\''))
            codes.append(code.mid(1, code.size() - 2).replace(u"''"_s, u"'"_s));
    }
    return codes;
}

QByteArray SqliteProcedures::run(sqlite3 *db, const QString &procName, const QString &opId,
                                 const QString &mklb)
{
    const Procedure *procedure = find(procName);
    if (!procedure)
        throw SqlFailure(u"no stored procedure %1"_s.arg(procName));

    const QStringList groups = operatorGroups(db, opId);
    // Checked before the group test, so the limit also holds for an operator in the administrator
    // group.
    if (groups.size() > LimitProcedures::maxGroups)
        throw SqlFailure(u"the operator has too many groups"_s);
    const bool all = groups.contains(administratorGroup);

    QString sql;
    if (all) {
        sql = QString::fromLatin1(procedure->allRights);
    } else {
        // One placeholder per group: the codes are bound, never written into the statement.
        QStringList marks;
        // ?1 is taken by MKLB, so two groups give "?2,?3". No groups give "in ()", which SQLite
        // accepts and which matches nothing: the packet then has no rows.
        for (qsizetype i = 0; i < groups.size(); ++i)
            marks.append(u"?%1"_s.arg(i + 2));
        sql = QString::fromLatin1(procedure->groupRights).arg(marks.join(u','));
    }
    SqlStatement statement(db, sql.toUtf8());
    statement.bind(1, mklb);
    if (!all)
        for (qsizetype i = 0; i < groups.size(); ++i)
            statement.bind(int(i + 2), groups[i]);
    // Reads every row before the statement is finalized on return.
    return SqliteRows::packet(statement.get());
}
