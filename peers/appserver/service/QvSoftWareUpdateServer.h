#pragma once

#include "peers/appserver/service/UpdateOffers.h"
#include "rpc/RpcServer.h"

#include <QString>

#include <optional>

// The update server object "QvSUService.QvSoftWareUpdateServer", on the same port as the
// application server. For each customer and software kind it offers the release its
// configuration names (UpdateOffers).
//
// CheckUpdateStatus(Version, CustomerID, SoftTypeCode) -> Boolean: true when a release is
//   offered and the installed one is another.
// GetUpdateRelease(Version, CustomerID, SoftTypeCode) -> [version, folder] of that release,
//   or an empty array when there is nothing to install. The updater asks this one.
// Both leave their arguments as they came, and refuse an argument longer than
// MaxArgumentLength characters (a version, a customer or a kind is a short text).
class QvSoftWareUpdateServer final : public RemoteObject {
public:
    static constexpr qsizetype MaxArgumentLength = 256;
    static const QString serverName;
    static const QString guid;

    explicit QvSoftWareUpdateServer(UpdateOffers offers);

    QVariant invoke(const QString &method, QVariantList &args) override;

private:
    // The offer for these arguments when it differs from the installed release.
    std::optional<UpdateOffer> waitingRelease(const QVariantList &args) const;

    UpdateOffers m_offers;
};
