/*
 * Builds a table with a find line, a warehouse box, a state list and a counter above it, and ties
 * them to the proxy that filters and sorts. A change in a control sets a filter there, and the
 * proxy's reset brings the counter up to date. RowsLoaded looks at the columns and rows present at
 * that moment, so it belongs after a load: it chooses which filters to offer, applies them and
 * fits the columns. Row numbers given out or taken are those of the source model.
 */
#include "peers/modules/kit/GridView.h"

#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridProxy.h"
#include "peers/modules/kit/GridTable.h"
#include "peers/modules/kit/KitSettings.h"
#include "peers/modules/kit/ScanDetector.h"
#include "platform/Errors.h"
#include "sdk/ModuleForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Field names are looked up through ColumnOf, which ignores case.
const QString warehouseField = u"CKDM"_s;
const QString stateField = u"State"_s;
const QString allStates = u"全部状态"_s;
// Fitted widths stay within these, so that a long remark does not push the rest away.
constexpr int minWidth = 48;
// The bounds hold for fitted widths only; a width the operator set is restored as it was.
constexpr int maxWidth = 320;

// Widths that cannot be kept are told once a run, not at every drag of a column: the disk
// stays full a while, and the forms work on without them. The mark is on the application
// object, which the five module libraries share (each has a copy of this code).
void TellWidthsNotKept(QWidget *form, const QString &why)
{
    const char *const told = "wmsColumnWidthsNotKeptTold";
    if (qApp->property(told).toBool())
        return;
    // Marked before the message opens, so that another failed save in the meantime does not bring
    // up a second one.
    qApp->setProperty(told, true);
    FormMessages::ShowWarning(form, u"列宽未能保存。"_s + why);
}

} // namespace

TGridView::TGridView(QWidget *form, const QString &gridName, QAbstractItemModel *rows)
    : QWidget(form)
    , m_proxy(new TGridProxy(this))
    , m_find(new QLineEdit(this))
    , m_warehouse(new QCheckBox(this))
    , m_state(new QComboBox(this))
    , m_count(new QLabel(this))
    , m_grid(new TGridTable(this))
{
    setObjectName(gridName + u"View"_s);
    m_proxy->setSourceModel(rows);
    m_grid->setObjectName(gridName);
    m_grid->setModel(m_proxy);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    QHeaderView *header = m_grid->horizontalHeader();
    // Turning sorting on sorts by the indicator's column at once. Without a column set here the
    // rows keep the order of the source.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    // A hundred thousand rows: the default heights and no per-row measuring.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Limits how many rows are looked at when a column is measured for its content.
    header->setResizeContentsPrecision(200);

    m_find->setObjectName(u"edtFind"_s);
    m_find->setPlaceholderText(u"输入任意列的内容查找（Ctrl+F）"_s);
    m_find->setClearButtonEnabled(true);
    m_warehouse->setObjectName(u"chkWarehouse"_s);
    // Checked before the signal is connected, so no filter is set yet; RowsLoaded does that once
    // it knows whether the column exists.
    m_warehouse->setChecked(true);
    m_warehouse->hide();
    m_state->setObjectName(u"cbState"_s);
    m_state->hide();
    m_count->setObjectName(u"lblFound"_s);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto *findLabel = new QLabel(u"查找："_s, this);
    findLabel->setBuddy(m_find);
    top->addWidget(findLabel);
    top->addWidget(m_find, 1);
    top->addWidget(m_warehouse);
    top->addWidget(m_state);
    top->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    // Visibility is asked relative to this widget, because the form itself may not be on screen
    // yet. Entry 0 of the state list stands for all states and is no filter.
    const auto showCount = [this] {
        const bool filtered = !m_proxy->FindText().trimmed().isEmpty() ||
                              (m_warehouse->isVisibleTo(this) && m_warehouse->isChecked()) ||
                              m_state->currentIndex() > 0;
        m_count->setText(filtered ? u"找到 %1 条"_s.arg(m_proxy->MatchCount()) : QString());
    };
    connect(m_find, &QLineEdit::textChanged, this, [this, showCount](const QString &text) {
        m_proxy->SetFindText(text);
        // Asked for directly as well, since a text or filter that changes nothing in the proxy
        // causes no reset.
        showCount();
    });
    connect(m_warehouse, &QCheckBox::toggled, this, [this, showCount](bool on) {
        m_proxy->SetFieldFilter(warehouseField, on ? WmsSysInfo().DefCKDM : QString());
        showCount();
    });
    connect(m_state, &QComboBox::currentIndexChanged, this, [this, showCount](int index) {
        m_proxy->SetFieldFilter(stateField, index > 0 ? m_state->itemText(index) : QString());
        showCount();
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, showCount);
    // FitColumns also resizes sections, and its widths must not be stored as the operator's
    // choice.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fitting)
            RememberWidth(column);
    });
    auto *scan = new TScanDetector(m_find, KitSettings::Scanner());
    connect(scan, &TScanDetector::returnPressed, this, [this](bool scanned, int chars) {
        const QString text = m_find->text();
        // A scan is typed behind whatever the field already held: with "12" there and 6 characters
        // scanned, only the last 6 are passed on.
        Q_EMIT findReturn(scanned ? text.right(chars) : text, scanned);
    });
    InstallFindKey(form);
}

