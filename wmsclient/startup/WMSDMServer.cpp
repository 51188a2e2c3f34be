#include "wmsclient/startup/WMSDMServer.h"
