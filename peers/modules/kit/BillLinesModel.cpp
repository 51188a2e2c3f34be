/*
 * Presents a document's lines as an editable table and keeps each quantity as typed text until
 * Lines parses it. While editable, the table ends in a blank line for new entries: SetLines adds
 * it and KeepBlankRow restores it after goods were set. A typed code is only announced through
 * goodsEntered; SetGoods is what writes goods into a line. ColumnOf and ColumnAt translate between
 * the Column values and the visible columns, which lack Target when the document has none. The
 * dirty flag collects changes since the last SetLines.
 */
#include "peers/modules/kit/BillLinesModel.h"

#include "peers/modules/kit/GridProxy.h"

using namespace Qt::StringLiterals;

TBillLinesModel::TBillLinesModel(bool withTarget, QObject *parent)
    : QAbstractTableModel(parent)
    , m_withTarget(withTarget)
{
}

void TBillLinesModel::SetLines(const QList<BillLine> &lines, bool editable)
{
    beginResetModel();
    m_lines.clear();
    for (const BillLine &line : lines)
        m_lines.append(Line{line, QString::number(line.qty)});
    m_editable = editable;
    m_dirty = false;
    // Added after the loaded lines and inside the reset, so views see it together with them. A
    // read-only document gets none.
    if (m_editable)
        m_lines.append(Line{});
    endResetModel();
}

// Returns the lines that are not blank even when one breaks a rule, and a quantity that is no
// number comes back as 0. The caller must therefore look at problem, which may not be null, before
// using the result. Only the first problem is kept.
QList<BillLine> TBillLinesModel::Lines(BillKind::Quantity rule, QString *problem) const
{
    QList<BillLine> lines;
    problem->clear();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (l.blank())
            continue;
        // Counts the position in the table, so the message names the same number as the RowNo
        // column even after a blank line.
        const QString row = u"第%1行："_s.arg(i + 1);
        bool ok = false;
        const int qty = l.qtyText.trimmed().toInt(&ok);
        // The goods were looked up when the line got them, or saved so: a line without a name
        // (goods without one, or saved without) is no unknown goods.
        QString why = ok ? QuantityProblem(rule, qty) : u"数量必须是整数。"_s;
        if (why.isEmpty() && l.line.kwdm.trimmed().isEmpty())
            why = u"请填写库位。"_s;
        if (why.isEmpty() && m_withTarget && l.line.toKwdm.trimmed().isEmpty())
            why = u"请填写目标库位。"_s;
        if (!why.isEmpty() && problem->isEmpty())
            *problem = row + why;
        BillLine line = l.line;
        line.kwdm = line.kwdm.trimmed();
        line.toKwdm = line.toKwdm.trimmed();
        line.qty = qty;
        lines.append(line);
    }
    return lines;
}

void TBillLinesModel::SetGoods(int row, const QString &spdm, const QString &name,
                               const QString &colour, const QString &size, const QString &location)
{
    if (row < 0 || row >= m_lines.size())
        return;
    Line &l = m_lines[row];
    l.line.spdm = spdm;
    l.line.spmc = name;
    l.line.colour = colour;
    l.line.size = size;
    // Location and quantity are filled in only where empty, so changing the code of a line keeps
    // what was already entered there.
    if (l.line.kwdm.isEmpty())
        l.line.kwdm = location;
    if (l.qtyText.isEmpty())
        l.qtyText = u"1"_s;
    m_dirty = true;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    // If the goods went into the blank line at the end, a new one is needed below it.
    KeepBlankRow();
}

// Raises the line with the same goods and location by one, or starts a new line, and returns its
// row. A quantity "3" becomes "4", and text that is no number becomes "1". The same goods at
// another location get a line of their own. Only the line's location is trimmed for the
// comparison, so the one passed in must already be.
int TBillLinesModel::AddScanned(const QString &spdm, const QString &name, const QString &colour,
                                const QString &size, const QString &location)
{
    if (!m_editable)
        return -1;
    for (int row = 0; row < m_lines.size(); ++row) {
        Line &l = m_lines[row];
        if (l.blank() || l.line.spdm != spdm || l.line.kwdm.trimmed() != location)
            continue;
        bool ok = false;
        const int qty = l.qtyText.trimmed().toInt(&ok);
        l.qtyText = QString::number(ok ? qty + 1 : 1);
        m_dirty = true;
        const QModelIndex cell = index(row, ColumnOf(Quantity));
        Q_EMIT dataChanged(cell, cell);
        return row;
    }
    // Makes sure the last line is blank, so that the row taken next is free to fill.
    KeepBlankRow();
    const int row = int(m_lines.size()) - 1;
    // Set before SetGoods, which fills only empty values, so the scan's location and quantity
    // replace anything left in the blank line.
    m_lines[row].line.kwdm = location;
    m_lines[row].qtyText = u"1"_s;
    SetGoods(row, spdm, name, colour, size, location);
    return row;
}

