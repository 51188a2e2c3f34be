// What the operator sees of the menu and the navigator for the rights the list holds.
#include "AccessView.h"

#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/session/Session.h"

#include <QPointer>
#include <QToolButton>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Filled means opened with the given IDs, possibly none; NeverFilled means the module exists but
// its data set is not opened; NoModule means the module is absent.
enum class List { Filled, NeverFilled, NoModule };

// Skipping empty parts lets the rows below join fragments that begin with a blank.
QStringList words(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

QSet<QString> idSet(const QStringList &ids)
{
    return {ids.begin(), ids.end()};
}

QStringList allIds()
{
    QStringList ids;
    for (const auto &f : AccessTable::functions())
        ids << f.id;
    return ids;
}

// Builds an expected view from words typed by hand. Sorting matches the order CurrentView()
// produces, but duplicates are kept, so a name written twice would make the comparison fail.
AccessView view(const QString &menu, const QString &headers, const QString &buttons)
{
    auto sortedWords = [](const QString &text) {
        QStringList list = words(text);
        list.sort();
        return list;
    };
    return {sortedWords(menu), sortedWords(headers), sortedWords(buttons)};
}

// Separators of the menus that disappear: still marked visible, inside a hidden menu.
const QString hiddenMenusSeparators = u" N43 N20 N55 N59 N57 N58 N66 N92 N93 N84 N85 N87"_s;
// Together with the separators above, this is the shared menu without RFID1 and the eight
// top-level menus that can collapse.
const QString systemMenu = u"N5 N13 N36 N98 N37 N8 N9 N33 N25 N26 N27 N28 N29 N30 N31 ShowMySpace N19"_s;
const QString sharedButtons = u"Btn_SysInfo/Btn_UpdateDat Btn_SysInfo/btn_MyCKDM"_s;

} // namespace

// QtTest stores column values as metatypes, so both types must be declared before addColumn() and
// QFETCH use them.
Q_DECLARE_METATYPE(List)
Q_DECLARE_METATYPE(AccessView)

class TestApplyPermissions final : public QObject {
    Q_OBJECT

    ShellFixture m_shell;
    // Optional so that its lifetime can be set by hand: it is created before the window and
    // released after it.
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    // Becomes null by itself if the widget is destroyed, so cleanup() cannot touch a dead button.
    QPointer<QWidget> m_renamed;
    QString m_renamedName;

