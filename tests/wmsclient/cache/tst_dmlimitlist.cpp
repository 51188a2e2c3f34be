// The permission-list module: finding it by name and reloading both lists from the server.
#include "CacheCheck.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"

#include "data/DataPacket.h"
#include "platform/Errors.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/startup/WMSDMServer.h"

#include <QFile>
#include <memory>

using namespace Qt::StringLiterals;

// Each test gets a new ShellFixture with its own server in init() and loses it in cleanup(), so
// lists, cache copies and a closed link from one test cannot influence the next.
class TestDMLimitList final : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_shell;
    QString m_cache;
    QString m_operator;

    QString db() const { return m_shell->server.databasePath(); }
    QString listFile() const { return m_cache + u"/VW_LimitList.dat"_s; }
    QString detailFile() const { return m_cache + u"/VW_LimitListmx.dat"_s; }

private Q_SLOTS:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QString why;
        QVERIFY2(m_shell->startServer(&why), qPrintable(why));
        m_cache = m_shell->makeCacheDir();
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
        // The reload is made for an operator, so one is taken from the database itself; ordering
        // by OpID makes the choice the same on each run.
        m_operator = CacheCheck::queryText(db(), u"select OpID from Users order by OpID"_s);
        QVERIFY(!m_operator.isEmpty());
    }

    void cleanup()
    {
        // The module is a child of the application, not of the fixture, so it would outlive the
        // test. moduleIsFoundByName() starts by requiring that none exists.
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        m_shell.reset();
    }

    void moduleIsFoundByName()
    {
        // Looking up must not create: find() gives null, while FindLimitList() and
        // ReloadLimitLists() throw. Only ensure() makes the module, and a second call returns the
        // same one.
        QVERIFY(!TDMLimitList::find());
        QVERIFY_THROWS_EXCEPTION(Exception, FindLimitList());
        QVERIFY_THROWS_EXCEPTION(Exception, ReloadLimitLists(m_operator, true));

        TDMLimitList *module = TDMLimitList::ensure();
        QCOMPARE(TDMLimitList::ensure(), module);
        QCOMPARE(DMLimitList, module);
        QCOMPARE(module->parent(), qApp);
        QCOMPARE(findAppComponent(u"DMLimitList"_s), module);
        QCOMPARE(FindLimitList(), module->VW_LimitList);
        QCOMPARE(module->VW_LimitListMX->objectName(), u"VW_LimitListMX"_s);
        QVERIFY(module->ModuleGroup->IsEmpty());

        // Deleting the module has to clear the global DMLimitList too; otherwise the lookup after
        // it would return a dangling list instead of throwing.
        delete module;
        QVERIFY(!DMLimitList);
        QVERIFY_THROWS_EXCEPTION(Exception, FindLimitList());
    }

    void reloadFillsBothLists_data()
    {
        QTest::addColumn<bool>("saveFiles");
        QTest::newRow("with the cache copies") << true;
        QTest::newRow("lists only") << false;
    }

    void reloadFillsBothLists()
    {
        QFETCH(bool, saveFiles);
        TDMLimitList *module = TDMLimitList::ensure();
        QStringList announced;

        ReloadLimitLists(m_operator, saveFiles, [&](const QString &list) { announced << list; });

        // The callback is expected once for each list, the main list before the detail list.
        QCOMPARE(announced, (QStringList{u"VW_LimitList"_s, u"VW_LimitListMX"_s}));
        QVERIFY(module->VW_LimitList->Active());
        QVERIFY(module->VW_LimitList->FieldIndex(u"FunctionsID"_s) >= 0);
        QVERIFY(module->VW_LimitListMX->Active());
        QCOMPARE(QFile::exists(listFile()), saveFiles);
        QCOMPARE(QFile::exists(detailFile()), saveFiles);
        if (saveFiles) {
            QCOMPARE(PacketFile::read(listFile()), module->VW_LimitList->Data());
            QCOMPARE(PacketFile::read(detailFile()), module->VW_LimitListMX->Data());
        }
    }

    void offlineReloadRaisesAndKeepsTheLists()
    {
        TDMLimitList *module = TDMLimitList::ensure();
        ReloadLimitLists(m_operator, false);
        // The reload above fills the list over a working link, so there is content that a failed
        // reload could damage.
        const QByteArray before = module->VW_LimitList->Data();
        TWMSDMSERVER::find()->SocketServer->Close();

        QVERIFY_THROWS_EXCEPTION(Exception, ReloadLimitLists(m_operator, true));

        QCOMPARE(module->VW_LimitList->Data(), before);
        // The first reload passed false and the failed one true, so a file here could only come
        // from the failed one.
        QVERIFY(!QFile::exists(listFile()));
    }
};

WMS_TEST_MAIN(TestDMLimitList)
#include "tst_dmlimitlist.moc"
