/*
 * Runs one kind of warehouse document from list to print: a query fills the upper grid, the chosen
 * document fills the head and the line grid, and editing, scanning, saving, approval, voiding and
 * printing work on what is on screen. m_billNo, m_version, m_state, m_locked and m_headDirty
 * describe that document and are shared by the methods. The first change to a saved document takes
 * a server lock, which a timer refreshes and ReleaseLock ends while m_billNo still holds its
 * number. Filling by code runs under m_loading, so Changed does not take it for an edit.
 */
#include "peers/modules/kit/DocumentForm.h"

#include "peers/modules/kit/BarcodeIndex.h"
#include "peers/modules/kit/BillLinesModel.h"
#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridOutput.h"
#include "peers/modules/kit/GridProxy.h"
#include "peers/modules/kit/GridTable.h"
#include "peers/modules/kit/GridView.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ScanCatalog.h"
#include "peers/modules/kit/ScanDetector.h"
#include "peers/modules/kit/ServerCalls.h"
#include "sdk/WarehouseRights.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QDateEdit *makeDate(QWidget *parent, const QString &name, QDate date)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    edit->setCalendarPopup(true);
    // The calendar names months and days in words: Chinese whatever the machine's locale.
    edit->calendarWidget()->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    return edit;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QComboBox *makeCombo(QWidget *parent, const QString &name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

// Fills a choice of code and name, with an empty first choice where none may be chosen.
void fillCombo(QComboBox *combo, const WmsRows &rows, bool withEmpty)
{
    // Signals are blocked because clear and the first addItem move the current index, and the
    // constructor ties currentIndexChanged to Changed. Column 1 of a row is shown; column 0 is
    // kept as the item's data, which code() reads back.
    const QSignalBlocker quiet(combo);
    combo->clear();
    if (withEmpty)
        combo->addItem(QString(), QString());
    for (const QVariantList &row : rows.rows)
        combo->addItem(row.value(1).toString(), row.value(0).toString());
}

// Marks a choice added for one document only.
constexpr int ShownOnlyRole = Qt::UserRole + 1;

// Drops the choices shown for one document and selects that code where it is offered, else
// the first choice; false when it is not offered.
bool offer(QComboBox *combo, const QString &code)
{
    // A kind without this field has a null combo; reporting the code as offered makes choose
    // return before it touches the pointer.
    if (!combo)
        return true;
    const QSignalBlocker quiet(combo);
    // Walks from the end because removeItem shifts the indexes of the items behind it.
    for (int i = combo->count() - 1; i >= 0; --i)
        if (combo->itemData(i, ShownOnlyRole).toBool())
            combo->removeItem(i);
    // findData gives -1 for an unknown code and max turns that into the first choice, so a filled
    // combo shows something even when false is returned.
    const int index = combo->findData(code);
    combo->setCurrentIndex(std::max(0, index));
    return index >= 0;
}

// Shows that choice. One not offered (a warehouse the operator may not work in, or no longer
// in use) is shown for this document only, so that the head says what the document holds.
void choose(QComboBox *combo, const QString &code, const QString &name)
{
    if (offer(combo, code) || code.isEmpty())
        return;
    const QSignalBlocker quiet(combo);
    {
        // A choice without a name shows its code. The mark set next is what offer looks for when
        // another document is shown, so the choice cannot be picked for that one.
        combo->addItem(name.isEmpty() ? code : name, code);
        combo->setItemData(combo->count() - 1, true, ShownOnlyRole);
    }
    combo->setCurrentIndex(combo->count() - 1);
}

QString outsideRights(const QString &ckdm)
{
    return u"您没有仓库%1的权限，单据只能查看。"_s.arg(ckdm);
}

QString code(const QComboBox *combo)
{
    return combo ? combo->currentData().toString() : QString();
}

QString name(const QComboBox *combo)
{
    return combo && !code(combo).isEmpty() ? combo->currentText() : QString();
}

// A local day's start as the server stores times (UTC text).
QString ServerTime(QDate day)
{
    // On a machine at UTC+8 the start of 2 March is 16:00 on 1 March in UTC, so a range has to be
    // converted from local midnight.
    return BillStatements::ServerTime(day.startOfDay());
}

QString localTime(const QVariant &value)
{
    return value.toDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// So the class must declare m_kind before m_lines, which reads m_kind.target, the models before
// their views, and each view before the grid taken from it.
TDocumentForm::TDocumentForm(QWidget *owner, const QString &caption, const QString &billType)
    : TWmsForm(owner, caption)
    , m_kind(BillKinds::Find(billType))
    , m_caption(caption)
    , m_begin(makeDate(this, u"dtpBegin"_s, QDate::currentDate().addDays(-30)))
    , m_end(makeDate(this, u"dtpEnd"_s, QDate::currentDate()))
    , m_bills(new TRowsModel(this))
    , m_lines(new TBillLinesModel(m_kind.target, this))
    , m_billView(new TGridView(this, u"gridBills"_s, m_bills))
    , m_billGrid(m_billView->grid())
    , m_lineView(new TGridView(this, u"gridDetail"_s, m_lines))
    , m_lineGrid(m_lineView->grid())
    , m_status(new QLabel(this))
    , m_billNoLabel(new QLabel(this))
    , m_stateLabel(new QLabel(this))
    , m_approvedLabel(new QLabel(this))
    , m_lockLabel(new QLabel(this))
    , m_billDate(makeDate(this, u"dtpBillDate"_s, QDate::currentDate()))
    , m_warehouse(makeCombo(this, u"cbWarehouse"_s))
    , m_remark(new QLineEdit(this))
    , m_newButton(makeButton(this, u"btnNew"_s, u"新增"_s))
    , m_saveButton(makeButton(this, u"btnSave"_s, u"保存"_s))
    , m_deleteButton(makeButton(this, u"btnDelete"_s, u"删除"_s))
    , m_approveButton(makeButton(this, u"btnApprove"_s, u"审核"_s))
    , m_voidButton(makeButton(this, u"btnVoid"_s, u"作废"_s))
    , m_printButton(makeButton(this, u"btnPrint"_s, u"打印"_s))
    , m_lockRefresh(new QTimer(this))
    , m_scanCatalog(new TScanCatalog(this))
{
    m_status->setObjectName(u"lblStatus"_s);
    m_billNoLabel->setObjectName(u"lblBillNo"_s);
    m_stateLabel->setObjectName(u"lblState"_s);
    m_approvedLabel->setObjectName(u"lblApproved"_s);
    m_lockLabel->setObjectName(u"lblLock"_s);
    m_lockLabel->setStyleSheet(u"color: #c00000;"_s);
    m_remark->setObjectName(u"edtRemark"_s);
    m_billView->OfferStateFilter();
    // Lines are edited cell by cell.
    m_lineGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The form must fit a low window: the grids give up their height first.
    m_billGrid->setMinimumHeight(40);
    m_lineGrid->setMinimumHeight(40);
    m_lineGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);

    auto *query = makeButton(this, u"btnQuery"_s, u"查询"_s);
    // Each button with its key, anywhere in the form.
    const struct {
        QPushButton *button;
        void (TDocumentForm::*slot)();
        QKeySequence keys;
    } actions[] = {{m_newButton, &TDocumentForm::NewBill, QKeySequence::New},
                   {m_saveButton, &TDocumentForm::SaveBill, QKeySequence::Save},
                   {m_deleteButton, &TDocumentForm::DeleteBill, {}},
                   {m_approveButton, &TDocumentForm::ApproveBill, {}},
                   {m_voidButton, &TDocumentForm::VoidBill, {}},
                   {m_printButton, &TDocumentForm::Print, QKeySequence::Print},
                   {query, &TDocumentForm::Query, QKeySequence(Qt::Key_F5)}};
    for (const auto &action : actions) {
        connect(action.button, &QPushButton::clicked, this,
                [this, slot = action.slot] { Guarded(this, [this, slot] { (this->*slot)(); }); });
        if (action.keys.isEmpty())
            continue;
        // The shortcut clicks the button instead of calling the slot, and a disabled button
        // ignores click, so a key can do no more than its button can at that moment. The widget
        // context keeps the save key of one open document from clashing with the same key in
        // another.
        auto *key = new QShortcut(action.keys, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, action.button, &QPushButton::click);
    }
    // Delete in the line grid removes the current line, once the operator confirmed.
    connect(m_lineGrid, &TGridTable::deleteKey, this, [this] {
        // The row is one of the model, not of the grid, since the proxy between them can hide
        // lines. Without a current cell it is below 0; the blank entry line has no code. Neither
        // leads to a question.
        const int row = m_lineView->CurrentSourceRow();
        const QString code =
            m_lines->index(row, m_lines->ColumnOf(TBillLinesModel::Code)).data().toString();
        if (!m_editable || row < 0 || code.isEmpty())
            return;
        FormMessages::Ask(this, u"确定删除第%1行明细（%2）吗？"_s.arg(row + 1).arg(code), [this, row] {
            if (m_lines->RemoveLine(row))
                Changed();
        });
    });
    connect(m_billView->proxy(), &QAbstractItemModel::modelReset, this, [this] { ShowCount(); });
    connect(m_billGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded(this, [this] { OpenSelected(); }); });
    connect(m_lines, &TBillLinesModel::goodsEntered, this, [this](int row, const QString &text) {
        Guarded(this, [this, row, text] { LookUpGoods(row, text); });
    });
    connect(new TGridScanner(m_lineGrid, KitSettings::Scanner()), &TGridScanner::scanned, this,
            [this](const QString &code) { Guarded(this, [this, code] { Scanned(code); }); });
    connect(m_lines, &QAbstractItemModel::dataChanged, this, [this] { Changed(); });
    connect(m_lines, &QAbstractItemModel::rowsRemoved, this, [this] { Changed(); });
    // The columns fit what the lines hold as goods and locations are typed or scanned in (the
    // lines are first fitted to an empty document); those the operator set keep their width.
    connect(m_lines, &QAbstractItemModel::dataChanged, m_lineView, &TGridView::FitColumns);
    connect(m_lines, &QAbstractItemModel::rowsInserted, m_lineView, &TGridView::FitColumns);
    connect(m_lockRefresh, &QTimer::timeout, this, [this] {
        // The link is fetched anew at each tick, and a null one makes the tick do nothing. A
        // failed refresh is not reported.
        if (IWmsServerLink *link = WmsServerLink(); link && m_locked) {
            QString error;
            link->UpdateQuery(BillStatements::RefreshLock(*link, m_billNo, Actor()), error);
        }
    });

    auto *toolbar = new QHBoxLayout;
    for (QPushButton *button : {m_newButton, m_saveButton, m_deleteButton, m_approveButton,
                                m_voidButton, m_printButton})
        toolbar->addWidget(button);
    toolbar->addStretch();
    toolbar->addWidget(m_status);
    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(u"开始日期："_s, this));
    filter->addWidget(m_begin);
    filter->addWidget(new QLabel(u"结束日期："_s, this));
    filter->addWidget(m_end);
    filter->addWidget(query);
    filter->addStretch();

    // The head: what every kind has, and the fields of the kinds that have them.
    auto *head = new QGridLayout;
    int column = 0;
    // Six grid columns hold three pairs of label and field a row, and column counts the cells
    // used. With column at 8 the label goes to row 1, column 2, and its field to column 3.
    auto add = [&](const QString &label, QWidget *field) {
        head->addWidget(new QLabel(label, this), column / 6, column % 6);
        head->addWidget(field, column / 6, column % 6 + 1);
        column += 2;
    };
    add(u"单据编号："_s, m_billNoLabel);
    add(u"状态："_s, m_stateLabel);
    add(u"单据日期："_s, m_billDate);
    add(u"仓库："_s, m_warehouse);
    // For the optional fields a null pointer is the sign that this kind lacks them: the other
    // methods test m_source before use, and code, name and offer accept a null combo.
    if (m_kind.targetWarehouse) {
        m_toWarehouse = makeCombo(this, u"cbToWarehouse"_s);
        add(u"目标仓库："_s, m_toWarehouse);
    }
    if (m_kind.partner) {
        m_partner = makeCombo(this, u"cbPartner"_s);
        add(u"经销商："_s, m_partner);
    }
    if (!m_kind.sources.isEmpty()) {
        m_source = new QLineEdit(this);
        m_source->setObjectName(u"edtSource"_s);
        add(u"源单号："_s, m_source);
        // textEdited fires for typing and not for setText, so ShowBill can fill the line edits
        // freely. The date and the combos signal changes made by code too, and depend on m_loading
        // or a signal blocker.
        connect(m_source, &QLineEdit::textEdited, this, [this] { Changed(); });
        connect(m_source, &QLineEdit::returnPressed, this,
                [this] { Guarded(this, [this] { FillFromSource(); }); });
    }
    add(u"备注："_s, m_remark);
    // Rounds up to the first row below the fields: 5 fields use 10 cells and (10 + 5) / 6 gives
    // row 2; 8 fields use 16 cells and get row 3.
    head->addWidget(m_approvedLabel, (column + 5) / 6, 0, 1, 3);
    head->addWidget(m_lockLabel, (column + 5) / 6, 3, 1, 3);
    connect(m_billDate, &QDateEdit::dateChanged, this, [this] { Changed(); });
    connect(m_remark, &QLineEdit::textEdited, this, [this] { Changed(); });
    for (QComboBox *combo : {m_warehouse, m_toWarehouse, m_partner})
        if (combo)
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { Changed(); });

    auto *split = new QSplitter(Qt::Vertical, this);
    addPane(split, filter, m_billView);
    addPane(split, head, m_lineView);
    split->setStretchFactor(1, 2);
    body()->addLayout(toolbar);
    body()->addWidget(split, 1);
    m_lockRefresh->setInterval(5 * 60 * 1000);
    // Comes last because it clears widgets that the lines above create, m_source among them.
    ShowEmpty();
}

