/*
 * Stands between a flat source model and a view, and keeps its own lists of source row numbers
 * instead of moving data. Rebuild fills them in a fixed order: row texts, sort order, matching
 * rows, then positions; a new filter repeats only the last two, a sort all but the texts. The view
 * sees just the first m_fetched entries of m_match and asks for more through fetchMore. Indexes
 * handed out hold their source row as internal id, so the lists may be reordered as long as those
 * ids stay right.
 */
#include "peers/modules/kit/GridProxy.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// The find compares folded texts: lower case, the fields of a row apart by a separator the
// operator cannot type.
QByteArray Folded(const QString &text) { return text.toLower().toUtf8(); }
// Keeps a word from matching across two cells: "ab" and "cd" are joined with this between them, so
// "bc" finds nothing.
constexpr char16_t fieldSeparator = u'\x1f';

enum class KeyKind { Number, Time, Text };

// The first value that is not null decides for the whole column: null, 5, "x" sorts as numbers. A
// column of nulls alone counts as text, where all are equal and stay in source order.
KeyKind KindOf(const std::vector<QVariant> &values)
{
    for (const QVariant &v : values) {
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
            return KeyKind::Number;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            return KeyKind::Time;
        default:
            return KeyKind::Text;
        }
    }
    return KeyKind::Text;
}

} // namespace

TGridProxy::TGridProxy(QObject *parent)
    : QAbstractProxyModel(parent)
{
}

void TGridProxy::setSourceModel(QAbstractItemModel *source)
{
    // The old source must stop driving this proxy before its tables are filled from the new one.
    for (const QMetaObject::Connection &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    // The reset spans the change of source and the rebuild, so that the view does not read the new
    // source through the old row numbers.
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // After a reset or a layout change a row number may mean another record, so both rebuild
        // everything. A removal needs both of its signals: the first takes the rows from the view,
        // the second renumbers the rest.
        m_sourceConnections = {
            connect(source, &QAbstractItemModel::modelReset, this, &TGridProxy::SourceReset),
            connect(source, &QAbstractItemModel::layoutChanged, this, &TGridProxy::SourceReset),
            connect(source, &QAbstractItemModel::dataChanged, this,
                    &TGridProxy::SourceDataChanged),
            connect(source, &QAbstractItemModel::rowsInserted, this,
                    &TGridProxy::SourceRowsInserted),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    &TGridProxy::SourceRowsAboutToBeRemoved),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                    &TGridProxy::SourceRowsRemoved),
            connect(source, &QAbstractItemModel::headerDataChanged, this,
                    &QAbstractItemModel::headerDataChanged),
        };
    }
    Rebuild();
    endResetModel();
}

