// The five module libraries of the demo opened by the loader inside the real shell: the real
// main window, the real data module linked to the real application server.
#include "ModuleTestShell.h"

#include "support/TestMain.h"
#include "wmsclient/commands/ModuleTable.h"
#include "wmsclient/dialogs/SessionCommands.h"
#include "wmsclient/modules/DllModule.h"
#include "wmsclient/navigator/NavigatorHooks.h"
#include "wmsclient/navigator/NavigatorSetUp.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Runs the module libraries in a shell that is rebuilt for each test. The server is started once,
// then init connects a data module, installs the hooks and shows the window, and cleanup takes
// them down again. The tests open forms by calling the loader directly or by triggering buttons
// and menu actions, then look at the MDI children and the recorded dialogs. Where a load should go
// smoothly, the dialog record has to be empty.
class TestModulesInShell : public QObject {
    Q_OBJECT
private:
    ModuleTestShell m_shell;

    void command(const QString &item) { m_shell.frm->findChild<QAction *>(item)->trigger(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // Success also sets withServer, so every later begin() insists on a connected data module.
        // A failure here keeps the test functions from running.
        QVERIFY2(m_shell.startServer(&why), qPrintable(why));
    }

    void init()
    {
        // The real navigator, whose buttons and the menu items run the loader.
        m_shell.wire = [](MainWindowHooks &hooks) {
            // Installed through wire because begin() first resets all hooks and calls wire before
            // it creates the window; hooks set directly here would be wiped.
            InstallNavigatorHooks(hooks);
            InstallSessionCommands(hooks);
        };
        TSYSINFO session;
        // These two values reappear in the operator label that formOfEveryLibrary expects, as name
        // followed by ID in brackets.
        session.OpID = u"admin"_s;
        session.OpName = u"系统管理员"_s;
        QVERIFY(m_shell.begin(session, true));
    }

    void cleanup() { m_shell.end(); }

    void formOfEveryLibrary_data()
    {
        QTest::addColumn<QString>("formClass");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("status"); // empty: the form has no status line
        QTest::newRow("base data") << u"TGuige1"_s << u"颜色设置"_s << u"共 8 条记录"_s;
        QTest::newRow("documents") << u"TRKNotListFrm"_s << u"入库通知单"_s << QString();
        QTest::newRow("stock") << u"TStorageCheckFrm"_s << u"仓库盘点单"_s << QString();
        QTest::newRow("charts") << u"TWMSMgrChartManagerFrm"_s << u"经理图表"_s << QString();
        QTest::newRow("reports") << u"TWMSReportManagerFrm"_s << u"报表分析管理器"_s << QString();
    }

    void formOfEveryLibrary()
    {
        QFETCH(QString, formClass);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        const ModuleForm *entry = FindModuleForm(formClass);
        QVERIFY(entry);
        const QString library = QString::fromLatin1(ModuleLibraries[entry->library]);
        TDllModule module;
        LoadDllForm(library, formClass, module);
        QVERIFY(module.Initialised);
        // The form's object name is its class name without the leading T, so "TGuige1" is looked
        // up as "Guige1".
        const auto found = m_shell.children(formClass.mid(1));
        QCOMPARE(found.size(), 1);
        QWidget *form = found[0]->widget();
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), caption);
        // The module read the session record through the main window.
        QCOMPARE(ModuleTestShell::labelText(form, u"lblOperator"_s),
                 u"操作员：系统管理员（admin）"_s);
        // ... and its rows through the data module's server link.
        if (!status.isEmpty())
            QCOMPARE(ModuleTestShell::labelText(form, u"lblStatus"_s), status);
        QVERIFY2(m_shell.dialogs->calls.isEmpty(),
                 qPrintable(m_shell.dialogs->texts().join(u'\n')));

        // Loading again with the same module record must leave the one open form, not add a second
        // child.
        LoadDllForm(library, formClass, module);
        QCOMPARE(m_shell.children(formClass.mid(1)).size(), 1);
    }

    void buttonThenMenuLeavesOneInstance()
    {
        QVERIFY(m_shell.frm->navigator());
        const auto buttons =
            m_shell.frm->navigator()->findChildren<QToolButton *>(u"Btnmx_Guige1"_s);
        QCOMPARE(buttons.size(), 1);
        buttons[0]->click();
        QCOMPARE(m_shell.children(u"Guige1"_s).size(), 1);
        // QPointer turns null if the subwindow is destroyed, so a closed and recreated form cannot
        // pass the comparison below by reusing the old address.
        QPointer<QMdiSubWindow> first = m_shell.child(u"Guige1"_s);
        auto *menuItem = m_shell.frm->findChild<QAction *>(u"N14"_s);
        QVERIFY(menuItem);
        menuItem->trigger();
        QCOMPARE(m_shell.children(u"Guige1"_s).size(), 1);
        QCOMPARE(m_shell.child(u"Guige1"_s), first.data());
        QVERIFY2(m_shell.dialogs->calls.isEmpty(),
                 qPrintable(m_shell.dialogs->texts().join(u'\n')));
    }

    // The chart minimises when closed, and refuses the commands that need every form closed
    // until "关闭所有窗体" closes it as an icon.
    void theMinimisedChartClosesForTheCommandsThatNeedEveryFormClosed()
    {
        command(u"N95"_s);
        QMdiSubWindow *chart = m_shell.child(u"WMSMgrChartManagerFrm"_s);
        QVERIFY(chart);
        command(u"N31"_s);
        QVERIFY(chart->isMinimized());
        command(u"N33"_s);
        command(u"N37"_s);
        // The list comparison fixes the order too: the refusal of N33 comes first, then that of
        // N37.
        QCOMPARE(m_shell.dialogs->texts(),
                 (QStringList{u"选择切换用户，请关闭所有窗体"_s, u"设置当前我的仓库，请关闭所有窗体！"_s}));
        // Drops the two expected refusals so that the final check sees only what the second half
        // produces.
        m_shell.dialogs->calls.clear();

        command(u"N31"_s);
        // Retries while events are processed, as a closed subwindow may leave the list only later.
        QTRY_COMPARE(m_shell.frm->mdiArea()->subWindowList().size(), 1); // the navigator
        for (const auto &[item, dialog] : {std::pair{u"N33"_s, u"SwitchUserFrm"_s},
                                           std::pair{u"N37"_s, u"MyDefCKDMFrm"_s}}) {
            // Set up before the command, because a modal dialog would hold up command() until
            // something closes it.
            ModalDriver driver(dialog, [](QWidget *shown) { shown->close(); });
            command(item);
            QVERIFY2(driver.seen && !driver.forced, qPrintable(item));
        }
        QVERIFY2(m_shell.dialogs->calls.isEmpty(),
                 qPrintable(m_shell.dialogs->texts().join(u'\n')));
    }
};

WMS_TEST_MAIN(TestModulesInShell)
#include "tst_modulesinshell.moc"
