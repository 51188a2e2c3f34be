/*
 * Relays message numbers between TCP clients. Each accepted socket gets a frame reader of its own
 * in m_clients; read feeds arriving bytes to it and takes out the complete frames, and handle
 * encodes a valid number afresh and writes it to the other clients. A socket stays in the map
 * until it disconnects.
 */
#include "peers/msgserver/MessageServer.h"

#include "platform/StringRules.h"

#include <QTcpServer>
#include <QTcpSocket>

MessageServer::MessageServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &MessageServer::accept);
}

bool MessageServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QString MessageServer::errorString() const
{
    return m_server->errorString();
}

QHostAddress MessageServer::address() const
{
    return m_server->serverAddress();
}

quint16 MessageServer::port() const
{
    return m_server->serverPort();
}

void MessageServer::accept()
{
    // Several connections can be waiting behind one signal, so the queue is emptied.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        m_clients.insert(client, {});
        Q_EMIT clientConnected(client->peerAddress().toString() + u':' +
                               QString::number(client->peerPort()));
        connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_clients.remove(client);
            // The socket is still emitting its signal here, so it is deleted later from the event
            // loop.
            client->deleteLater();
        });
    }
}

void MessageServer::read(QTcpSocket *client)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // TCP keeps no frame borders: one read may bring half a frame or several, so bytes gather in
    // the client's reader.
    it->append(client->readAll());
    QByteArray payload;
    // Collect first: handing a frame on may not disturb the reader we walk.
    QList<QByteArray> frames;
    while (it->next(payload))
        frames.append(payload);
    for (const QByteArray &frame : std::as_const(frames))
        handle(client, frame);
}

void MessageServer::handle(QTcpSocket *from, const QByteArray &payload)
{
    if (payload.isEmpty() || payload == MessageFrame::keepAlivePayload())
        return;
    int number = 0;
    if (!TryStrToInt(QString::fromLatin1(payload), number))
        return; // not a message number: nobody hears of it
    const QByteArray frame = MessageFrame::encode(MessageFrame::numberPayload(number));
    int receivers = 0;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        // A socket that is closing can still be in the map, hence the state test.
        if (it.key() == from || it.key()->state() != QAbstractSocket::ConnectedState)
            continue;
        it.key()->write(frame);
        ++receivers;
    }
    // Also sent when no other client is connected, with 0 receivers.
    Q_EMIT relayed(number, receivers);
}