// Covers a form destroyed without a close event. ReleaseLock does nothing when closeEvent has
// already run it, and m_lockRefresh still exists here, as QObject's destructor deletes child
// objects later.
TDocumentForm::~TDocumentForm()
{
    ReleaseLock();
}

void TDocumentForm::FirstShow()
{
    // The choices come first: Query opens a document, and choose would treat its warehouses as not
    // offered while the combos are still empty.
    LoadChoices();
    Query();
}

BillActor TDocumentForm::Actor() const
{
    const TSYSINFO info = WmsSysInfo();
    BillActor actor;
    actor.opId = info.OpID;
    actor.opName = info.OpName;
    actor.lockMinutes = m_lockMinutes;
    return actor;
}

void TDocumentForm::LoadChoices()
{
    WmsRows rows;
    if (ServerCalls::Select(this, u"select CKDM, CKMC from CD_CK where IsUse = 1 order by CKDM"_s,
                            rows)) {
        // Only the warehouses the operator may work in, the target one of a move included.
        const TSYSINFO info = WmsSysInfo();
        // The rows are reduced once and then fill both combos. A document that names a warehouse
        // removed here can still be shown, through choose.
        rows.rows.removeIf([&](const QVariantList &row) {
            return !WarehouseRights::MayUse(info, row.value(0).toString());
        });
        fillCombo(m_warehouse, rows, false);
        if (m_toWarehouse)
            fillCombo(m_toWarehouse, rows, true);
    }
    if (m_partner &&
        ServerCalls::Select(this, u"select JXSDM, JXSMC from CD_JXS order by JXSDM"_s, rows))
        fillCombo(m_partner, rows, true);
    // A missing row leaves the lock time as it was; text that is no number reads as 0 and is
    // raised to 1. The refresh then runs at the smaller of five minutes and half the lock time: 4
    // minutes give 120000 ms, 30 minutes give the cap of 300000 ms.
    if (ServerCalls::Select(
            this, u"select ParamValue from SYS_Param where ParamDM = 'BillLockMinutes'"_s, rows) &&
        !rows.rows.isEmpty())
        m_lockMinutes = std::max(1, rows.rows[0].value(0).toString().toInt());
    // A held lock is kept fresh well before others may take it as stale.
    m_lockRefresh->setInterval(std::min(5 * 60 * 1000, m_lockMinutes * 60 * 1000 / 2));
}

