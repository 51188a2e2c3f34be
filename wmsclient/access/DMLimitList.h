#pragma once

#include "data/DataSet.h"

#include <QObject>
#include <functional>

// The permission-list module (component name "DMLimitList", owned by the application).
class TDMLimitList final : public QObject {
    Q_OBJECT
public:
    explicit TDMLimitList(QObject *owner);
    ~TDMLimitList() override;

    TDataSet *VW_LimitList;
    TDataSet *VW_LimitListMX;
    TDataSet *ModuleGroup;
    // The operator whose rows each list holds; empty while it was never filled.
    QString VW_LimitListOperator;
    QString VW_LimitListMXOperator;

    static TDMLimitList *find();
    static TDMLimitList *ensure();

Q_SIGNALS:
    // Both lists were fetched again (whatever the result codes), on the thread that reloaded.
    void reloaded();
};

// The global reference to the module; null until it is created.
extern TDMLimitList *DMLimitList;

// Fills both lists for the operator and, with saveFiles, writes the two cache copies.
// Errors of the remote calls go to the caller.
void ReloadLimitLists(const QString &operatorNo, bool saveFiles);
// The same; beforeList runs with "VW_LimitList" and "VW_LimitListMX" before each fetch, so
// that the loader can show which list it is on.
void ReloadLimitLists(const QString &operatorNo, bool saveFiles,
                      const std::function<void(const QString &listName)> &beforeList);
// The VW_LimitList data set of "DMLimitList"; raises when the module does not exist.
TDataSet *FindLimitList();
