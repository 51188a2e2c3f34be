/*
 * Drives the real main window of the warehouse client against a live test server, with the clock,
 * the dialogs and the navigator replaced by fakes. Before each test, init() resets the global
 * session state, writes a default CD_SYSINFO.dat and opens the server link; the test then adjusts
 * file, hooks or link, and builds the window through createWindow(), whose constructor already
 * runs the startup steps. So whatever those steps should meet has to be in place before that call.
 * Results are read back from the status panels, the menu items, the recorded dialogs, the hook
 * calls and the state of the link. cleanup() takes the window down before the things it works
 * with.
 */
#include "FakeNavigator.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/idle/IdleSource.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/mainwindow/MainStep.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/StatusPanel.h"
#include "wmsclient/mainwindow/StatusPanels.h"
#include "wmsclient/mainwindow/WindowMenu.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTimer>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A clock the tests set by hand. The window reads it through IdleSource::current, so changing a
// field between two calls of Timer1Timer() stands for time passing or input arriving.
struct FakeIdle final : IdleSource {
    // Equal start values mean an idle time of 0. The number is large enough for a test to set the
    // last input 400,000 ms back without passing below zero; the wrap has a row of its own.
    quint32 tick = 5'000'000;
    quint32 last = 5'000'000;
    bool active = true;
    quint32 tickCount() const override { return tick; }
    quint32 lastInputTick() const override { return last; }
    bool applicationActive() const override { return active; }
};

// One row of CD_SYSINFO: company, BillCount and the eight property captions; the other
// columns get derived texts.
struct SysInfoRow {
    // These defaults reappear in the expected texts: the company in panel 0, the 5 as
    // SysInfo.BillCount and the properties as captions of the RFID1 submenu.
    QString company = u"Orvalt服饰"_s;
    QString billCount = u"5"_s;
    // The order matters: entry 0 becomes SpProperty1 and the caption of N110, entry 7 becomes
    // SpProperty8 and the caption of N81.
    QStringList properties{u"颜色组"_s, u"季节"_s, u"面料"_s, u"款式"_s,
                           u"品牌"_s,   u"系列"_s, u"产地"_s, u"等级"_s};
};

// Serves both as the column definitions of the cache table and as the source of the filler texts,
// so a column added here is created and filled without further change.
const QStringList sysInfoColumns{
    u"company"_s,     u"CompanyPhone"_s, u"CompanyEmail"_s,  u"companyAdress"_s,
    u"CompanyFax"_s,  u"CompanyHttp"_s,  u"CompanyZIP"_s,    u"CompanyRemark"_s,
    u"BillCount"_s,   u"SpProperty1"_s,  u"SpProperty2"_s,   u"SpProperty3"_s,
    u"SpProperty4"_s, u"SpProperty5"_s,  u"SpProperty6"_s,   u"SpProperty7"_s,
    u"SpProperty8"_s, u"CompanyRFIDPass"_s, u"CompanyRFIDEPCPass"_s};

const char *const propertyItems[] = {"N110", "N210", "N211", "N45", "N51", "N61", "N71", "N81"};

// What startupSteps() breaks or alters before it builds the window. Each value has its own case in
// the switch there.
enum class Situation {
    Normal,
    LinkDown,
    WarehouseFails,
    NoSysInfoFile,
    DamagedSysInfoFile,
    EmptySysInfoFile,
    EmptyBillCount,
    ZeroBillCount,
    MessageClientFails,
};

// The kind of exception errorHook() throws. The first two are expected to close the server link,
// the others to leave it open.
enum class Raised { Socket, Interpreter, Remote, Plain, Standard };

// A child that refuses to close, as the navigator does.
class RefusingChild final : public QWidget {
protected:
    // A QMdiSubWindow asks its inner widget to close first, so ignoring the event here keeps the
    // frame open as well.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// A child whose close rule is to minimise.
class MinimisingChild final : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The event is refused first, so the child survives; being minimised is then the visible
        // trace that its close rule ran.
        event->ignore();
        // The parent is the QMdiSubWindow that addChild() wraps around the widget. Without that
        // wrapper there would be no parent to minimise.
        parentWidget()->showMinimized();
    }
};

// A form whose button asks the server and shows the answer, or the error, where the clerk
// reads it.
class AskingForm final : public QWidget {
public:
    AskingForm()
        : ask(new QPushButton(u"查询"_s, this))
        , answer(new QLabel(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(ask);
        layout->addWidget(answer);
        // Runs synchronously inside the click, so the label holds the answer or the error as soon
        // as the test's click returns.
        connect(ask, &QPushButton::clicked, this, [this] {
            TDataSet rows;
            try {
                // Matches the one operator row inserted by initTestCase(), hence the expected "共 1
                // 条" when the link is open.
                RemoteSelectData(rows, u"select OpID from Users where OpID = 'T01'"_s);
                answer->setText(u"共 %1 条"_s.arg(rows.RecordCount()));
            } catch (const std::exception &error) {
                // Caught here, the error does not travel on to the window's error hook, and the
                // test can read from the label how the call itself ended.
                answer->setText(ErrorText(error));
            }
        });
    }
    // Both widgets are children of the form and are deleted with it; they are public so that the
    // test can press the one and read the other.
    QPushButton *ask;
    QLabel *answer;
};

// How the button gets pressed: by a mouse or key event, or by a plain click() call that involves
// no input event.
enum class Wake { Click, Key, ByTheProgram };

} // namespace