void TDocumentForm::Query()
{
    ShowSysInfo();
    if (m_end->date() < m_begin->date()) {
        FormMessages::ShowError(this, u"结束日期不能早于开始日期。"_s);
        return;
    }
    Select(m_billNo);
}

// Lists the documents of the range again and opens the one of that number, else the first.
void TDocumentForm::Select(const QString &billNo)
{
    const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    // The end is exclusive and one day past the chosen date, so all of the last day counts: 1 to 3
    // March runs from local midnight of the 1st up to, but not including, that of the 4th. The
    // three-argument arg fills the places in one pass, so a %2 inside a quoted value is not
    // replaced.
    const QString sql =
        u"select BillNo, BillDate, CKDM, CKMC, State, OpName, ApproveOpName, Remark from "
        "WMS_BillHead"
        " where BillType = %1 and BillDate >= %2 and BillDate < %3 order by BillDate, BillNo"_s.arg(
            link->QuotedStr(m_kind.code), link->QuotedStr(ServerTime(m_begin->date())),
            link->QuotedStr(ServerTime(m_end->date().addDays(1))));
    WmsRows rows;
    if (!ServerCalls::Select(this, sql, rows))
        return;
    {
        // Loading replaces the rows and can move the current one; without the blocker OpenSelected
        // could run in the middle of the reload, before the wanted row is known.
        const QSignalBlocker quiet(m_billGrid->selectionModel());
        m_bills->Load(rows);
        m_billView->RowsLoaded();
    }
    ShowCount();
    // Row 0 stands when the number is not in the list, which is also how an empty billNo opens the
    // first document.
    int row = 0;
    for (int r = 0; r < m_bills->rowCount(); ++r)
        if (m_bills->Value(r, u"BillNo"_s).toString() == billNo)
            row = r;
    if (m_bills->rowCount() == 0) {
        ReleaseLock();
        ShowEmpty();
        return;
    }
    {
        const QSignalBlocker quiet(m_billGrid->selectionModel());
        m_billView->GoToSourceRow(row);
    }
    // The row the grid shows first when that one is filtered out.
    const int shown = m_billView->CurrentSourceRow();
    // When the view has no current row, the wanted source row is opened even though the list does
    // not show it.
    ShowBill(m_bills->Value(shown < 0 ? row : shown, u"BillNo"_s).toString());
}

