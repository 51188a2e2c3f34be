#pragma once

#include "peers/modules/kit/BillStatements.h"

#include <QAbstractTableModel>

// The lines of the document on screen. While editable the last row is always blank, ready for
// the next goods; a code typed (or scanned) into it is handed to the form to look up.
// Quantities are kept as typed until the document is checked for saving.
class TBillLinesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { RowNo, Code, Name, Colour, Size, Location, Target, Quantity };

    TBillLinesModel(bool withTarget, QObject *parent);

    void SetLines(const QList<BillLine> &lines, bool editable);
    // The lines with goods, and the first message about one that is not ready to save.
    QList<BillLine> Lines(BillKind::Quantity rule, QString *problem) const;
    void SetGoods(int row, const QString &spdm, const QString &name, const QString &colour,
                  const QString &size, const QString &location);
    void ClearCode(int row);
    // A scan: one more of the goods on the line of the same goods and location, else a new
    // line of one at that location. The row it went to.
    int AddScanned(const QString &spdm, const QString &name, const QString &colour,
                   const QString &size, const QString &location);
    // Removes a line with goods (not the blank last one); false when there is none.
    bool RemoveLine(int row);
    bool IsDirty() const { return m_dirty; }
    void SetClean() { m_dirty = false; }
    bool IsEditable() const { return m_editable; }
    // The grid column of a column (the target column exists for moves only).
    int ColumnOf(Column column) const;
    QString LocationOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    // A code or barcode typed into a line, to be looked up.
    void goodsEntered(int row, const QString &text);

private:
    struct Line {
        BillLine line;
        QString qtyText;
        bool blank() const { return line.spdm.isEmpty(); }
    };
    Column ColumnAt(int section) const;
    QVariant SortValue(const QModelIndex &index) const;
    void KeepBlankRow();

    bool m_withTarget;
    bool m_editable = false;
    bool m_dirty = false;
    QList<Line> m_lines;
};
