#pragma once

#include "data/DataPacket.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

class TDataSet;

// A field of the current row, as TField offers it.
class TField final {
public:
    TField(TDataSet *set, int index) : m_set(set), m_index(index) {}
    const FieldDef &Def() const;
    const QString &FieldName() const { return Def().name; }
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;      // null gives ""
    qint64 AsInteger() const;      // null gives 0; text that is not a number raises EConvertError
    bool AsBoolean() const;        // null gives false
    double AsFloat() const;
    QDateTime AsDateTime() const;
    void SetValue(const QVariant &value); // only in edit or insert state

private:
    TDataSet *m_set;
    int m_index;
};

// The client dataset and the memory table in one class: field definitions, rows, a current
// row, editing, taking a packet whole and packet files. A data set that took a packet keeps
// its bytes and saves them unchanged while nothing was edited; rows are decoded on first use.
class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr, const QString &name = {});
    ~TDataSet() override;

    enum class State { Inactive, Browse, Edit, Insert };

    // Memory table set-up: define the fields, then Open() for an empty table.
    void SetFieldDefs(const FieldDefs &fields);
    const FieldDefs &Fields() const;
    void Open();
    void Close();
    bool Active() const;
    State state() const;

    // Replaces fields and rows with the packet (EFileError when it is not valid).
    void SetData(const QByteArray &packet);
    // The current content as a packet (the received bytes when unchanged).
    QByteArray Data() const;

    // Loading takes the file's fields and rows, like SetData. Saving writes the posted rows.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

    int RecordCount() const;
    int RecNo() const; // 0-based current row, -1 when empty
    void First();
    void Next();
    bool Eof() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    int FieldIndex(const QString &name) const; // ignoring case, -1 when missing
    TField FieldByName(const QString &name);   // Exception "Field '<name>' not found" when missing
    TField FindField(const QString &name, bool *found);

    // Moves to the first row whose field equals value (whole value; strings compare as text,
    // other types after converting value to the field's type); returns whether found. The
    // cursor stays where it was when nothing matches.
    bool Locate(const QString &field, const QVariant &value, bool caseInsensitive = false);

    void Append();  // new row at the end, insert state
    void Edit();    // edit the current row
    void Post();
    void Cancel();
    void Delete();  // deletes the current row
    void EmptyDataSet();

    const QList<Row> &Rows() const;

private:
    friend class TField;
    struct Impl;
    void ensureRows() const;
    void dropRaw();
    void takePacket(FieldDefs fields, const QByteArray &packet, qsizetype rowCount);
    void checkActive() const;
    void checkBrowse(); // posts a pending edit

    std::unique_ptr<Impl> d;
};
