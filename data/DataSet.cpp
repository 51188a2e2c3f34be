/*
 * Keeps a table in memory with one current row and moves it between inactive, browse, edit and
 * insert. A packet enters through takePacket, which stores its bytes in raw and leaves the rows
 * undecoded until ensureRows runs. Edits collect in d->buffer and reach d->rows in Post, and
 * moving or locating posts a pending edit first through checkBrowse. A change to the rows also
 * calls dropRaw, so that Data encodes afresh. The rule behind this: once raw is empty, rowsDecoded
 * must be true.
 */
#include "data/DataSet.h"

#include "data/DataSetImpl.h"
#include "data/FieldValue.h"
#include "data/PacketParser.h"
#include "platform/Errors.h"

using namespace Qt::StringLiterals;

namespace {

// Null matches null and nothing else, so searching for "" does not stop at a null field. Locate
// has already converted wanted to the field's type, which the plain comparison at the end relies
// on.
bool matches(const FieldDef &field, const QVariant &stored, const QVariant &wanted,
             bool caseInsensitive)
{
    if (FieldValue::isNull(wanted) || FieldValue::isNull(stored))
        return FieldValue::isNull(wanted) && FieldValue::isNull(stored);
    if (field.type == FieldType::String)
        return stored.toString().compare(wanted.toString(), caseInsensitive
                                                                ? Qt::CaseInsensitive
                                                                : Qt::CaseSensitive)
            == 0;
    return stored == wanted;
}

} // namespace

TDataSet::TDataSet(QObject *parent, const QString &name)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    setObjectName(name);
}

TDataSet::~TDataSet() = default;

void TDataSet::SetFieldDefs(const FieldDefs &fields)
{
    // Rows laid out for the old fields would not fit the new ones, so they go first. The set stays
    // closed until Open or a packet.
    Close();
    d->fields = fields;
}

const FieldDefs &TDataSet::Fields() const { return d->fields; }

void TDataSet::Open()
{
    // An active set keeps its rows; EmptyDataSet is the call that clears it.
    if (d->active)
        return;
    d->rows.clear();
    dropRaw();
    d->rowsDecoded = true;
    d->active = true;
    d->state = State::Browse;
    d->current = -1;
    d->eof = true;
}

// A row under edit or insert is discarded here, not posted.
void TDataSet::Close()
{
    d->active = false;
    d->state = State::Inactive;
    d->rows.clear();
    d->rowsDecoded = true;
    dropRaw();
    d->buffer.clear();
    d->current = -1;
    d->eof = true;
}

bool TDataSet::Active() const { return d->active; }

TDataSet::State TDataSet::state() const { return d->state; }

void TDataSet::SetData(const QByteArray &packet)
{
    qsizetype count = 0;
    // Decoding precedes takePacket so that an invalid packet raises while the old content is still
    // in place.
    FieldDefs fields = DataPacket::decodeFields(packet, &count);
    takePacket(std::move(fields), packet, count);
}

void TDataSet::takePacket(FieldDefs fields, const QByteArray &packet, qsizetype rowCount)
{
    Close();
    d->fields = std::move(fields);
    d->raw = packet;
    d->rawRowCount = rowCount;
    d->rowsDecoded = false;
    d->active = true;
    d->state = State::Browse;
    // First demands an active set, so this comes last. It needs the row count alone, which
    // rawRowCount supplies without decoding.
    First();
}

QByteArray TDataSet::Data() const
{
    checkActive();
    // A row still in the buffer is not included: raw survives until Post, and d->rows holds posted
    // rows.
    if (!d->raw.isEmpty())
        return d->raw;
    return DataPacket::encode(d->fields, d->rows);
}

void TDataSet::LoadFromFile(const QString &fileName)
{
    FieldDefs fields;
    qsizetype count = 0;
    const QByteArray packet = PacketFile::read(fileName, &fields, &count);
    takePacket(std::move(fields), packet, count);
}

void TDataSet::SaveToFile(const QString &fileName) const
{
    PacketFile::write(fileName, Data());
}

int TDataSet::RecordCount() const { return d->active ? int(d->count()) : 0; }

int TDataSet::RecNo() const { return d->active ? int(d->current) : -1; }

void TDataSet::First()
{
    checkBrowse();
    d->current = d->count() > 0 ? 0 : -1;
    d->eof = d->count() == 0;
}

void TDataSet::Next()
{
    checkBrowse();
    // With three rows, a call on row 1 moves to row 2; the next one stays on row 2 and sets eof,
    // so a loop ends with the cursor on the last row.
    if (d->current + 1 < d->count()) {
        ++d->current;
        d->eof = false;
    } else {
        d->eof = true;
    }
}

bool TDataSet::Eof() const { return !d->active || d->eof; }

