#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class TlsStream;

// A machine's side of TLS as its links see it: the site authority that must have signed the
// server's certificate, and the machine's own certificate and key, beside Data.dat. The work
// is done by the TLS plug-in (rpc/tls/), which brings OpenSSL with it: a program loads it
// from its own folder at the first link over TLS, so that a plain start does not pay for it.
class TlsClient {
public:
    // The three files a machine keeps beside its Data.dat.
    static constexpr const char *AuthorityFile = "site-ca.pem";
    static constexpr const char *CertificateFile = "machine.pem";
    static constexpr const char *KeyFile = "machine.key";
    // The plug-in, beside the program.
    static constexpr const char *PluginFile = "wms-tls.so";

    // nullptr when folder holds no site authority (the link then stays plain). Otherwise the
    // machine's side; when the machine's files are missing or unusable, or the plug-in cannot
    // be loaded, refusal() says so and no connection is attempted.
    static std::shared_ptr<TlsClient> forFolder(const QString &folder);

    virtual ~TlsClient() = default;
    // Why this machine cannot connect at all; empty when it can.
    virtual QString refusal() const = 0;
    // TLS over the connected socket fd, ready for its handshake. The server's certificate
    // must name address; a session kept from the last connection to address:port is offered
    // for resumption. nullptr when it cannot be set up.
    virtual std::unique_ptr<TlsStream> open(int fd, const QString &address, quint16 port) = 0;
};

// What the plug-in exports, by this C name. The name carries the version of the interface
// below: a plug-in built against another one is not found, so never called.
#define WMS_TLS_CLIENT_PLUGIN_ENTRY wms_tls_client_plugin_v1

class TlsClientPlugin {
public:
    static constexpr const char *EntryName = QT_STRINGIFY(WMS_TLS_CLIENT_PLUGIN_ENTRY);
    using Entry = TlsClientPlugin *(*)();

    // As TlsClient::forFolder, for a folder that holds a site authority.
    virtual std::shared_ptr<TlsClient> forFolder(const QString &folder) = 0;

protected:
    ~TlsClientPlugin() = default;
};
