#pragma once

#include <QStringList>

// The account-set tool: lists, adds, activates and removes the account sets of a Data.dat
// file. Returns the process exit code: 0 done, 1 the operation failed, 2 bad arguments.
namespace AccountSetTool {

int run(const QStringList &arguments);

} // namespace AccountSetTool