// Lets QTest carry these enums as data columns. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Wake)
Q_DECLARE_METATYPE(Situation)
Q_DECLARE_METATYPE(Raised)

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    ShellFixture m_shell;
    // Stays at one address for the whole run, because IdleSource keeps a pointer to it; init()
    // assigns fresh values instead of making a new object.
    FakeIdle m_idle;
    // Optional so that a new recorder can be built for each test and dropped in cleanup(), which
    // leaves no calls or preset answers behind.
    std::optional<DialogRecorder> m_dialogs;
    std::unique_ptr<TWMSMainFrm> m_frm;
    // Names appended by the hooks of recordingHooks(). Tests count the entries to see whether a
    // step ran, and how often.
    QStringList m_hookCalls;

    // Needs the data module, which init() creates through ensure(); find() is dereferenced without
    // a check.
    TSocketConnection *link() const { return TWMSDMSERVER::find()->SocketServer; }
    // Gives null for an unknown name. windowAndMenuTree() checks a sample of the names, the other
    // callers dereference the result at once.
    QAction *item(const char *name) const
    {
        return m_frm->findChild<QAction *>(QString::fromLatin1(name));
    }
    QString panel(int i) const { return m_frm->stat1->panelText(i); }

    // Builds the cache table the startup reads and saves it under the name CD_SYSINFO.dat. An
    // empty list still writes a file with its columns but no row, which is a different case from a
    // missing file.
    void writeSysInfo(const QList<SysInfoRow> &rows)
    {
        FieldDefs fields;
        for (const QString &column : sysInfoColumns)
            fields.append({column, FieldType::String, 100});
        TDataSet table;
        table.SetFieldDefs(fields);
        table.Open();
        for (const SysInfoRow &row : rows) {
            table.Append();
            // Every column first gets a text made from its own name, such as "CompanyFax-text", so
            // a mixed-up column would show. The columns the tests look at are overwritten just
            // below.
            for (const QString &column : sysInfoColumns)
                table.FieldByName(column).SetValue(column + u"-text"_s);
            table.FieldByName(u"company"_s).SetValue(row.company);
            table.FieldByName(u"BillCount"_s).SetValue(row.billCount);
            // The list counts from 0 and the columns from 1, so properties[0] goes to SpProperty1.
            // A row therefore needs eight entries.
            for (int i = 0; i < 8; ++i)
                table.FieldByName(u"SpProperty%1"_s.arg(i + 1)).SetValue(row.properties[i]);
            table.Post();
        }
        table.SaveToFile(m_shell.makeCacheDir() + u"/CD_SYSINFO.dat"_s);
    }

    // Must be called before createWindow() for the startup calls to be recorded, since the
    // constructor already uses these hooks. They capture this test object; init() and cleanup()
    // replace them with empty ones.
    void recordingHooks()
    {
        MainWindowHooks &hooks = mainWindowHooks();
        hooks.chooseCurrentWarehouse = [this](TWMSMainFrm &) { m_hookCalls << u"warehouse"_s; };
        hooks.registerMsgClient = [this](TWMSMainFrm &) { m_hookCalls << u"register"_s; };
        hooks.unregisterMsgClient = [this](TWMSMainFrm &) { m_hookCalls << u"unregister"_s; };
        hooks.applyPermissions = [this](TWMSMainFrm &) { m_hookCalls << u"permissions"_s; };
    }

    // Constructing the window runs its startup steps and starts its timer, but does not show it.
    // Tests that need the navigator or real geometry show it or call FormShow() themselves.
    TWMSMainFrm &createWindow()
    {
        m_frm = std::make_unique<TWMSMainFrm>();
        return *m_frm;
    }

    // Wraps the widget in a subwindow of the MDI area, which then owns it, so tests pass a bare
    // new. The title is what the window menu later lists.
    QMdiSubWindow *addChild(QWidget *widget, const QString &title)
    {
        widget->setWindowTitle(title);
        widget->setMinimumSize(40, 30);
        QMdiSubWindow *sub = m_frm->mdiArea()->addSubWindow(widget);
        sub->show();
        return sub;
    }

    // Flattens a menu into lines of indent, object name and caption, with "-" in place of a
    // separator's text. Each submenu level adds two spaces: N5 has none, N10 inside it two, and
    // N110 inside RFID1 inside N3 four.
    static QStringList outline(const QList<QAction *> &actions, const QString &indent = {})
    {
        QStringList lines;
        for (QAction *a : actions) {
            lines << indent + a->objectName() + u' ' + (a->isSeparator() ? u"-"_s : a->text());
            if (a->menu())
                lines << outline(a->menu()->actions(), indent + u"  "_s);
        }
        return lines;
    }

