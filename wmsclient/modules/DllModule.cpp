#include "wmsclient/modules/DllModule.h"

// Placeholder until the loader lands: opens nothing.
void LoadDllForm(const QString &, const QString &, TDllModule &) {}