void TDocumentForm::OpenSelected()
{
    const QString billNo = m_bills->Value(m_billView->CurrentSourceRow(), u"BillNo"_s).toString();
    if (billNo.isEmpty() || billNo == m_billNo)
        return;
    // The grid has already moved to the new row, so the current row is put back first; an unsaved
    // new document has no row, and the loop finds none. On consent both marks are cleared and
    // Select reads the list again and goes to billNo.
    if (m_editable && (m_headDirty || m_lines->IsDirty())) {
        // Back to the document with changes until the clerk gives them up.
        for (int r = 0; r < m_bills->rowCount(); ++r)
            if (m_bills->Value(r, u"BillNo"_s).toString() == m_billNo) {
                const QSignalBlocker quiet(m_billGrid->selectionModel());
                m_billView->GoToSourceRow(r);
            }
        FormMessages::Ask(this, u"当前单据尚未保存，放弃修改吗？"_s, [this, billNo] {
            m_headDirty = false;
            m_lines->SetClean();
            Select(billNo);
        });
        return;
    }
    ShowBill(billNo);
}

// The documents the list shows, as its filters leave them (the find box's count agrees).
void TDocumentForm::ShowCount()
{
    // This label is shared with scan results and the outcome of saving, so such a message has to
    // be written after Select, which puts the count here.
    m_status->setText(u"共 %1 张单据"_s.arg(m_billView->proxy()->MatchCount()));
}

// A document's lines on screen: the find given for the last one's does not hide them (nor
// the blank line to type into); widths fitted, or as the operator keeps them.
void TDocumentForm::ShowLines(const QList<BillLine> &lines, bool editable)
{
    m_lineView->findBox()->clear();
    m_lines->SetLines(lines, editable);
    m_lineView->RowsLoaded();
}

void TDocumentForm::ShowEmpty()
{
    m_loading = true;
    m_billNo.clear();
    m_state.clear();
    m_outside.clear();
    m_billNoLabel->clear();
    m_stateLabel->clear();
    m_approvedLabel->clear();
    m_lockLabel->clear();
    m_remark->clear();
    if (m_source)
        m_source->clear();
    ShowLines({}, false);
    m_loading = false;
    SetEditable(false);
}

void TDocumentForm::ShowBill(const QString &billNo)
{
    // Runs while m_billNo is still the old number. Showing the same document again keeps the lock,
    // which lets Changed reload a document that EnsureLock has just locked and go on editing it.
    if (billNo != m_billNo)
        ReleaseLock();
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    const QString no = link->QuotedStr(billNo);
    WmsRows head, lines;
    if (!ServerCalls::Select(
            this,
            u"select BillDate, CKDM, ToCKDM, JXSDM, SourceBillNo, State, Remark, ApproveOpName, "
            "ApproveTime, CKMC, ToCKMC, JXSMC, SaveKey from WMS_BillHead where BillNo = "_s +
                no,
            head) ||
        !ServerCalls::Select(this,
                             u"select SPDM, SPMC, Guige1MC, Guige2MC, KWDM, ToKWDM, Qty from "
                             "WMS_BillDetail where BillNo = %1 order by RowNo"_s.arg(no),
                             lines))
        return;
    if (head.rows.isEmpty()) {
        ShowEmpty();
        return;
    }
    const QVariantList &h = head.rows[0];
    m_loading = true;
    m_billNo = billNo;
    // SaveKey as read now. ChangedSinceShown compares it with the server's, and the statements for
    // saving, deleting, approving and voiding are given it.
    m_version = h[12].toString();
    m_state = h[5].toString();
    m_billNoLabel->setText(billNo);
    m_stateLabel->setText(m_state);
    m_billDate->setDate(h[0].toDateTime().toLocalTime().date());
    // The combos have to hold the document's codes before m_outside is worked out, because
    // HeadOnScreen reads the warehouses from them and not from the query.
    choose(m_warehouse, h[1].toString(), h[9].toString());
    choose(m_toWarehouse, h[2].toString(), h[10].toString());
    choose(m_partner, h[3].toString(), h[11].toString());
    if (m_source)
        m_source->setText(h[4].toString());
    m_remark->setText(h[6].toString());
    m_approvedLabel->setText(m_state == u"已审核"_s
                                 ? u"审核人：%1　审核时间：%2"_s.arg(h[7].toString(), localTime(h[8]))
                                 : QString());
    QList<BillLine> billLines;
    for (const QVariantList &l : lines.rows)
        billLines.append({l[0].toString(), l[1].toString(), l[2].toString(), l[3].toString(),
                          l[4].toString(), l[5].toString(), l[6].toInt()});
    // A warehouse the operator may not work in: read-only, in any state (an approved document
    // may be one that can be voided).
    m_outside = OutsideRights(HeadOnScreen());
    // Another clerk's lock that holds: read-only, and who holds it.
    QString holder;
    // Asked where the answer matters: a lock this form holds itself needs no lookup, and a
    // document that is not 新建 or lies outside the operator's rights is read-only anyway. A failed
    // query leaves holder empty, and the lock is then settled by EnsureLock at the first change.
    if (m_outside.isEmpty() && m_state == u"新建"_s && !m_locked) {
        WmsRows held;
        if (ServerCalls::Select(this, BillStatements::LockHolder(*link, billNo, Actor()), held) &&
            !held.rows.isEmpty())
            holder = held.rows[0].value(0).toString();
    }
    // The label's text is state as well as display: an empty one means that neither another's lock
    // nor a missing right stands in the way, and both the next statement and UpdateButtons test
    // it.
    m_lockLabel->setText(!m_outside.isEmpty() ? outsideRights(m_outside)
                         : holder.isEmpty()   ? QString()
                                              : BillRefusal::LockedBy(billNo, holder));
    const bool editable = m_state == u"新建"_s && m_lockLabel->text().isEmpty();
    ShowLines(billLines, editable);
    m_headDirty = false;
    m_loading = false;
    SetEditable(editable);
}

