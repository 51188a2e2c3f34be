#pragma once

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

// Tells the message server that base data changed, as the number MSG_BASE_DATA_CHANGED that it
// relays to every message client. Changes within a short window make one message, so a burst
// of writes costs the shells one refresh, not one per row. A message that cannot go out is
// logged and dropped: the next change sends again, and the shells catch up then.
class ChangeAnnouncer final : public QObject {
    Q_OBJECT
public:
    ChangeAnnouncer(QString host, quint16 port, QObject *parent = nullptr);

    // From any thread.
    void announce();

    // The window changes are gathered in before one message goes out.
    static constexpr int gatherMilliseconds = 100;

private:
    void send();

    QString m_host;
    quint16 m_port;
    QTcpSocket m_socket;
    QTimer m_gather;
    bool m_waiting = false; // a message waits for the connection
    bool m_reported = false;
};
