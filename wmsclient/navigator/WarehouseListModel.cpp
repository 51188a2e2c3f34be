/*
 * Presents a borrowed dataset as a read-only table of three columns. Nothing is cached: row counts
 * and cells are read from the dataset whenever a view asks, so the dataset must outlive the model.
 * No signal of the dataset is connected here, so whoever changes it must call reload() for views
 * to notice.
 */
#include "wmsclient/navigator/WarehouseListModel.h"

#include "data/DataSet.h"

using namespace Qt::StringLiterals;

namespace {

// Runs parallel to columns, one entry per model column; the 3 in columnCount() and headerData()
// must match both.
const char16_t *const titles[] = {u"选择", u"仓库代码", u"仓库名称"};
const char16_t *const columns[] = {u"zt", u"CKDM", u"CKMC"};

} // namespace

TWarehouseListModel::TWarehouseListModel(TDataSet &list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
{
}

int TWarehouseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_list.RecordCount();
}

int TWarehouseListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TWarehouseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list.RecordCount())
        return {};
    const int field = m_list.FieldIndex(QString::fromUtf16(columns[index.column()]));
    const QString text = m_list.Rows().at(index.row()).value(field).toString();
    // Only the text "1" ticks the box; any other value, empty included, leaves it clear. No
    // display text is returned, so the raw mark is not printed beside the box.
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return text == u"1"_s ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole)
            return text == u"1"_s ? u"已选择"_s : u"未选择"_s;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text;
    return {};
}

QVariant TWarehouseListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return QString::fromUtf16(titles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TWarehouseListModel::flags(const QModelIndex &index) const
{
    // Read-only: the mark changes by double-clicking a row only.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TWarehouseListModel::reload()
{
    // Nothing stands between the two calls because the model holds no copy to rebuild; the reset
    // alone makes views read everything again, and they lose their selection.
    beginResetModel();
    endResetModel();
}