int TGridProxy::ColumnOf(const QString &field) const
{
    const QAbstractItemModel *source = sourceModel();
    for (int c = 0; source && c < source->columnCount(); ++c) {
        // Case is ignored because SetFieldFilter stores its names in lower case. The first column
        // that fits wins.
        if (source->headerData(c, Qt::Horizontal, FieldRole)
                .toString()
                .compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void TGridProxy::SetFindText(const QString &text)
{
    if (text == m_find)
        return;
    m_find = text;
    QString typed = text;
    // Pasted text could still bring the separator in, and a word would then match over the border
    // of two cells.
    typed.remove(QChar(fieldSeparator));
    m_needles.clear();
    // Blanks at the ends or doubled give no empty words: " ab  cd " becomes ab and cd. With no
    // words every row passes the find.
    for (const QString &word : typed.split(u' ', Qt::SkipEmptyParts))
        m_needles.append(Folded(word));
    Refilter();
}

void TGridProxy::SetFieldFilter(const QString &field, const QString &value)
{
    // Filters are kept by name, not by column, so they can be set before there is a source and
    // outlive a change of it.
    const QString key = field.toLower();
    if (value.isEmpty()) {
        // Lifting a filter that was not set ends here and spares the view a reset.
        if (!m_fieldFilters.remove(key))
            return;
    } else {
        if (m_fieldFilters.contains(key) && m_fieldFilters.value(key) == value)
            return;
        m_fieldFilters.insert(key, value);
    }
    Refilter();
}

// A filter on a field the rows do not have lets every row pass.
void TGridProxy::ResolveFilters()
{
    m_columnFilters.clear();
    for (auto it = m_fieldFilters.cbegin(); it != m_fieldFilters.cend(); ++it) {
        const int column = ColumnOf(it.key());
        if (column >= 0)
            m_columnFilters.append({column, it.value()});
    }
}

// Joins the display texts of all source columns, those a table hides included, in column order. It
// needs a source.
QByteArray TGridProxy::RowText(int sourceRow) const
{
    const QAbstractItemModel *source = sourceModel();
    QString text;
    for (int c = 0; c < source->columnCount(); ++c) {
        if (c)
            text.append(QChar(fieldSeparator));
        text.append(source->index(sourceRow, c).data(Qt::DisplayRole).toString());
    }
    return Folded(text);
}

bool TGridProxy::Passes(int sourceRow) const
{
    // A column filter wants the whole display text equal, case included, while the find words
    // below look for folded parts in any order.
    for (const auto &[column, value] : m_columnFilters) {
        if (sourceModel()->index(sourceRow, column).data(Qt::DisplayRole).toString() != value)
            return false;
    }
    const QByteArray &row = m_rowText[size_t(sourceRow)];
    for (const QByteArray &needle : m_needles) {
        if (!row.contains(needle))
            return false;
    }
    return true;
}

void TGridProxy::Rebuild()
{
    // The caller wraps this in a model reset, since nothing here tells the view. The texts come
    // first because SortOrderOf and Positions take the number of rows from m_rowText.
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    m_rowText.clear();
    m_rowText.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        m_rowText.push_back(RowText(r));
    // A new source may have fewer columns: sorted by column 5 of a source that now has 4, the list
    // falls back to source order.
    if (m_sortColumn >= (sourceModel() ? sourceModel()->columnCount() : 0))
        m_sortColumn = -1;
    SortOrderOf(m_sortColumn, m_sortOrder);
    Match();
    m_fetched = std::min(int(m_match.size()), pageRows);
}

void TGridProxy::Refilter()
{
    // The sort order does not depend on the filters, so m_order is used again. The view starts
    // over with the first page.
    beginResetModel();
    Match();
    m_fetched = std::min(int(m_match.size()), pageRows);
    endResetModel();
}

void TGridProxy::Match()
{
    ResolveFilters();
    m_match.clear();
    // Walking m_order rather than the source rows leaves the matches already sorted.
    for (int r : m_order) {
        if (Passes(r))
            m_match.push_back(r);
    }
    Positions();
}

void TGridProxy::Positions()
{
    // The inverse of m_match: with four source rows and matches 3, 0 it becomes 1, -1, -1, 0.
    m_position.assign(m_rowText.size(), -1);
    for (size_t i = 0; i < m_match.size(); ++i)
        m_position[size_t(m_match[i])] = int(i);
}

void TGridProxy::SortOrderOf(int column, Qt::SortOrder order)
{
    m_order.resize(m_rowText.size());
    // Starting from the source order means that column -1 restores it, and that the stable sort
    // leaves equal cells in it.
    std::iota(m_order.begin(), m_order.end(), 0);
    if (column < 0)
        return;
    const QAbstractItemModel *source = sourceModel();
    // Values and keys are read once and indexed by source row, so that the comparisons do not go
    // back to the model.
    std::vector<QVariant> values;
    values.reserve(m_order.size());
    for (size_t r = 0; r < m_order.size(); ++r)
        values.push_back(source->index(int(r), column).data(SortRole));
    const bool descending = order == Qt::DescendingOrder;
    // Empty cells first going up, last going down, as the operator reads a column.
    const auto sortBy = [&](const auto &keys) {
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            const bool nullA = values[size_t(a)].isNull(), nullB = values[size_t(b)].isNull();
            // Two empty cells are equal. Their keys are never compared, so whatever an empty value
            // converts to does not matter.
            if (nullA || nullB)
                return descending ? nullB && !nullA : nullA && !nullB;
            // Going down swaps the operands instead of reversing the result: equal cells must
            // still compare as not less, or the sort would lose its strict order.
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    };
    switch (KindOf(values)) {
    case KeyKind::Number: {
        std::vector<double> keys;
        keys.reserve(values.size());
        for (const QVariant &v : values)
            keys.push_back(v.toDouble());
        sortBy(keys);
        break;
    }
    case KeyKind::Time: {
        std::vector<qint64> keys;
        keys.reserve(values.size());
        // A plain date counts as the start of its day, so dates and times share one scale.
        for (const QVariant &v : values)
            keys.push_back(v.toDateTime().toMSecsSinceEpoch());
        sortBy(keys);
        break;
    }
    case KeyKind::Text: {
        // Chinese by its pinyin, as the zh_CN collation orders it; codes with digits as numbers.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        // With this A2 comes before A10.
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(values.size());
        for (const QVariant &v : values)
            keys.push_back(collator.sortKey(v.toString()));
        sortBy(keys);
        break;
    }
    }
}

void TGridProxy::sort(int column, Qt::SortOrder order)
{
    if (!sourceModel())
        return;
    Q_EMIT layoutAboutToBeChanged();
    m_sortColumn = column;
    m_sortOrder = order;
    SortOrderOf(column, order);
    Match();
    // Keeps as many rows as the view had already fetched, so that sorting a list scrolled down
    // does not shrink it to one page.
    m_fetched = std::min(int(m_match.size()), std::max(m_fetched, pageRows));
    // The view keeps its current cell on the same record.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &index : before) {
        // The internal id still names the record, and m_position already holds its new place. A
        // record that now lies beyond the fetched rows gets an invalid index.
        after.append(
            mapFromSource(sourceModel()->index(int(index.internalId()), index.column())));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

bool TGridProxy::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_fetched < int(m_match.size());
}

void TGridProxy::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = std::min(int(m_match.size()) - m_fetched, pageRows);
    // The rows are in m_match already, so only the count moves. The last row is inclusive: with
    // 1000 fetched and 1000 more it announces 1000 to 1999.
    beginInsertRows({}, m_fetched, m_fetched + more - 1);
    m_fetched += more;
    endInsertRows();
}

// An index carries its source row, so that it survives the proxy's reordering.
QModelIndex TGridProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    return sourceModel()->index(int(proxyIndex.internalId()), proxyIndex.column());
}

QModelIndex TGridProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || size_t(sourceIndex.row()) >= m_position.size())
        return {};
    const int row = m_position[size_t(sourceIndex.row())];
    // A row that passes but is not fetched yet is unknown to the view and maps to nothing, just
    // like one filtered out.
    if (row < 0 || row >= m_fetched)
        return {};
    return createIndex(row, sourceIndex.column(), quintptr(sourceIndex.row()));
}

