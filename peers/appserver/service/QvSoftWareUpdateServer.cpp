/*
 * Tells an installation whether a release other than its own is on offer. invoke picks the method,
 * waitingRelease checks the three arguments and looks up the offer, and the two methods only shape
 * that one result differently, as a Boolean or as an array. A question refused by an exception is
 * not logged here.
 */
#include "peers/appserver/service/QvSoftWareUpdateServer.h"

#include "peers/appserver/ServerLog.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"

using namespace Qt::StringLiterals;

const QString QvSoftWareUpdateServer::serverName = u"QvSUService.QvSoftWareUpdateServer"_s;
const QString QvSoftWareUpdateServer::guid = u"{681DFCC3-43C7-4AE3-9409-8F2EF6435480}"_s;

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

QvSoftWareUpdateServer::QvSoftWareUpdateServer(UpdateOffers offers)
    : m_offers(std::move(offers))
{
}

std::optional<UpdateOffer> QvSoftWareUpdateServer::waitingRelease(const QVariantList &args) const
{
    if (args.size() != 3)
        throw Exception(u"the method takes 3 arguments, not %1"_s.arg(args.size()));
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The type comes first because toString() would quietly turn a number into text.
        if (args[i].typeId() != QMetaType::QString)
            throw Exception(u"argument %1 is not a text"_s.arg(i + 1));
        if (args[i].toString().size() > MaxArgumentLength)
            throw Exception(u"argument %1 is longer than %2 characters"_s.arg(i + 1).arg(MaxArgumentLength));
    }
    const UpdateOffer offer = m_offers.find(args[1].toString(), args[2].toString());
    if (offer.version.isEmpty() || Trim(args[0].toString()) == offer.version)
        return std::nullopt;
    return offer;
}

QVariant QvSoftWareUpdateServer::invoke(const QString &method, QVariantList &args)
{
    const bool check = method.compare(u"CheckUpdateStatus"_s, Qt::CaseInsensitive) == 0;
    if (!check && method.compare(u"GetUpdateRelease"_s, Qt::CaseInsensitive) != 0)
        throw Exception(u"%1 has no method %2"_s.arg(serverName, method));
    const std::optional<UpdateOffer> release = waitingRelease(args);
    // Which installation asked what, for whoever runs the server.
    ServerLog::line(u"%1(%2, %3, %4) -> %5"_s.arg(
        method, quoted(args[0].toString()), quoted(args[1].toString()), quoted(args[2].toString()),
        release ? release->version : u"none"_s));
    if (check)
        return release.has_value();
    if (!release)
        return QVariantList{};
    return QVariantList{release->version, release->folder};
}