void TGridView::InstallFindKey(QWidget *form)
{
    // One shortcut serves all grids of a form. Two with the same key and context would be
    // ambiguous, and Qt would activate neither.
    if (form->findChild<QShortcut *>(u"FindKey"_s, Qt::FindDirectChildrenOnly))
        return;
    auto *key = new QShortcut(QKeySequence::Find, form);
    key->setObjectName(u"FindKey"_s);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, form, [form] {
        TGridView *view = nullptr;
        // Climbs from the focused widget to the grid view around it; with the focus elsewhere in
        // the form, the first view found is used.
        for (QWidget *w = QApplication::focusWidget(); w && w != form && !view; w = w->parentWidget())
            view = qobject_cast<TGridView *>(w);
        if (!view)
            view = form->findChild<TGridView *>();
        if (view) {
            view->m_find->setFocus(Qt::ShortcutFocusReason);
            view->m_find->selectAll();
        }
    });
}

void TGridView::RowsLoaded()
{
    const TSYSINFO info = WmsSysInfo();
    // Not in the list of warehouses itself, whose key the warehouse code is.
    const bool byWarehouse = m_proxy->ColumnOf(warehouseField) > 0 && !info.DefCKDM.isEmpty();
    m_warehouse->setText(u"只显示当前仓库（%1）"_s.arg(info.DefCKMC.isEmpty() ? info.DefCKDM
                                                                              : info.DefCKMC));
    m_warehouse->setVisible(byWarehouse);
    // Set even when the box is not offered, so that a filter from an earlier load is lifted.
    m_proxy->SetFieldFilter(warehouseField,
                            byWarehouse && m_warehouse->isChecked() ? info.DefCKDM : QString());

    const int stateColumn = m_proxy->ColumnOf(stateField);
    m_state->setVisible(m_offerState && stateColumn >= 0);
    if (m_state->isVisibleTo(this)) {
        // Read before the list is cleared, so that the choice survives a reload.
        const QString chosen = m_state->currentText();
        // The set drops duplicates and gives the states in a fixed order.
        std::set<QString> states;
        const QAbstractItemModel *rows = m_proxy->sourceModel();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QString state = rows->index(r, stateColumn).data().toString();
            if (!state.isEmpty())
                states.insert(state);
        }
        // Clearing and filling would otherwise fire currentIndexChanged and filter the rows at
        // each step. The filter is therefore set by hand below.
        const QSignalBlocker quiet(m_state);
        m_state->clear();
        m_state->addItem(allStates);
        for (const QString &state : states)
            m_state->addItem(state);
        // A state that no longer occurs is not found (-1), and the list goes back to all states.
        m_state->setCurrentIndex(std::max(0, m_state->findText(chosen)));
        m_proxy->SetFieldFilter(stateField,
                                m_state->currentIndex() > 0 ? m_state->currentText() : QString());
    }
    // Comes last, so that the content measured is that of the rows left by the filters.
    FitColumns();
}

QWidget *TGridView::Form() const
{
    // The direct parent may be a nameless container, so the nearest ancestor with a name counts.
    // Null when there is none.
    QWidget *form = parentWidget();
    while (form && form->objectName().isEmpty())
        form = form->parentWidget();
    return form;
}

QString TGridView::LayoutKey() const
{
    const QWidget *form = Form();
    // Form frmA with grid grdB gives "frmA.grdB". Widths are stored under this key, so renaming
    // either object loses them.
    return (form ? form->objectName() : QString()) + u'.' + m_grid->objectName();
}

