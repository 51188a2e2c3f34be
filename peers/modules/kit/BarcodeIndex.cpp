/*
 * Finds model rows by code through a hash that is filled only when needed. The model's signals
 * merely set a flag, and the next Find rebuilds the whole hash, so many changes in a row cost one
 * rebuild. Columns are located by the field name in the header, not by position. The two functions
 * at the end tell the user about a code that could not be used.
 */
#include "peers/modules/kit/BarcodeIndex.h"

#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridProxy.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

TBarcodeIndex::TBarcodeIndex(const QAbstractItemModel *rows, QStringList fields, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_fields(std::move(fields))
{
    const auto stale = [this] { m_stale = true; };
    connect(rows, &QAbstractItemModel::modelReset, this, stale);
    connect(rows, &QAbstractItemModel::dataChanged, this, stale);
    connect(rows, &QAbstractItemModel::rowsInserted, this, stale);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, stale);
}

namespace {

int ColumnOf(const QAbstractItemModel &rows, const QString &field)
{
    for (int c = 0; c < rows.columnCount(); ++c) {
        if (rows.headerData(c, Qt::Horizontal, TGridProxy::FieldRole)
                .toString()
                .compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

} // namespace

bool TBarcodeIndex::Covers() const
{
    for (const QString &field : m_fields) {
        if (ColumnOf(*m_rows, field) >= 0)
            return true;
    }
    return false;
}

// The first field wins: a goods record's 条码 before another's code that happens to match.
void TBarcodeIndex::Build()
{
    m_byCode.clear();
    m_byCode.reserve(m_rows->rowCount());
    // Fields and rows are walked backwards because insert replaces an earlier value. A code in
    // rows 2 and 7 of one column is stored as 7, then overwritten with 2, so the topmost row wins
    // within a field.
    for (auto field = m_fields.crbegin(); field != m_fields.crend(); ++field) {
        const int column = ColumnOf(*m_rows, *field);
        if (column < 0)
            continue;
        for (int r = m_rows->rowCount() - 1; r >= 0; --r) {
            const QString code = m_rows->index(r, column).data(Qt::DisplayRole).toString().trimmed();
            if (!code.isEmpty())
                m_byCode.insert(code, r);
        }
    }
    m_stale = false;
}

int TBarcodeIndex::Find(const QString &code)
{
    if (m_stale)
        Build();
    // Trimmed as in Build, so both sides compare alike. Empty codes are not stored, so an empty
    // scan gives -1.
    return m_byCode.value(code.trimmed(), -1);
}

void SayRefusedCode(QWidget *form, const QString &message)
{
    QApplication::beep();
    // A property not yet set reads as 0, so the first beep makes it 1.
    form->setProperty("beeps", form->property("beeps").toInt() + 1);
    FormMessages::ShowError(form, message);
}

void SayUnknownCode(QWidget *form, const QString &code)
{
    SayRefusedCode(form, u"条码%1不存在！"_s.arg(code.trimmed()));
}
