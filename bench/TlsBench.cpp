// tls: the link over TLS against the same link plain, on one wms-appserver in one run with
// the client and the server on the same CPUs: a trivial call, the cache copy of 200,000
// goods, and a new connection with its handshake, full and resumed. The site's certificates
// are made by wms-site.
#include "bench/Bench.h"

#include "rpc/SocketConnection.h"
#include "rpc/TlsClient.h"
#include "rpc/Wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int rounds = 9;        // the kinds alternate within a round; medians of the ratios
constexpr int callsPerRound = 1000;
constexpr int copyRounds = 5;
constexpr int connections = 200; // per kind of handshake
constexpr int goods = 200000;

void site(const QStringList &args)
{
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + u"/wms-site"_s, args);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        throw Bench::Failure(u"wms-site %1 failed: %2"_s.arg(args.join(u' '),
                                                            QString::fromUtf8(tool.readAllStandardError())));
}

void open(TSocketConnection &link, int port, std::shared_ptr<TlsClient> tls)
{
    link.Address = u"127.0.0.1"_s;
    link.Port = port;
    link.ServerName = u"QvWMSServer.QvWMSService"_s;
    link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    link.Tls = std::move(tls);
    link.Open();
}

double trivialCalls(TSocketConnection &link)
{
    QVariantList args;
    const auto call = [&] {
        args = {u"select 1 as one"_s, QVariant()};
        if (link.Call(u"SelectData"_s, args).toLongLong() != 0)
            throw Bench::Failure(u"the trivial select failed"_s);
    };
    for (int i = 0; i < 100; ++i)
        call();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < callsPerRound; ++i)
        call();
    return double(timer.nsecsElapsed()) / 1000.0 / callsPerRound;
}

// The cache copy's transfer: every piece checked for size as it arrives, nothing kept.
double copyMs(TSocketConnection &link)
{
    qint64 bytes = 0;
    Wire::CallbackSink sink([&](QByteArrayView piece) { bytes += piece.size(); });
    QVariantList args{u"Select * from CD_SpList"_s, QVariant()};
    int sunk = -1;
    QElapsedTimer timer;
    timer.start();
    if (link.Call(u"SelectData"_s, args, &sink, &sunk).toLongLong() != 0 || sunk != 1 || bytes < goods)
        throw Bench::Failure(u"the copy of CD_SpList failed"_s);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Microseconds to open a link (connect, handshake, object opened), one of each kind in turn
// so that the machine's load falls on all alike.
QList<QList<double>> openings(int port, const QList<std::function<std::shared_ptr<TlsClient>()>> &kinds)
{
    QList<QList<double>> us(kinds.size());
    for (int i = 0; i < connections; ++i) {
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            TSocketConnection link;
            auto tls = kinds[k]();
            QElapsedTimer timer;
            timer.start();
            open(link, port, tls);
            us[k].append(double(timer.nsecsElapsed()) / 1000.0);
        }
    }
    return us;
}

} // namespace

BENCH(tls)
{
    QTemporaryDir dir;
    const QString siteDir = dir.filePath(u"site"_s);
    site({u"init"_s, siteDir});
    site({u"server"_s, siteDir, u"--name"_s, u"bench"_s, u"--ip"_s, u"127.0.0.1"_s});
    site({u"client"_s, siteDir, u"--name"_s, u"bench-machine"_s});
    const QString machine = siteDir + u"/clients/bench-machine"_s;

    const QList<int> cpus = Bench::allowedCpus();
    const int clientCpu = cpus.size() > 1 ? cpus[cpus.size() - 2] : cpus.last();
    Bench::pinThisThread(clientCpu);
    const auto unpin = qScopeGuard([] { Bench::pinThisThread(-1); });
    Bench::AppServer server(cpus.last());
    server.start(dir.filePath(u"wms.db"_s),
                 {u"--goods"_s, QString::number(goods), u"--tls-cert"_s, siteDir + u"/server.pem"_s, u"--tls-key"_s,
                  siteDir + u"/server.key"_s, u"--tls-ca"_s, siteDir + u"/ca.pem"_s, u"--tls-crl"_s,
                  siteDir + u"/crl.pem"_s});
    Bench::print(u"  client on CPU %1, wms-appserver on CPU %2; medians of alternating rounds"_s.arg(clientCpu).arg(
        cpus.last()));

    const auto machineContext = [&] { return TlsClient::forFolder(machine); };
    TSocketConnection plain;
    TSocketConnection tls;
    open(plain, server.port(), nullptr);
    open(tls, server.port(), machineContext());

    QList<double> plainUs, tlsUs, callRatios;
    for (int round = 0; round < rounds; ++round) {
        plainUs.append(trivialCalls(plain));
        tlsUs.append(trivialCalls(tls));
        callRatios.append(tlsUs.last() / plainUs.last());
    }
    QList<double> plainMs, tlsMs, copyRatios;
    for (int round = 0; round < copyRounds; ++round) {
        plainMs.append(copyMs(plain));
        tlsMs.append(copyMs(tls));
        copyRatios.append(tlsMs.last() / plainMs.last());
    }
    // Full: a context of its own for each link, as a shell that starts anew. Resumed: one
    // context kept, as the shell's link reopening after an idle close.
    const auto kept = machineContext();
    const QList<QList<double>> opened =
        openings(server.port(), {machineContext, [&] { return kept; }, [] { return nullptr; }});
    const QList<double> &full = opened[0];
    const QList<double> &resumed = opened[1];
    const QList<double> &plainOpen = opened[2];

    Bench::print(u"  trivial SelectData: plain %1 us, TLS %2 us (%3 rounds of %4 calls)"_s
                     .arg(Bench::median(plainUs), 0, 'f', 1)
                     .arg(Bench::median(tlsUs), 0, 'f', 1)
                     .arg(rounds)
                     .arg(callsPerRound));
    Bench::print(u"  copy of %1 goods (Select * from CD_SpList, streamed): plain %2 ms, TLS %3 ms"_s.arg(goods)
                     .arg(Bench::median(plainMs), 0, 'f', 1)
                     .arg(Bench::median(tlsMs), 0, 'f', 1));
    Bench::print(u"  opening a link (connect, handshake, object): plain %1 ms, TLS full handshake %2 ms, "
                 "TLS resumed %3 ms (medians of %4)"_s
                     .arg(Bench::median(plainOpen) / 1000.0, 0, 'f', 2)
                     .arg(Bench::median(full) / 1000.0, 0, 'f', 2)
                     .arg(Bench::median(resumed) / 1000.0, 0, 'f', 2)
                     .arg(connections));
    Bench::target(u"trivial call TLS / plain"_s, Bench::median(callRatios), 1.3);
    Bench::target(u"copy of 200,000 goods TLS / plain"_s, Bench::median(copyRatios), 1.2);
    Bench::target(u"new TLS connection with a full handshake, ms"_s, Bench::median(full) / 1000.0, 5.0);
    Bench::target(u"new TLS connection, session resumed, ms"_s, Bench::median(resumed) / 1000.0, 5.0);
}
