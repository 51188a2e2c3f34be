/*
 * Loads a whole table into an editable rows model, shows it in a grid and writes the collected
 * changes back as SQL statements. Edits, new rows and deletions stay in m_model until Save turns
 * them into statements; a successful save reads the table again, while a failed one leaves the
 * model as it was. The model counts rows in its own order and the grid in its filtered and sorted
 * one, so row numbers must go through TGridView on their way between them. Buttons, shortcuts, the
 * grid's delete key and the find box run their actions inside Guarded.
 */
#include "peers/modules/kit/TableForm.h"

#include "peers/modules/kit/BarcodeIndex.h"
#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridOutput.h"
#include "peers/modules/kit/GridProxy.h"
#include "peers/modules/kit/GridTable.h"
#include "peers/modules/kit/GridView.h"
#include "peers/modules/kit/RowStatements.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ServerCalls.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TTableForm::TTableForm(QWidget *owner, const QString &caption, const QString &table)
    : TWmsForm(owner, caption)
    , m_table(table)
    , m_model(new TRowsModel(this, true))
    , m_view(new TGridView(this, u"Grid"_s, m_model))
    , m_status(new QLabel(this))
    , m_codes(new TBarcodeIndex(m_model, {u"BarCode"_s, u"SPDM"_s}, this))
{
    m_status->setObjectName(u"lblStatus"_s);

    auto *buttons = new QHBoxLayout;
    // Each button with its key, anywhere in the form; Delete only from the grid, so that it
    // still deletes text in the find box.
    const auto button = [&](const QString &name, const QString &text, void (TTableForm::*slot)(),
                            const QKeySequence &keys) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // slot is copied into the handler, which outlives the constructor's locals.
        connect(b, &QPushButton::clicked, this,
                [this, slot] { Guarded(this, [&] { (this->*slot)(); }); });
        buttons->addWidget(b);
        if (keys.isEmpty())
            return;
        auto *key = new QShortcut(keys, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut clicks the button instead of calling the slot, so both take the same
        // guarded path.
        connect(key, &QShortcut::activated, b, &QPushButton::click);
    };
    button(u"btnAdd"_s, u"新增"_s, &TTableForm::AddRow, QKeySequence::New);
    button(u"btnDelete"_s, u"删除"_s, &TTableForm::DeleteRow, {});
    button(u"btnSave"_s, u"保存"_s, &TTableForm::Save, QKeySequence::Save);
    button(u"btnReload"_s, u"刷新"_s, &TTableForm::ReloadAsked, QKeySequence(Qt::Key_F5));
    button(u"btnPrint"_s, u"打印"_s, &TTableForm::Print, QKeySequence::Print);
    button(u"btnExport"_s, u"导出CSV"_s, &TTableForm::Export, {});
    buttons->addStretch();
    buttons->addWidget(m_status);
    body()->addLayout(buttons);
    body()->addWidget(m_view, 1);
    connect(m_view->grid(), &TGridTable::deleteKey, this,
            [this] { Guarded(this, [this] { DeleteRow(); }); });
    connect(m_view, &TGridView::findReturn, this, [this](const QString &text, bool scanned) {
        Guarded(this, [&] { FindReturn(text, scanned); });
    });

    connect(m_model, &TRowsModel::invalidValue, this,
            [this](const QString &message) { FormMessages::ShowError(this, message); });
    // This covers edited cells; adding and removing rows is not a dataChanged, so AddRow and
    // DeleteRow refresh the status themselves.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { ShowStatus(); });
}

void TTableForm::Reload()
{
    ShowSysInfo();
    WmsRows rows;
    // When the read fails, the rows already shown stay, with any unsaved changes among them.
    if (!ServerCalls::Select(this, u"select * from "_s + m_table, rows))
        return;
    m_model->Load(rows);
    m_view->RowsLoaded();
    ShowStatus();
}

