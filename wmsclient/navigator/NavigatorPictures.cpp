/*
 * Draws the navigator's pictures with QPainter instead of loading image files. buttonIcon wraps a
 * TileEngine, which paints a coloured tile and lets drawSign put the white sign for the header on
 * it, at whatever size the icon is asked for. paintBanner and paintBackground fill a rectangle
 * given by the caller and share a signature, so that a widget can hold either as a function
 * pointer. The painting entry points save and restore the painter, which belongs to the caller.
 */
#include "wmsclient/navigator/NavigatorPictures.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

using namespace Qt::StringLiterals;

namespace NavigatorPictures {

namespace {

// One colour per header, so that a group is recognised at a glance.
const QColor headerColours[] = {
    QColor(0x3b, 0x6e, 0xb4), QColor(0x2e, 0x8b, 0x57), QColor(0xc0, 0x6c, 0x1e),
    QColor(0x7a, 0x55, 0x3c), QColor(0x1f, 0x8a, 0x9c), QColor(0x8e, 0x44, 0xad),
    QColor(0xb0, 0x3a, 0x3a), QColor(0x55, 0x6b, 0x2f), QColor(0x2c, 0x3e, 0x80),
};

// The white sign on a tile, in a 100 x 100 box.
void drawSign(QPainter &p, int header)
{
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (header) {
    case 0: // settings: a gear
        p.drawEllipse(QPointF(50, 50), 14, 14);
        // Eight teeth at steps of 45 degrees, each drawn upwards from radius 20 to 30 around the
        // middle. For i = 2 the turn is 90 degrees and the tooth runs from (70, 50) to (80, 50).
        // Save and restore keep the turns from adding up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(50, 50);
            p.rotate(45 * i);
            p.drawLine(QPointF(0, -20), QPointF(0, -30));
            p.restore();
        }
        break;
    case 1: // base settings: a grid of cards
        // Four cards of 22 with a gap of 8 between them, covering 24 to 76 both ways and so
        // centred in the box.
        for (int x : {24, 54})
            for (int y : {24, 54})
                p.drawRoundedRect(QRectF(x, y, 22, 22), 4, 4);
        break;
    case 2: // goods: a tag
        p.drawPolygon(QPolygonF{QPointF(22, 30), QPointF(52, 22), QPointF(80, 50), QPointF(52, 78),
                                QPointF(24, 52)});
        p.drawEllipse(QPointF(38, 38), 5, 5);
        break;
    case 3: // warehouse: a hall with a roof
        p.drawPolyline(QPolygonF{QPointF(20, 44), QPointF(50, 22), QPointF(80, 44)});
        p.drawRect(QRectF(28, 44, 44, 32));
        p.drawRect(QRectF(42, 56, 16, 20));
        break;
    case 4: // inbound: an arrow into a tray
    case 5: // outbound: an arrow out of a tray
        p.drawPolyline(
            QPolygonF{QPointF(22, 60), QPointF(22, 78), QPointF(78, 78), QPointF(78, 60)});
        p.drawLine(QPointF(50, 20), QPointF(50, 62));
        // Tray and shaft are the same for both; only the arrowhead differs, at the lower end (50,
        // 62) for inbound and the upper end (50, 20) for outbound.
        if (header == 4)
            p.drawPolyline(QPolygonF{QPointF(36, 48), QPointF(50, 62), QPointF(64, 48)});
        else
            p.drawPolyline(QPolygonF{QPointF(36, 34), QPointF(50, 20), QPointF(64, 34)});
        break;
    case 6: { // returns: a turning arrow
        QPainterPath arc;
        // Without this move the arc would be joined to the path's origin by a straight line.
        arc.arcMoveTo(QRectF(24, 26, 52, 48), 150);
        // Qt counts angles anticlockwise from three o'clock, so -270 sweeps clockwise from the
        // upper left round to the lower left, leaving the gap on the left side.
        arc.arcTo(QRectF(24, 26, 52, 48), 150, -270);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF{QPointF(20, 26), QPointF(28, 40), QPointF(42, 34)});
        break;
    }
    case 7: // location operations: stacked boxes
        p.drawRect(QRectF(22, 52, 26, 24));
        p.drawRect(QRectF(52, 52, 26, 24));
        p.drawRect(QRectF(37, 24, 26, 24));
        break;
    default: // reports: a bar chart
        p.drawLine(QPointF(22, 78), QPointF(80, 78));
        p.drawLine(QPointF(32, 70), QPointF(32, 50));
        p.drawLine(QPointF(50, 70), QPointF(50, 28));
        p.drawLine(QPointF(68, 70), QPointF(68, 40));
        break;
    }
}

