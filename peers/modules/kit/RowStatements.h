#pragma once

#include "peers/modules/kit/RowsModel.h"

#include <QStringList>

// The statements that write changes to table, every value quoted by the server link.
// The key field names the row of an update or delete.
QStringList RowStatements(const QString &table, const QString &keyField,
                          const QList<TRowChange> &changes, const IWmsServerLink &link);
