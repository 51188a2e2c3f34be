// The client's own parsing of a numeric address takes what the toolkit's network module takes
// (the servers still parse with it), so an address in Data.ini means the same to both.
#include "rpc/NumericAddress.h"

#include <QHostAddress>
#include <QTest>

#include <arpa/inet.h>

using namespace Qt::StringLiterals;

class tst_NumericAddress final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheNetworkModule_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"127.0.0.1", "10.1.2.3", "127.1", "0177.0.0.1", "0x7f.0.0.1", " 127.0.0.1 ",
                                 "255.255.255.255", "256.1.1.1", "1.2.3.4.5", "1.2.3.", "1.2.3.4 x", "1.2.3 .4",
                                 "::1", "FE80::A", "fe80::1%7", "::ffff:1.2.3.4", "[::1]", "1::2::3", "localhost",
                                 "", " ", "一.二.三.四"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void sameAsTheNetworkModule()
    {
        QFETCH(QString, text);
        QHostAddress reference;
        const bool valid = reference.setAddress(text);
        const std::optional<NumericAddress> ours = NumericAddress::parse(text);
        QCOMPARE(ours.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(ours->toString(), reference.toString());
        sockaddr_storage storage;
        const socklen_t length = ours->socketAddress(4711, &storage);
        QCOMPARE(int(storage.ss_family), reference.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET);
        if (storage.ss_family == AF_INET) {
            QCOMPARE(length, socklen_t(sizeof(sockaddr_in)));
            const auto *in4 = reinterpret_cast<const sockaddr_in *>(&storage);
            QCOMPARE(ntohs(in4->sin_port), 4711);
            QCOMPARE(ntohl(in4->sin_addr.s_addr), reference.toIPv4Address());
        } else {
            QCOMPARE(length, socklen_t(sizeof(sockaddr_in6)));
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
            QCOMPARE(ntohs(in6->sin6_port), 4711);
            const Q_IPV6ADDR bytes = reference.toIPv6Address();
            QVERIFY(memcmp(&in6->sin6_addr, &bytes, sizeof bytes) == 0);
            QCOMPARE(in6->sin6_scope_id, reference.scopeId().toUInt());
        }
    }
    // The network module lets a blank follow a dot; an address with a blank inside is refused
    // here, as a nul inside is, so that no part of what Data.ini says is silently dropped.
    void blankOrNulInsideRefused()
    {
        for (const QString &text : {u"1.2. 3.4"_s, u":: 1"_s, u"1.2.3.4"_s + QChar(0) + u"9"_s})
            QVERIFY2(!NumericAddress::parse(text), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(tst_NumericAddress)
#include "tst_numericaddress.moc"