int TDataSet::FieldIndex(const QString &name) const
{
    for (qsizetype i = 0; i < d->fields.size(); ++i)
        if (d->fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TField TDataSet::FieldByName(const QString &name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw Exception(u"Field '%1' not found"_s.arg(name));
    return TField(this, index);
}

TField TDataSet::FindField(const QString &name, bool *found)
{
    const int index = FieldIndex(name);
    if (found)
        *found = index >= 0;
    // A missing field yields index -1: Def() is then an empty definition, and reading or setting a
    // value raises.
    return TField(this, index);
}

bool TDataSet::Locate(const QString &field, const QVariant &value, bool caseInsensitive)
{
    const int index = FieldIndex(field);
    if (index < 0)
        throw Exception(u"Field '%1' not found"_s.arg(field));
    // This posts a pending edit even if the search then finds nothing.
    checkBrowse();
    const FieldDef &def = d->fields.at(index);
    QVariant wanted;
    try {
        // For an integer field "12" becomes 12, while "abc" raises and counts as not found. Text
        // fields use toText because coerce refuses byte strings; toText turns null into empty
        // text, hence the reset to null below.
        wanted = def.type == FieldType::String ? QVariant(FieldValue::toText(value))
                                               : FieldValue::coerce(def, value);
        if (FieldValue::isNull(value))
            wanted = QVariant();
    } catch (const EConvertError &) {
        return false; // a value the field cannot hold is in no row
    }
    ensureRows();
    for (qsizetype i = 0; i < d->rows.size(); ++i) {
        if (matches(def, d->rows.at(i).at(index), wanted, caseInsensitive)) {
            d->current = i;
            d->eof = false;
            return true;
        }
    }
    return false;
}

void TDataSet::Append()
{
    checkBrowse();
    // Post will add to d->rows and drop the packet, so the packet's rows have to be decoded before
    // that.
    ensureRows();
    // The new row starts with null in every field. The cursor does not move until Post, so Cancel
    // returns to the row it was on.
    d->buffer = Row(d->fields.size());
    d->state = State::Insert;
}

void TDataSet::Edit()
{
    checkActive();
    if (d->state != State::Browse)
        return;
    // With no row to edit, the call becomes an insert.
    if (d->count() == 0) {
        Append();
        return;
    }
    ensureRows();
    d->buffer = d->rows.at(d->current);
    d->state = State::Edit;
}

void TDataSet::Post()
{
    checkActive();
    if (d->state == State::Edit) {
        d->rows[d->current] = std::move(d->buffer);
    } else if (d->state == State::Insert) {
        d->rows.append(std::move(d->buffer));
        d->current = d->rows.size() - 1;
    } else {
        throw Exception(u"Dataset not in edit or insert mode"_s);
    }
    d->buffer.clear();
    d->state = State::Browse;
    d->eof = false;
    // Without this, Data would go on returning the packet from before the change.
    dropRaw();
}

void TDataSet::Cancel()
{
    if (d->state != State::Edit && d->state != State::Insert)
        return;
    d->buffer.clear();
    d->state = State::Browse;
}

void TDataSet::Delete()
{
    checkActive();
    const bool inserting = d->state == State::Insert;
    // A pending edit of the current row is thrown away, then the stored row is deleted.
    Cancel();
    if (inserting)
        return; // deleting the row being inserted discards it
    if (d->count() == 0)
        throw Exception(u"Cannot perform this operation on an empty dataset"_s);
    ensureRows();
    d->rows.removeAt(d->current);
    dropRaw();
    // The cursor keeps its index and so lands on the following row. With five rows, deleting row 4
    // leaves it on row 3; deleting a sole row gives -1.
    d->current = std::min(d->current, d->rows.size() - 1);
    d->eof = d->rows.isEmpty();
}

void TDataSet::EmptyDataSet()
{
    checkActive();
    Cancel();
    d->rows.clear();
    // Must be set along with dropping raw, or ensureRows would try to parse an empty packet.
    d->rowsDecoded = true;
    dropRaw();
    d->current = -1;
    d->eof = true;
}

const QList<Row> &TDataSet::Rows() const
{
    ensureRows();
    return d->rows;
}

// Callable on a const set because the state lies behind d. The packet's bytes are kept after
// decoding, so reading rows does not stop Data from returning them unchanged.
void TDataSet::ensureRows() const
{
    if (d->rowsDecoded)
        return;
    // The packet passed the same checks when it was taken.
    ParsedPacket parsed = parsePacket(d->raw, KeepRows::Yes, u"数据包无效"_s);
    d->rows = std::move(parsed.rows);
    d->rowsDecoded = true;
}

void TDataSet::dropRaw()
{
    d->raw.clear();
    d->rawRowCount = 0;
}

void TDataSet::checkActive() const
{
    if (!d->active)
        throw Exception(u"Cannot perform this operation on a closed dataset"_s);
}

void TDataSet::checkBrowse()
{
    checkActive();
    // Moving on posts a pending edit, as leaving a row does.
    if (d->state == State::Edit || d->state == State::Insert)
        Post();
}
