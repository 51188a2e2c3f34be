/*
 * Wraps a QSystemTrayIcon owned by the object and passes its double-click on as a signal. The
 * setters hand their values straight to that icon, and nothing appears until showIcon succeeds.
 */
#include "msgclient/CoolTrayIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

TCoolTrayIcon::TCoolTrayIcon(QObject *parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(this))
{
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT DblClick();
            });
}

void TCoolTrayIcon::setHint(const QString &hint)
{
    m_tray->setToolTip(hint);
}

QString TCoolTrayIcon::hint() const
{
    return m_tray->toolTip();
}

void TCoolTrayIcon::setPopupMenu(QMenu *menu)
{
    // Neither this class nor QSystemTrayIcon takes ownership of the menu, so the caller keeps it
    // alive while it is set.
    m_menu = menu;
    m_tray->setContextMenu(menu);
}

void TCoolTrayIcon::setIcon(const QIcon &icon)
{
    m_tray->setIcon(icon);
}

bool TCoolTrayIcon::showIcon()
{
    // Asked afresh at each call, so a later call can succeed once the desktop has a tray.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_tray->show();
    return true;
}

bool TCoolTrayIcon::isShown() const
{
    return m_tray->isVisible();
}

QIcon TCoolTrayIcon::defaultIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    painter.setBrush(Qt::white);
    painter.drawRect(9, 10, 14, 10);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
    // The triangle hangs from the top edge of the white box in the colour of the disc, which makes
    // the box an envelope.
    const QPoint flap[] = {{9, 10}, {23, 10}, {16, 16}};
    painter.drawPolygon(flap, 3);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}