void TDocumentForm::SetEditable(bool editable)
{
    m_editable = editable;
    m_billDate->setEnabled(editable);
    m_warehouse->setEnabled(editable);
    for (QComboBox *combo : {m_toWarehouse, m_partner})
        if (combo)
            combo->setEnabled(editable);
    for (QLineEdit *edit : {m_source, m_remark})
        if (edit)
            edit->setReadOnly(!editable);
    UpdateButtons();
}

void TDocumentForm::UpdateButtons()
{
    const bool shown = !m_state.isEmpty();
    const bool saved = !m_billNo.isEmpty();
    // Approval is open to an unsaved new document because ApproveBill saves it first, while
    // deleting and voiding need a number. Voiding tests m_outside by itself, since an approved
    // document is voided without open, which would have caught the missing right.
    const bool open = m_state == u"新建"_s && m_lockLabel->text().isEmpty();
    m_saveButton->setEnabled(m_editable);
    m_deleteButton->setEnabled(saved && open);
    m_approveButton->setEnabled(open);
    m_voidButton->setEnabled(saved && m_outside.isEmpty() &&
                             (open || (m_state == u"已审核"_s && m_kind.voidableWhenApproved())));
    m_printButton->setEnabled(shown);
}

void TDocumentForm::Changed()
{
    if (m_loading || !m_editable)
        return;
    m_headDirty = true;
    if (m_billNo.isEmpty() || EnsureLock())
        return;
    // Held by another clerk, or changed since it was shown: read-only at once, and the
    // document as saved once the model has finished the change that brought us here.
    SetEditable(false);
    m_headDirty = false;
    m_lines->SetClean();
    // The number is captured so that the delayed call does nothing if another document has been
    // opened in the meantime.
    QTimer::singleShot(0, this, [this, billNo = m_billNo] {
        if (billNo == m_billNo)
            Guarded(this, [this] { ShowBill(m_billNo); });
    });
}

// The lock of the saved document on screen, taken at its first change.
bool TDocumentForm::EnsureLock()
{
    if (m_locked)
        return true;
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return false;
    QString error;
    // A result of 0 counts as the lock being taken. It is kept even when the version differs:
    // Changed then has ShowBill read the document again, and with m_locked set that skips the
    // search for a holder and can open the current content for editing.
    if (link->UpdateQuery(BillStatements::TakeLock(*link, m_billNo, m_caption, Actor()), error) ==
        0) {
        m_locked = true;
        m_lockRefresh->start();
        // Changed by another since it was shown (and its lock gone): this clerk edits it as it
        // is now, not over it.
        if (ChangedSinceShown(*link)) {
            FormMessages::ShowError(this, BillRefusal::ChangedBeforeEditing(m_billNo));
            return false;
        }
        return true;
    }
    // The lock was refused, so its holder is looked up for the message. When none is found, or the
    // query fails, a general text from the link takes its place.
    WmsRows held;
    QString holder;
    if (link->SelectRows(BillStatements::LockHolder(*link, m_billNo, Actor()), held, error) == 0 &&
        !held.rows.isEmpty())
        holder = held.rows[0].value(0).toString();
    FormMessages::ShowError(this, holder.isEmpty() ? link->ResultMessage(3)
                                                   : BillRefusal::LockedBy(m_billNo, holder));
    return false;
}

bool TDocumentForm::ChangedSinceShown(IWmsServerLink &link) const
{
    WmsRows version;
    QString error;
    // A failed query and a document that is no longer there both give false; true needs a version
    // that was read and differs.
    return link.SelectRows(BillStatements::Version(link, m_billNo), version, error) == 0 &&
           !version.rows.isEmpty() && version.rows[0].value(0).toString() != m_version;
}

void TDocumentForm::ReleaseLock()
{
    if (!m_locked)
        return;
    // The mark is cleared first, so a second call does nothing. The statement names m_billNo, so
    // this must run before that changes. An error is dropped, and m_locked stays false either way.
    m_locked = false;
    m_lockRefresh->stop();
    if (IWmsServerLink *link = WmsServerLink()) {
        QString error;
        link->UpdateQuery(BillStatements::ReleaseLock(*link, m_billNo, Actor()), error);
    }
}

void TDocumentForm::NewBill()
{
    if (m_editable && (m_headDirty || m_lines->IsDirty())) {
        FormMessages::Ask(this, u"当前单据尚未保存，放弃修改吗？"_s, [this] {
            // Both marks are cleared, or the repeated call would ask the same question again.
            m_headDirty = false;
            m_lines->SetClean();
            NewBill();
        });
        return;
    }
    const TSYSINFO info = WmsSysInfo();
    if (!WarehouseRights::MayUseAny(info)) {
        FormMessages::ShowError(this, u"您没有任何仓库的权限，不能新增单据。"_s);
        return;
    }
    ReleaseLock();
    ShowEmpty();
    m_loading = true;
    m_billNoLabel->setText(u"（保存时生成）"_s);
    // The state is set by hand, as there is no row to read it from. An empty m_billNo together
    // with this state is what marks an unsaved document.
    m_state = u"新建"_s;
    m_stateLabel->setText(m_state);
    m_billDate->setDate(QDate::currentDate());
    // The current warehouse where the operator may work in it, else the first one he may.
    offer(m_warehouse, info.DefCKDM);
    offer(m_toWarehouse, QString());
    offer(m_partner, QString());
    ShowLines({}, true);
    m_headDirty = false;
    m_loading = false;
    SetEditable(true);
    {
        const QSignalBlocker quiet(m_billGrid->selectionModel());
        m_billGrid->clearSelection();
    }
    // Ready for a scan: the goods code of the first line.
    m_lineGrid->setFocus();
    m_lineView->GoToSourceRow(0, m_lines->ColumnOf(TBillLinesModel::Code));
}

