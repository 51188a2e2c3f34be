#pragma once

#include "sdk/ServerLink.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

#include <utility>

// One pending change of a table, keyed by the row's first field as it was read.
struct TRowChange {
    enum Kind { Insert, Update, Delete } kind;
    QVariant key;
    QList<std::pair<QString, QVariant>> values; // changed (Update) or given (Insert) fields
};

// Rows read through the server link, shown in a grid. Editable models keep what the
// operator changed, added and deleted until Changes() is written and the rows read again.
// Fields whose name contains "pass" are never shown nor written.
class TRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TRowsModel(QObject *parent = nullptr, bool editable = false);

    void Load(const WmsRows &rows);
    // Reports: an empty number (a sum over no rows) reads 0.
    void setNullNumbersAsZero(bool on) { m_nullAsZero = on; }
    // The first column the operator can type into, or -1.
    int FirstEditableColumn() const;
    void AppendRow();
    void RemoveRow(int row);
    bool HasChanges() const;
    QList<TRowChange> Changes() const;

    QString KeyField() const { return m_fields.value(0); }
    QString FieldName(int column) const { return m_fields.value(m_visible.value(column, -1)); }
    QVariant Value(int row, const QString &field) const;
    QString Text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    // A typed value that does not fit its column; the cell keeps its value.
    void invalidValue(const QString &message);

private:
    enum class Kind { Text, Integer, Float, Boolean, DateTime };
    enum class RowState { Clean, Changed, Inserted };
    struct Row {
        QVariantList original;
        QVariantList values;
        RowState state = RowState::Clean;
    };

    bool Parse(Kind kind, const QString &text, QVariant &value) const;

    bool IsNumber(int field) const;

    bool m_editable;
    bool m_nullAsZero = false;
    QStringList m_fields;
    QList<int> m_visible; // shown field indexes
    QList<Kind> m_kinds;  // per field, from the first value that is not null
    QList<Row> m_rows;
    QVariantList m_deletedKeys;
};
