/*
 * Answers the remote update check: invoke validates the method name and the three text arguments,
 * then CheckUpdateStatus compares the client's version with the single offered one. Bad calls
 * raise an Exception instead of answering false.
 */
#include "peers/appserver/QvSoftWareUpdateServer.h"

#include "platform/Errors.h"
#include "platform/StringRules.h"

using namespace Qt::StringLiterals;

const QString QvSoftWareUpdateServer::serverName = u"QvSUService.QvSoftWareUpdateServer"_s;
const QString QvSoftWareUpdateServer::guid = u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s;

QvSoftWareUpdateServer::QvSoftWareUpdateServer(QString offeredVersion)
    : m_offered(Trim(offeredVersion))
{
}

QVariant QvSoftWareUpdateServer::invoke(const QString &method, QVariantList &args)
{
    if (method.compare(u"CheckUpdateStatus"_s, Qt::CaseInsensitive) != 0)
        throw Exception(u"%1 has no method %2"_s.arg(serverName, method));
    if (args.size() != 3)
        throw Exception(u"CheckUpdateStatus takes 3 arguments, not %1"_s.arg(args.size()));
    // The types are checked first because toString would quietly convert a number.
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args[i].typeId() != QMetaType::QString)
            throw Exception(u"argument %1 of CheckUpdateStatus is not a text"_s.arg(i + 1));
    return CheckUpdateStatus(args[0].toString(), args[1].toString(), args[2].toString());
}

// Tests for difference, not for age: with 2.0 offered, a client on 2.1 is also told to update.
bool QvSoftWareUpdateServer::CheckUpdateStatus(const QString &version, const QString &,
                                               const QString &) const
{
    // One release for every customer and software kind.
    return !m_offered.isEmpty() && Trim(version) != m_offered;
}