void TDocumentForm::LookUpGoods(int row, const QString &text)
{
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    WmsRows rows;
    // The typed text may be a goods code or a barcode; %1 occurs twice and arg fills both places.
    // With several matches the first row is taken.
    if (!ServerCalls::Select(this,
                             u"select SPDM, SPMC, Guige1MC, Guige2MC from CD_SpList where SPDM = "
                             "%1 or BarCode = %1"_s.arg(link->QuotedStr(text)),
                             rows))
        return;
    if (rows.rows.isEmpty()) {
        m_lines->ClearCode(row);
        FormMessages::ShowError(this, u"商品编码%1不存在。"_s.arg(text));
        return;
    }
    const QVariantList &g = rows.rows[0];
    m_lines->SetGoods(row, g[0].toString(), g[1].toString(), g[2].toString(), g[3].toString(),
                      m_lines->LocationOf(row - 1));
    // The next scan goes to the new blank line once this one has its location.
    const bool placed = !m_lines->LocationOf(row).isEmpty();
    // With a location, row 4 leads to the code cell of row 5; without one, to the location cell of
    // row 4 itself. The move waits for the event loop, so the edit that raised goodsEntered has
    // finished first.
    const int nextRow = placed ? row + 1 : row;
    const auto column = placed ? TBillLinesModel::Code : TBillLinesModel::Location;
    QTimer::singleShot(0, this, [this, nextRow, column] {
        m_lineView->GoToSourceRow(nextRow, m_lines->ColumnOf(column));
    });
}

void TDocumentForm::Scanned(const QString &code)
{
    if (!m_editable)
        return;
    TScannedGoods goods;
    switch (m_scanCatalog->Look(this, code, &goods)) {
    case TScanCatalog::Kind::Unread:
        return;
    case TScanCatalog::Kind::Unknown:
        SayUnknownCode(this, code);
        return;
    // The demo's boxes hold no list of their contents: a box is counted piece by piece.
    case TScanCatalog::Kind::Box:
        SayRefusedCode(this, u"箱码%1没有装箱明细，请逐件扫描商品条码。"_s.arg(code.trimmed()));
        return;
    case TScanCatalog::Kind::UnknownBox:
        SayRefusedCode(this, u"箱码%1不存在！"_s.arg(code.trimmed()));
        return;
    case TScanCatalog::Kind::Location:
        // The location is kept and given to the goods scans that follow until another location is
        // scanned: A-01 and then two goods codes passes A-01 with both.
        m_scanLocation = code.trimmed();
        m_status->setText(u"库位：%1"_s.arg(m_scanLocation));
        return;
    case TScanCatalog::Kind::Goods:
        break;
    }
    const int row = m_lines->AddScanned(goods.spdm, goods.name, goods.colour, goods.size,
                                        m_scanLocation);
    if (row < 0)
        return;
    m_status->setText(u"%1 %2 %3：%4"_s.arg(goods.name, goods.colour, goods.size,
                                           m_lines->index(row, m_lines->ColumnOf(TBillLinesModel::Quantity))
                                               .data()
                                               .toString()));
    // Ready for the next scan: the blank line's goods code.
    m_lineView->GoToSourceRow(m_lines->rowCount() - 1, m_lines->ColumnOf(TBillLinesModel::Code));
    // Going to the blank line may scroll the counted one out of sight, so it is brought back last.
    // The grid works with proxy indexes, hence the mapping.
    m_lineGrid->scrollTo(m_lineView->proxy()->mapFromSource(m_lines->index(row, 0)));
}

// A source number given to a document without lines: its lines, to be checked and changed.
void TDocumentForm::FillFromSource()
{
    QString problem;
    if (!m_editable || !m_lines->Lines(m_kind.quantity, &problem).isEmpty())
        return;
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    WmsRows lines;
    if (!ServerCalls::Select(this,
                             u"select SPDM, SPMC, Guige1MC, Guige2MC, KWDM, ToKWDM, Qty from "
                             "WMS_BillDetail where BillNo = %1 order by RowNo"_s.arg(
                                 link->QuotedStr(m_source->text().trimmed())),
                             lines))
        return;
    QList<BillLine> billLines;
    for (const QVariantList &l : lines.rows)
        billLines.append({l[0].toString(), l[1].toString(), l[2].toString(), l[3].toString(),
                          l[4].toString(), l[5].toString(), l[6].toInt()});
    if (billLines.isEmpty()) {
        FormMessages::ShowError(this, u"源单%1没有明细。"_s.arg(m_source->text().trimmed()));
        return;
    }
    ShowLines(billLines, true);
    m_headDirty = true;
}

BillHead TDocumentForm::HeadOnScreen() const
{
    BillHead head;
    head.billNo = m_billNo;
    head.version = m_version;
    head.kind = m_kind.code;
    head.date = m_billDate->date();
    head.ckdm = code(m_warehouse);
    head.ckmc = name(m_warehouse);
    head.toCkdm = code(m_toWarehouse);
    head.toCkmc = name(m_toWarehouse);
    head.jxsdm = code(m_partner);
    head.jxsmc = name(m_partner);
    head.source = m_source ? m_source->text().trimmed() : QString();
    head.remark = m_remark->text();
    return head;
}

// The first warehouse of the head the operator may not work in; empty when none.
QString TDocumentForm::OutsideRights(const BillHead &head) const
{
    const TSYSINFO info = WmsSysInfo();
    // An empty code is skipped, so a document without a target warehouse is judged by its own
    // alone. The document's own warehouse is tested first and is the one named when both are
    // refused.
    for (const QString &ckdm : {head.ckdm, head.toCkdm})
        if (!ckdm.isEmpty() && !WarehouseRights::MayUse(info, ckdm))
            return ckdm;
    return {};
}