// Drops only code and name; location and quantity stay for the next code entered.
void TBillLinesModel::ClearCode(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines[row].line.spdm.clear();
    m_lines[row].line.spmc.clear();
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Blank lines are refused, which keeps the entry line at the end in place.
bool TBillLinesModel::RemoveLine(int row)
{
    if (!m_editable || row < 0 || row >= m_lines.size() || m_lines[row].blank())
        return false;
    beginRemoveRows({}, row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    m_dirty = true;
    return true;
}

// Does nothing when read-only or when the last line is already blank, so it can be called after
// any change without piling up empty lines.
void TBillLinesModel::KeepBlankRow()
{
    if (!m_editable || (!m_lines.isEmpty() && m_lines.last().blank()))
        return;
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size()));
    m_lines.append(Line{});
    endInsertRows();
}

// Without a target, the columns after Target move one to the left: Quantity goes from 7 to 6, and
// Target itself has no column, hence -1.
int TBillLinesModel::ColumnOf(Column column) const
{
    if (m_withTarget || column < Target)
        return column;
    return column == Target ? -1 : column - 1;
}

// The reverse of ColumnOf: without a target, section 6 is read as Quantity, so Target is not
// returned for a visible column.
TBillLinesModel::Column TBillLinesModel::ColumnAt(int section) const
{
    if (!m_withTarget && section >= Target)
        return Column(section + 1);
    return Column(section);
}

QString TBillLinesModel::LocationOf(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines[row].line.kwdm : QString();
}

int TBillLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int TBillLinesModel::columnCount(const QModelIndex &parent) const
{
    // Quantity is the last column, so its value plus one is the full count of 8, and its value
    // alone is the count of 7 without Target.
    return parent.isValid() ? 0 : (m_withTarget ? Quantity + 1 : Quantity);
}

QVariant TBillLinesModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::TextAlignmentRole) {
        const Column c = ColumnAt(index.column());
        return c == Quantity || c == RowNo ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    if (index.isValid() && role == TGridProxy::SortRole)
        return SortValue(index);
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Line &l = m_lines[index.row()];
    switch (ColumnAt(index.column())) {
    case RowNo:
        return l.blank() ? QVariant() : QVariant(index.row() + 1);
    case Code:
        return l.line.spdm;
    case Name:
        return l.line.spmc;
    case Colour:
        return l.line.colour;
    case Size:
        return l.line.size;
    case Location:
        return l.line.kwdm;
    case Target:
        return l.line.toKwdm;
    case Quantity:
        return l.qtyText;
    }
    return {};
}

// Row numbers and quantities as numbers (a quantity that is no number yet, and the blank
// line, as empty), the rest as text.
QVariant TBillLinesModel::SortValue(const QModelIndex &index) const
{
    const Line &l = m_lines[index.row()];
    if (l.blank())
        return {};
    // Sorted as text, a quantity of 10 would come before 9.
    switch (ColumnAt(index.column())) {
    case RowNo:
        return index.row() + 1;
    case Quantity: {
        bool ok = false;
        const int qty = l.qtyText.trimmed().toInt(&ok);
        return ok ? QVariant(qty) : QVariant();
    }
    default:
        return data(index, Qt::DisplayRole);
    }
}

QVariant TBillLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == TGridProxy::FieldRole) {
        // Both arrays here are indexed by Column, so a new column needs its entry at the same
        // place in each.
        static const QString fields[] = {u"RowNo"_s, u"SPDM"_s,  u"SPMC"_s,   u"Guige1MC"_s,
                                         u"Guige2MC"_s, u"KWDM"_s, u"ToKWDM"_s, u"Qty"_s};
        return fields[ColumnAt(section)];
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QString captions[] = {u"行号"_s, u"商品编码"_s, u"商品名称"_s, u"颜色"_s,
                                       u"尺码"_s, u"库位"_s, u"目标库位"_s, u"数量"_s};
    return captions[ColumnAt(section)];
}

Qt::ItemFlags TBillLinesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const Column c = ColumnAt(index.column());
    // Name, colour and size stay locked because they come with the goods through SetGoods.
    if (m_editable && (c == Code || c == Location || c == Target || c == Quantity))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TBillLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_editable)
        return false;
    Line &l = m_lines[index.row()];
    const QString text = value.toString().trimmed();
    switch (ColumnAt(index.column())) {
    case Code:
        // An unchanged code ends here, so merely leaving the cell neither marks the document as
        // changed nor asks for the goods again.
        if (text == l.line.spdm)
            return false;
        m_dirty = true;
        if (text.isEmpty()) // an emptied code removes the line
            return RemoveLine(index.row());
        // The code is not stored here. A receiver may change the lines during this signal, so the
        // reference l must not be used after it.
        Q_EMIT goodsEntered(index.row(), text);
        return true;
    case Location:
        l.line.kwdm = text;
        break;
    case Target:
        l.line.toKwdm = text;
        break;
    case Quantity:
        l.qtyText = text;
        break;
    default:
        return false;
    }
    m_dirty = true;
    Q_EMIT dataChanged(index, index);
    return true;
}
