#include "wmsclient/resources/ShellIcon.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

// Drawn on a 64-unit square, scaled to the size asked for.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient blue(0, 0, 0, 64);
    blue.setColorAt(0, QColor(0x3a, 0x78, 0xc2));
    blue.setColorAt(1, QColor(0x1f, 0x4e, 0x8c));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    // A parcel seen from above a corner: top, left and right faces.
    const QPointF top[] = {{32, 12}, {52, 22}, {32, 32}, {12, 22}};
    const QPointF left[] = {{12, 22}, {32, 32}, {32, 54}, {12, 44}};
    const QPointF right[] = {{32, 32}, {52, 22}, {52, 44}, {32, 54}};
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1.5));
    p.setBrush(QColor(0xff, 0xff, 0xff));
    p.drawPolygon(top, 4);
    p.setBrush(QColor(0xe4, 0xec, 0xf6));
    p.drawPolygon(left, 4);
    p.setBrush(QColor(0xc4, 0xd4, 0xea));
    p.drawPolygon(right, 4);
    // The tape across the top.
    p.setPen(QPen(QColor(0xd9, 0xa4, 0x41), 3));
    p.drawLine(QPointF(22, 17), QPointF(42, 27));
    return pixmap;
}

} // namespace

QIcon ShellIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}

void InstallShellIcon()
{
    QApplication::setWindowIcon(ShellIcon());
}
