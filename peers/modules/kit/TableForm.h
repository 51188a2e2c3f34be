#pragma once

#include "peers/modules/kit/WmsForm.h"
#include "sdk/ModuleForm.h"

class QLabel;
class TBarcodeIndex;
class TGridView;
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
    // "新增": a row at the end, the cursor in its first cell to type into.
    void AddRow();
    // "删除": the current row, once the operator confirmed.
    void DeleteRow();
    void Save();
    // The list as shown (its filter and order) on paper or into a CSV file.
    void Print();
    void Export();

protected:
    void FirstShow() override { Reload(); }
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowStatus();
    void RefreshBaseData();
    // Return in the find box: a scanned code goes to its goods record.
    void FindReturn(const QString &text, bool scanned);

    QString m_table;
    TRowsModel *m_model;
    TGridView *m_view;
    QLabel *m_status;
    TBarcodeIndex *m_codes; // goods lists: a scan in the find box goes to its record
    bool m_discardChanges = false;
};

// One table form class per form class name: WMS_TABLE_FORM(TGuige1, u"颜色设置", u"CD_Guige1")
#define WMS_TABLE_FORM(Class, Caption, Table) WMS_FORM_CLASS(TTableForm, Class, Caption, Table)
