#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

// A grid of the demo forms: whole rows selected one at a time, the last column stretched.
QTableView *MakeGrid(QWidget *parent, const QString &name, QAbstractItemModel *model);

// Columns as wide as their content, the last one taking the rest of the width.
void FitColumns(QTableView *grid);
