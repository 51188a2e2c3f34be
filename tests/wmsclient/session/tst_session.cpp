/*
 * Checks PasswordDigest and ReadIniString against tables of fixed inputs and expected results. Qt
 * Test runs a test function once for each row of the function whose name ends in _data, and QFETCH
 * takes the row's values by column name. Digests are compared as lower-case hexadecimal text. The
 * ini test writes its own file into a temporary directory, so it needs no installed configuration
 * and no application object with a GUI.
 */
#include "wmsclient/session/Session.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSession final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordDigest_data();
    void passwordDigest();
    void readIniString_data();
    void readIniString();
};

void TestSession::passwordDigest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // The test suite of RFC 1321, appendix A.5.
    QTest::newRow("empty") << u""_s << u"d41d8cd98f00b204e9800998ecf8427e"_s;
    QTest::newRow("a") << u"a"_s << u"0cc175b9c0f1b6a831c399e269772661"_s;
    QTest::newRow("abc") << u"abc"_s << u"900150983cd24fb0d6963f7d28e17f72"_s;
    QTest::newRow("message digest") << u"message digest"_s << u"f96b697d7cb7938d525a2f31aaf161d0"_s;
    QTest::newRow("alphabet") << u"abcdefghijklmnopqrstuvwxyz"_s
                              << u"c3fcd3d76192e4007dfb496cca67e13b"_s;
    QTest::newRow("alphanumeric")
        << u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s
        << u"d174ab98d277d9f5a5611c2c9f419d9f"_s;
    // Eighty characters are more than one 64-byte MD5 block, so this row also covers carrying the
    // state from block to block.
    QTest::newRow("digits x8") << u"1234567890"_s.repeated(8)
                               << u"57edf4a22be3c955ac49da2e2107b67a"_s;
    // Chinese text is hashed as its GBK bytes (C3 DC C2 EB for "密码"), not as UTF-8.
    QTest::newRow("gbk") << u"密码"_s << u"d2293e30f0c964c5f6242486aa8a483c"_s;
    QTest::newRow("gbk mixed") << u"仓库管理员Ab1"_s << u"010a113c55880397209f0fd22fd1039f"_s;
}

void TestSession::passwordDigest()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(PasswordDigest(text), digest);
}

void TestSession::readIniString_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("value");
    QTest::newRow("no file") << QByteArray() << u"1"_s;
    QTest::newRow("no key") << QByteArray("[RFID]\nOther=0\n") << u"1"_s;
    // The two bytes of the value must come back as one character, which shows that the file is
    // decoded as GBK.
    QTest::newRow("gbk value") << QByteArray("[RFID]\nIsRFID=\xb7\xf1\n") << u"否"_s;
}

void TestSession::readIniString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"config.ini"_s);
    if (!content.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    // The last argument is the default: it is the expected result both for the missing file and
    // for a section without the key.
    QCOMPARE(ReadIniString(file, u"RFID"_s, u"IsRFID"_s, u"1"_s), value);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