void TTableForm::ReloadAsked()
{
    if (m_model->HasChanges())
        FormMessages::Ask(this, u"有未保存的修改，重新读取后将丢失。确定重新读取吗？"_s,
                          [this] { Reload(); });
    else
        Reload();
}

void TTableForm::AddRow()
{
    m_model->AppendRow();
    m_view->GoToSourceRow(m_model->rowCount() - 1);
    // EnterRow gets the grid's own row, which can differ from the model's last row when the list
    // is sorted or filtered.
    m_view->grid()->EnterRow(m_view->grid()->currentIndex().row());
    ShowStatus();
}

void TTableForm::DeleteRow()
{
    const int row = m_view->CurrentSourceRow();
    if (row < 0) {
        FormMessages::ShowInfo(this, u"请先选择要删除的记录。"_s);
        return;
    }
    // The callback runs on confirmation and removes the row noted now, not whichever is current by
    // then.
    FormMessages::Ask(this, u"确定删除这条记录吗？"_s, [this, row] {
        m_model->RemoveRow(row);
        ShowStatus();
    });
}

void TTableForm::Save()
{
    const QList<TRowChange> changes = m_model->Changes();
    if (changes.isEmpty()) { // new rows left empty are dropped
        FormMessages::ShowInfo(this, u"没有需要保存的修改。"_s);
        Reload();
        return;
    }
    const IWmsServerLink *link = ServerCalls::LinkOrSay(this);
    if (!link)
        return;
    // All statements go out joined in a single Update call, to succeed or fail as one. The link is
    // fetched first because building them needs its quoting.
    const QStringList statements = RowStatements(m_table, m_model->KeyField(), changes, *link);
    if (!ServerCalls::Update(this, statements.join(u";\n"_s)))
        return; // the changes stay for another try
    Reload();
    if (m_table.startsWith(u"CD_"_s, Qt::CaseInsensitive))
        FormMessages::Ask(this, u"保存成功。是否立即更新本地基础资料？"_s,
                          [this] { RefreshBaseData(); });
    else
        FormMessages::ShowInfo(this, u"保存成功。"_s);
}

void TTableForm::RefreshBaseData()
{
    if (IWmsShellCommands *shell = WmsMainInterface<IWmsShellCommands>())
        shell->RefreshBaseData();
    else
        FormMessages::ShowError(this, u"主程序不提供基础资料更新。"_s);
}

void TTableForm::Print() { PrintWithPreview(this, ListPrintout(windowTitle(), *m_view)); }

void TTableForm::Export() { ExportCsv(this, windowTitle(), *m_view); }

void TTableForm::FindReturn(const QString &text, bool scanned)
{
    // Return after typed text, or in a list the index does not cover, leaves the find box and its
    // text alone.
    if (!scanned || !m_codes->Covers())
        return;
    const int row = m_codes->Find(text);
    m_view->findBox()->clear();
    if (row < 0) {
        SayUnknownCode(this, text);
        return;
    }
    // Column 0 stands in when ColumnOf gives a negative number for BarCode.
    m_view->GoToSourceRow(row, std::max(0, m_view->proxy()->ColumnOf(u"BarCode"_s)));
    m_view->grid()->setFocus(Qt::OtherFocusReason);
}

void TTableForm::ShowStatus()
{
    m_status->setText(m_model->HasChanges()
                          ? u"共 %1 条记录，有未保存的修改"_s.arg(m_model->rowCount())
                          : u"共 %1 条记录"_s.arg(m_model->rowCount()));
}

void TTableForm::closeEvent(QCloseEvent *event)
{
    if (m_discardChanges || !m_model->HasChanges()) {
        TWmsForm::closeEvent(event);
        return;
    }
    // The close is refused first and repeated from the callback with m_discardChanges set, so that
    // the second closeEvent goes straight to the base class.
    event->ignore();
    FormMessages::Ask(this, u"有未保存的修改，关闭后将丢失。确定关闭吗？"_s, [this] {
        m_discardChanges = true;
        // Inside an MDI area the frame is closed, which passes the close on to this form.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
}
