#include "rpc/TlsClient.h"

#include "rpc/TlsStream.h"
#include "rpc/TlsTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// A machine that cannot speak TLS at all: every opening is refused with why.
class RefusedTlsClient final : public TlsClient {
public:
    explicit RefusedTlsClient(QString refusal) : m_refusal(std::move(refusal)) {}
    QString refusal() const override { return m_refusal; }
    std::unique_ptr<TlsStream> open(int, const QString &, quint16) override { return nullptr; }

private:
    QString m_refusal;
};

// Loaded once, by its full path in the folder of the running executable: never from the
// current folder or the loader's search path, which the machine's user or environment set.
// nullptr when it cannot be loaded (missing, broken, or OpenSSL missing beside it).
TlsClientPlugin *plugin()
{
    static TlsClientPlugin *const loaded = []() -> TlsClientPlugin * {
        if (!QCoreApplication::instance())
            return nullptr;
        const QString path = QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(TlsClient::PluginFile);
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        const auto entry = reinterpret_cast<TlsClientPlugin::Entry>(dlsym(handle, TlsClientPlugin::EntryName));
        if (!entry) { // another plug-in, or one of another interface: let go
            dlclose(handle);
            return nullptr;
        }
        return entry();
    }();
    return loaded;
}

} // namespace

std::shared_ptr<TlsClient> TlsClient::forFolder(const QString &folder)
{
    if (!QFileInfo::exists(QDir(folder).filePath(QLatin1StringView(AuthorityFile))))
        return nullptr;
    if (TlsClientPlugin *tls = plugin())
        return tls->forFolder(folder);
    return std::make_shared<RefusedTlsClient>(TlsTexts::pluginUnavailable());
}
