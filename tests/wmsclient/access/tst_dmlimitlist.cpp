// The permission-list module: finding it by name and reloading both lists from the server.
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/cache/CacheCheck.h"

#include "data/DataPacket.h"
#include "platform/AppComponents.h"
#include "platform/Errors.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QFile>
#include <memory>

using namespace Qt::StringLiterals;

// Each test gets a server, a cache folder and a module of its own. That lets a test drop a table,
// close the connection or delete the module without putting it back.
class TestDMLimitList final : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_shell;
    QString m_cache;
    // The first operator by id. reloadFillsBothLists relies on this one having more rows than op1.
    QString m_operator;

    QString db() const { return m_shell->server.databasePath(); }
    QString listFile() const { return m_cache + u"/VW_LimitList.dat"_s; }
    // The file name ends in a small "mx" while the data set is called VW_LimitListMX; on a
    // case-sensitive file system the two spellings must not be swapped.
    QString detailFile() const { return m_cache + u"/VW_LimitListmx.dat"_s; }

private Q_SLOTS:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QString why;
        QVERIFY2(m_shell->startServer(&why), qPrintable(why));
        m_cache = m_shell->makeCacheDir();
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
        m_operator = CacheCheck::queryText(db(), u"select OpID from Users order by OpID"_s);
        QVERIFY(!m_operator.isEmpty());
    }

    // Removes the module so that the next test starts with none, which moduleIsFoundByName checks
    // first. It also runs after that test has deleted the module itself.
    void cleanup()
    {
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        m_shell.reset();
    }

    // Covers the module's whole life: absent, where lookup and reload raise; created once and
    // shared by later calls; and deleted, where the global pointer must be null again and lookup
    // raises as before.
    void moduleIsFoundByName()
    {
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

        // The callback receives the name of each list, the main list before the detail list.
        ReloadLimitLists(m_operator, saveFiles, [&](const QString &list) { announced << list; });

        QCOMPARE(announced, (QStringList{u"VW_LimitList"_s, u"VW_LimitListMX"_s}));
        QVERIFY(module->VW_LimitList->FieldIndex(u"FunctionsID"_s) >= 0);
        QVERIFY(module->VW_LimitList->RecordCount() > 0);
        QVERIFY(module->VW_LimitListMX->RecordCount() > 0);
        // The cache folder is new for each test, so a file found here was written by the reload
        // above.
        QCOMPARE(QFile::exists(listFile()), saveFiles);
        QCOMPARE(QFile::exists(detailFile()), saveFiles);
        if (saveFiles) {
            QCOMPARE(PacketFile::read(listFile()), module->VW_LimitList->Data());
            QCOMPARE(PacketFile::read(detailFile()), module->VW_LimitListMX->Data());
        }
        // The lists are the operator's own: the demo's group operator has fewer rights.
        const int all = module->VW_LimitList->RecordCount();
        // The count is taken before this call because the reload replaces the rows in the same
        // data set.
        ReloadLimitLists(u"op1"_s, false);
        QVERIFY(module->VW_LimitList->RecordCount() > 0);
        QVERIFY(module->VW_LimitList->RecordCount() < all);
    }

    // The three rows separate the outcomes of a failed fetch: the same operator keeps the old
    // rows, lists never filled stay closed, and another operator gets open but empty lists.
    void failedFetchKeepsWhatTheModuleHeld_data()
    {
        QTest::addColumn<bool>("filledBefore");
        QTest::addColumn<bool>("nextOperator");
        QTest::newRow("filled before") << true << false;
        QTest::newRow("never filled") << false << false;
        // The next operator must not inherit the rows: the lists are emptied.
        QTest::newRow("filled for another operator") << true << true;
    }

    void failedFetchKeepsWhatTheModuleHeld()
    {
        QFETCH(bool, filledBefore);
        QFETCH(bool, nextOperator);
        TDMLimitList *module = TDMLimitList::ensure();
        QByteArray list, detail;
        if (filledBefore) {
            // Fetched without cache copies, so the files checked at the end come from the markers
            // or from the failing reload.
            ReloadLimitLists(m_operator, false);
            list = module->VW_LimitList->Data();
            detail = module->VW_LimitListMX->Data();
        }
        const QStringList copies{u"VW_LimitList"_s, u"VW_LimitListmx"_s};
        // Markers take the place of both cache copies, so it shows later whether the reload wrote
        // to them.
        CacheCheck::writeMarkers(m_cache, copies);
        QVERIFY(m_shell->server.exec(u"drop table SYS_Function"_s)); // both procedures fail

        // Raises nothing although both fetches fail, unlike the reload without a connection tested
        // below.
        ReloadLimitLists(nextOperator ? u"op1"_s : m_operator, true); // the codes are not examined

        // Emptied lists still count as active; only the case that never had data is inactive.
        QCOMPARE(module->VW_LimitList->Active(), filledBefore);
        if (nextOperator) {
            for (TDataSet *emptied : {module->VW_LimitList, module->VW_LimitListMX}) {
                QVERIFY(emptied->IsEmpty());
                // The columns survive the emptying, so code that looks up a field by name still
                // finds it.
                QVERIFY(emptied->FieldIndex(u"FunctionsID"_s) >= 0);
            }
            // Taken again because the rows of the previous operator are no longer what is
            // expected. The cache copies below must match the emptied lists.
            list = module->VW_LimitList->Data();
            detail = module->VW_LimitListMX->Data();
        }
        if (filledBefore) {
            QCOMPARE(module->VW_LimitList->Data(), list);
            QCOMPARE(module->VW_LimitListMX->Data(), detail);
            // The copies show what the module holds.
            QCOMPARE(PacketFile::read(listFile()), list);
            QCOMPARE(PacketFile::read(detailFile()), detail);
        } else {
            // With nothing in the module there is nothing to copy, and the files keep what they
            // held.
            for (const auto &name : copies)
                QVERIFY2(CacheCheck::holdsMarker(m_cache, name), qPrintable(name));
        }
    }

    // A closed connection is reported to the caller by an exception, and neither the list nor the
    // cache changes. The first reload saves no files, so a file found at the end could only come
    // from the failed one.
    void offlineReloadRaisesAndKeepsTheLists()
    {
        TDMLimitList *module = TDMLimitList::ensure();
        ReloadLimitLists(m_operator, false);
        const QByteArray before = module->VW_LimitList->Data();
        TWMSDMSERVER::find()->SocketServer->Close();

        QVERIFY_THROWS_EXCEPTION(Exception, ReloadLimitLists(m_operator, true));

        QCOMPARE(module->VW_LimitList->Data(), before);
        QVERIFY(!QFile::exists(listFile()));
    }
};

WMS_TEST_MAIN(TestDMLimitList)
#include "tst_dmlimitlist.moc"