// False, and says so, when the document on screen is of a warehouse the operator may not work
// in: the buttons are off then, this holds for their keys and slots too.
bool TDocumentForm::WithinRights()
{
    const QString outside = OutsideRights(HeadOnScreen());
    if (outside.isEmpty())
        return true;
    FormMessages::ShowError(this, outsideRights(outside));
    return false;
}

// Every location of a line is one of its warehouse (a target one of the target warehouse).
bool TDocumentForm::CheckLocations(const BillHead &head, const QList<BillLine> &lines)
{
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    // Without a target warehouse the target locations are sought in the document's own, as for a
    // move inside one warehouse. A failed query makes the check fail, which stops the save.
    const QString target = head.toCkdm.isEmpty() ? head.ckdm : head.toCkdm;
    WmsRows rows;
    if (!link || !ServerCalls::Select(this,
                                      u"select KWDM, CKDM from CD_KW where CKDM in (%1, %2)"_s.arg(
                                          link->QuotedStr(head.ckdm), link->QuotedStr(target)),
                                      rows))
        return false;
    QSet<QString> here, there;
    for (const QVariantList &r : rows.rows) {
        // Two separate tests: when target equals ckdm a row belongs in both sets, and an else
        // would leave there empty and refuse the target locations.
        if (r[1].toString() == head.ckdm)
            here.insert(r[0].toString());
        if (r[1].toString() == target)
            there.insert(r[0].toString());
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString row = u"第%1行："_s.arg(i + 1);
        if (!here.contains(lines[i].kwdm)) {
            FormMessages::ShowError(
                this, row + u"库位%1不属于仓库%2。"_s.arg(lines[i].kwdm, head.ckdm));
            return false;
        }
        if (m_kind.target && !there.contains(lines[i].toKwdm)) {
            FormMessages::ShowError(
                this, row + u"目标库位%1不属于仓库%2。"_s.arg(lines[i].toKwdm, target));
            return false;
        }
    }
    return true;
}

bool TDocumentForm::Save()
{
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link || !m_editable || !WithinRights())
        return false;
    const BillHead head = HeadOnScreen();
    if (head.ckdm.isEmpty()) {
        FormMessages::ShowError(this, u"请选择仓库。"_s);
        return false;
    }
    if (m_kind.targetWarehouse && (head.toCkdm.isEmpty() || head.toCkdm == head.ckdm)) {
        FormMessages::ShowError(this, u"请选择另一个仓库作为目标仓库。"_s);
        return false;
    }
    QString problem;
    const QList<BillLine> lines = m_lines->Lines(m_kind.quantity, &problem);
    if (!problem.isEmpty() || lines.isEmpty()) {
        FormMessages::ShowError(this, lines.isEmpty() ? u"请至少录入一行商品。"_s : problem);
        return false;
    }
    if (!CheckLocations(head, lines))
        return false;
    const BillActor actor = Actor();
    // A new document gets its number on the server. The key made here goes into the statement, and
    // NumberOfKey finds the number by it afterwards.
    const QString key = BillStatements::NewKey();
    const bool isNew = m_billNo.isEmpty();
    QString error;
    const int result =
        link->UpdateQuery(isNew ? BillStatements::NewBill(*link, head, lines, actor, key)
                                : BillStatements::SaveBill(*link, head, lines, actor, key),
                          error);
    // With -1 the text is in error; other non-zero results are codes that ResultMessage puts into
    // words. A new document, or any after -1, keeps its edits on screen for another try, while an
    // existing one refused with a code is read again.
    if (result != 0) {
        if (isNew) {
            FormMessages::ShowError(this, result == -1 ? error : link->ResultMessage(result));
            return false;
        }
        Refused(BillRefusal::Action::Save, result == -1 ? error : link->ResultMessage(result));
        if (result != -1) {
            // The document changed under us (approved, voided, deleted, saved by another, or
            // its lock taken by another clerk): the changes cannot be saved; show it as it is
            // now, and free it where the lock is still ours.
            ReleaseLock();
            m_headDirty = false;
            m_lines->SetClean();
            Select(m_billNo);
        }
        return false;
    }
    QString billNo = m_billNo;
    if (isNew) {
        WmsRows rows;
        if (!ServerCalls::Select(this, BillStatements::NumberOfKey(*link, key), rows) ||
            rows.rows.isEmpty())
            return false;
        billNo = rows.rows[0].value(0).toString();
    }
    ReleaseLock();
    m_headDirty = false;
    m_lines->SetClean();
    // The saved document stays on screen, in the list when its date is in the range.
    if (head.date < m_begin->date() || head.date > m_end->date()) {
        m_billNo = billNo;
        ShowBill(billNo);
    } else {
        m_billNo = billNo;
        Select(billNo);
    }
    m_status->setText(u"单据%1已保存。"_s.arg(billNo));
    return true;
}

void TDocumentForm::SaveBill()
{
    Save();
}

void TDocumentForm::Refused(BillRefusal::Action action, const QString &serverError)
{
    IWmsServerLink *link = WmsServerLink();
    // Explain is asked first for a reason that fits this document and action; when it has none, or
    // there is no link, the server's text is shown.
    const QString why =
        link ? BillRefusal::Explain(*link, m_kind, m_billNo, Actor(), action, m_version)
             : QString();
    FormMessages::ShowError(this, why.isEmpty() ? serverError : why);
}

// Runs a batch on the document on screen; on success the batch has ended its lock (deleted,
// approved, voided) and the list is read again.
bool TDocumentForm::Write(BillRefusal::Action action,
                          const std::function<QString(const IWmsServerLink &)> &batch)
{
    IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return false;
    QString error;
    const int result = link->UpdateQuery(batch(*link), error);
    if (result != 0) {
        Refused(action, result == -1 ? error : link->ResultMessage(result));
        // Changed by another since it was shown: the clerk sees it as it is now.
        if (result != -1 && ChangedSinceShown(*link)) {
            ReleaseLock();
            m_headDirty = false;
            m_lines->SetClean();
            Select(m_billNo);
        }
        return false;
    }
    // Cleared without ReleaseLock, because there is no lock left to end. It has to happen before
    // Select: with m_billNo emptied ShowBill sees a different number and would otherwise send a
    // release that names no document.
    m_locked = false;
    m_lockRefresh->stop();
    const QString billNo = m_billNo;
    if (action == BillRefusal::Action::Delete)
        ShowEmpty();
    m_billNo.clear();
    Select(action == BillRefusal::Action::Delete ? QString() : billNo);
    return true;
}

