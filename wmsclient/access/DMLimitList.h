#pragma once

#include "data/DataSet.h"

#include <QObject>

// The permission-list module (component name "DMLimitList", owned by the application).
class TDMLimitList final : public QObject {
    Q_OBJECT
public:
    explicit TDMLimitList(QObject *owner);

    TDataSet *VW_LimitList;
    TDataSet *VW_LimitListMX;
    TDataSet *ModuleGroup;

    static TDMLimitList *find();
    static TDMLimitList *ensure();
};

// Fills both lists for the operator and, with saveFiles, writes the two cache copies.
// Errors of the remote calls go to the caller.
void ReloadLimitLists(const QString &operatorNo, bool saveFiles);
// The VW_LimitList data set of "DMLimitList"; raises when the module does not exist.
TDataSet *FindLimitList();
