/*
 * Merges change announcements from any thread into one message: announce() queues to this object's
 * thread, where the first call starts a timer, and send() then writes, or connects first and
 * leaves the message waiting.
 */
#include "peers/appserver/changes/ChangeAnnouncer.h"

#include "common/WindowMessages.h"
#include "msgclient/MessageFrame.h"
#include "peers/appserver/ServerLog.h"

using namespace Qt::StringLiterals;

ChangeAnnouncer::ChangeAnnouncer(QString host, quint16 port, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_port(port)
{
    m_gather.setSingleShot(true);
    m_gather.setInterval(gatherMilliseconds);
    connect(&m_gather, &QTimer::timeout, this, &ChangeAnnouncer::send);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_reported = false;
        if (std::exchange(m_waiting, false))
            send();
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // Only the first failure in a row is logged; a successful connection resets this.
        if (!std::exchange(m_reported, true))
            ServerLog::line(u"cannot tell the message server %1:%2 of a base-data change: %3"_s
                                .arg(m_host)
                                .arg(m_port)
                                .arg(m_socket.errorString()));
        m_waiting = false;
        m_socket.abort();
    });
    // The server sends us the other clients' numbers: nothing for us.
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_socket.readAll(); });
}

void ChangeAnnouncer::announce()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A running timer is not restarted, so steady changes cannot postpone the message:
            // calls at 0, 40 and 90 ms share the one sent at about 100 ms.
            if (!m_gather.isActive())
                m_gather.start();
        },
        Qt::QueuedConnection);
}

void ChangeAnnouncer::send()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.write(MessageFrame::encode(MessageFrame::numberPayload(MSG_BASE_DATA_CHANGED)));
        return;
    }
    // While a connection is in progress this only sets the flag again, so connecting sends one
    // message.
    m_waiting = true;
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        m_socket.connectToHost(m_host, m_port);
}
