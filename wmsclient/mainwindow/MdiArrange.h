#pragma once

#include <QList>
#include <QRect>
#include <Qt>

class QMdiArea;

// Layouts of the window menu that QMdiArea lacks, in the MDI client's coordinates.
namespace MdiArrange {

// Cells for n windows in area. Horizontal tiling stacks full-width windows top to bottom,
// vertical tiling puts full-height windows side by side; when the windows would get smaller
// than minCell the tiling wraps into further columns (rows).
QList<QRect> tileRects(const QRect &area, int n, Qt::Orientation orientation, const QSize &minCell);

// Tiles the children that are neither minimised nor hidden, in creation order, leaving a
// row at the bottom for the minimised ones.
void tile(QMdiArea &area, Qt::Orientation orientation);
// Lines the minimised children up along the bottom edge, left to right, rows upwards.
void arrangeIcons(QMdiArea &area);
// Asks every child to close, in creation order; each child's close rules decide.
void closeAll(QMdiArea &area);

} // namespace MdiArrange
