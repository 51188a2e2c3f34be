#pragma once

#include "peers/modules/kit/BillRefusal.h"
#include "peers/modules/kit/GridOutput.h"
#include "peers/modules/kit/BillStatements.h"
#include "peers/modules/kit/WmsForm.h"
#include "sdk/ModuleForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class TBillLinesModel;
class TGridTable;
class TGridView;
class TRowsModel;
class TScanCatalog;

// The generic document form: the documents of one kind dated within a range (the last 30
// days at first), and the selected one with its head and lines, written, approved and voided
// here. A saved, unapproved document is locked (SYS_BillLock) from its first change until it
// is saved, left or the form closes; another clerk's lock makes it read-only. The head offers
// only the warehouses the operator may work in; a document of another opens read-only.
class TDocumentForm : public TWmsForm {
    Q_OBJECT
public:
    TDocumentForm(QWidget *owner, const QString &caption, const QString &billType);
    ~TDocumentForm() override;

    void Query();
    // The grid of the lines, for the grid kit (find, scanner input, print).
    TGridTable *LineGrid() const { return m_lineGrid; }
    QString BillNo() const { return m_billNo; }
    // The document on screen as it goes on paper: head fields, lines, total quantity.
    TPrintout Printout() const;

public Q_SLOTS:
    void NewBill();
    void SaveBill();
    void DeleteBill();
    void ApproveBill();
    void VoidBill();
    // The document on screen: preview and print (or a PDF file where there is no printer).
    void Print();

protected:
    void FirstShow() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Select(const QString &billNo);
    void OpenSelected();
    void ShowBill(const QString &billNo);
    void ShowEmpty();
    void ShowCount();
    void ShowLines(const QList<BillLine> &lines, bool editable);
    void SetEditable(bool editable);
    void UpdateButtons();
    bool EnsureLock();
    void ReleaseLock();
    // Saved by another since the form read it (its SaveKey no longer the one read).
    bool ChangedSinceShown(IWmsServerLink &link) const;
    void Changed();
    void LookUpGoods(int row, const QString &text);
    // A code from the scanner in the line grid: goods add a line (or one more), a location
    // sets where the following lines go, an unknown code beeps and adds nothing.
    void Scanned(const QString &code);
    void FillFromSource();
    bool Save();
    bool CheckLocations(const BillHead &head, const QList<BillLine> &lines);
    void Refused(BillRefusal::Action action, const QString &serverError);
    bool Write(BillRefusal::Action action,
               const std::function<QString(const IWmsServerLink &)> &batch);
    BillHead HeadOnScreen() const;
    QString OutsideRights(const BillHead &head) const;
    bool WithinRights();
    BillActor Actor() const;
    void LoadChoices();

    BillKind m_kind;
    QString m_caption;
    QDateEdit *m_begin;
    QDateEdit *m_end;
    TRowsModel *m_bills;
    TBillLinesModel *m_lines;
    TGridView *m_billView;
    QTableView *m_billGrid;
    TGridView *m_lineView;
    TGridTable *m_lineGrid;
    QLabel *m_status;
    QLabel *m_billNoLabel;
    QLabel *m_stateLabel;
    QLabel *m_approvedLabel;
    QLabel *m_lockLabel; // why the document is read-only: another clerk's lock, or no rights
    QDateEdit *m_billDate;
    QComboBox *m_warehouse;
    QComboBox *m_toWarehouse = nullptr;
    QComboBox *m_partner = nullptr;
    QLineEdit *m_source = nullptr;
    QLineEdit *m_remark;
    QPushButton *m_newButton, *m_saveButton, *m_deleteButton, *m_approveButton, *m_voidButton,
        *m_printButton;
    QTimer *m_lockRefresh;
    TScanCatalog *m_scanCatalog;
    QString m_scanLocation; // the location scanned last, for the lines that follow

    QString m_billNo;  // the document on screen; empty for a new one not saved yet
    QString m_version; // its version as read (BillHead::version)
    QString m_state;   // 新建, 已审核, 已作废; empty when none is shown
    QString m_outside; // the document's warehouse the operator may not work in, if any
    bool m_editable = false;
    bool m_headDirty = false;
    bool m_loading = false;
    bool m_locked = false; // we hold the lock of m_billNo
    bool m_discard = false;
    int m_lockMinutes = 30;
};

// One document form class per form class name: WMS_DOCUMENT_FORM(TRKNotListFrm, u"入库通知单",
// u"RKN")
#define WMS_DOCUMENT_FORM(Class, Caption, BillType)                                                \
    WMS_FORM_CLASS(TDocumentForm, Class, Caption, BillType)
