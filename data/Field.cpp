/*
 * Reads and writes one field of whatever row is current at the time of the call. A TField holds
 * just the set and an index, so it follows the cursor and sees the edit buffer while one is open.
 * Conversions are left to FieldValue.
 */
#include "data/DataSet.h"

#include "data/DataSetImpl.h"
#include "data/FieldValue.h"
#include "platform/Errors.h"

using namespace Qt::StringLiterals;

namespace {
// Def() returns a reference, so the answer for a bad index needs an object that outlives the call.
const FieldDef noField;
}

const FieldDef &TField::Def() const
{
    const FieldDefs &fields = m_set->d->fields;
    return m_index >= 0 && m_index < fields.size() ? fields.at(m_index) : noField;
}

QVariant TField::Value() const
{
    const TDataSet::Impl &s = *m_set->d;
    if (m_index < 0 || m_index >= s.fields.size())
        throw Exception(u"Field not found"_s);
    if (s.state == TDataSet::State::Edit || s.state == TDataSet::State::Insert)
        return s.buffer.at(m_index);
    // A closed or empty set reads as null instead of raising.
    if (!s.active || s.current < 0)
        return {};
    m_set->ensureRows();
    return s.rows.at(s.current).at(m_index);
}

bool TField::IsNull() const { return FieldValue::isNull(Value()); }

QString TField::AsString() const { return FieldValue::toText(Value()); }

qint64 TField::AsInteger() const { return FieldValue::toInteger(Value()); }

bool TField::AsBoolean() const { return FieldValue::toBoolean(Value()); }

double TField::AsFloat() const { return FieldValue::toFloat(Value()); }

QDateTime TField::AsDateTime() const { return FieldValue::toDateTime(Value()); }

void TField::SetValue(const QVariant &value)
{
    TDataSet::Impl &s = *m_set->d;
    if (m_index < 0 || m_index >= s.fields.size())
        throw Exception(u"Field not found"_s);
    if (s.state != TDataSet::State::Edit && s.state != TDataSet::State::Insert)
        throw Exception(u"Dataset not in edit or insert mode"_s);
    // A failed conversion raises before the assignment, so the buffer keeps its former value.
    s.buffer[m_index] = FieldValue::coerce(s.fields.at(m_index), value);
}