// Paints on request instead of storing pixmaps, so one engine serves each size and state; only the
// header number is kept.
class TileEngine final : public QIconEngine {
public:
    explicit TileEngine(int header)
        : m_header(header)
    {
    }

    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The bound keeps the index inside the nine colours; a header beyond 8 gets the last
        // colour and, in drawSign, the bar chart.
        QColor colour = headerColours[qBound(0, m_header, 8)];
        if (mode == QIcon::Disabled)
            colour = QColor(0x9a, 0x9a, 0x9a);
        else if (mode == QIcon::Active || mode == QIcon::Selected)
            colour = colour.lighter(115);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        // Maps the 100 x 100 box onto the target. In a 48 x 48 rectangle the factor is 0.48, so
        // the tile of 94 comes out about 45 wide and the sign's pen of 7 about 3.4. A rectangle
        // that is not square stretches the picture.
        p->scale(rect.width() / 100.0, rect.height() / 100.0);
        QLinearGradient face(0, 0, 0, 100);
        face.setColorAt(0, colour.lighter(130));
        face.setColorAt(1, colour.darker(115));
        p->setPen(QPen(colour.darker(140), 2));
        p->setBrush(face);
        p->drawRoundedRect(QRectF(3, 3, 94, 94), 18, 18);
        drawSign(*p, m_header);
        p->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // The pixmap is made in device pixels but painted in logical ones: a size of 48 x 48 at
        // scale 2 gives 96 x 96 pixels, and the ratio set next lets paint go on working with 48.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, and the tile leaves its corners uncovered.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new TileEngine(m_header); }

private:
    int m_header;
};

} // namespace

QIcon buttonIcon(int header)
{
    // QIcon takes ownership of the engine.
    return QIcon(new TileEngine(header));
}

void paintBanner(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(r.topLeft(), r.topRight());
    sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    sky.setColorAt(1, QColor(0x4f, 0x8f, 0xc9));
    p.fillRect(r, sky);
    // Shelving racks in the distance.
    p.setPen(QPen(QColor(255, 255, 255, 45), 2));
    // Racks 30 wide with gaps of 8, starting at 55 per cent of the width to leave the left side to
    // the title. A banner 1000 wide from x = 0 has them at 550, 588 and so on up to 968.
    for (qreal x = r.width() * 0.55; x < r.right(); x += 38) {
        p.drawRect(QRectF(x, r.top() + 12, 30, r.height() - 18));
        p.drawLine(QPointF(x, r.center().y() + 3), QPointF(x + 30, r.center().y() + 3));
    }
    QFont font(u"WenQuanYi Micro Hei"_s);
    // The title follows the banner's height but never goes below 12 pixels: a height of 61 gives
    // 25.
    font.setPixelSize(qMax(12, int(r.height() * 0.42)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               u"OrvaltWMS仓库管理系统"_s);
    p.restore();
}

void paintBackground(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The radius is taken from the longer side so that the glow reaches the corners: 1000 x 600
    // gives 700, while a corner is about 583 from the centre.
    QRadialGradient glow(r.center(), qMax(r.width(), r.height()) * 0.7);
    glow.setColorAt(0, QColor(0xfd, 0xfa, 0xee));
    glow.setColorAt(1, QColor(0xef, 0xe6, 0xc8));
    p.fillRect(r, glow);
    // A faint isometric pattern of boxes, in the colour of the panel.
    p.setPen(QPen(QColor(0xc8, 0xb8, 0x8a, 70), 1.2));
    const qreal step = 64;
    for (qreal y = r.top() + 20; y < r.bottom(); y += step) {
        // Each second row is shifted by half a step. The rows start at 20, 84 and 148 below the
        // top, which divide to 0, 1 and 2, so the middle one moves 32 to the right.
        for (qreal x = r.left() + ((int((y - r.top()) / step) % 2) ? step / 2 : 0); x < r.right();
             x += step) {
            const QPointF c(x + step / 2, y + step / 2);
            // The top face of a box, a rhombus 36 wide and 18 high; the lines after it drop 17
            // from its left, right and front corners and are joined at the bottom.
            p.drawPolygon(QPolygonF{c + QPointF(0, -14), c + QPointF(18, -5), c + QPointF(0, 4),
                                    c + QPointF(-18, -5)});
            p.drawLine(c + QPointF(-18, -5), c + QPointF(-18, 12));
            p.drawLine(c + QPointF(18, -5), c + QPointF(18, 12));
            p.drawLine(c + QPointF(0, 4), c + QPointF(0, 21));
            p.drawPolyline(
                QPolygonF{c + QPointF(-18, 12), c + QPointF(0, 21), c + QPointF(18, 12)});
        }
    }
    p.restore();
}

} // namespace NavigatorPictures
