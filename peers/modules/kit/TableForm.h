#pragma once

#include "peers/modules/kit/WmsForm.h"
#include "sdk/ModuleForm.h"

class QLabel;
class QTableView;
class TRowsModel;

// The generic table form: lists one table through the server link and writes what the
// operator added, changed and deleted in one transaction. After saving a table of the
// base-data cache (CD_...) it offers the shell's cache refresh.
class TTableForm : public TWmsForm {
    Q_OBJECT
public:
    TTableForm(QWidget *owner, const QString &caption, const QString &table);

    void Reload();
    // "刷新": asks first when there are unsaved changes.
    void ReloadAsked();
    void AddRow();
    void DeleteRow();
    void Save();

protected:
    void FirstShow() override { Reload(); }
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowStatus();
    void RefreshBaseData();

    QString m_table;
    TRowsModel *m_model;
    QTableView *m_grid;
    QLabel *m_status;
    bool m_discardChanges = false;
};

// One table form class per form class name: WMS_TABLE_FORM(TGuige1, u"颜色设置", u"CD_Guige1")
#define WMS_TABLE_FORM(Class, Caption, Table) WMS_FORM_CLASS(TTableForm, Class, Caption, Table)
