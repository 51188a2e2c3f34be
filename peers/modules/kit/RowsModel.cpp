/*
 * Holds rows read from the server as an editable table and works out what the operator changed in
 * them. Load replaces the whole content; setData, AppendRow and RemoveRow then alter the working
 * values, while each row also keeps the values as read. Changes compares the two sets to give the
 * inserts, updates and deletes. Columns of the view are mapped through m_visible to field indexes,
 * and the kind of a field decides how its cells are shown, sorted and parsed.
 */
#include "peers/modules/kit/RowsModel.h"

#include "peers/modules/kit/ColumnCaptions.h"
#include "peers/modules/kit/GridProxy.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Shared by data() and Parse(), so that a date and time shown in a cell can be typed back in the
// same form.
const QString dateTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;

} // namespace

TRowsModel::TRowsModel(QObject *parent, bool editable)
    : QAbstractTableModel(parent)
    , m_editable(editable)
{
}

// Pending changes and deleted keys are dropped here, so they must be written before rows are read
// again.
void TRowsModel::Load(const WmsRows &rows)
{
    beginResetModel();
    m_fields = rows.fields;
    m_visible.clear();
    m_kinds.clear();
    m_rows.clear();
    m_deletedKeys.clear();
    for (int f = 0; f < m_fields.size(); ++f) {
        // Hidden fields keep their place in m_fields and in the rows. With the fields id, password
        // and name, m_visible is 0, 2, so column 1 is field 2.
        if (!m_fields[f].contains(u"pass"_s, Qt::CaseInsensitive))
            m_visible.append(f);
        Kind kind = Kind::Text;
        // The first value that is not null settles the kind. A field with nulls only, or with a
        // type not listed here, stays Text.
        for (const QVariantList &row : rows.rows) {
            const QVariant &v = row.value(f);
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Bool:
                kind = Kind::Boolean;
                break;
            case QMetaType::LongLong:
            case QMetaType::Int:
                kind = Kind::Integer;
                break;
            case QMetaType::Double:
                kind = Kind::Float;
                break;
            case QMetaType::QDateTime:
                kind = Kind::DateTime;
                break;
            default:
                break;
            }
            break;
        }
        m_kinds.append(kind);
    }
    for (const QVariantList &values : rows.rows) {
        QVariantList padded = values;
        // Short rows are filled up with nulls, because the other methods index values by field
        // without checking the size.
        padded.resize(m_fields.size());
        m_rows.append({padded, padded, RowState::Clean});
    }
    endResetModel();
}

// A new row starts with every field null, so whatever is filled in later stands out as given.
void TRowsModel::AppendRow()
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    QVariantList empty;
    empty.resize(m_fields.size());
    m_rows.append({empty, empty, RowState::Inserted});
    endInsertRows();
}

void TRowsModel::RemoveRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    // A row added here has no counterpart on the server and just disappears. For others the key as
    // read is kept, even if the operator has since edited that field.
    if (m_rows[row].state != RowState::Inserted)
        m_deletedKeys.append(m_rows[row].original.value(0));
    m_rows.removeAt(row);
    endRemoveRows();
}

bool TRowsModel::HasChanges() const
{
    if (!m_deletedKeys.isEmpty())
        return true;
    for (const Row &row : m_rows) {
        if (row.state != RowState::Clean)
            return true;
    }
    return false;
}

// Deletes come first, then inserts and updates in row order. An inserted row has a null key, as it
// was never read.
QList<TRowChange> TRowsModel::Changes() const
{
    QList<TRowChange> changes;
    for (const QVariant &key : m_deletedKeys)
        changes.append({TRowChange::Delete, key, {}});
    for (const Row &row : m_rows) {
        if (row.state == RowState::Clean)
            continue;
        // The key is taken from the original values, so an update still finds its row when the key
        // field itself was edited.
        TRowChange change{row.state == RowState::Inserted ? TRowChange::Insert : TRowChange::Update,
                          row.original.value(0),
                          {}};
        for (int f = 0; f < m_fields.size(); ++f) {
            // An insert lists the fields that are filled in, an update those that differ from what
            // was read. If only a quantity went from 5 to 7, the update holds that one field.
            const bool give = change.kind == TRowChange::Insert ? !row.values[f].isNull()
                                                                : row.values[f] != row.original[f];
            if (give)
                change.values.append({m_fields[f], row.values[f]});
        }
        // A new row left empty, or a row whose edits were all set back, gives no change, although
        // HasChanges() goes by the row state and still reports it.
        if (!change.values.isEmpty())
            changes.append(change);
    }
    return changes;
}

QVariant TRowsModel::Value(int row, const QString &field) const
{
    int f = int(m_fields.indexOf(field));
    if (f < 0) // the server may spell a field otherwise than the statement did
        f = int(m_fields.indexOf(QRegularExpression(u"^%1$"_s.arg(QRegularExpression::escape(field)),
                                                    QRegularExpression::CaseInsensitiveOption)));
    return row >= 0 && row < m_rows.size() && f >= 0 ? m_rows[row].values[f] : QVariant();
}

QString TRowsModel::Text(int row, int column) const
{
    return data(index(row, column), Qt::DisplayRole).toString();
}

int TRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

// Boolean columns are passed over, since they are ticked and not typed into. A model that is not
// editable never enters the loop and gives -1.
int TRowsModel::FirstEditableColumn() const
{
    for (int c = 0; m_editable && c < columnCount(); ++c) {
        if (m_kinds[m_visible[c]] != Kind::Boolean)
            return c;
    }
    return -1;
}

// A column counts as a number when its values are, or, with no value at all, when its name
// says it holds a quantity.
bool TRowsModel::IsNumber(int field) const
{
    const Kind kind = m_kinds[field];
    if (kind == Kind::Integer || kind == Kind::Float)
        return true;
    if (kind != Kind::Text)
        return false;
    const QString &name = m_fields[field];
    return name.contains(u"数量"_s) || name.compare(u"qty"_s, Qt::CaseInsensitive) == 0;
}

QVariant TRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int f = m_visible[index.column()];
    const QVariant &v = m_rows[index.row()].values[f];
    const Kind kind = m_kinds[f];
    if (role == Qt::TextAlignmentRole)
        return IsNumber(f) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Sorting gets the typed value, so 9 comes before 10, which as texts would be the other way
    // round.
    if (role == TGridProxy::SortRole) {
        if (v.isNull() && m_nullAsZero && IsNumber(f))
            return 0;
        if (v.isNull())
            return {};
        return kind == Kind::Text ? QVariant(v.toString()) : v;
    }
    if (role == Qt::CheckStateRole && kind == Kind::Boolean && m_editable)
        return v.toBool() ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The zero for an empty number is for display; an editor still opens empty, and the stored
    // value stays null.
    if (v.isNull())
        return m_nullAsZero && IsNumber(f) && role == Qt::DisplayRole ? u"0"_s : QString();
    switch (kind) {
    case Kind::Boolean:
        return role == Qt::DisplayRole ? (v.toBool() ? u"是"_s : u"否"_s) : QVariant();
    case Kind::DateTime:
        // Values are taken to local time for display; Parse() turns typed ones back to UTC.
        return v.toDateTime().toLocalTime().toString(dateTimeFormat);
    default:
        return v.toString();
    }
}

QVariant TRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == TGridProxy::FieldRole)
        return FieldName(section);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return ColumnCaption(FieldName(section));
}

Qt::ItemFlags TRowsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!m_editable || !index.isValid())
        return flags;
    return m_kinds[m_visible[index.column()]] == Kind::Boolean ? flags | Qt::ItemIsUserCheckable
                                                               : flags | Qt::ItemIsEditable;
}

// Boolean cells accept a check state and the others typed text; any other pairing is refused. Text
// that does not parse emits invalidValue and leaves the cell and the row state alone.
bool TRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || !index.isValid())
        return false;
    const int f = m_visible[index.column()];
    const Kind kind = m_kinds[f];
    QVariant parsed;
    if (kind == Kind::Boolean && role == Qt::CheckStateRole) {
        parsed = value.value<Qt::CheckState>() == Qt::Checked;
    } else if (kind != Kind::Boolean && role == Qt::EditRole) {
        if (!Parse(kind, value.toString(), parsed)) {
            Q_EMIT invalidValue(kind == Kind::DateTime
                                    ? u"“%1”应为日期时间，例如 2024-05-06 08:30:00。"_s.arg(
                                          ColumnCaption(m_fields[f]))
                                    : u"“%1”应为数字。"_s.arg(ColumnCaption(m_fields[f])));
            return false;
        }
    } else {
        return false;
    }
    Row &row = m_rows[index.row()];
    // Confirming an unchanged cell counts as success but must not mark the row as changed.
    if (row.values[f] == parsed)
        return true;
    row.values[f] = parsed;
    // An inserted row keeps its state, otherwise it would be sent as an update of a row the server
    // does not have.
    if (row.state == RowState::Clean)
        row.state = RowState::Changed;
    Q_EMIT dataChanged(index, index);
    return true;
}

// Typed text into a value of the column's kind; an empty text is null.
bool TRowsModel::Parse(Kind kind, const QString &text, QVariant &value) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        value = QVariant();
        return true;
    }
    bool ok = true;
    switch (kind) {
    case Kind::Integer:
        // The C locale makes parsing independent of the desktop's language. A text such as 12.5 is
        // refused in an integer column.
        value = QLocale::c().toLongLong(trimmed, &ok);
        break;
    case Kind::Float:
        value = QLocale::c().toDouble(trimmed, &ok);
        break;
    case Kind::DateTime: {
        QDateTime local;
        // Tried from the longest to the shortest: 2024-05-06 fails the first two formats and is
        // read by the third as midnight local time.
        for (const QString &format : {dateTimeFormat, u"yyyy-MM-dd HH:mm"_s, u"yyyy-MM-dd"_s}) {
            local = QDateTime::fromString(trimmed, format);
            if (local.isValid())
                break;
        }
        ok = local.isValid();
        value = local.toUTC();
        break;
    }
    default:
        // Text is stored as typed, including spaces around it; trimming only serves to detect an
        // empty entry.
        value = text;
        break;
    }
    return ok;
}