QModelIndex TGridProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_fetched || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, quintptr(m_match[size_t(row)]));
}

QModelIndex TGridProxy::parent(const QModelIndex &) const { return {}; }

int TGridProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fetched;
}

int TGridProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QVariant TGridProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows are numbered from 1 as they are shown, not by their source row.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

void TGridProxy::SourceReset()
{
    beginResetModel();
    Rebuild();
    endResetModel();
}

void TGridProxy::SourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Only the find texts are refreshed; order and matches stay until the next sort or filter, so
    // a row does not jump or vanish while it is typed into. Each row is told by itself, as
    // neighbours in the source may lie apart here.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        m_rowText[size_t(r)] = RowText(r);
        const QModelIndex left = mapFromSource(sourceModel()->index(r, topLeft.column()));
        if (left.isValid())
            Q_EMIT dataChanged(left, left.siblingAtColumn(bottomRight.column()));
    }
}

void TGridProxy::SourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (size_t(first) != m_rowText.size()) { // only appending keeps the index
        SourceReset();
        return;
    }
    // New rows come right after the rows the view has, whatever the filter.
    const int at = m_fetched;
    const int count = last - first + 1;
    // Must come before the tables change, and names the places right behind the fetched rows.
    beginInsertRows({}, at, at + count - 1);
    for (int r = first; r <= last; ++r) {
        m_rowText.push_back(RowText(r));
        m_order.push_back(r);
    }
    // Opens a gap and numbers it: with 1000 rows fetched and source row 2500 added, m_match[1000]
    // becomes 2500 and the matches not yet fetched move back by one. The new rows stay until the
    // next Match, which tests them like any other.
    m_match.insert(m_match.begin() + at, count, 0);
    std::iota(m_match.begin() + at, m_match.begin() + at + count, first);
    // The view may map indexes as soon as endInsertRows runs, so the positions have to be right by
    // then.
    Positions();
    m_fetched += count;
    endInsertRows();
}

void TGridProxy::SourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Rows next to each other in the source may be scattered in the view, so each goes with its
    // own notice. The source still has them, and all numbers are still the old ones.
    for (int r = last; r >= first; --r) {
        const int at = m_position[size_t(r)];
        if (at < 0)
            continue;
        // The view never heard of a row that was not fetched, so that one leaves without a notice.
        const bool shown = at < m_fetched;
        if (shown)
            beginRemoveRows({}, at, at);
        m_match.erase(m_match.begin() + at);
        if (shown) {
            --m_fetched;
            endRemoveRows();
        }
        // Only the matches behind the gap have moved; the next turn of the loop reads their
        // positions.
        for (size_t i = size_t(at); i < m_match.size(); ++i)
            m_position[size_t(m_match[i])] = int(i);
        m_position[size_t(r)] = -1;
    }
}

void TGridProxy::SourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    m_rowText.erase(m_rowText.begin() + first, m_rowText.begin() + last + 1);
    // The source has now dropped the rows, so larger numbers close up: with rows 3 and 4 gone, 7
    // becomes 5. m_match lost its entries before the removal and only needs the shift.
    std::erase_if(m_order, [&](int r) { return r >= first && r <= last; });
    for (int &r : m_order)
        r = r > last ? r - count : r;
    for (int &r : m_match)
        r = r > last ? r - count : r;
    Positions();
    // Indexes carry their source row: those below the removed ones move up.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex &index : before) {
        const int row = int(index.internalId());
        // Row and column in the view stay as they are; only the source row inside the index
        // changes.
        after.append(row > last ? createIndex(index.row(), index.column(), quintptr(row - count))
                                : index);
    }
    changePersistentIndexList(before, after);
}
