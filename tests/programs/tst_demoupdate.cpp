// The update demo's installation and release hold the shell, the updater, the TLS plug-in and
// the five module libraries, and nothing else of the build (the loader's test libraries stay there).
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDemoUpdate final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesOnlyTheShipped_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        const QStringList shipped{u"QvUpdate"_s,      u"WmsBaseData.so"_s, u"WmsCharts.so"_s,
                                  u"WmsClient"_s,     u"WmsInOut.so"_s,    u"WmsReports.so"_s,
                                  u"WmsStock.so"_s,   u"wms-tls.so"_s};
        QTest::newRow("installation") << u"install"_s << shipped + QStringList{u"ZZQv_Update.inf"_s};
        QTest::newRow("release") << u"release"_s << shipped;
    }
    void copiesOnlyTheShipped()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        // The build holds the loader's test libraries the copy must leave out.
        QVERIFY(QFile::exists(QStringLiteral(WMS_BIN_DIR "/TstGood.so")));
        QTemporaryDir demo;
        QVERIFY(demo.isValid());
        QProcess bash;
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start(u"bash"_s, {u"-c"_s, u"set -e; . \"$1\"; prepare_update_demo \"$2\" \"$3\""_s,
                               u"bash"_s, QStringLiteral(WMS_SOURCE_DIR "/scripts/demo-update.sh"),
                               QStringLiteral(WMS_BIN_DIR), demo.path()});
        QVERIFY(bash.waitForFinished(60000));
        QVERIFY2(bash.exitCode() == 0, bash.readAll().constData());
        QStringList found = QDir(demo.filePath(folder)).entryList(QDir::Files);
        found.sort();
        files.sort();
        QCOMPARE(found, files);
    }
};

QTEST_GUILESS_MAIN(TestDemoUpdate)
#include "tst_demoupdate.moc"
