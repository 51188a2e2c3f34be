#pragma once

#include <QString>

// The release offered to one customer and software kind.
struct UpdateOffer {
    QString version; // empty: nothing offered
    QString folder;  // where the updater copies the release from
};

// Where the update server finds its offers: an INI file (ANSI code page) with one section
// per customer and software kind, "<CustomerID>/<SoftTypeCode>", "*" standing for any:
//
//   [C001/WMS]
//   Version=2.8.0.0
//   Folder=/srv/wms-releases/2.8.0.0
//
// The most specific section wins: "C/K", "C/*", "*/K", then "*/*". The file is read at every
// question, so a new release is offered without a restart. Without a file, fallbackVersion
// is offered to everyone, with no folder.
class UpdateOffers final {
public:
    UpdateOffers(QString configFile, QString fallbackVersion);

    // Raises an Exception when the configured file cannot be read.
    UpdateOffer find(const QString &customerId, const QString &softTypeCode) const;

private:
    QString m_configFile;
    QString m_fallbackVersion;
};
