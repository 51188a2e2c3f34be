#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The receiving side of window messages: a window handle that other processes can send
// messages to. The handle is (process id << 8) OR a counter, so it is unique in the
// session; the window owns the bus name of its handle on a connection of its own and
// answers SendMessage by running its handler on the thread it lives on.
class MessageWindow final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint64(quint32 msg, qint64 wParam, qint64 lParam)>;

    explicit MessageWindow(Handler handler, QObject *parent = nullptr);
    ~MessageWindow() override;

    // 0 when the process has no free handle left (256 live windows).
    qint32 handle() const { return m_handle; }
    // Whether other processes can reach the window (its bus name is ours).
    bool isPublished() const { return m_published; }

    // Runs the handler; an error it raises goes to the application's handler and gives 0.
    qint64 deliver(quint32 msg, qint64 wParam, qint64 lParam);

    // A live window of this process, or nullptr.
    static MessageWindow *find(qint32 handle);

private:
    bool publish();

    Handler m_handler;
    qint32 m_handle = 0;
    QString m_connectionName;
    bool m_published = false;
};
