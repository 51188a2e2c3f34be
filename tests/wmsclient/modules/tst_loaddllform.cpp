// The loader against real module libraries built beside the test (tests/.../libs), inside
// the real main window.
#include "ModuleTestShell.h"

#include "support/TestMain.h"
#include "wmsclient/modules/DllModule.h"

#include <QFile>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {

// A counter the test library exports, or -1 when it has none.
int libraryCounter(const QString &library, const char *counter)
{
    // QLibrary loads the file if needed and its destructor does not unload it, so the counters
    // keep their values from one call, and one test, to the next. A file that cannot be loaded
    // resolves to null and gives -1.
    QLibrary lib(QStringLiteral(WMS_BIN_DIR "/") + library + u".so"_s);
    auto read = reinterpret_cast<int (*)()>(lib.resolve(counter));
    return read ? read() : -1;
}

// The library's counters run on through the whole test program, so tests take a snapshot first and
// compare differences.
struct Counters {
    // Must stay the first member: the initialisers below read it, and members are initialised in
    // the order they are declared.
    QString library;
    int entry = libraryCounter(library, "TstEntryCalls");
    int getForm = libraryCounter(library, "TstGetFormCalls");
    int entryDelta() const { return libraryCounter(library, "TstEntryCalls") - entry; }
    int getFormDelta() const { return libraryCounter(library, "TstGetFormCalls") - getForm; }
};

} // namespace

// Each test gets a new shell from init() and normally starts with its own TDllModule, whose
// Initialised flag tells whether an earlier command already got through the library's entry and
// GetForm.
class TestLoadDllForm : public QObject {
    Q_OBJECT
private:
    ModuleTestShell m_shell;

    QList<QMdiSubWindow *> children(const QString &formName) const
    {
        return m_shell.children(formName);
    }
    QMdiSubWindow *child(const QString &formName) const { return m_shell.child(formName); }
    QString shownOperator(const QString &formName) const
    {
        QMdiSubWindow *sub = child(formName);
        return sub ? ModuleTestShell::labelText(sub->widget(), u"OpLabel"_s) : u"<no form>"_s;
    }
    // Runs one command as a button or menu item would. The result is null unless exactly one child
    // carries the name, so a duplicate fails the caller's check just as a missing form does.
    QMdiSubWindow *open(TDllModule &module, const char *formClass, const QString &formName)
    {
        LoadDllForm(u"TstGood.dll"_s, QString::fromLatin1(formClass), module);
        return child(formName);
    }

private Q_SLOTS:
    void init()
    {
        TSYSINFO session;
        session.OpName = u"甲"_s;
        session.DefCKMC = u"一号仓"_s;
        // begin() stores the session in SysInfo before it creates the window. No server is started
        // here, so no data module is asked for.
        QVERIFY(m_shell.begin(session, true));
    }

    void cleanup() { m_shell.end(); }

    void failureRows_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("formClass");
        QTest::addColumn<QString>("message"); // empty: nothing is shown
        QTest::addColumn<bool>("loaded");
        // In both counter columns -1 means the row does not check that counter.
        QTest::addColumn<int>("entryCalls");
        QTest::addColumn<int>("getFormCalls");

