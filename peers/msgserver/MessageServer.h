#pragma once

#include "msgclient/MessageFrame.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// The demo message server: takes frames from every client, absorbs keep-alives and sends
// each message number to every other connected client.
class MessageServer final : public QObject {
    Q_OBJECT
public:
    explicit MessageServer(QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    QHostAddress address() const;
    quint16 port() const;
    int clientCount() const { return int(m_clients.size()); }

Q_SIGNALS:
    void clientConnected(const QString &peer);
    // One message number has been passed on to `receivers` clients.
    void relayed(qint32 number, int receivers);

private:
    void accept();
    void read(QTcpSocket *client);
    void handle(QTcpSocket *from, const QByteArray &payload);

    QTcpServer *m_server;
    QHash<QTcpSocket *, MessageFrame::Reader> m_clients;
};
