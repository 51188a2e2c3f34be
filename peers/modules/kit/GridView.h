#pragma once

#include <QWidget>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TGridProxy;
class TGridTable;

// A grid as every list of the forms has it: a find box above it (Ctrl+F anywhere in the form
// goes to the find box of the grid that has the focus, else the first), filtering as the
// operator types over every column; where the rows have a warehouse column, only the current
// warehouse's (on by default, switched off by the check box that says so); for documents
// also by state. A click on a heading sorts, again to reverse. Columns are fitted to their
// content at first show and then kept as the operator sets them, per form and operator.
class TGridView final : public QWidget {
    Q_OBJECT
public:
    TGridView(QWidget *form, const QString &gridName, QAbstractItemModel *rows);

    TGridTable *grid() const { return m_grid; }
    TGridProxy *proxy() const { return m_proxy; }
    QLineEdit *findBox() const { return m_find; }

    // A filter by the rows' State column, for document lists.
    void OfferStateFilter() { m_offerState = true; }
    // After the rows were read: the filters follow the current warehouse and the states
    // present; widths are fitted (or restored) the first time.
    void RowsLoaded();
    // Each column as wide as its content (within bounds), but those the operator set.
    void FitColumns();

    // The row of the source under a cell of the grid, or -1.
    int SourceRow(const QModelIndex &gridIndex) const;
    int CurrentSourceRow() const;
    // Makes a row of the source current (fetching as far as needed), the cursor on column.
    void GoToSourceRow(int sourceRow, int column = 0);

    // The texts of the shown rows as the grid shows them (its filter and order, fetched or
    // not), header first; hidden columns left out.
    QStringList ShownHeader() const;
    QList<QStringList> ShownRows() const;
    QList<int> ShownColumns() const;

Q_SIGNALS:
    // The operator pressed Return in the find box; scanned says whether it came as a scan.
    void findReturn(const QString &text, bool scanned);

private:
    void InstallFindKey(QWidget *form);
    void RememberWidth(int column);
    // The form the grid is in: its nearest ancestor with a name.
    QWidget *Form() const;
    QString LayoutKey() const;

    TGridProxy *m_proxy;
    QLineEdit *m_find;
    QCheckBox *m_warehouse;
    QComboBox *m_state;
    QLabel *m_count;
    TGridTable *m_grid;
    bool m_offerState = false;
    bool m_fitted = false;
    bool m_fitting = false;
};
