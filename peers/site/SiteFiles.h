#pragma once

#include <QByteArray>
#include <QString>

// Whole files written by a rename, so that a crash leaves the old file or the new one.
namespace SiteFiles {

// A key file is created mode 0600 from its first byte; others 0644.
bool write(const QString &path, const QByteArray &bytes, bool secret, QString *error);
bool read(const QString &path, QByteArray *bytes, QString *error);

} // namespace SiteFiles
