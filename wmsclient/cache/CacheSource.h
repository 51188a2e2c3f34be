#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class TSocketConnection;
class TlsClient;
namespace PacketFile {
class Writer;
}

// Where the cache's rows come from: the shell's own link on the main thread, or a link of a
// worker thread's own for the background refresh. A non-zero result code raises with the
// code's message.
class CacheSource {
public:
    virtual ~CacheSource() = default;
    // The packet of a select, whole.
    virtual QByteArray select(const QString &sql) = 0;
    // The packet of a select, written to file as it arrives; the caller commits the file.
    virtual void selectTo(PacketFile::Writer &file, const QString &sql) = 0;
};

// Through RemoteSelectPacket and RemoteSelectDataTo.
class ShellLinkSource final : public CacheSource {
public:
    QByteArray select(const QString &sql) override;
    void selectTo(PacketFile::Writer &file, const QString &sql) override;
};

// Opens a link of the caller's own to the application server object at address:port, as the
// shell's is, with the same TLS context when one is given. Raises when it cannot.
void OpenOwnLink(TSocketConnection &link, const QString &address, int port,
                 std::shared_ptr<TlsClient> tls = {});

// Over a link the caller owns and opened.
class OwnLinkSource final : public CacheSource {
public:
    explicit OwnLinkSource(TSocketConnection &link)
        : m_link(link)
    {
    }
    QByteArray select(const QString &sql) override;
    void selectTo(PacketFile::Writer &file, const QString &sql) override;

private:
    TSocketConnection &m_link;
};
