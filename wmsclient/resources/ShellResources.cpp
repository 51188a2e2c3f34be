/*
 * Registers the WmsClient resources; Q_INIT_RESOURCE must stay outside any namespace.
 */
#include "wmsclient/resources/ShellResources.h"

#include <QtGlobal>

void InitShellResources()
{
    Q_INIT_RESOURCE(WmsClient);
}
