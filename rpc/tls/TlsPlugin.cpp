// The TLS plug-in's one export: the machine's side with OpenSSL, for the programs that load it
// at their first link over TLS (TlsClient::forFolder).
#include "rpc/tls/TlsContext.h"

namespace {

class OpenSslClientPlugin final : public TlsClientPlugin {
public:
    std::shared_ptr<TlsClient> forFolder(const QString &folder) override { return TlsClientContext::forFolder(folder); }
};

} // namespace

extern "C" Q_DECL_EXPORT TlsClientPlugin *WMS_TLS_CLIENT_PLUGIN_ENTRY()
{
    static OpenSslClientPlugin plugin;
    return &plugin;
}
