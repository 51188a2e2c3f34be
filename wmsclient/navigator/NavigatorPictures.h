#pragma once

#include <QIcon>

class QPainter;
class QRectF;

// The navigator's pictures, drawn as vectors at whatever size and pixel ratio they are shown,
// so they stay sharp on a high-density screen.
namespace NavigatorPictures {

// The large picture of a button of the given header (0 to 8).
QIcon buttonIcon(int header);
// The banner across the top and the background right of the bar.
void paintBanner(QPainter &p, const QRectF &r);
void paintBackground(QPainter &p, const QRectF &r);

} // namespace NavigatorPictures
