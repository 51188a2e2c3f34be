/*
 * Each call takes a fresh interface list and stops at the first match; neither addresses nor
 * reachability are checked, so true does not promise internet access.
 */
#include "platform/system/NetworkState.h"

#include <QNetworkInterface>

namespace NetworkState {

bool IsConnected()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsLoopBack) &&
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning))
            return true;
    }
    return false;
}

} // namespace NetworkState
