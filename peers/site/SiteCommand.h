#pragma once

#include <QString>
#include <QStringList>

// wms-site's command line: one of init, server, client, revoke with its folder and options.
namespace SiteCommand {

QString usage();
// Runs the command; the exit code (0 done, 1 failed, 2 a wrong command line). What it did
// goes to *out, why it failed to *err.
int run(const QStringList &arguments, QString *out, QString *err);

} // namespace SiteCommand
