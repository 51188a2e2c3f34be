#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString writeFile(const QByteArray &bytes)
    {
        const QString name = m_dir.filePath(u"t%1.ini"_s.arg(++m_count));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return name;
    }
    QByteArray readFile(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int m_count = 0;

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << u"MessageClient"_s << u"host"_s << u"10.0.0.5"_s;
        QTest::newRow("any case") << u"MESSAGECLIENT"_s << u"PORT"_s << u"56885"_s;
        QTest::newRow("trimmed") << u"rfid"_s << u"IsRFID"_s << u"0"_s;
        QTest::newRow("gbk value") << u"Supplier"_s << u"Name"_s << u"奥维软件"_s;
        QTest::newRow("missing key") << u"RFID"_s << u"Other"_s << u"dflt"_s;
        QTest::newRow("missing section") << u"Nope"_s << u"host"_s << u"dflt"_s;
        QTest::newRow("key of another section") << u"RFID"_s << u"host"_s << u"dflt"_s;
    }
    void read()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString name = writeFile("[MessageClient]\r\nhost=10.0.0.5\r\nPort = 56885\r\n"
                                       "[RFID]\r\n  IsRFID =  0  \r\n[Supplier]\r\nName="
                                       + Ansi::encode(u"奥维软件"_s) + "\r\n");
        QCOMPARE(TIniFile(name).ReadString(section, key, u"dflt"_s), expected);
    }

    void missingFileGivesDefault()
    {
        TIniFile ini(m_dir.filePath(u"absent.ini"_s));
        QCOMPARE(ini.ReadString(u"a"_s, u"b"_s, u"1"_s), u"1"_s);
        QCOMPARE(ini.ReadInteger(u"a"_s, u"b"_s, 20110901), 20110901);
    }

    void writeKeepsEverythingElse()
    {
        const QString name = writeFile("; comment\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
        TIniFile ini(name);
        ini.WriteString(u"a"_s, u"Y"_s, u"二"_s);   // replace, other letter case
        ini.WriteString(u"A"_s, u"w"_s, u"4"_s);    // new key in existing section
        ini.WriteString(u"C"_s, u"host"_s, u"h"_s); // new section
        QCOMPARE(readFile(name), "; comment\r\n[A]\r\nx=1\r\nY=" + Ansi::encode(u"二"_s)
                                     + "\r\nw=4\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nhost=h\r\n");
        QCOMPARE(ini.ReadString(u"A"_s, u"y"_s, {}), u"二"_s);
    }

    void writeCreatesFile()
    {
        const QString name = m_dir.filePath(u"new.ini"_s);
        TIniFile(name).WriteString(u"MessageClient"_s, u"Port"_s, u"abc"_s);
        QCOMPARE(TIniFile(name).ReadString(u"messageclient"_s, u"port"_s, {}), u"abc"_s);
    }

    void writeFailureRaises()
    {
        TIniFile ini(m_dir.filePath(u"no/such/folder/x.ini"_s));
        QVERIFY_THROWS_EXCEPTION(EFileError, ini.WriteString(u"a"_s, u"b"_s, u"c"_s));
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