private Q_SLOTS:
    // Runs once, so the tests share one server and one database. Deleting T01 before inserting it
    // lets the setup work on a database that already has the row. The doubled quotes in the SQL
    // store CKDM as '01','02' with its quotes, the form startupSteps() expects in SysInfo.
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_shell.startServer(&why), qPrintable(why));
        // An operator of the administrator group, with two warehouses.
        QVERIFY(m_shell.server.exec(
            u"delete from Users where OpID = 'T01';"
            "insert into Users (OpID, OpName, PassWord, GropID, AllCKIF, CKDM, state) "
            "values ('T01', '测试员', '', '''200'',''100''', 1, '''01'',''02''', 0);"_s));
    }

    // The order counts: globals, clock and hooks are reset first, then the cache file is written,
    // and the dialog recorder exists before the link is opened, so that a message raised while
    // connecting is caught by the last check.
    void init()
    {
        // SysInfo and IdleSeconds are globals that the window fills and changes; without the reset
        // one test would start with the operator rights or idle count of the one before.
        SysInfo = TSYSINFO{};
        SysInfo.OpID = u"T01"_s;
        SysInfo.OpName = u"测试员"_s;
        IdleSeconds = 0;
        m_idle = FakeIdle{};
        IdleSource::setCurrent(&m_idle);
        mainWindowHooks() = MainWindowHooks{};
        m_hookCalls.clear();
        writeSysInfo({SysInfoRow{}});
        m_dialogs.emplace();
        // Creates the data module and expects an open link. Tests that need a closed one
        // disconnect it themselves.
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
        QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
    }

    // The window goes first, while the recorder, the hooks, the clock and the data module it uses
    // still exist. The data module is rebuilt by the next init(), which also undoes a changed
    // port.
    void cleanup()
    {
        m_frm.reset();
        m_dialogs.reset();
        mainWindowHooks() = MainWindowHooks{};
        IdleSource::setCurrent(nullptr);
        ShellFixture::deleteDataModule();
        // Only the configured rows of statusBar() write this file. Left in place it would change
        // the supplier and telephone of later windows; when it does not exist, the failed removal
        // is of no interest.
        QFile::remove(m_shell.filePath(u"config/config.ini"_s));
    }

    void windowAndMenuTree()
    {
        TWMSMainFrm &frm = createWindow();
        QCOMPARE(frm.objectName(), u"WMSMainFrm"_s);
        QCOMPARE(frm.windowTitle(), u"OrvaltWMS仓库管理系统"_s);
        QCOMPARE(frm.mdiArea()->background().color(), QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(frm.mdiArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(frm.mdiArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(frm.mm1->objectName(), u"mm1"_s);
        // The timer runs from construction on, before the window is shown. At one tick per 1000
        // ms, counting ticks in the background amounts to counting seconds.
        QVERIFY(frm.Timer1->isActive());
        QCOMPARE(frm.Timer1->interval(), 1000);

        // The property captions come from the system information.
        const QStringList expected{
            u"N5 系统设置"_s,
            u"  N10 系统信息设置"_s, u"  N13 -"_s, u"  N12 系统参数设置"_s,
            u"  N98 基础资料更新"_s, u"  N34 用户角色设置"_s, u"  N35 用户设置"_s,
            u"  N36 -"_s, u"  N37 我的当前仓库"_s, u"  N18 强制解锁单据工具"_s,
            u"N1 基础信息"_s,
            u"  N14 颜色设置"_s, u"  N15 尺码设置"_s, u"  N38 国家维护"_s, u"  N39 区域维护"_s,
            u"  N40 省份维护"_s, u"  N41 区县维护"_s, u"  N42 经销商维护"_s, u"  N43 -"_s,
            u"  N44 条码规则设置"_s, u"  N97 手持机设备维护"_s, u"  N11 运单规格维护"_s,
            u"N3 商品信息"_s,
            u"  PLC1 商品档案维护"_s, u"  PLC2 商品大类设置"_s, u"  PLC3 商品单位设置"_s,
            u"  N20 -"_s, u"  RFID1 商品属性"_s,
            u"    N110 颜色组"_s, u"    N210 季节"_s, u"    N211 面料"_s, u"    N45 款式"_s,
            u"    N51 品牌"_s, u"    N61 系列"_s, u"    N71 产地"_s, u"    N81 等级"_s,
            u"N4 仓库信息"_s,
            u"  N21 仓库维护"_s, u"  N56 库位维护"_s, u"  N22 楼栋维护"_s, u"  N32 楼层维护"_s,
            u"  N46 货架维护"_s, u"  N55 -"_s, u"  N54 批量货架储位设置"_s, u"  N59 -"_s,
            u"  N47 库位规格维护"_s, u"  N48 库位性质维护"_s, u"  N49 库位规格容量"_s,
            u"  N57 -"_s, u"  N50 箱规格设置"_s, u"  N52 箱设置"_s, u"  N53 箱规格容量"_s,
            u"  N58 -"_s,
            u"N6 入库管理"_s,
            u"  N24 入库通知单"_s, u"  N62 入库验收单"_s, u"  N63 入库验收合并单"_s,
            u"  N64 入库储位分配单"_s, u"  N65 入库商品上架单"_s, u"  N66 -"_s,
            u"  N67 商品预分配管理"_s,
            u"N7 出库管理"_s,
            u"  N72 出库通知单"_s, u"  N73 出库拣货单"_s, u"  N74 出库储位分配单"_s,
            u"  N75 出库下架单"_s, u"  N76 出库检验单"_s, u"  N77 出库单"_s,
            u"N69 退货管理"_s,
            u"  N88 退货通知单"_s, u"  N89 退货维修单"_s, u"  N92 -"_s, u"  N2 退货检验单"_s,
            u"  N91 退货单"_s, u"  N93 -"_s, u"  N16 退货待上架单"_s, u"  N17 退货残次品移位单"_s,
            u"N70 库位操作"_s,
            u"  N78 库位信息"_s, u"  N84 -"_s, u"  N79 盘点单"_s, u"  N68 抽盘单"_s,
            u"  N80 盈亏单"_s, u"  N82 调整单"_s, u"  N85 -"_s, u"  N83 移位单"_s,
            u"  N86 移仓单"_s, u"  N87 -"_s, u"  N60 系统一致性维护"_s,
            u"N94 报表分析"_s,
            u"  N95 经理图表"_s, u"  N96 报表管理器"_s,
            u"N8 修改密码"_s,
            u"  N9 修改密码"_s,
            u"N33 切换用户"_s,
            u"N25 窗口"_s,
            u"  N26 水平平铺"_s, u"  N27 垂直平铺"_s, u"  N28 -"_s, u"  N29 层叠"_s,
            u"  N30 排列图标"_s, u"  N31 关闭所有窗体"_s, u"  ShowMySpace 显示我的地盘"_s,
            u"N19 退出系统"_s,
        };
        // Compares the whole tree as one list, so a moved, renamed, missing or extra item, or a
        // separator in the wrong place, fails here.
        QCOMPARE(outline(frm.mm1->actions()), expected);
        // Every item is found by its name from the window.
        for (const char *name : {"N5", "RFID1", "N13", "N9", "N33", "N19", "N31"})
            QVERIFY2(item(name), name);
    }

    // An empty ini means that no config file is written and the window falls back to its built-in
    // supplier and telephone. roomForAll tells whether each panel keeps its designed width,
    // supplierCut whether the supplier's name ends up shortened.
    void statusBar_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("roomForAll");
        QTest::addColumn<bool>("supplierCut");
        const QString longName = u"杭州仓配科技信息技术服务有限公司华东分公司"_s;
        // The long name is meant to exceed what is left of the supplier's panel on a narrow bar,
        // so that the cut text and the tooltip are exercised.
        const QString longIni = u"[Supplier]\r\nName=%1\r\nPhone=0571-0000000\r\n"_s.arg(longName);
        QTest::newRow("defaults, 1920")
            << QString() << u"Orvalt软件"_s << u"400-820-0270"_s << 1920 << true << false;
        // Narrower, but with a short name: the supplier's panel has to shrink and still shows its
        // text whole, so giving way and being cut are told apart.
        QTest::newRow("defaults, 1280")
            << QString() << u"Orvalt软件"_s << u"400-820-0270"_s << 1280 << false << false;
        QTest::newRow("configured, 1920")
            << u"[Supplier]\r\nName=杭州仓配科技\r\nPhone=0571-0000000\r\n"_s << u"杭州仓配科技"_s
            << u"0571-0000000"_s << 1920 << true << false;
        QTest::newRow("long supplier, 1280")
            << longIni << longName << u"0571-0000000"_s << 1280 << false << true;
        QTest::newRow("long supplier, 1024")
            << longIni << longName << u"0571-0000000"_s << 1024 << false << true;
    }
    // Every panel has its designed width grown with the font while the bar has room; on a
    // narrow bar the supplier's panels, then the company's, give way so that the last panel
    // still reaches the right edge with every state text whole.
    void statusBar()
    {
        QFETCH(QString, ini);
        QFETCH(QString, supplier);
        QFETCH(QString, phone);
        QFETCH(int, windowWidth);
        QFETCH(bool, roomForAll);
        QFETCH(bool, supplierCut);
        // Written before the window is built, because the panels are compared with these values
        // straight after construction.
        if (!ini.isEmpty())
            m_shell.writeConfigIni(ini);
        TWMSMainFrm &frm = createWindow();
        TStatusPanels &bar = *frm.stat1;
        QCOMPARE(bar.objectName(), u"stat1"_s);
        QCOMPARE(bar.panelCount(), 11);
        const QStringList texts{u"使用者：Orvalt服饰"_s, u"版本"_s, u"2.7.0.0"_s, u"操作员"_s,
                                u"测试员"_s, u"供应商"_s, supplier, u"售后电话"_s, phone,
                                u"当前状态"_s, u"系统已经连接。。。"_s};
        for (int i = 0; i < 11; ++i)
            QCOMPARE(panel(i), texts[i]);

        frm.resize(windowWidth, 800);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // The new width arrives with later resize events, so the check waits for it before
        // measuring the panels.
        QTRY_COMPARE(bar.width(), windowWidth);
        // Gives a panel's rectangle in the bar's own coordinates, so the positions of different
        // panels can be compared directly.
        const auto box = [&](int i) {
            QWidget *p = bar.panel(i);
            return QRect(p->mapTo(&bar, QPoint(0, 0)), p->size());
        };
        // The widths at scale 1, adding up to 915. The last one is a minimum, since that panel
        // takes the rest of the bar.
        const QList<int> designed{200, 50, 50, 50, 50, 50, 200, 60, 100, 55, 50};
        const double scale = bar.widthScale();
        QVERIFY(scale >= 1.0);
        // The floor for the panels that give way. At a scale of 1.2, for example, it is 60, while
        // the supplier's preferred width is 240.
        const int least = qRound(50 * scale);
        for (int i = 0; i < 11; ++i) {
            if (i > 0)
                QVERIFY2(box(i).left() > box(i - 1).right(), qPrintable(QString::number(i)));
            const int preferred = qRound(designed[i] * scale);
            // Company, supplier's name and telephone number may shrink. The labels, the version
            // and the operator keep their preferred width even on a narrow bar.
            const bool givesWay = i == 0 || i == 6 || i == 8;
            if (i == 10)
                QVERIFY(box(i).width() >= preferred);
            else if (roomForAll || !givesWay)
                QCOMPARE(box(i).width(), preferred);
            else
                QVERIFY(box(i).width() >= least && box(i).width() <= preferred);
            // What does not fit is cut visibly, and the whole text is the tooltip.
            TStatusPanel *p = bar.panel(i);
            // Where the whole text is shown, a tooltip would only repeat it, so it has to be
            // empty.
            if (p->text() == texts[i]) {
                QVERIFY(p->toolTip().isEmpty());
            } else {
                QVERIFY2(p->text().endsWith(u'…'), qPrintable(p->text()));
                QCOMPARE(p->toolTip(), texts[i]);
            }
        }
        // The supplier's name gives way first, then the telephone, then the company.
        QCOMPARE(box(6).width() < qRound(200 * scale), !roomForAll);
        // Checks the order of giving way from its result: a shortened telephone panel is allowed
        // only when the supplier's panel is already down to its least width.
        if (box(8).width() < qRound(100 * scale))
            QCOMPARE(box(6).width(), least);
        // The same rule one step on: the company shrinks only when the telephone panel has nothing
        // left to give.
        if (box(0).width() < qRound(200 * scale))
            QCOMPARE(box(8).width(), least);
        // A panel can be narrower than designed and still hold its text, so the cut is checked
        // apart from the width.
        QCOMPARE(bar.panel(6)->text() != supplier, supplierCut);

        // The last panel reaches the right edge and shows every state text whole, in place.
        const QRect last = box(10);
        // QRect::right() is the last pixel inside the rectangle, so a panel flush with the edge
        // gives a difference of 1. Up to 4 leaves room for a small margin.
        QVERIFY2(bar.width() - last.right() <= 4,
                 qPrintable(u"%1 of %2"_s.arg(last.right()).arg(bar.width())));
        for (const QString &state :
             {u"当前系统已经空闲   299   秒  "_s, u"系统正在尝试与服务器连接...."_s,
              u"系统正在自动与服务器断开.."_s, u"当前系统已经与服务器断开..."_s}) {
            // The state changes while the clerk works, so a longer or shorter text must neither be
            // cut nor move the panel; its box is compared with the one measured before.
            bar.setPanelText(10, state);
            QCOMPARE(bar.panel(10)->text(), state);
            QCOMPARE(box(10), last);
        }
        // A five-character operator name fits its panel.
        bar.setPanelText(4, u"系统管理员"_s);
        QCOMPARE(bar.panel(4)->text(), u"系统管理员"_s);
    }

    // Each row names one disturbance and what must survive it. The operator's rights come from the
    // server, company, captions and bill count from the cache file, so losing one source leaves
    // the values of the other intact.
    void startupSteps_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("panel0");
        QTest::addColumn<QString>("firstProperty");
        QTest::addColumn<QString>("billCount");
        QTest::addColumn<bool>("isAdmin");
        const QString user = u"使用者：Orvalt服饰"_s;
        QTest::newRow("every step succeeds")
            << Situation::Normal << QStringList() << user << u"颜色组"_s << u"5"_s << true;
        // With the link down the operator's row cannot be read, so IsAdmin stays false. The
        // company, the captions and the bill count still come from the file.
        QTest::newRow("operator row unreadable")
            << Situation::LinkDown << QStringList{u"分割权限失败！"_s} << user << u"颜色组"_s
            << u"5"_s << false;
        QTest::newRow("current warehouse fails")
            << Situation::WarehouseFails << QStringList{u"处理当前仓库失败！"_s} << user
            << u"颜色组"_s << u"5"_s << true;
        // Without the file there is one warning, panel 0 shows just its prefix, and BillCount
        // stays empty; the default 7 is not applied.
        QTest::newRow("no system information file")
            << Situation::NoSysInfoFile << QStringList{u"读取系统信息失败！"_s} << u"使用者："_s
            << QString() << QString() << true;
        QTest::newRow("damaged system information file")
            << Situation::DamagedSysInfoFile << QStringList{u"读取系统信息失败！"_s}
            << u"使用者："_s << QString() << QString() << true;
        // A readable file without rows is no error: there is no warning, and the bill count falls
        // back to 7, unlike the missing file above.
        QTest::newRow("empty system information file")
            << Situation::EmptySysInfoFile << QStringList() << u"使用者："_s << QString()
            << u"7"_s << true;
        // An empty count becomes 7, while the "0" of the next row is a real value and is kept.
        QTest::newRow("empty bill count")
            << Situation::EmptyBillCount << QStringList() << user << u"颜色组"_s << u"7"_s << true;
        QTest::newRow("bill count 0 kept")
            << Situation::ZeroBillCount << QStringList() << user << u"颜色组"_s << u"0"_s << true;
        QTest::newRow("message client step fails quietly")
            << Situation::MessageClientFails << QStringList() << user << u"颜色组"_s << u"5"_s
            << true;
    }
    void startupSteps()
    {
        QFETCH(Situation, situation);
        QFETCH(QStringList, warnings);
        QFETCH(QString, panel0);
        QFETCH(QString, firstProperty);
        QFETCH(QString, billCount);
        QFETCH(bool, isAdmin);

        // Comes before the switch, because two of the cases replace one of these hooks with a
        // throwing one.
        recordingHooks();
        const QString sysInfoFile = m_shell.filePath(u"CacheData/CD_SYSINFO.dat"_s);
        SysInfoRow row;
        switch (situation) {
        case Situation::Normal:
            break;
        case Situation::LinkDown:
            // Closes the link that init() opened, so the startup meets a data module that exists
            // but is disconnected.
            link()->SetConnected(false);
            break;
        case Situation::WarehouseFails:
            // Replaces the recording hook, so "warehouse" is not noted in this case; the check
            // further down leaves it out for that reason.
            mainWindowHooks().chooseCurrentWarehouse = [](TWMSMainFrm &) {
                throw Exception(u"no warehouse"_s);
            };
            break;
        case Situation::NoSysInfoFile:
            QVERIFY(QFile::remove(sysInfoFile));
            break;
        case Situation::DamagedSysInfoFile: {
            QFile file(sysInfoFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            // Keeps the first half of the file, so it opens but breaks off within its content.
            QVERIFY(file.resize(bytes.size() / 2));
            break;
        }
        case Situation::EmptySysInfoFile:
            writeSysInfo({});
            break;
        case Situation::EmptyBillCount:
            row.billCount.clear();
            writeSysInfo({row});
            break;
        case Situation::ZeroBillCount:
            row.billCount = u"0"_s;
            writeSysInfo({row});
            break;
        case Situation::MessageClientFails:
            // Notes the call before throwing, so the count of one registration below holds for
            // this row too.
            mainWindowHooks().registerMsgClient = [this](TWMSMainFrm &) {
                m_hookCalls << u"register"_s;
                throw ESocketConnectionError(u"no message client"_s);
            };
            break;
        }

        createWindow();
        // Compares the full list, so an unexpected extra dialog fails as well as a missing one.
        QCOMPARE(m_dialogs->texts(), warnings);
        for (const DialogCall &call : std::as_const(m_dialogs->calls)) {
            QCOMPARE(call.type, DlgType::Warning);
            QCOMPARE(call.buttons, DlgButtons::Yes);
        }
        QCOMPARE(SysInfo.IsAdmin, isAdmin);
        if (isAdmin) {
            QCOMPARE(SysInfo.AllCKIF, true);
            QCOMPARE(SysInfo.CKDM, u"'01','02'"_s);
        }
        QCOMPARE(SysInfo.BillCount, billCount);
        QCOMPARE(panel(0), panel0);
        // The steps after a failure still ran.
        QCOMPARE(panel(2), u"2.7.0.0"_s);
        QCOMPARE(panel(4), u"测试员"_s);
        if (situation != Situation::WarehouseFails)
            QVERIFY(m_hookCalls.contains(u"warehouse"_s));
        QCOMPARE(m_hookCalls.count(u"register"_s), 1);
        QCOMPARE(item("N110")->text(), firstProperty);
        // The last property item stands for the whole row: N81 is empty exactly when N110 is,
        // because no system information was read.
        QCOMPARE(item("N81")->text(), firstProperty.isEmpty() ? QString() : u"等级"_s);
        QCOMPARE(item("RFID1")->text(), u"商品属性"_s);
    }

    // A switch of user runs FormCreate again: the rows are read anew, but the message client
    // registration and the property captions are not repeated.
    void secondRunStopsAtTheClientStep()
    {
        // The first FormCreate() runs while the window is built. The operator, the company and a
        // property are then changed, so that the second run shows which values it takes over.
        recordingHooks();
        TWMSMainFrm &frm = createWindow();
        SysInfo.OpName = u"第二位"_s;
        SysInfoRow next;
        next.company = u"另一家"_s;
        next.properties[0] = u"新属性"_s;
        writeSysInfo({next});
        frm.FormCreate();
        QCOMPARE(panel(4), u"第二位"_s);
        QCOMPARE(panel(0), u"使用者：另一家"_s);
        // The new property does reach SysInfo; the check after it shows that the menu still
        // carries the caption of the first run.
        QCOMPARE(SysInfo.SpProperty1, u"新属性"_s);
        QCOMPARE(item("N110")->text(), u"颜色组"_s);
        QCOMPARE(m_hookCalls.count(u"register"_s), 1);
        // The warehouse step stands before the client step and so runs again, while the
        // registration stays at one.
        QCOMPARE(m_hookCalls.count(u"warehouse"_s), 2);
        QVERIFY(m_dialogs->calls.isEmpty());
    }

    void showingCreatesTheNavigatorOnce()
    {
        recordingHooks();
        int created = 0;
        // Acts as the real hook would: it puts the navigator into the MDI area, which owns it from
        // then on, and returns it for the window to remember.
        mainWindowHooks().createNavigator = [&created](TWMSMainFrm &frm) -> QWidget * {
            ++created;
            auto *nav = new FakeNavigator;
            nav->setObjectName(u"SubMfrm"_s);
            frm.mdiArea()->addSubWindow(nav)->show();
            return nav;
        };
        TWMSMainFrm &frm = createWindow();
        QCOMPARE(created, 0);
        // Showing the window leads to FormShow(), which creates the navigator; construction alone
        // did not.
        frm.showMaximized();
        QTRY_VERIFY(frm.isVisible());
        QCOMPARE(created, 1);
        QCOMPARE(frm.navigator()->objectName(), u"SubMfrm"_s);
        QCOMPARE(m_hookCalls.count(u"permissions"_s), 1);
        // A second FormShow() keeps the existing navigator but applies the permissions again.
        frm.FormShow();
        QCOMPARE(created, 1);
        QCOMPARE(m_hookCalls.count(u"permissions"_s), 2);
        QCOMPARE(frm.mdiArea()->subWindowList().size(), 1);
    }

    // A sample from the different menus, RFID1 submenu included, pairing each item with the name
    // of the navigator button it must run.
    void menuCommandsRunTheNavigatorHandlers_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("button");
        QTest::newRow("N10") << u"N10"_s << u"Btnmx_Sysinfo"_s;
        QTest::newRow("N37") << u"N37"_s << u"btn_MyCKDM"_s;
        QTest::newRow("N14") << u"N14"_s << u"Btnmx_Guige1"_s;
        QTest::newRow("N110 in RFID1") << u"N110"_s << u"Btnmx_SpProperty1"_s;
        QTest::newRow("N81 in RFID1") << u"N81"_s << u"Btnmx_SpProperty8"_s;
        QTest::newRow("N54") << u"N54"_s << u"Btn_BatchSheetKW"_s;
        QTest::newRow("N24") << u"N24"_s << u"Btn_RKNotList"_s;
        QTest::newRow("N68") << u"N68"_s << u"Btn_CP"_s;
        QTest::newRow("N88") << u"N88"_s << u"Btn_THNotList"_s;
        QTest::newRow("N96") << u"N96"_s << u"btn_ReportView"_s;
    }
    // Looks the action up with findChild, because the fetched variable item hides the helper of
    // the same name here.
    void menuCommandsRunTheNavigatorHandlers()
    {
        QFETCH(QString, item);
        QFETCH(QString, button);
        FakeNavigator *nav = nullptr;
        // The installed hook casts the navigator to FakeNavigator without a check, so
        // createNavigator has to return one, as it does below.
        FakeNavigator::install();
        TWMSMainFrm &frm = createWindow();
        QAction *action = frm.findChild<QAction *>(item);
        QVERIFY(action);
        // Before the navigator exists the command does nothing.
        action->trigger();
        QVERIFY(m_dialogs->calls.isEmpty());
        mainWindowHooks().createNavigator = [&nav](TWMSMainFrm &w) -> QWidget * {
            nav = new FakeNavigator;
            w.mdiArea()->addSubWindow(nav)->show();
            return nav;
        };
        frm.FormShow();
        QVERIFY(nav);
        action->trigger();
        // Exactly one entry: the trigger before the navigator existed was dropped, not kept for
        // later.
        QCOMPARE(nav->calls, QStringList{button});
    }

    // An error of a form opened from the menu reaches the window's hook, not a message box.
    void anErrorOfACommandReachesTheHook()
    {
        // The fake throws a socket error for N95. The closed link at the end is the sign that the
        // window's hook received it.
        FakeNavigator::install();
        TWMSMainFrm &frm = createWindow();
        mainWindowHooks().createNavigator = [](TWMSMainFrm &w) -> QWidget * {
            auto *nav = new FakeNavigator;
            w.mdiArea()->addSubWindow(nav)->show();
            return nav;
        };
        frm.FormShow();
        item("N95")->trigger();
        QVERIFY(m_dialogs->calls.isEmpty());
        QVERIFY(!link()->Connected());
    }

    // Each row gives the state before one tick and the expected state after it. The last input is
    // set idleMs before tick, and deadServer makes a reconnection fail.
    void idleTick_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<quint32>("tick");
        QTest::addColumn<quint32>("idleMs");
        QTest::addColumn<int>("idleBefore");
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<bool>("deadServer");
        QTest::addColumn<int>("idleAfter");
        QTest::addColumn<QString>("panel10");
        QTest::addColumn<bool>("connectedAfter");
        const QString idle299 = u"当前系统已经空闲   299   秒  "_s;
        const QString disconnected = u"当前系统已经与服务器断开..."_s;
        const QString connecting = u"系统正在尝试与服务器连接...."_s;
        const quint32 t = 5'000'000;
        // Milliseconds are cut to whole seconds: 299,999 gives 299, one below the limit of 300.
        QTest::newRow("299 s idle: stays connected")
            << true << t << 299'999u << 0 << true << false << 299 << idle299 << true;
        QTest::newRow("300 s idle: disconnects")
            << true << t << 300'000u << 0 << true << false << 300 << disconnected << false;
        // The count goes on rising while the link is closed, but the panel keeps the disconnected
        // text and does not show the seconds.
        QTest::newRow("still idle while disconnected")
            << true << t << 400'000u << 300 << false << false << 400 << disconnected << false;
        // 1,500 ms gives 1 second, which is below 300, so the tick reopens the link that the long
        // pause had closed.
        QTest::newRow("input after the disconnect: reconnects")
            << true << t << 1'500u << 300 << false << false << 1 << connecting << true;
        // The last input is 2,000 - 10,000, which wraps to 4,294,959,296 in 32 bits. Subtracting
        // in 32 bits again gives 10,000 ms, so 10 seconds.
        QTest::newRow("tick count wrapped since the input")
            << true << 2'000u << 10'000u << 0 << true << false << 10
            << u"当前系统已经空闲   10   秒  "_s << true;
        // The seconds are kept in 16 bits: 65,835 - 65,536 = 299, so after more than 18 hours the
        // link counts as still in use. The large tick keeps the last input above zero, so the
        // clock wrap plays no part.
        QTest::newRow("active, 65835 s: 299 modulo 65536")
            << true << 0x7000'0000u << 65'835'000u << 0 << true << false << 299 << idle299 << true;
        QTest::newRow("active, 65836 s: 300 modulo 65536")
            << true << 0x7000'0000u << 65'836'000u << 0 << true << false << 300 << disconnected
            << false;
        // In the background the input time is ignored: it is 0 ms here, and the count still goes
        // from 7 to 8.
        QTest::newRow("background counts one per tick")
            << false << t << 0u << 7 << true << false << 8 << u"当前系统已经空闲   8   秒  "_s << true;
        QTest::newRow("background reaches 300")
            << false << t << 0u << 299 << true << false << 300 << disconnected << false;
        // 65,535 + 1 wraps to 0 in 16 bits. That is below 300, so the tick reconnects although
        // nobody came back; the large idleMs shows that it is not used.
        QTest::newRow("background wraps to 0 and reconnects")
            << false << t << 999'000u << 65535 << false << false << 0 << connecting << true;
        // The panel keeps the "connecting" text and no dialog appears.
        QTest::newRow("failed reconnect says nothing")
            << true << t << 0u << 0 << false << true << 0 << connecting << false;
    }
    void idleTick()
    {
        QFETCH(bool, active);
        QFETCH(quint32, tick);
        QFETCH(quint32, idleMs);
        QFETCH(int, idleBefore);
        QFETCH(bool, connectedBefore);
        QFETCH(bool, deadServer);
        QFETCH(int, idleAfter);
        QFETCH(QString, panel10);
        QFETCH(bool, connectedAfter);

        TWMSMainFrm &frm = createWindow();
        m_idle.active = active;
        m_idle.tick = tick;
        // Unsigned subtraction, so an idleMs greater than tick wraps around as the real counter
        // would.
        m_idle.last = tick - idleMs;
        IdleSeconds = quint16(idleBefore);
        if (!connectedBefore)
            link()->SetConnected(false);
        // Listening briefly yields a free port. The probe closes at the end of the block, so a
        // connection to that port finds no one listening.
        if (deadServer) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            link()->Port = probe.serverPort();
        }
        // What the tick looked like at the moment the link came up.
        bool waitCursor = false;
        bool timerStopped = false;
        // The cursor and the timer are back to normal when the tick returns, so they are sampled
        // from the signal sent while the link comes up.
        const auto watch = connect(link(), &TSocketConnection::connectedChanged, this,
                                   [&](bool up) {
            if (!up)
                return;
            waitCursor = QGuiApplication::overrideCursor()
                         && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            timerStopped = !frm.Timer1->isActive();
        });

        frm.Timer1Timer();
        // The lambda refers to locals of this function, so it is disconnected before they go out
        // of scope.
        disconnect(watch);
        QCOMPARE(int(IdleSeconds), idleAfter);
        QCOMPARE(panel(10), panel10);
        QCOMPARE(link()->Connected(), connectedAfter);
        // The two samples mean something only when this tick itself opened the link; otherwise
        // they keep their initial false.
        if (!connectedBefore && connectedAfter) {
            QVERIFY(waitCursor);
            QVERIFY(timerStopped);
        }
        // Holds after a failed reconnection too: the timer runs again for the next try, and the
        // wait cursor is gone.
        QVERIFY(frm.Timer1->isActive());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(m_dialogs->calls.isEmpty());
    }

    // Follows the count over many ticks instead of presetting it: 299 background ticks keep the
    // link, the 300th closes it.
    void backgroundForThreeHundredTicksThenBack()
    {
        TWMSMainFrm &frm = createWindow();
        m_idle.active = false;
        for (int i = 1; i < 300; ++i)
            frm.Timer1Timer();
        QCOMPARE(int(IdleSeconds), 299);
        QVERIFY(link()->Connected());
        frm.Timer1Timer();
        QVERIFY(!link()->Connected());
        // Activated again: the time since the last input counts.
        m_idle.active = true;
        // 2,000 ms before the current tick, so the count becomes 2: the background count is
        // replaced, not continued.
        m_idle.last = m_idle.tick - 2'000;
        frm.Timer1Timer();
        QCOMPARE(int(IdleSeconds), 2);
        QVERIFY(link()->Connected());
    }

    // Back from lunch: the click or key that ends the idle state finds the link open again,
    // so its own call goes through. A call made without any input still fails.
    void theInputThatEndsTheIdleStateReconnectsFirst_data()
    {
        QTest::addColumn<Wake>("wake");
        QTest::addColumn<bool>("serverGone");
        QTest::addColumn<QString>("answer");
        // The text a remote call gives while the link is closed; the form shows it in its label.
        const QString offline = u"系统处于离线状态，稍后系统将进行连接..."_s;
        QTest::newRow("a click") << Wake::Click << false << u"共 1 条"_s;
        QTest::newRow("a key") << Wake::Key << false << u"共 1 条"_s;
        QTest::newRow("no input: a call never reconnects") << Wake::ByTheProgram << false << offline;
        QTest::newRow("server gone: the failure says nothing more") << Wake::Click << true << offline;
    }
    // The tick first closes the link after 300 idle seconds. The button is then pressed in one of
    // three ways, and the label shows whether the link was open in time for the call that the
    // press itself makes.
    void theInputThatEndsTheIdleStateReconnectsFirst()
    {
        QFETCH(Wake, wake);
        QFETCH(bool, serverGone);
        QFETCH(QString, answer);
        TWMSMainFrm &frm = createWindow();
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        auto *form = new AskingForm;
        addChild(form, u"查询"_s);
        form->ask->setFocus();
        m_idle.last = m_idle.tick - 300'000;
        frm.Timer1Timer();
        QCOMPARE(panel(10), u"当前系统已经与服务器断开..."_s);
        QVERIFY(!link()->Connected());
        if (serverGone) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            link()->Port = probe.serverPort();
        }
        // Only the input may reconnect here, not a tick.
        frm.Timer1->stop();
        // Moves the last input to now, so the idle time is 0 when the press arrives.
        m_idle.last = m_idle.tick;
        switch (wake) {
        case Wake::Click:
            QTest::mouseClick(form->ask, Qt::LeftButton);
            break;
        case Wake::Key:
            // Space presses the focused button, so the call is made by the same key that ends the
            // idle state.
            QTest::keyClick(form->ask, Qt::Key_Space);
            break;
        case Wake::ByTheProgram:
            // Emits clicked() without a mouse or key event, so nothing tells the window that the
            // user is back.
            form->ask->click();
            break;
        }
        QCOMPARE(form->answer->text(), answer);
        QCOMPARE(link()->Connected(), answer != u"系统处于离线状态，稍后系统将进行连接..."_s);
        // The timer was stopped above, so its running again shows that the input went through the
        // reconnecting path, also when the server was gone. The call without input leaves it
        // stopped.
        QCOMPARE(frm.Timer1->isActive(), wake != Wake::ByTheProgram);
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
    }

    void errorHook_data()
    {
        QTest::addColumn<Raised>("raised");
        QTest::addColumn<bool>("closesLink");
        QTest::newRow("socket link error") << Raised::Socket << true;
        QTest::newRow("invalid reply") << Raised::Interpreter << true;
        QTest::newRow("server error") << Raised::Remote << false;
        QTest::newRow("any error with a text") << Raised::Plain << false;
        QTest::newRow("standard error") << Raised::Standard << false;
    }
    // Each error is raised inside runGuarded(), which hands it to the hook of the window. Link
    // errors and replies that cannot be read close the link; errors reported by the server and
    // ordinary ones do not.
    void errorHook()
    {
        QFETCH(Raised, raised);
        QFETCH(bool, closesLink);
        TWMSMainFrm &frm = createWindow();
        // As a module form's handler would raise it.
        runGuarded([raised] {
            switch (raised) {
            case Raised::Socket:
                throw ESocketConnectionError(u"连接断开"_s);
            case Raised::Interpreter:
                throw EInterpreterError(u"无效的应答"_s);
            case Raised::Remote:
                throw ERemoteError(u"服务器错误"_s);
            case Raised::Plain:
                throw Exception(u"别的错误"_s);
            case Raised::Standard:
                throw std::runtime_error("standard");
            }
        });
        // While the window exists, none of these errors opens a message box.
        QVERIFY(m_dialogs->calls.isEmpty());
        QCOMPARE(link()->Connected(), !closesLink);
        QVERIFY(frm.Timer1->isActive());
        if (closesLink) {
            // The next tick brings the link back.
            frm.Timer1Timer();
            QVERIFY(link()->Connected());
        }
    }

    // Building and destroying the window first shows that its error hook goes away with it; the
    // same kind of error then appears in an ordinary error box.
    void theDefaultErrorBoxIsBackWithoutTheWindow()
    {
        createWindow();
        m_frm.reset();
        runGuarded([] { throw Exception(u"别的错误"_s); });
        QCOMPARE(m_dialogs->texts(), QStringList{u"别的错误"_s});
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Error);
    }

    // Three ways of leaving, each with both answers, give six rows.
    void closingQuestion_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<int>("answer");
        for (const QString &by : {u"title bar"_s, u"退出系统"_s, u"session end"_s}) {
            QTest::addRow("%s, Yes", qPrintable(by)) << by << int(mrYes);
            QTest::addRow("%s, No", qPrintable(by)) << by << int(mrNo);
        }
    }
    void closingQuestion()
    {
        QFETCH(QString, by);
        QFETCH(int, answer);
        recordingHooks();
        TWMSMainFrm &frm = createWindow();
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QSignalSpy closed(&frm, &TWMSMainFrm::closed);
        // Set before leaving is attempted, because the question is asked and answered within that
        // call.
        m_dialogs->setAnswer(answer);
        bool sessionMayEnd = false;
        if (by == u"退出系统"_s)
            item("N19")->trigger();
        else if (by == u"session end"_s)
            sessionMayEnd = AnswerSessionEnd(frm, true); // log-off asks like leaving
        else
            frm.close();
        // One entry, so the question is asked once whichever way the leaving began.
        QCOMPARE(m_dialogs->texts(), QStringList{u"你确定要离开本系统么?"_s});
        QCOMPARE(m_dialogs->calls.first().type, DlgType::Information);
        QCOMPARE(m_dialogs->calls.first().buttons, DlgButtons::YesNo);
        const bool leaves = answer == mrYes;
        QCOMPARE(frm.isVisible(), !leaves);
        // The signal and the unregistering belong to a real departure; after "No" neither may have
        // happened, since the window stays in use.
        QCOMPARE(closed.size(), leaves ? 1 : 0);
        QCOMPARE(m_hookCalls.count(u"unregister"_s), leaves ? 1 : 0);
        if (by == u"session end"_s)
            QCOMPARE(sessionMayEnd, leaves);
    }

    // F10 from a field of a form opens the first menu; the arrow keys walk the bar and the
    // items, Esc leaves. The captions stay as they are (no mnemonic).
    void f10ReachesTheMenuBar()
    {
        TWMSMainFrm &frm = createWindow();
        frm.resize(900, 700);
        frm.show();
        // Waits for activation and not just exposure, because the field gets the keyboard focus
        // only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        auto *field = new QLineEdit;
        addChild(field, u"甲"_s);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        QTest::keyClick(field, Qt::Key_F10);
        QCOMPARE(frm.mm1->activeAction(), item("N5"));
        QTRY_VERIFY(QApplication::activePopupWidget() == item("N5")->menu());
        // Keys go to the open popup from here on, since it receives the keyboard while it is
        // shown.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        QCOMPARE(frm.mm1->activeAction(), item("N1"));
        QTRY_VERIFY(QApplication::activePopupWidget() == item("N1")->menu());
        // Moving to the next menu also selects its first item, so the Down key that follows lands
        // on the second, N15.
        QCOMPARE(item("N1")->menu()->activeAction(), item("N14"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QCOMPARE(item("N1")->menu()->activeAction(), item("N15"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Left);
        QCOMPARE(frm.mm1->activeAction(), item("N5"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // An ampersand added to a caption for keyboard access would show up in these comparisons.
        QCOMPARE(item("N5")->text(), u"系统设置"_s);
        QCOMPARE(item("N14")->text(), u"颜色设置"_s);
    }

    void windowCommands()
    {
        TWMSMainFrm &frm = createWindow();
        frm.resize(900, 700);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // Three children with three close rules: a closes, b refuses, c minimises itself. Their
        // order of creation is the order the tiling and the window menu are expected to follow.
        QMdiSubWindow *a = addChild(new QWidget, u"甲"_s);
        QMdiSubWindow *b = addChild(new RefusingChild, u"乙"_s);
        QMdiSubWindow *c = addChild(new MinimisingChild, u"丙"_s);
        const QRect client = frm.mdiArea()->viewport()->rect();
        const QList<QMdiSubWindow *> children{a, b, c};

        // Horizontal tiling stacks the children at full width. Each top must equal the sum of the
        // heights above it, and the total the client height, so there is no gap, no overlap and no
        // lost remainder.
        item("N26")->trigger();
        QCOMPARE(frm.TileMode, TWMSMainFrm::tbHorizontal);
        int y = 0;
        for (QMdiSubWindow *child : children) {
            QCOMPARE(child->geometry().left(), 0);
            QCOMPARE(child->width(), client.width());
            QCOMPARE(child->geometry().top(), y);
            y += child->height();
        }
        QCOMPARE(y, client.height());

        // The same check turned by 90 degrees: full height, with the widths adding up to the
        // client width.
        item("N27")->trigger();
        QCOMPARE(frm.TileMode, TWMSMainFrm::tbVertical);
        int x = 0;
        for (QMdiSubWindow *child : children) {
            QCOMPARE(child->geometry().top(), 0);
            QCOMPARE(child->height(), client.height());
            QCOMPARE(child->geometry().left(), x);
            x += child->width();
        }
        QCOMPARE(x, client.width());

        item("N29")->trigger();
        QVERIFY(a->pos().x() < b->pos().x() && b->pos().x() < c->pos().x());
        QVERIFY(a->pos().y() < b->pos().y() && b->pos().y() < c->pos().y());

        // Minimised children line up along the bottom edge, left to right.
        a->showMinimized();
        b->showMinimized();
        // Puts the minimised children in arbitrary places, so their later positions can only come
        // from the arrange command.
        a->move(300, 10);
        b->move(10, 300);
        item("N30")->trigger();
        QCOMPARE(a->geometry().bottomLeft(), client.bottomLeft());
        // QRect::right() is inclusive, so the next icon starts at right + 1 when the two touch.
        QCOMPARE(b->geometry().left(), a->geometry().right() + 1);
        QCOMPARE(b->geometry().bottom(), client.bottom());
        // Tiling leaves the icon row free.
        item("N26")->trigger();
        // Only c is still open. It fills the area down to the top of the icon row, one icon height
        // above the bottom.
        QCOMPARE(c->geometry().bottom(), client.bottom() - a->height());

        // The window menu lists the children; choosing one activates it.
        QMenu *windowMenu = item("N25")->menu();
        frm.mdiArea()->setActiveSubWindow(c);
        // The list of children is brought up to date when the menu is about to show; sending the
        // signal by hand does that without opening a popup.
        Q_EMIT windowMenu->aboutToShow();
        auto *list = windowMenu->findChild<WindowMenu *>();
        QVERIFY(list);
        QStringList entries;
        // The first entry is not a child, so it is skipped; the active child is marked with an
        // asterisk.
        for (QAction *entry : list->childEntries().mid(1))
            entries << entry->text() + (entry->isChecked() ? u" *"_s : QString());
        QCOMPARE(entries, (QStringList{u"&1 甲"_s, u"&2 乙"_s, u"&3 丙 *"_s}));
        // Counts with the leading entry: index 0 is that entry, 1 is a, 2 is b.
        list->childEntries().at(2)->trigger();
        QCOMPARE(frm.mdiArea()->activeSubWindow(), b);

        // Close all: each child's own rule decides.
        a->showNormal();
        b->showNormal();
        c->showNormal();
        // Turns null when the subwindow is deleted, which may happen after the command returns;
        // hence the waiting check below.
        QPointer<QMdiSubWindow> closes(a);
        item("N31")->trigger();
        QTRY_VERIFY(!closes);
        QCOMPARE(frm.mdiArea()->subWindowList(), (QList<QMdiSubWindow *>{b, c}));
        // b just refused and stays as it was, while c was restored above and is minimised again by
        // its own close rule.
        QVERIFY(!b->isMinimized());
        QVERIFY(c->isMinimized());
        Q_EMIT windowMenu->aboutToShow();
        // The leading entry plus b and c; the closed child has left the list.
        QCOMPARE(list->childEntries().size(), 3);
    }

    // With a single child that refuses to close, the command must leave both the list and that
    // child's geometry as they were.
    void closeAllWithOnlyTheDesktopChangesNothing()
    {
        TWMSMainFrm &frm = createWindow();
        frm.show();
        QMdiSubWindow *desktop = addChild(new RefusingChild, u"桌面"_s);
        const QRect before = desktop->geometry();
        item("N31")->trigger();
        QCOMPARE(frm.mdiArea()->subWindowList(), QList<QMdiSubWindow *>{desktop});
        QCOMPARE(desktop->geometry(), before);
    }

    void theStepRunsTheWindowUntilLeaving()
    {
        bool maximised = false;
        bool foundByName = false;
        // Acts once the step has shown its window.
        QTimer driver;
        // RunMainWindowStep() blocks until the window is left, so the test acts from a timer in
        // the same event loop, looking every 10 ms for the visible window.
        connect(&driver, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != u"WMSMainFrm"_s || !w->isVisible())
                    continue;
                // Stopped before closing, so that no further tick starts a second round of
                // closing.
                driver.stop();
                foundByName = w == WMSMainFrm;
                maximised = w->isMaximized();
                // The first close is answered "No" and must leave the step running, the second
                // "Yes" and must end it. Together they give the two dialogs counted below.
                m_dialogs->setAnswer(mrNo);
                w->close();
                m_dialogs->setAnswer(mrYes);
                w->close();
            }
        });
        driver.start(10);
        // Ends a step that never showed its window, instead of hanging the test.
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [] {
            if (WMSMainFrm)
                Q_EMIT WMSMainFrm->closed();
        });
        bound.start(30000);
        RunMainWindowStep();
        // Still active means that the step ended because the window was left, and not through the
        // 30-second limit.
        QVERIFY(bound.isActive());
        QVERIFY(foundByName);
        QVERIFY(maximised);
        QCOMPARE(m_dialogs->calls.size(), 2);
        // The application owns the closed window until the program ends.
        QVERIFY(WMSMainFrm && !WMSMainFrm->isVisible());
        // The global pointer must be cleared when the window is freed, so that nobody goes on
        // using a deleted window.
        TApplication::instance()->freeAdoptedWindows();
        QVERIFY(!WMSMainFrm);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
WMS_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