// Each column as wide as its heading and the content of the first rows, within bounds;
// then as the operator left it last time.
void TGridView::FitColumns()
{
    const QAbstractItemModel *rows = m_proxy->sourceModel();
    const QHash<QString, int> kept = KitSettings::ColumnWidths(WmsSysInfo().OpID, LayoutKey());
    m_fitting = true;
    for (int c = 0; c < m_proxy->columnCount(); ++c) {
        const QString field = rows->headerData(c, Qt::Horizontal, TGridProxy::FieldRole).toString();
        // A field without a stored width gives 0 and is fitted to its content.
        const int width = kept.value(field.toLower());
        if (width > 0) {
            m_grid->setColumnWidth(c, width);
        } else {
            const int content = std::max(m_grid->ContentWidth(c),
                                         m_grid->horizontalHeader()->sectionSizeHint(c));
            // A content width of 20 becomes 48, one of 900 becomes 320.
            m_grid->setColumnWidth(c, std::clamp(content, minWidth, maxWidth));
        }
    }
    m_fitting = false;
    // From here on RememberWidth stores what the operator drags; before the first fit it ignores
    // every resize.
    m_fitted = true;
}

// Only the column the operator set: the others keep fitting their content (a document's
// lines are first fitted with none).
void TGridView::RememberWidth(int column)
{
    // A hidden column reports width 0, which must not replace the stored one.
    if (!m_fitted || m_grid->isColumnHidden(column))
        return;
    const QString field =
        m_proxy->sourceModel()->headerData(column, Qt::Horizontal, TGridProxy::FieldRole).toString();
    try {
        // Stored by field name rather than by column number, so a width stays with its field when
        // the columns change.
        KitSettings::SaveColumnWidths(WmsSysInfo().OpID, LayoutKey(), {{field, m_grid->columnWidth(column)}});
    } catch (const EFileError &error) {
        TellWidthsNotKept(Form() ? Form() : this, error.message());
    }
}

int TGridView::SourceRow(const QModelIndex &gridIndex) const
{
    const QModelIndex source = m_proxy->mapToSource(gridIndex);
    // Gives -1 when there is no current cell, which callers have to check before using it as a
    // row.
    return source.isValid() ? source.row() : -1;
}

int TGridView::CurrentSourceRow() const { return SourceRow(m_grid->currentIndex()); }

void TGridView::GoToSourceRow(int sourceRow, int column)
{
    const QAbstractItemModel *rows = m_proxy->sourceModel();
    QModelIndex cell = m_proxy->mapFromSource(rows->index(sourceRow, column));
    // Loads page after page until the row is among those shown: the match at place 2500 takes two
    // fetches when 1000 are loaded. A row the filters hide is not found, and the cursor stays
    // where it was after all pages are in.
    while (!cell.isValid() && m_proxy->canFetchMore({})) {
        m_proxy->fetchMore({});
        cell = m_proxy->mapFromSource(rows->index(sourceRow, column));
    }
    if (!cell.isValid())
        return;
    m_grid->setCurrentIndex(cell);
    m_grid->scrollTo(cell);
}

QList<int> TGridView::ShownColumns() const
{
    const QHeaderView *header = m_grid->horizontalHeader();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        // Goes from left to right as the columns stand on screen, but returns the model's column
        // numbers, so moved columns come out in the order the operator sees.
        const int c = header->logicalIndex(v);
        if (!m_grid->isColumnHidden(c))
            columns.append(c);
    }
    return columns;
}

QStringList TGridView::ShownHeader() const
{
    QStringList header;
    for (int c : ShownColumns())
        header.append(m_proxy->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    return header;
}

QList<QStringList> TGridView::ShownRows() const
{
    const QAbstractItemModel *rows = m_proxy->sourceModel();
    const QList<int> columns = ShownColumns();
    QList<QStringList> shown;
    shown.reserve(m_proxy->MatchCount());
    // Reads the source through SourceRowAt, because the proxy's own indexes reach only the fetched
    // rows. The cells follow the same columns as ShownHeader.
    for (int i = 0; i < m_proxy->MatchCount(); ++i) {
        QStringList line;
        for (int c : columns)
            line.append(rows->index(m_proxy->SourceRowAt(i), c).data(Qt::DisplayRole).toString());
        shown.append(line);
    }
    return shown;
}
