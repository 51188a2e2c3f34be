#pragma once

#include <QString>

// The software supplier and its after-sales line, shown on the status bar and the desktop.
// They are settings (config/config.ini [Supplier] Name, Phone) so that a reseller can put
// its own there.
struct SupplierInfo {
    QString name;
    QString phone;
};

SupplierInfo ReadSupplierInfo();