    // Puts the permission list into one of the three states. The old module is deleted first, so
    // no row inherits the IDs of the one before.
    void fillList(List state, const QStringList &ids)
    {
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        if (state == List::NoModule)
            return;
        TDataSet *list = TDMLimitList::ensure()->VW_LimitList;
        if (state == List::NeverFilled)
            return;
        // The fields are defined before opening. With no IDs the list ends up open but empty,
        // which counts as a valid list without rights rather than a failure.
        list->SetFieldDefs({{u"FunctionsID"_s, FieldType::String, 20},
                            {u"FunctionName"_s, FieldType::String, 50}});
        list->Open();
        for (const QString &id : ids) {
            list->Append();
            list->FieldByName(u"FunctionsID"_s).SetValue(id);
            list->FieldByName(u"FunctionName"_s).SetValue(u"功能"_s + id);
            list->Post();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Hooks and recorder are in place before the window exists, so the first FormShow()
        // already runs with both.
        InstallAccessTestHooks();
        m_dialogs.emplace();
        // One window for every case: each run must undo what the one before it hid.
        m_frm = std::make_unique<TWMSMainFrm>();
        // If no navigator results, the check below fails and QtTest skips all the cases.
        m_frm->FormShow();
        QVERIFY(m_frm->navigator());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the recorder and the hooks it was built with are still
        // there.
        DeleteMainWindow(m_frm);
        m_dialogs.reset();
        mainWindowHooks() = MainWindowHooks{};
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
    }

    // Also discards anything recorded during the FormShow() in initTestCase(), so each case counts
    // only its own dialogs.
    void init() { m_dialogs->calls.clear(); }

    // QtTest runs this after every row, even a failed one. The name has to be restored because the
    // next row uses the same window.
    void cleanup()
    {
        if (m_renamed)
            m_renamed->setObjectName(m_renamedName);
        m_renamed = nullptr;
    }

    void visibilityFollowsTheList_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<List>("list");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("missingButton"); // header/button
        QTest::addColumn<AccessView>("expected");   // empty: everything
        QTest::addColumn<QString>("failure");

        const AccessView onlyShared =
            view(systemMenu + hiddenMenusSeparators, u"Btn_SysInfo"_s, sharedButtons);
        QTest::newRow("empty list")
            << false << List::Filled << QStringList() << QString() << onlyShared << QString();
        // "0010-001" is the beginning of 0010-0010, so a partial match in the lookup would wrongly
        // show N10.
        QTest::newRow("a prefix of an ID grants nothing")
            << false << List::Filled << QStringList{u"0010-001"_s} << QString() << onlyShared
            << QString();
        QTest::newRow("one property: the goods menu keeps its property submenu")
            << false << List::Filled << QStringList{u"0030-0040"_s} << QString()
            << view(systemMenu + hiddenMenusSeparators + u" N3 RFID1 N110"_s,
                    u"Btn_SysInfo btn_PROINFO"_s,
                    sharedButtons + u" btn_PROINFO/Btnmx_SpProperty1"_s)
            << QString();
        // The other entry of the group, 9200-0000, is not held, so N95 and its button must stay
        // hidden while the header shows.
        QTest::newRow("report manager alone")
            << false << List::Filled << QStringList{u"9000-0000"_s} << QString()
            << view(systemMenu + hiddenMenusSeparators + u" N94 N96"_s, u"Btn_SysInfo BTN_Report"_s,
                    sharedButtons + u" BTN_Report/btn_ReportView"_s)
            << QString();

        // Each row grants a single function, so the shared window has to hide the previous row's
        // item and show the next one.
        for (const auto &f : AccessTable::functions()) {
            QTest::addRow("only %s", qPrintable(f.id))
                << false << List::Filled << QStringList{f.id} << QString()
                << AccessTable::grantedView({f.id}) << QString();
        }
        QTest::newRow("every ID") << false << List::Filled << allIds() << QString()
                                  << AccessTable::grantedView(idSet(allIds())) << QString();

        // A failure leaves what the steps before it gave and shows why.
        const AccessView sharedOnly = AccessTable::stoppedView({}, allIds().first());
        // All headers are expected here although nothing is granted, because the run ends at the
        // first row, before the groups collapse.
        QTest::newRow("list never filled")
            << false << List::NeverFilled << QStringList() << QString() << sharedOnly
            << u"权限列表没有取到，无法查找功能号"_s;
        QTest::newRow("no permission-list module")
            << false << List::NoModule << QStringList() << QString() << sharedOnly
            << u"找不到权限列表模块“DMLimitList”"_s;
        // 0080-0010 is the row of Btn_CKPD. In table order 0080-0060 comes before it in the same
        // group, so N78 and BTN_KTOP are still expected, while N79 and everything after it are
        // not.
        QTest::newRow("navigator missing a button")
            << false << List::Filled << allIds() << u"btn_KWOPERATION/Btn_CKPD"_s
            << AccessTable::stoppedView(idSet(allIds()), u"0080-0010"_s)
            << u"导航栏分组“btn_KWOPERATION”中没有按钮“Btn_CKPD”"_s;

        // An administrator sees everything, whatever the list holds or lacks.
        QTest::newRow("administrator, empty list")
            << true << List::Filled << QStringList() << QString() << AccessView() << QString();
        QTest::newRow("administrator, one property")
            << true << List::Filled << QStringList{u"0030-0040"_s} << QString() << AccessView()
            << QString();
        QTest::newRow("administrator, list never filled")
            << true << List::NeverFilled << QStringList() << QString() << AccessView() << QString();
        QTest::newRow("administrator, no module")
            << true << List::NoModule << QStringList() << QString() << AccessView() << QString();
    }

    void visibilityFollowsTheList()
    {
        QFETCH(bool, admin);
        QFETCH(List, list);
        QFETCH(QStringList, ids);
        QFETCH(QString, missingButton);
        QFETCH(AccessView, expected);
        QFETCH(QString, failure);

        // Set in every row, because the session object is global and would otherwise keep the
        // previous row's value.
        SysInfo.IsAdmin = admin;
        fillList(list, ids);
        // Simulates a missing button by renaming it, so that a search by its old name fails. The
        // button still exists, and if it were showing, CurrentView() would list it as
        // btn_KWOPERATION/removed and the comparison would fail.
        if (!missingButton.isEmpty()) {
            m_renamed = NavigatorButton(*m_frm, missingButton.section(u'/', 0, 0),
                                        missingButton.section(u'/', 1));
            QVERIFY(m_renamed);
            m_renamedName = m_renamed->objectName();
            m_renamed->setObjectName(u"removed"_s);
        }

        // Rights, list and button name must all be prepared by now, since this call applies them
        // to the window.
        m_frm->FormShow();

        // An empty view can stand for "everything" because every other expected view contains at
        // least the shared entries. It is resolved here since the full menu is read from the
        // window.
        if (expected == AccessView())
            expected = AccessTable::everything(*m_frm);
        const AccessView seen = CurrentView(*m_frm);
        QVERIFY2(seen == expected, qPrintable(seen.differenceFrom(expected)));

        if (failure.isEmpty()) {
            // A successful run must stay silent; any recorded text is printed on failure.
            QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
            return;
        }
        // Exactly one dialog is required, and a mismatch leaves the function before first() is
        // called on an empty list.
        QCOMPARE(m_dialogs->calls.size(), 1);
        const DialogCall &box = m_dialogs->calls.first();
        QCOMPARE(box.kind, DialogCall::MessageBox);
        QCOMPARE(box.type, DlgType::Error); // the stop icon
        QCOMPARE(box.buttons, DlgButtons::Ok);
        QCOMPARE(box.caption, u"错误"_s);
        QCOMPARE(box.text, u"权限控制错误，原因是："_s + failure);
    }
};

WMS_TEST_MAIN(TestApplyPermissions)
#include "tst_applypermissions.moc"
