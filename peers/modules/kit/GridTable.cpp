/*
 * Moves the cursor through the cells that the model flags as editable. Enter comes in by two ways,
 * through keyPressEvent when no editor is open and through closeEditor when one was submitted, and
 * both end in MoveToNextCell. That one fetches further rows when it reaches the last one loaded.
 */
#include "peers/modules/kit/GridTable.h"

#include <QApplication>
#include <QKeyEvent>

TGridTable::TGridTable(QWidget *parent)
    : QTableView(parent)
{
}

bool TGridTable::Editable(int row, int column) const
{
    // A hidden column is skipped even when its cells are editable, as the cursor would disappear
    // in it.
    return !isColumnHidden(column) &&
           (model()->index(row, column).flags() & Qt::ItemIsEditable) == Qt::ItemIsEditable;
}

bool TGridTable::MoveToNextCell()
{
    const QModelIndex current = currentIndex();
    if (!model() || !current.isValid())
        return false;
    const int columns = model()->columnCount();
    bool anyEditable = false;
    for (int c = 0; c < columns && !anyEditable; ++c)
        anyEditable = Editable(current.row(), c);
    if (!anyEditable) {
        // The model counts only fetched rows, so the next page has to be loaded before the row
        // count can mean the end of the list.
        if (current.row() + 1 >= model()->rowCount() && model()->canFetchMore({}))
            model()->fetchMore({});
        if (current.row() + 1 >= model()->rowCount())
            return false;
        setCurrentIndex(current.siblingAtRow(current.row() + 1));
        return true;
    }
    for (int c = current.column() + 1; c < columns; ++c) {
        if (Editable(current.row(), c)) {
            setCurrentIndex(current.siblingAtColumn(c));
            return true;
        }
    }
    if (current.row() + 1 >= model()->rowCount() && model()->canFetchMore({}))
        model()->fetchMore({});
    if (current.row() + 1 >= model()->rowCount())
        return false;
    EnterRow(current.row() + 1);
    return true;
}

void TGridTable::EnterRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    int column = 0;
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (Editable(row, c)) {
            column = c;
            break;
        }
    }
    const QModelIndex cell = model()->index(row, column);
    setCurrentIndex(cell);
    scrollTo(cell);
    setFocus(Qt::OtherFocusReason);
}

void TGridTable::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier and has to count as plain.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (state() != EditingState && plain) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            MoveToNextCell();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            Q_EMIT deleteKey();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// Enter in an editor ends the edit with SubmitModelCache: the cursor moves on as without one.
void TGridTable::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool moveOn = hint == QAbstractItemDelegate::SubmitModelCache;
    // With NoHint the base class just closes the editor. The cursor moves only afterwards, when
    // the table has left its editing state.
    QTableView::closeEditor(editor, moveOn ? QAbstractItemDelegate::NoHint : hint);
    if (moveOn)
        MoveToNextCell();
}

void TGridTable::CancelEdit()
{
    if (state() != EditingState)
        return;
    // The open editor is the cell's widget with the focus.
    QWidget *editor = QApplication::focusWidget();
    // The revert hint is not the submit hint, so closeEditor leaves the cursor where it is.
    if (editor && editor != this && isAncestorOf(editor))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}
