#pragma once

#include <QObject>

class MessageWindow;

// What a window exports at "/" on its own bus connection.
class WindowAdaptor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvalt.Window")
public:
    explicit WindowAdaptor(MessageWindow *window);

public Q_SLOTS:
    qlonglong SendMessage(uint msg, qlonglong wParam, qlonglong lParam);

private:
    MessageWindow *m_window;
};
