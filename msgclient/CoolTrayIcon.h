#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// The tray icon: a hint, a popup menu on the right button and a double-click signal. Where
// the desktop has no tray the icon simply stays invisible and the program runs on.
class TCoolTrayIcon final : public QObject {
    Q_OBJECT
public:
    explicit TCoolTrayIcon(QObject *parent = nullptr);

    void setHint(const QString &hint);
    QString hint() const;
    void setPopupMenu(QMenu *menu);
    QMenu *popupMenu() const { return m_menu; }
    void setIcon(const QIcon &icon);

    // The program's icon, drawn rather than shipped as a file.
    static QIcon defaultIcon();

    // Shows the icon; false when the desktop has no tray to show it in.
    bool showIcon();
    bool isShown() const;

Q_SIGNALS:
    void DblClick();

private:
    QSystemTrayIcon *m_tray;
    QMenu *m_menu = nullptr;
};
