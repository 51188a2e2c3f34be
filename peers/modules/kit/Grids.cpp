/*
 * Sets up the table views of the forms over a given model and sizes their columns to the content.
 */
#include "peers/modules/kit/Grids.h"

#include <QHeaderView>
#include <QTableView>

QTableView *MakeGrid(QWidget *parent, const QString &name, QAbstractItemModel *model)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

void FitColumns(QTableView *grid)
{
    // With no columns this is -1 and with one it is 0, so the loop is skipped.
    const int last = grid->model()->columnCount() - 1;
    for (int c = 0; c < last; ++c)
        grid->resizeColumnToContents(c);
}
