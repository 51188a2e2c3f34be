#pragma once

#include <QStringList>

// The 29 base tables copied into CacheData/, in load order: the one place the list lives.
class TLoceBaseFrm final {
public:
    TLoceBaseFrm();
    // The memory-table names in creation order.
    const QStringList &TableNames() const { return m_names; }
    int ComponentCount() const { return int(m_names.size()); }

private:
    QStringList m_names;
};

// AppDir + "/CacheData/".
QString CacheFolder();
