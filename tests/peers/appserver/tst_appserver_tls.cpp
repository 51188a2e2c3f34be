// The real wms-appserver over TLS with certificates the real wms-site made: who is served,
// who is refused and what the machine is told, what a relay in between can see or do, and
// that connections which never finish their handshake neither hold nor shut out anybody.

#include "AppServerCalls.h"
#include "ServerProcess.h"
#include "rpc/FrameChannel.h"
#include "rpc/NumericAddress.h"
#include "rpc/Raised.h"
#include "rpc/tls/TlsContext.h"
#include "rpc/tls/TlsSession.h"
#include "support/LoopbackSockets.h"
#include "support/SiteFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Whether the peer closed fd within the bound (end of stream or a reset).
bool closedWithin(int fd, int ms)
{
    QDeadlineTimer deadline(ms);
    char scrap[4096];
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            continue;
        const ssize_t n = ::recv(fd, scrap, sizeof scrap, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

std::unique_ptr<TSocketConnection> link(int port, const QString &machineFolder, int port2 = 0)
{
    auto link = std::make_unique<TSocketConnection>();
    link->Address = u"127.0.0.1"_s;
    link->Port = port2 ? port2 : port;
    link->ServerName = u"QvWMSServer.QvWMSService"_s;
    link->ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    link->connectTimeoutMs = 10000;
    if (!machineFolder.isEmpty())
        link->Tls = TlsClientContext::forFolder(machineFolder);
    return link;
}

// The error a machine gets when it opens the link; "none" when it was served.
QString refusalFor(TSocketConnection &l)
{
    QString text;
    const QString kind = raisedBy([&] {
        l.Open();
        if (selectData(l, u"select 1"_s).code != 0)
            throw ERemoteError(u"select failed"_s);
    }, &text);
    return kind == u"none"_s ? kind : text;
}

// A TCP relay on loopback for one connection at a time: it copies both ways and keeps what
// it saw; told to, it changes one byte the client sends.
class TcpRelay final {
public:
    explicit TcpRelay(int target, qsizetype corruptAt = -1) : m_target(target), m_corruptAt(corruptAt)
    {
        m_listener = LoopbackSockets::listenOn(&m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~TcpRelay()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    QByteArray seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    void run()
    {
        while (!m_stop) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = LoopbackSockets::connectTo(m_target);
            qsizetype fromClient = 0;
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[16384];
            for (bool open = server >= 0; open && !m_stop;) {
                if (::poll(p, 2, 100) <= 0)
                    continue;
                for (int side = 0; side < 2 && open; ++side) {
                    if (!p[side].revents)
                        continue;
                    const ssize_t n = ::recv(p[side].fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    if (side == 0 && m_corruptAt >= fromClient && m_corruptAt < fromClient + n)
                        buffer[m_corruptAt - fromClient] ^= 0x5A;
                    if (side == 0)
                        fromClient += n;
                    {
                        std::lock_guard lock(m_mutex);
                        m_seen.append(buffer, n);
                    }
                    if (::send(p[1 - side].fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                        open = false;
                }
            }
            ::close(client);
            if (server >= 0)
                ::close(server);
        }
    }

    int m_target;
    qsizetype m_corruptAt;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_seen;
    std::thread m_thread;
};

// A man in the middle: it takes the machine's TLS connection with a certificate of its own,
// to pass on what it reads. It records whether any machine finished a handshake with it.
class TlsImpostor final {
public:
    explicit TlsImpostor(std::shared_ptr<TlsServerContext> context) : m_context(std::move(context))
    {
        m_listener = LoopbackSockets::listenOn(&m_port);
        m_thread = std::thread([this] { run(); });
    }
    ~TlsImpostor()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    bool fooledSomeone() const { return m_fooled; }

private:
    void run()
    {
        for (;;) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            const timeval bound{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            auto session = TlsSession::forServer(m_context, client);
            TlsSession::Step step = TlsSession::Step::WantRead;
            while (step == TlsSession::Step::WantRead || step == TlsSession::Step::WantWrite) {
                step = session->handshake();
                if (step == TlsSession::Step::WantRead) {
                    pollfd p{client, POLLIN, 0};
                    if (::poll(&p, 1, 5000) <= 0)
                        break;
                }
            }
            // The machine sends its first request only once it has accepted the server.
            char scrap[64];
            TlsSession::Step wait;
            if (step == TlsSession::Step::Done && session->read(scrap, sizeof scrap, &wait) > 0)
                m_fooled = true;
            session.reset();
            ::close(client);
        }
    }

    std::shared_ptr<TlsServerContext> m_context;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_fooled{false};
    std::thread m_thread;
};

// Two network namespaces of the test's own joined by a veth pair: the server's at 10.77.0.1
// and the client's at 10.77.0.2, so that a client reaches the server from another address
// than loopback without touching this machine's own network.
class NamespacePair final {
public:
    NamespacePair()
        : m_server(u"wms27s%1"_s.arg(QCoreApplication::applicationPid()))
        , m_client(u"wms27c%1"_s.arg(QCoreApplication::applicationPid()))
    {
        const QString serverEnd = u"w27s%1"_s.arg(QCoreApplication::applicationPid());
        const QString clientEnd = u"w27c%1"_s.arg(QCoreApplication::applicationPid());
        m_ready = ip({u"netns"_s, u"add"_s, m_server}) && ip({u"netns"_s, u"add"_s, m_client})
                  && ip({u"link"_s, u"add"_s, serverEnd, u"netns"_s, m_server, u"type"_s, u"veth"_s, u"peer"_s,
                         u"name"_s, clientEnd, u"netns"_s, m_client})
                  && ip({u"-n"_s, m_server, u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, serverEnd})
                  && ip({u"-n"_s, m_client, u"addr"_s, u"add"_s, u"10.77.0.2/24"_s, u"dev"_s, clientEnd})
                  && ip({u"-n"_s, m_server, u"link"_s, u"set"_s, serverEnd, u"up"_s})
                  && ip({u"-n"_s, m_client, u"link"_s, u"set"_s, clientEnd, u"up"_s});
    }
    ~NamespacePair()
    {
        ip({u"netns"_s, u"del"_s, m_server});
        ip({u"netns"_s, u"del"_s, m_client});
    }
    bool ready() const { return m_ready; }
    QString why() const { return m_why; }
    QString serverNamespace() const { return m_server; }

    // Runs f on a thread inside the client's namespace; false when it could not enter.
    bool inClient(const std::function<void()> &f)
    {
        bool entered = false;
        std::thread t([&] {
            const int fd = ::open(QFile::encodeName(u"/run/netns/"_s + m_client).constData(), O_RDONLY | O_CLOEXEC);
            entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0)
                ::close(fd);
            if (entered)
                f();
        });
        t.join();
        return entered;
    }

private:
    bool ip(const QStringList &arguments)
    {
        QProcess process;
        process.start(u"ip"_s, arguments);
        const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
                        && process.exitCode() == 0;
        if (!ok && m_why.isEmpty())
            m_why = u"ip %1: %2"_s.arg(arguments.join(u' '),
                                       process.errorString() + QString::fromLocal8Bit(process.readAllStandardError()));
        return ok;
    }

    QString m_server;
    QString m_client;
    QString m_why;
    bool m_ready = false;
};

// wms-appserver inside a namespace, bound to its address there.
class ServerInNamespace final {
public:
    ~ServerInNamespace()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool start(const QString &netns, const QStringList &extra, QString *why)
    {
        m_process.start(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, netns, QStringLiteral(WMS_BIN_DIR "/wms-appserver"),
                                             u"--database"_s, m_dir.filePath(u"wms.db"_s), u"--demo"_s, u"--goods"_s,
                                             u"10"_s, u"--bind"_s, u"10.77.0.1"_s, u"--port"_s, u"0"_s}
                                     + extra);
        static const QRegularExpression ready(u"listening on 10\\.77\\.0\\.1:(\\d+)\\n"_s);
        QDeadlineTimer deadline(30000);
        QString out;
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
            if (const auto match = ready.match(out); match.hasMatch()) {
                m_port = match.captured(1).toInt();
                return true;
            }
        }
        *why = out + standardError();
        return false;
    }
    int port() const { return m_port; }
    QString standardError()
    {
        m_stderr += QString::fromUtf8(m_process.readAllStandardError());
        return m_stderr;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_stderr;
    int m_port = 0;
};

bool raiseDescriptorLimit(rlim_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
        limit.rlim_max = wanted; // as root the hard limit may rise too
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
    }
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace

class tst_AppServerTls : public QObject {
    Q_OBJECT

    SiteFixture m_site;
    SiteFixture m_otherSite;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_site.make({u"till1"_s}, &why) && m_otherSite.make({u"stranger"_s}, &why), qPrintable(why));
        QVERIFY2(m_site.client(u"expired"_s, {u"--start"_s, u"2020-01-01"_s, u"--days"_s, u"30"_s}, &why),
                 qPrintable(why));
    }

    // The site tool's files: keys for nobody else to read, and the server's names as given.
    void siteToolFiles()
    {
        for (const QString &key : {m_site.file(u"ca.key"_s), m_site.file(u"server.key"_s),
                                   m_site.machineFolder(u"till1"_s) + u"/machine.key"_s})
            QCOMPARE(QFileInfo(key).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                      | QFile::WriteUser),
                     QFile::Permissions());
        QString why;
        QVERIFY(!m_site.init(&why)); // a second authority would shut every machine out
        QVERIFY2(why.contains(u"already holds a site authority"_s), qPrintable(why));
        QVERIFY(!m_site.client(u"../escape"_s, {}, &why));
        QVERIFY(!QFileInfo::exists(m_site.file(u"escape"_s)));
        QVERIFY(!m_site.server({u"not-an-address"_s}, {}, &why));
    }

    // Each revocation keeps those before it, and revoking a machine again adds nothing; the
    // list is signed by the site's authority.
    void revocationListKeepsEveryMachine()
    {
        SiteFixture site;
        QString why;
        QVERIFY2(site.make({u"a"_s, u"b"_s}, &why), qPrintable(why));
        const auto entries = [&] {
            QFile file(site.file(u"crl.pem"_s));
            if (!file.open(QIODevice::ReadOnly))
                return -3;
            const QByteArray pem = file.readAll();
            BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
            X509_CRL *crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
            QFile caFile(site.file(u"ca.pem"_s));
            caFile.open(QIODevice::ReadOnly);
            const QByteArray caPem = caFile.readAll();
            bio = BIO_new_mem_buf(caPem.constData(), int(caPem.size()));
            X509 *ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
            const bool signedByCa = crl && ca && X509_CRL_verify(crl, X509_get0_pubkey(ca)) == 1;
            const STACK_OF(X509_REVOKED) *revoked = signedByCa ? X509_CRL_get_REVOKED(crl) : nullptr;
            const int count = !signedByCa ? -2 : revoked ? sk_X509_REVOKED_num(revoked) : 0;
            X509_CRL_free(crl);
            X509_free(ca);
            return count;
        };
        QCOMPARE(entries(), 0);
        QVERIFY2(site.revoke(u"a"_s, &why), qPrintable(why));
        QCOMPARE(entries(), 1);
        QVERIFY2(site.revoke(u"b"_s, &why) && site.revoke(u"a"_s, &why), qPrintable(why));
        QCOMPARE(entries(), 2);
        QVERIFY(!site.revoke(u"nobody"_s, &why));
        QCOMPARE(entries(), 2);
    }

    // An enrolled machine is served over TLS; on the same port a plain client on this machine
    // still is; and a relay between them sees nothing of the statement or its answer.
    void enrolledMachineServed()
    {
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        TcpRelay relay(server.port());
        auto l = link(server.port(), m_site.machineFolder(u"till1"_s), relay.port());
        l->Open();
        const Answer answer = selectData(*l, u"select 'marker-5f1c' as m"_s);
        QCOMPARE(answer.code, 0);
        QCOMPARE(answer.packet().rows.value(0).value(0).toString(), u"marker-5f1c"_s);
        const QByteArray seen = relay.seen();
        QVERIFY(seen.size() > 500);
        QVERIFY(!seen.contains("marker-5f1c"));
        QVERIFY(!seen.contains("SelectData"));
        QVERIFY(!seen.contains("QvWMSServer"));
        QCOMPARE(selectData(*connectTo(server.port()), u"select 1"_s).code, 0);
    }

    void refusedMachines_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("otherAuthority");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("not enrolled") << u"none"_s << false << u"本机尚未登记，无法连接服务器！"_s;
        QTest::newRow("expired") << u"expired"_s << false << u"本机证书已过期，无法连接服务器！"_s;
        QTest::newRow("other authority") << u"stranger"_s << true << u"服务器不接受本机证书，无法连接服务器！"_s;
    }
    // Refused before any call, and told why in Chinese; the server goes on serving others.
    void refusedMachines()
    {
        QFETCH(QString, machine);
        QFETCH(bool, otherAuthority);
        QFETCH(QString, refusal);
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        QTemporaryDir folder;
        if (machine == u"none"_s) {
            QVERIFY(QFile::copy(m_site.file(u"ca.pem"_s), folder.filePath(u"site-ca.pem"_s)));
        } else {
            const SiteFixture &site = otherAuthority ? m_otherSite : m_site;
            QVERIFY(site.installMachine(machine, folder.path()));
            // That machine trusts our server, but our server does not know it.
            if (otherAuthority)
                QVERIFY(QFile::remove(folder.filePath(u"site-ca.pem"_s))
                        && QFile::copy(m_site.file(u"ca.pem"_s), folder.filePath(u"site-ca.pem"_s)));
        }
        auto l = link(server.port(), folder.path());
        const QString text = refusalFor(*l);
        QVERIFY2(text.contains(refusal), qPrintable(text));
        QVERIFY(!l->Connected());
        QCOMPARE(refusalFor(*link(server.port(), m_site.machineFolder(u"till1"_s))), u"none"_s);
    }

    // The machine checks its own certificate's dates, and so does the server when a machine
    // sends an expired one anyway.
    void serverRefusesExpiredCertificate()
    {
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        const auto context = TlsClientContext::forFolder(m_site.machineFolder(u"expired"_s));
        QCOMPARE(context->refusal(), u"本机证书已过期，无法连接服务器！"_s);
        FrameChannel channel;
        bool timedOut = false;
        QDeadlineTimer deadline(10000);
        QVERIFY(channel.connectTo(*NumericAddress::parse(u"127.0.0.1"_s), quint16(server.port()), deadline, &why, &timedOut,
                                  context));
        QCOMPARE(channel.write(Wire::encodeCreate(u"QvWMSServer.QvWMSService"_s,
                                                  u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s), deadline),
                 FrameChannel::Status::Ok);
        QByteArray body;
        QCOMPARE(channel.read(body, deadline), FrameChannel::Status::Closed);
        QCOMPARE(channel.closedReason(), u"本机证书已过期，无法连接服务器！"_s);
    }

    // A machine that connects again resumes its session: no certificate is sent or checked
    // anew. A new context (a shell started anew) makes a full handshake.
    void sessionResumed()
    {
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        const auto context = TlsClientContext::forFolder(m_site.machineFolder(u"till1"_s));
        const auto openOnce = [&](const std::shared_ptr<TlsClientContext> &tls) {
            FrameChannel channel;
            bool timedOut = false;
            QDeadlineTimer deadline(10000);
            QByteArray body;
            const bool ok = channel.connectTo(*NumericAddress::parse(u"127.0.0.1"_s), quint16(server.port()), deadline, &why,
                                              &timedOut, tls)
                            && channel.write(Wire::encodeCreate(u"QvWMSServer.QvWMSService"_s,
                                                                u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s),
                                             deadline) == FrameChannel::Status::Ok
                            && channel.read(body, deadline) == FrameChannel::Status::Ok;
            return ok ? (channel.resumedTls() ? u"resumed"_s : u"full"_s) : why;
        };
        QCOMPARE(openOnce(context), u"full"_s);
        QCOMPARE(openOnce(context), u"resumed"_s);
        QCOMPARE(openOnce(TlsClientContext::forFolder(m_site.machineFolder(u"till1"_s))), u"full"_s);
    }

    // Revoked and the server told (SIGHUP): the machine is refused from its next connection,
    // and the link it holds open is cut at its next call.
    void revokedMachineRefusedAfterReload()
    {
        QString why;
        QVERIFY2(m_site.client(u"till2"_s, {}, &why), qPrintable(why));
        ServerProcess server;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        QCOMPARE(refusalFor(*link(server.port(), m_site.machineFolder(u"till2"_s))), u"none"_s);
        auto held = link(server.port(), m_site.machineFolder(u"till2"_s));
        auto kept = link(server.port(), m_site.machineFolder(u"till1"_s));
        held->Open();
        kept->Open();
        QVERIFY2(m_site.revoke(u"till2"_s, &why), qPrintable(why));
        QCOMPARE(refusalFor(*link(server.port(), m_site.machineFolder(u"till2"_s))), u"none"_s); // not read yet
        ::kill(pid_t(server.processId()), SIGHUP);
        QTRY_VERIFY_WITH_TIMEOUT(server.standardError().contains(u"read the TLS files again"_s), 10000);
        const QString text = refusalFor(*link(server.port(), m_site.machineFolder(u"till2"_s)));
        QVERIFY2(text.contains(u"本机证书已被吊销，无法连接服务器！"_s), qPrintable(text));
        QCOMPARE(raisedBy([&] { selectData(*held, u"select 1"_s); }), u"socket"_s);
        QCOMPARE(selectData(*kept, u"select 1"_s).code, 0);
        QCOMPARE(refusalFor(*link(server.port(), m_site.machineFolder(u"till1"_s))), u"none"_s);
    }

    void refusedServers_data()
    {
        QTest::addColumn<QString>("serverSite");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("other authority") << u"other"_s << QStringList{u"127.0.0.1"_s}
                                         << u"服务器证书无法验证，连接已拒绝！"_s;
        QTest::newRow("wrong address") << u"ours"_s << QStringList{u"127.0.0.2"_s}
                                       << u"服务器证书与服务器地址不符，连接已拒绝！"_s;
        QTest::newRow("expired") << u"expired"_s << QStringList{u"127.0.0.1"_s}
                                 << u"服务器证书无法验证，连接已拒绝！"_s;
    }
    // A server whose certificate does not verify, or names another address, is refused.
    void refusedServers()
    {
        QFETCH(QString, serverSite);
        QFETCH(QStringList, addresses);
        QFETCH(QString, refusal);
        SiteFixture scratch;
        QString why;
        SiteFixture *site = serverSite == u"other"_s ? &m_otherSite : &scratch;
        if (site == &scratch) {
            // A server certificate of our authority, made into a folder of its own.
            QVERIFY(QFile::copy(m_site.file(u"ca.pem"_s), scratch.file(u"ca.pem"_s)));
            QVERIFY(QFile::copy(m_site.file(u"ca.key"_s), scratch.file(u"ca.key"_s)));
            QVERIFY(QFile::copy(m_site.file(u"crl.pem"_s), scratch.file(u"crl.pem"_s)));
            const QStringList validity = serverSite == u"expired"_s
                                             ? QStringList{u"--start"_s, u"2020-01-01"_s, u"--days"_s, u"30"_s}
                                             : QStringList{};
            QVERIFY2(scratch.server(addresses, validity, &why), qPrintable(why));
        }
        // The server knows our machines either way; only its own certificate is wrong.
        QStringList options = site->serverOptions();
        options[5] = m_site.file(u"ca.pem"_s);
        options[7] = m_site.file(u"crl.pem"_s);
        ServerProcess server;
        QVERIFY2(server.start(options, &why), qPrintable(why));
        auto l = link(server.port(), m_site.machineFolder(u"till1"_s));
        const QString text = refusalFor(*l);
        QVERIFY2(text.contains(refusal), qPrintable(text));
    }

    // A relay that ends the machine's TLS with a certificate of its own learns nothing: the
    // machine refuses it before sending a request, whether its certificate is of another
    // authority or an enrolled machine's own.
    void manInTheMiddleRefused_data()
    {
        QTest::addColumn<bool>("withMachineCertificate");
        QTest::newRow("other authority") << false;
        QTest::newRow("an enrolled machine's certificate") << true;
    }
    void manInTheMiddleRefused()
    {
        QFETCH(bool, withMachineCertificate);
        QString why;
        const QString till = m_site.machineFolder(u"till1"_s);
        const TlsServerFiles files =
            withMachineCertificate
                ? TlsServerFiles{till + u"/machine.pem"_s, till + u"/machine.key"_s, m_site.file(u"ca.pem"_s), {}}
                : TlsServerFiles{m_otherSite.file(u"server.pem"_s), m_otherSite.file(u"server.key"_s),
                                 m_site.file(u"ca.pem"_s), {}};
        const auto context = TlsServerContext::load(files, &why);
        QVERIFY2(context, qPrintable(why));
        TlsImpostor impostor(context);
        const QString text = refusalFor(*link(impostor.port(), till));
        QVERIFY2(text.contains(u"服务器证书"_s) && text.contains(u"连接已拒绝！"_s), qPrintable(text));
        QVERIFY(!impostor.fooledSomeone());
    }

    // Bytes that are no handshake, before it or inside it: that connection closes, nothing
    // else changes.
    void garbageAroundHandshake_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<int>("corruptAt");
        QByteArray noise(300, Qt::Uninitialized);
        QRandomGenerator generator(27);
        for (char &c : noise)
            c = char(generator.bounded(256));
        QTest::newRow("noise as a frame") << QByteArray("\x10") + noise << -1;
        QTest::newRow("a handshake record of noise") << QByteArray("\x16\x03\x01\x01\x00") + noise << -1;
        QTest::newRow("a record longer than any") << QByteArray("\x16\x03\x01\xff\xff") + noise << -1;
        QTest::newRow("one byte changed in the hello") << QByteArray() << 60;
        QTest::newRow("one byte changed after the hello") << QByteArray() << 600;
    }
    void garbageAroundHandshake()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(int, corruptAt);
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        if (!prefix.isEmpty()) {
            const int fd = LoopbackSockets::connectTo(server.port());
            QVERIFY(fd >= 0);
            QCOMPARE(::send(fd, prefix.constData(), size_t(prefix.size()), MSG_NOSIGNAL), ssize_t(prefix.size()));
            // The server ends it well before the handshake deadline.
            QVERIFY(closedWithin(fd, 5000));
            ::close(fd);
        } else {
            TcpRelay relay(server.port(), corruptAt);
            const QString text = refusalFor(*link(server.port(), m_site.machineFolder(u"till1"_s), relay.port()));
            QVERIFY2(text != u"none"_s, "a changed byte went through unnoticed");
        }
        QCOMPARE(refusalFor(*link(server.port(), m_site.machineFolder(u"till1"_s))), u"none"_s);
    }

    // 5,000 connections that never begin a handshake, and one stopped inside it: a machine is
    // still served at once beside them, and the server closes them all at its deadline.
    void handshakeDeadline()
    {
        constexpr int Silent = 5000;
        if (!raiseDescriptorLimit(2 * Silent + 1000))
            QSKIP("cannot raise the descriptor limit far enough for both ends");
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions(), &why), qPrintable(why));
        LoopbackSockets::Silent silent;
        QElapsedTimer sinceOpened;
        sinceOpened.start();
        QVERIFY(silent.open(server.port(), Silent));
        const int halfway = LoopbackSockets::connectTo(server.port());
        const QByteArray hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
        QCOMPARE(::send(halfway, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL), ssize_t(hello.size()));
        silent.add(halfway);

        QElapsedTimer served;
        served.start();
        auto l = link(server.port(), m_site.machineFolder(u"till1"_s));
        l->Open();
        QCOMPARE(selectData(*l, u"select 1"_s).code, 0);
        qInfo("a machine served beside %d silent connections in %lld ms", Silent, served.elapsed());
        // Before their deadline none of them was dropped.
        if (sinceOpened.elapsed() < 9000)
            QCOMPARE(silent.closedByServer(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(silent.closedByServer(), silent.count(), 30000);
        QVERIFY2(sinceOpened.elapsed() >= 9500, "closed before the deadline");
        QCOMPARE(selectData(*l, u"select 2"_s).code, 0); // the machine that began stays
    }

    // With every place taken by connections that never began, a machine still gets in: the
    // one that waited longest makes room.
    void silentConnectionsDoNotShutOut()
    {
        ServerProcess server;
        QString why;
        QVERIFY2(server.start(m_site.serverOptions() + QStringList{u"--max-connections"_s, u"20"_s}, &why),
                 qPrintable(why));
        LoopbackSockets::Silent silent;
        QVERIFY(silent.open(server.port(), 20));
        auto l = link(server.port(), m_site.machineFolder(u"till1"_s));
        QCOMPARE(refusalFor(*l), u"none"_s);
        QCOMPARE(silent.closedByServer(), 1);
    }

    // From another machine's address plain TCP is refused, and the client told so, unless
    // the server allows it (and then says so at start); TLS is served from anywhere.
    void plainFromNetworkRefused()
    {
        NamespacePair net;
        if (!net.ready())
            QSKIP(qPrintable(u"cannot make network namespaces here (%1)"_s.arg(net.why())));
        SiteFixture site;
        QString why;
        QVERIFY2(site.init(&why) && site.server({u"10.77.0.1"_s}, {}, &why) && site.client(u"till9"_s, {}, &why),
                 qPrintable(why));
        const auto from = [&](int port, const QString &folder) {
            QString result;
            const bool entered = net.inClient([&] {
                auto l = link(port, folder);
                l->Address = u"10.77.0.1"_s;
                result = refusalFor(*l);
            });
            return entered ? result : u"could not enter the namespace"_s;
        };
        ServerInNamespace strict;
        QVERIFY2(strict.start(net.serverNamespace(), site.serverOptions(), &why), qPrintable(why));
        const QString plain = from(strict.port(), QString());
        QVERIFY2(plain.contains(u"服务器只接受已登记机器的加密连接，连接已拒绝！"_s), qPrintable(plain));
        QCOMPARE(from(strict.port(), site.machineFolder(u"till9"_s)), u"none"_s);
        QVERIFY(!strict.standardError().contains(u"--allow-plain"_s));

        ServerInNamespace open;
        QVERIFY2(open.start(net.serverNamespace(), {u"--allow-plain"_s}, &why), qPrintable(why));
        QCOMPARE(from(open.port(), QString()), u"none"_s);
        QVERIFY2(open.standardError().contains(u"warning: --allow-plain"_s), qPrintable(open.standardError()));
    }

    // Options that do not fit together stop the server before it serves.
    void tlsOptionsChecked_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("cert alone") << QStringList{u"--tls-cert"_s, u"x.pem"_s} << u"go together"_s;
        QTest::newRow("crl alone") << QStringList{u"--tls-crl"_s, u"x.pem"_s} << u"--tls-crl needs"_s;
    }
    void tlsOptionsChecked()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        ServerProcess server;
        QString why;
        QVERIFY(!server.start(options, &why));
        QVERIFY2(why.contains(message), qPrintable(why));
    }

    // A key that is not the certificate's, or a revocation list that does not load: the
    // server does not start; on SIGHUP it keeps what is in force.
    void badTlsFilesRefused()
    {
        QString why;
        ServerProcess wrongKey;
        QStringList options = m_site.serverOptions();
        options[3] = m_site.file(u"ca.key"_s);
        QVERIFY(!wrongKey.start(options, &why));
        QVERIFY2(why.contains(u"cannot use the certificate"_s), qPrintable(why));

        SiteFixture copy;
        for (const QString &name : {u"ca.pem"_s, u"ca.key"_s, u"crl.pem"_s, u"server.pem"_s, u"server.key"_s})
            QVERIFY(QFile::copy(m_site.file(name), copy.file(name)));
        ServerProcess server;
        QVERIFY2(server.start(copy.serverOptions(), &why), qPrintable(why));
        QFile crl(copy.file(u"crl.pem"_s));
        QVERIFY(crl.open(QIODevice::WriteOnly | QIODevice::Truncate));
        crl.close();
        ::kill(pid_t(server.processId()), SIGHUP);
        QTRY_VERIFY_WITH_TIMEOUT(server.standardError().contains(u"kept the TLS files in force"_s), 10000);
        QCOMPARE(refusalFor(*link(server.port(), m_site.machineFolder(u"till1"_s))), u"none"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AppServerTls)
#include "tst_appserver_tls.moc"