void TDocumentForm::DeleteBill()
{
    if (m_billNo.isEmpty() || !WithinRights())
        return;
    // Number and version are taken when the question is put and used when it is answered, so the
    // batch concerns the document the clerk was asked about.
    const QString billNo = m_billNo;
    FormMessages::Ask(this, u"确定删除单据%1吗？"_s.arg(billNo), [this, billNo, version = m_version] {
        if (Write(BillRefusal::Action::Delete, [&](const IWmsServerLink &link) {
                return BillStatements::DeleteBill(link, billNo, version, Actor(),
                                                  BillStatements::NewKey());
            }))
            m_status->setText(u"单据%1已删除。"_s.arg(billNo));
    });
}

void TDocumentForm::ApproveBill()
{
    if (m_state != u"新建"_s || !WithinRights())
        return;
    // An unsaved or changed document is saved first, and a failed save ends the approval. Saving
    // reads the document again, so m_billNo and m_version are looked at after it, not before.
    if ((m_billNo.isEmpty() || m_headDirty || m_lines->IsDirty()) && !Save())
        return;
    const QString billNo = m_billNo;
    if (!Write(BillRefusal::Action::Approve, [&](const IWmsServerLink &link) {
            return BillStatements::ApproveBill(link, m_kind, billNo, m_version, Actor(),
                                               BillStatements::NewKey());
        }))
        return;
    QString text = u"单据%1已审核。"_s.arg(billNo);
    WmsRows variance;
    // For kinds with count set, a document of type YK that names this one as its source is looked
    // up: the message gives its number, or says there was no variance. If this query fails the
    // plain text stays, as the approval already stands.
    if (const IWmsServerLink *link = WmsServerLink(); link && m_kind.count &&
        ServerCalls::Select(this,
                            u"select BillNo from WMS_BillHead where SourceBillNo = %1 and "
                            "BillType = 'YK'"_s.arg(link->QuotedStr(billNo)),
                            variance))
        text += variance.rows.isEmpty()
                    ? u"盘点无差异。"_s
                    : u"已生成盈亏单%1。"_s.arg(variance.rows[0].value(0).toString());
    m_status->setText(text);
}

void TDocumentForm::VoidBill()
{
    if (m_billNo.isEmpty() || !WithinRights())
        return;
    const QString billNo = m_billNo;
    FormMessages::Ask(this, u"确定作废单据%1吗？"_s.arg(billNo), [this, billNo, version = m_version] {
        if (Write(BillRefusal::Action::Void, [&](const IWmsServerLink &link) {
                return BillStatements::VoidBill(link, m_kind, billNo, version, Actor(),
                                                BillStatements::NewKey());
            }))
            m_status->setText(u"单据%1已作废。"_s.arg(billNo));
    });
}

TPrintout TDocumentForm::Printout() const
{
    TPrintout out;
    out.title = m_caption;
    out.fileName = m_billNo.isEmpty() ? m_caption : m_caption + u' ' + m_billNo;
    const auto field = [&](const QString &label, const QString &value) {
        // Empty values drop out with their label, so a kind without a partner or target warehouse
        // prints no bare heading.
        if (!value.isEmpty())
            out.head.append(label + value);
    };
    field(u"单据编号："_s, m_billNo);
    field(u"单据日期："_s, m_billDate->date().toString(u"yyyy-MM-dd"_s));
    field(u"仓库："_s, name(m_warehouse));
    field(u"目标仓库："_s, name(m_toWarehouse));
    field(u"经销商："_s, name(m_partner));
    field(u"源单号："_s, m_source ? m_source->text() : QString());
    field(u"状态："_s, m_state);
    field(u"备注："_s, m_remark->text());
    field(QString(), m_approvedLabel->text());
    for (int c = 0; c < m_lines->columnCount(); ++c)
        out.header.append(m_lines->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    const int qtyColumn = m_lines->ColumnOf(TBillLinesModel::Quantity);
    out.rightAligned = {qtyColumn};
    qlonglong total = 0;
    // Reads the model and not the grid, so a filter in the view does not shorten the printout. The
    // blank entry line has no code and is passed over. Two lines of 3 and 5 pieces give 合计数量：8 and
    // 共 2 行.
    for (int r = 0; r < m_lines->rowCount(); ++r) {
        if (m_lines->index(r, m_lines->ColumnOf(TBillLinesModel::Code)).data().toString().isEmpty())
            continue;
        QStringList row;
        for (int c = 0; c < m_lines->columnCount(); ++c)
            row.append(m_lines->index(r, c).data().toString());
        total += row.value(qtyColumn).toLongLong();
        out.rows.append(row);
    }
    out.totals.append(u"合计数量：%1"_s.arg(total));
    out.totals.append(u"共 %1 行"_s.arg(out.rows.size()));
    return out;
}

void TDocumentForm::Print()
{
    PrintWithPreview(this, Printout());
}

void TDocumentForm::closeEvent(QCloseEvent *event)
{
    // A read-only document has nothing to lose, whatever the marks say. The lock is released on
    // the way out; closing with unsaved edits is refused for now and tried again from the answer.
    if (m_discard || !m_editable || !(m_headDirty || m_lines->IsDirty())) {
        ReleaseLock();
        TWmsForm::closeEvent(event);
        return;
    }
    event->ignore();
    FormMessages::Ask(this, u"当前单据尚未保存，关闭后将丢失。确定关闭吗？"_s, [this] {
        // Set before closing again, or the next closeEvent would ask once more. Inside an MDI area
        // the sub-window is closed, and it passes the close on to the form it holds.
        m_discard = true;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
}
