#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

class TDataSet;

// Reloads the permission lists after the server announced a change of rights. A thread in
// form only: it hands the reload (without cache files) to the main thread, waits for it and
// deletes itself. The menus, the navigator and the cache files stay as they are.
class MyThread final : public QThread {
    Q_OBJECT
public:
    // Starts at once.
    MyThread(TDataSet *functionList, const QString &operatorNo, TDataSet *detailList);

protected:
    void run() override;

private:
    // Runs on the main thread, where the lists live.
    Q_INVOKABLE void reloadLists();

    QPointer<TDataSet> m_functionList;
    QString m_operatorNo;
    QPointer<TDataSet> m_detailList;
};

// Called when the change of rights is announced: one reload of the current operator's lists
// per call. Returns the started thread (valid until it deletes itself), or nullptr when there
// is no permission-list module to reload.
MyThread *StartLimitListReload();
