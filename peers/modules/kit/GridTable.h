#pragma once

#include <QTableView>

// The table of a grid as a clerk works it from the keyboard: Enter goes to the next cell the
// operator can type into and then on to the next row (also after an edit, which Enter ends),
// Esc drops an edit, Delete asks the form to delete the row.
class TGridTable final : public QTableView {
    Q_OBJECT
public:
    explicit TGridTable(QWidget *parent);

    // The next cell to type into after current: right in the row, then the next row's first.
    // Grids without such cells go down a row. False at the end.
    bool MoveToNextCell();
    // The first editable cell of a row, or of column 0 when there is none.
    void EnterRow(int row);
    // Drops the edit under way, if any, leaving the cell as it was.
    void CancelEdit();
    // The width the content of a column asks for (the first rows of it).
    int ContentWidth(int column) const { return sizeHintForColumn(column); }

Q_SIGNALS:
    void deleteKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool Editable(int row, int column) const;
};
