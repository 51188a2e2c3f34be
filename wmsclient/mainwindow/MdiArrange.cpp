/*
 * Works out and applies window layouts for the children of a QMdiArea. tile() takes the children
 * that are not hidden, sets aside a strip at the bottom for the minimised ones, has tileRects()
 * cut the rest into cells, gives one cell to each remaining window and ends with arrangeIcons(),
 * which fills the strip. tileRects() is pure arithmetic and touches no window. closeAll() works
 * from the area's own list, so hidden children are asked to close too.
 */
#include "wmsclient/mainwindow/MdiArrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace MdiArrange {

namespace {

// Mirrors a rectangle on the diagonal (QRect::transposed() keeps the corner in place).
QRect mirrored(const QRect &r) { return QRect(r.y(), r.x(), r.height(), r.width()); }

// The i-th of k equal parts of [start, start + length).
int part(int start, int length, int i, int k) { return start + int(qint64(length) * i / k); }

QList<QMdiSubWindow *> children(QMdiArea &area)
{
    QList<QMdiSubWindow *> shown;
    const auto all = area.subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *child : all) {
        if (!child->isHidden())
            shown.append(child);
    }
    return shown;
}

int iconRowHeight(const QList<QMdiSubWindow *> &windows)
{
    int height = 0;
    for (const QMdiSubWindow *child : windows) {
        if (child->isMinimized())
            height = qMax(height, child->height());
    }
    return height;
}

} // namespace

QList<QRect> tileRects(const QRect &area, int n, Qt::Orientation orientation, const QSize &minCell)
{
    QList<QRect> cells;
    if (n <= 0 || area.isEmpty())
        return cells;
    // Lay out as if horizontal and swap the axes for vertical tiling.
    const bool horizontal = orientation == Qt::Horizontal;
    // Mirroring twice gives the original rectangle, so the cells are mirrored back with the same
    // function.
    const QRect r = horizontal ? area : mirrored(area);
    const int minAlong = qMax(1, horizontal ? minCell.height() : minCell.width());
    // With a height of 600, a minimum of 250 and n = 5, two windows fit per column, giving 3
    // columns of 2, 2 and 1; the lone last window gets the full height.
    const int perLine = qBound(1, r.height() / minAlong, n);
    const int lines = (n + perLine - 1) / perLine;
    for (int line = 0; line < lines; ++line) {
        const int count = qMin(perLine, n - line * perLine);
        // Neighbours compute their shared edge with the same call, so rounding leaves no gap: a
        // width of 100 in 3 columns is cut at 0, 33, 66 and 100.
        const int left = part(r.left(), r.width(), line, lines);
        const int right = part(r.left(), r.width(), line + 1, lines);
        for (int i = 0; i < count; ++i) {
            const int top = part(r.top(), r.height(), i, count);
            const int bottom = part(r.top(), r.height(), i + 1, count);
            const QRect cell(left, top, right - left, bottom - top);
            cells.append(horizontal ? cell : mirrored(cell));
        }
    }
    return cells;
}

void tile(QMdiArea &area, Qt::Orientation orientation)
{
    const QList<QMdiSubWindow *> shown = children(area);
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *child : shown) {
        if (!child->isMinimized())
            windows.append(child);
    }
    QRect client = area.viewport()->rect();
    // If the strip leaves no height, tileRects() returns no cells and the loop below moves
    // nothing.
    client.setBottom(client.bottom() - iconRowHeight(shown));
    QSize minCell(1, 1);
    for (const QMdiSubWindow *child : windows)
        minCell = minCell.expandedTo(child->minimumSizeHint());
    const QList<QRect> cells = tileRects(client, int(windows.size()), orientation, minCell);
    for (int i = 0; i < cells.size(); ++i) {
        QMdiSubWindow *child = windows[i];
        if (child->isMaximized())
            child->showNormal();
        child->setGeometry(cells[i]);
    }
    arrangeIcons(area);
}

void arrangeIcons(QMdiArea &area)
{
    const QRect client = area.viewport()->rect();
    int x = client.left();
    int bottom = client.bottom();
    int rowHeight = 0;
    for (QMdiSubWindow *child : children(area)) {
        if (!child->isMinimized())
            continue;
        const QSize size = child->size();
        // The first icon of a row stays even when it is wider than the client, otherwise it would
        // wrap without end. QRect::right() is the last pixel inside, hence the + 1.
        if (x > client.left() && x + size.width() > client.right() + 1) {
            x = client.left();
            bottom -= rowHeight;
            rowHeight = 0;
        }
        // bottom is inclusive: at 599, an icon 30 high goes to 570 and covers 570 to 599.
        child->move(x, bottom - size.height() + 1);
        x += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
}

void closeAll(QMdiArea &area)
{
    // The list is taken once; a child that closes (and deletes itself) drops out.
    QList<QPointer<QMdiSubWindow>> windows;
    const auto all = area.subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *child : all)
        windows.append(child);
    for (const QPointer<QMdiSubWindow> &child : windows) {
        if (child)
            child->close();
    }
}

} // namespace MdiArrange