        QTest::newRow("missing library")
            << u"TstMissing"_s << u"TAnyFrm"_s << QString() << false << -1 << -1;
        QTest::newRow("missing dependency")
            << u"TstMissingDep"_s << u"TAnyFrm"_s << QString() << false << -1 << -1;
        QTest::newRow("not a library")
            << u"TstGarbage"_s << u"TAnyFrm"_s << QString() << false << -1 << -1;
        // The library stays loaded although nothing could be run, and GetForm is not tried without
        // an entry.
        QTest::newRow("no entry") << u"TstNoEntry"_s << u"TAnyFrm"_s
                                  << u"模块库TstNoEntry.so缺少初始化入口，无法打开窗体！"_s << true
                                  << -1 << 0;
        QTest::newRow("no GetForm")
            << u"TstNoGetForm"_s << u"TAnyFrm"_s << QString() << true << 1 << -1;
        QTest::newRow("no class, entry Initdll")
            << u"TstNullForm"_s << u"TAnyFrm"_s << u"模块库TstNullForm.so中找不到窗体TAnyFrm！"_s
            << true << 1 << 1;
        // The entry counts itself before it throws, hence 1, while the exception's text is what
        // the user sees.
        QTest::newRow("entry raises") << u"TstEntryRaises"_s << u"TAnyFrm"_s
                                      << u"模块初始化失败：找不到配置"_s << true << 1 << 0;
        QTest::newRow("GetForm raises")
            << u"TstCtorRaises"_s << u"TGetFormRaises"_s << u"取窗体类失败"_s << true << 1 << 1;
        // GetForm succeeds here and the exception comes out of the form's constructor, so both
        // counters still rise by one.
        QTest::newRow("constructor raises") << u"TstCtorRaises"_s << u"TCtorRaises"_s
                                            << u"窗体创建失败：缺少数据"_s << true << 1 << 1;
        QTest::newRow("no constructor taking the owner")
            << u"TstCtorRaises"_s << u"TNoOwnerCtor"_s
            << u"模块库TstCtorRaises.so无法创建窗体TNoOwnerCtor！"_s << true << 1 << 1;
    }

    void failureRows()
    {
        QFETCH(QString, library);
        QFETCH(QString, formClass);
        QFETCH(QString, message);
        QFETCH(bool, loaded);
        QFETCH(int, entryCalls);
        QFETCH(int, getFormCalls);
        QFile garbage(m_shell.shell.filePath(u"TstGarbage.so"_s));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        garbage.write("\x7f"
                      "ELF but not really a library");
        garbage.close();

        // Has to be taken before the command, or the calls it makes would already be in the
        // starting values.
        const Counters before{library};
        TDllModule module;
        LoadDllForm(library + u".dll"_s, formClass, module);

        QCOMPARE(m_shell.dialogs->texts(),
                 message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) {
            QCOMPARE(m_shell.dialogs->calls[0].kind, DialogCall::ShowMessage);
            QCOMPARE(m_shell.dialogs->calls[0].buttons, DlgButtons::Ok);
        }
        QCOMPARE(module.FileName, library + u".dll"_s);
        QCOMPARE(module.Handle != nullptr, loaded);
        // Even with a loaded handle a failed command leaves the flag unset, so the module does not
        // count as started.
        QVERIFY(!module.Initialised);
        if (entryCalls >= 0)
            QCOMPARE(before.entryDelta(), entryCalls);
        if (getFormCalls >= 0)
            QCOMPARE(before.getFormDelta(), getFormCalls);
        // Only the desktop's own children: nothing was opened, not even half.
        QVERIFY(m_shell.frm->mdiArea()->subWindowList().isEmpty());
        // TCtorRaises sets its object name before it throws, so a leftover would be found here
        // even if it never became an MDI child.
        for (QWidget *w : QApplication::allWidgets())
            QVERIFY2(w->objectName() != u"CtorRaises"_s, "a form whose construction failed lives");
    }

    void withoutGetFormTheEntryRunsOnEveryCommand()
    {
        const Counters before{u"TstNoGetForm"_s};
        TDllModule module;
        for (int i = 0; i < 3; ++i)
            LoadDllForm(u"TstNoGetForm.dll"_s, u"TAnyFrm"_s, module);
        // GetForm is missing each time, so Initialised stays false and all three commands run the
        // entry again.
        QCOMPARE(before.entryDelta(), 3);
        QVERIFY(!module.Initialised);
        QVERIFY(m_shell.dialogs->calls.isEmpty());
        QVERIFY(m_shell.frm->mdiArea()->subWindowList().isEmpty());
    }

    void sameFormTwiceLeavesOneInstance()
    {
        const Counters before{u"TstGood"_s};
        TDllModule module;
        QMdiSubWindow *first = open(module, "TGoodFrm", u"GoodFrm"_s);
        QVERIFY(first);
        QVERIFY(module.Initialised);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), u"好窗体"_s);
        QCOMPARE(libraryCounter(u"TstGood"_s, "TstEntryArgumentsRight"), 1);
        // The second command (the menu item after the button) finds it.
        QCOMPARE(open(module, "TGoodFrm", u"GoodFrm"_s), first);
        // Both deltas stay at 1 after two commands: the second one called neither the entry nor
        // GetForm.
        QCOMPARE(before.entryDelta(), 1);
        QCOMPARE(before.getFormDelta(), 1);
        QVERIFY(m_shell.dialogs->calls.isEmpty());
    }

    void firstCommandNeverSearches()
    {
        // A child that happens to carry the name does not stand for the library's form.
        auto *stranger = new QWidget;
        stranger->setObjectName(u"GoodFrm"_s);
        m_shell.frm->mdiArea()->addSubWindow(stranger)->show();
        // This module has not been initialised, so the loader creates the form without looking for
        // an existing child. That gives two children of one name, which is why the list is counted
        // instead of calling child().
        TDllModule module;
        LoadDllForm(u"TstGood.dll"_s, u"TGoodFrm"_s, module);
        QCOMPARE(children(u"GoodFrm"_s).size(), 2);
    }

    void bringingForward_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("minimised: restored, not maximised") << u"minimised"_s << false;
        QTest::newRow("behind: restored, maximised, active") << u"behind"_s << true;
        QTest::newRow("active: left alone") << u"active"_s << false;
    }

    void bringingForward()
    {
        QFETCH(QString, situation);
        QFETCH(bool, maximised);
        const Counters before{u"TstGood"_s};
        TDllModule module;
        // The minimising form, found although it names itself in lower case.
        QMdiSubWindow *minForm = open(module, "TMinFrm", u"minfrm"_s);
        QVERIFY(minForm);
        QCOMPARE(m_shell.frm->mdiArea()->currentSubWindow(), minForm);
        if (situation == u"minimised"_s) {
            // TMinFrm ignores the close event and minimises its subwindow, so close() reports
            // false and the form lives on.
            QVERIFY(minForm->close() == false);
            QVERIFY(minForm->isMinimized());
        } else if (situation == u"behind"_s) {
            // Opening a second form from the same module makes it the current one and leaves
            // minForm behind it.
            QVERIFY(open(module, "TGoodFrm", u"GoodFrm"_s));
            QCOMPARE(m_shell.frm->mdiArea()->currentSubWindow(), child(u"GoodFrm"_s));
        }
        // Makes sure that a maximised state seen below comes from the next command and not from
        // the set-up.
        QVERIFY(!minForm->isMaximized());

        QCOMPARE(open(module, "TMinFrm", u"minfrm"_s), minForm);
        QVERIFY(!minForm->isMinimized());
        QCOMPARE(minForm->isMaximized(), maximised);
        QCOMPARE(m_shell.frm->mdiArea()->currentSubWindow(), minForm);
        // TMinFrm took one GetForm call and, in the "behind" case, TGoodFrm another; bringing
        // minForm forward adds none.
        QCOMPARE(before.getFormDelta(), situation == u"behind"_s ? 2 : 1);
    }

    void afterTheFormWasFreedANewOneOpensWithoutTheEntry()
    {
        const Counters before{u"TstGood"_s};
        TDllModule module;
        // A QPointer turns null when the subwindow is deleted, where a plain pointer would dangle.
        QPointer<QMdiSubWindow> first = open(module, "TGoodFrm", u"GoodFrm"_s);
        QVERIFY(first);
        first->close();
        // The deletion may need the event loop, so this keeps processing events until the pointer
        // clears or the time runs out.
        QTRY_VERIFY(!first);
        QVERIFY(open(module, "TGoodFrm", u"GoodFrm"_s));
        QVERIFY(open(module, "TMinFrm", u"minfrm"_s));
        QCOMPARE(before.entryDelta(), 1);
        // One call each for the first TGoodFrm, its replacement and TMinFrm. The entry ran only
        // for the first, since the module stays initialised after its form is gone.
        QCOMPARE(before.getFormDelta(), 3);
    }

    void moduleKeepsItsSysInfoCopy()
    {
        TDllModule module;
        QVERIFY(open(module, "TGoodFrm", u"GoodFrm"_s));
        QCOMPARE(shownOperator(u"GoodFrm"_s), u"甲/一号仓"_s);
        // A switch of user and a new current warehouse replace the shell's record.
        SysInfo = TSYSINFO{};
        SysInfo.OpName = u"乙"_s;
        SysInfo.DefCKMC = u"二号仓"_s;
        // The form's class is known only inside the library, so the method is called by name
        // through the meta-object. It redraws from the record copied in the constructor, which is
        // why the old operator remains.
        QVERIFY(QMetaObject::invokeMethod(child(u"GoodFrm"_s)->widget(), "ShowSysInfo"));
        QCOMPARE(shownOperator(u"GoodFrm"_s), u"甲/一号仓"_s);
        // A form that asks again sees the current values.
        QVERIFY(open(module, "TMinFrm", u"minfrm"_s));
        // The new form's constructor calls WmsSysInfo() itself and so picks up the replaced
        // record.
        QCOMPARE(shownOperator(u"minfrm"_s), u"乙/二号仓"_s);
    }

    void executableFolderComesFirst()
    {
        // Another library under the same name in the executable's folder wins.
        QVERIFY(QFile::copy(QStringLiteral(WMS_BIN_DIR "/TstNullForm.so"),
                            m_shell.shell.filePath(u"TstGood.so"_s)));
        TDllModule module;
        LoadDllForm(u"TstGood.dll"_s, u"TGoodFrm"_s, module);
        // The copied library knows no class, so this message under the name TstGood.so shows that
        // the copy was loaded and not the real TstGood, which would have opened the form.
        QCOMPARE(m_shell.dialogs->texts(),
                 QStringList{u"模块库TstGood.so中找不到窗体TGoodFrm！"_s});
        QVERIFY(children(u"GoodFrm"_s).isEmpty());
        // m_shell and its folder serve all tests of this class, so a copy left behind would be
        // found by later loads of TstGood.
        QVERIFY(QFile::remove(m_shell.shell.filePath(u"TstGood.so"_s)));
    }
};

WMS_TEST_MAIN(TestLoadDllForm)
#include "tst_loaddllform.moc"
