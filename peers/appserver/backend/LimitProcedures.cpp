/*
 * Matches procedure names regardless of case and reads the two arguments the procedures need,
 * failing when one is absent.
 */
#include "peers/appserver/backend/LimitProcedures.h"

#include "peers/appserver/sql/SqlFailure.h"

using namespace Qt::StringLiterals;

namespace {

QString argument(const QHash<QString, QVariant> &args, const QString &name)
{
    // Keys are in lower case, so "OPID" is looked up as "opid". An empty text is accepted; only an
    // absent or invalid value fails.
    const auto it = args.constFind(name.toLower());
    if (it == args.constEnd() || !it->isValid())
        throw SqlFailure(u"argument %1 is missing"_s.arg(name));
    return it->toString();
}

} // namespace

QString LimitProcedures::canonicalName(const QString &procName)
{
    for (const QString &name : {u"ST_GetLimitList"_s, u"ST_GetLimitListMX"_s})
        if (name.compare(procName, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

void LimitProcedures::readArguments(const QHash<QString, QVariant> &args, QString &opId,
                                    QString &mklb)
{
    opId = argument(args, u"OPID"_s);
    mklb = argument(args, u"MKLB"_s);
}
