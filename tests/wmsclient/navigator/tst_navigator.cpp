/*
 * Checks the navigator, the desktop inside the main window, against tables of its headers,
 * buttons, captions, form classes and menu items. showWindow builds the main window and normally
 * replaces the navigator's Loader with one that only notes the request in m_loads, so commands can
 * be run without opening forms. For each table row checkCommand runs twice, once with the button
 * and once with the menu item, and expects the same effect. Other tests cover captions, footer,
 * geometry, closing, activation, the dock panel and the keyboard. SysInfo and the hooks must be
 * set up before the window is built.
 */
#include "NavigatorSetUp.h"

#include "platform/AppDir.h"
#include "platform/Errors.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/commands/ModuleTable.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/mxOutlookBarPro.h"
#include "wmsclient/navigator/NavigatorHooks.h"
#include "wmsclient/navigator/SubMain.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QAbstractButton>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QStringEncoder>
#include <QToolButton>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One request to the Loader. module is compared by address, so two calls are equal only if they
// name the same entry of the navigator's Modules array and not merely one with equal contents.
struct LoadCall {
    QString library;
    QString formClass;
    const TDllModule *module;
    bool operator==(const LoadCall &) const = default;
};

// The headers in display order: component name and caption.
const QList<QPair<QString, QString>> partHeaders{
    {u"Btn_SysInfo"_s, u"系统设置"_s}, {u"Btnmx_KWXZ"_s, u"基础设置"_s},
    {u"btn_PROINFO"_s, u"商品信息"_s}, {u"btn_CKINFO"_s, u"仓库信息"_s},
    {u"btn_RK"_s, u"入库管理"_s},      {u"Btn_CK"_s, u"出库管理"_s},
    {u"Btn_TH"_s, u"退货管理"_s},      {u"btn_KWOPERATION"_s, u"库位操作"_s},
    {u"BTN_Report"_s, u"报表分析"_s},
};

// Every button in display order: header, button, caption, what it opens, the menu item that
// runs the same command. "*refresh" and "*warehouse" are the built-in commands.
struct PartButton {
    // Index into partHeaders, counted from 0.
    int header;
    // Unique only within its header: mxButton1 is the barcode rule button under header 1 and the
    // goods move button under header 7. Look it up together with the header.
    QString button;
    QString caption;
    // The form class handed to the Loader, or one of the two built-in commands, which start with
    // an asterisk and must not reach the Loader.
    QString opens;
    QString menuItem;
};

// The order of rows within a header matters, because theDesktopAndItsBar compares it with the
// order of the buttons. For the eight property rows the caption only labels the test; the text on
// the button comes from the system information.
const QList<PartButton> partButtons{
    {0, u"Btnmx_Sysinfo"_s, u"系统信息设置"_s, u"TSYSINFOFRM"_s, u"N10"_s},
    {0, u"Btn_WSMSYS"_s, u"系统参数设置"_s, u"TWMSSYSFRM"_s, u"N12"_s},
    {0, u"Btn_UpdateDat"_s, u"基础资料更新"_s, u"*refresh"_s, u"N98"_s},
    {0, u"Btn_UserGroup"_s, u"用户角色设置"_s, u"TUserGroupFrm"_s, u"N34"_s},
    {0, u"Btn_Users"_s, u"用户设置"_s, u"TUsersFrm"_s, u"N35"_s},
    {0, u"btn_MyCKDM"_s, u"我的当前仓库"_s, u"*warehouse"_s, u"N37"_s},
    {0, u"btn_UnLock"_s, u"强制解锁单据工具"_s, u"TUnLockFrm"_s, u"N18"_s},
    {1, u"Btnmx_Guige1"_s, u"颜色设置"_s, u"TGuige1"_s, u"N14"_s},
    {1, u"Btnmx_Guige2"_s, u"尺码设置"_s, u"TGuige2"_s, u"N15"_s},
    {1, u"Btnmx_COUNTRY"_s, u"国家维护"_s, u"TCOUNTRY"_s, u"N38"_s},
    {1, u"Btnmx_AREA"_s, u"区域维护"_s, u"TAREA"_s, u"N39"_s},
    {1, u"Btnmx_PROVINCE"_s, u"省份维护"_s, u"TPROVINCE"_s, u"N40"_s},
    {1, u"Btnmx_COUNTY"_s, u"区县维护"_s, u"TCOUNTY"_s, u"N41"_s},
    {1, u"Btnmx_JXS"_s, u"经销商维护"_s, u"TJXS"_s, u"N42"_s},
    {1, u"mxButton1"_s, u"条码规则设置"_s, u"TBarCodeRuleSet"_s, u"N44"_s},
    {1, u"mxButton2"_s, u"手持机设备维护"_s, u"TDevice"_s, u"N97"_s},
    {1, u"mxButton3"_s, u"运单规格维护"_s, u"TLadingGGFrm"_s, u"N11"_s},
    {2, u"Btnmx_SPList"_s, u"商品档案维护"_s, u"TSPLIST"_s, u"PLC1"_s},
    {2, u"Btnmx_SPType"_s, u"商品大类设置"_s, u"TSPTYPE"_s, u"PLC2"_s},
    {2, u"Btnmx_DW"_s, u"商品单位设置"_s, u"TDW"_s, u"PLC3"_s},
    {2, u"Btnmx_SpProperty1"_s, u"属性1设置"_s, u"TSPPROPERTY1"_s, u"N110"_s},
    {2, u"Btnmx_SpProperty2"_s, u"属性2设置"_s, u"TSPPROPERTY2"_s, u"N210"_s},
    {2, u"Btnmx_SpProperty3"_s, u"属性3设置"_s, u"TSPPROPERTY3"_s, u"N211"_s},
    {2, u"Btnmx_SpProperty4"_s, u"属性4设置"_s, u"TSPPROPERTY4"_s, u"N45"_s},
    {2, u"Btnmx_SpProperty5"_s, u"属性5设置"_s, u"TSPPROPERTY5"_s, u"N51"_s},
    {2, u"Btnmx_SpProperty6"_s, u"属性6设置"_s, u"TSPPROPERTY6"_s, u"N61"_s},
    {2, u"Btnmx_SpProperty7"_s, u"属性7设置"_s, u"TSPPROPERTY7"_s, u"N71"_s},
    {2, u"Btnmx_SpProperty8"_s, u"属性8设置"_s, u"TSPPROPERTY8"_s, u"N81"_s},
    {3, u"Btnmx_CK"_s, u"仓库维护"_s, u"TCK"_s, u"N21"_s},
    {3, u"Btnmx_BUILD"_s, u"楼栋维护"_s, u"TBUILD"_s, u"N22"_s},
    {3, u"Btnmx_FLOOR"_s, u"楼层维护"_s, u"TFLOOR"_s, u"N32"_s},
    {3, u"Btnmx_KW"_s, u"库位维护"_s, u"TKW"_s, u"N56"_s},
    {3, u"Btnmx_SHELF"_s, u"货架库位设置"_s, u"TSHELF"_s, u"N46"_s},
    {3, u"Btn_BatchSheetKW"_s, u"批量货架储位设置"_s, u"TBatchSheetKWSet"_s, u"N54"_s},
    {3, u"Btnmx_KWGG"_s, u"库位规格维护"_s, u"TKWGG"_s, u"N47"_s},
    {3, u"Btnmx_KWXZ"_s, u"库位性质维护"_s, u"TKWXZ"_s, u"N48"_s},
    {3, u"btnmx_KWGGDLMX"_s, u"库位规格容量"_s, u"TKWGGDLMX"_s, u"N49"_s},
    {3, u"Btnmx_BOXGG"_s, u"箱规格设置"_s, u"TBOXGG"_s, u"N50"_s},
    {3, u"Btnmx_BOX"_s, u"箱设置"_s, u"TBOX"_s, u"N52"_s},
    {3, u"Btnmx_BOXGGMX"_s, u"箱规格容量"_s, u"TBoxGGDLMX"_s, u"N53"_s},
    {4, u"Btn_RKNotList"_s, u"入库通知单"_s, u"TRKNotListFrm"_s, u"N24"_s},
    {4, u"btn_BillCheckList"_s, u"入库验收单"_s, u"TBillCheckListFrm"_s, u"N62"_s},
    {4, u"btnRKCBTotal"_s, u"入库验收合并单"_s, u"TCheckBillTotalFrm"_s, u"N63"_s},
    {4, u"Btn_InDistribution"_s, u"入库储位分配单"_s, u"TInDistribution"_s, u"N64"_s},
    {4, u"Btn_BillKWListFrm"_s, u"入库商品上架单"_s, u"TBillKWListFrm"_s, u"N65"_s},
    {4, u"Btn_KWDesign"_s, u"商品预分配管理"_s, u"TKWDesignFrm"_s, u"N67"_s},
    {5, u"Btn_CKNotList"_s, u"出库通知单"_s, u"TCKNotListFrm"_s, u"N72"_s},
    {5, u"Btn_PickOrders"_s, u"出库拣货单"_s, u"TCKJHListFrm"_s, u"N73"_s},
    {5, u"Btn_PickOrdersTask"_s, u"出库储位分配单"_s, u"TOutDistribution"_s, u"N74"_s},
    {5, u"btn_KWXJD"_s, u"出库下架单"_s, u"TBillKWListXjFrm"_s, u"N75"_s},
    {5, u"Btn_SPJYList"_s, u"出库检验单"_s, u"TCKCheckListFrm"_s, u"N76"_s},
    {5, u"Btn_SPCKList"_s, u"出库单"_s, u"TCKListFrm"_s, u"N77"_s},
    {6, u"Btn_THNotList"_s, u"退货通知单"_s, u"TTHNotListFrm"_s, u"N88"_s},
    {6, u"Btn_THFixList"_s, u"退货维修单"_s, u"TTHFixListFrm"_s, u"N89"_s},
    {6, u"Btn_THCheckList"_s, u"退货检验单"_s, u"TTHCheckListFrm"_s, u"N2"_s},
    {6, u"Btn_THList"_s, u"退货单"_s, u"TTHListFrm"_s, u"N91"_s},
    {6, u"Btn_THForUpList"_s, u"退货待上架单"_s, u"TTHForUpListFrm"_s, u"N16"_s},
    {6, u"Btn_THRejectList"_s, u"退货残次品移位单"_s, u"TTHRejectListFrm"_s, u"N17"_s},
    {7, u"BTN_KTOP"_s, u"库态操作"_s, u"TStoragedisplayFrm"_s, u"N78"_s},
    {7, u"Btn_CKPD"_s, u"仓库盘点单"_s, u"TStorageCheckFrm"_s, u"N79"_s},
    {7, u"Btn_CP"_s, u"仓库抽盘单"_s, u"TStorageCPFrm"_s, u"N68"_s},
    {7, u"Btn_YKD"_s, u"仓库盈亏单"_s, u"TStoragePLFrm"_s, u"N80"_s},
    {7, u"btn_CKTZD"_s, u"仓库调整单"_s, u"TStorageAdjFrm"_s, u"N82"_s},
    {7, u"mxButton1"_s, u"货品移位单"_s, u"TStorageKwMoveFrm"_s, u"N83"_s},
    {7, u"mxButton2"_s, u"货品移仓单"_s, u"TStorageMoveFrm"_s, u"N86"_s},
    {7, u"mxButton3"_s, u"系统一致性维护"_s, u"TUpdateKWItemList"_s, u"N60"_s},
    {8, u"Btn_MagTB"_s, u"经理图表"_s, u"TWMSMgrChartManagerFrm"_s, u"N95"_s},
    {8, u"btn_ReportView"_s, u"报表分析管理器"_s, u"TWMSReportManagerFrm"_s, u"N96"_s},
};

// The library of a form, by the groups of the module table.
QString libraryOf(const PartButton &b)
{
    // The two forms of header 8 are told apart by name before the header ranges are tried, so the
    // last return is reached only for header 7. For example, TCK under header 3 gives
    // WmsBaseData.dll and TCKListFrm under header 5 gives WmsInOut.dll.
    if (b.opens == u"TWMSMgrChartManagerFrm"_s)
        return u"WmsCharts.dll"_s;
    if (b.opens == u"TWMSReportManagerFrm"_s)
        return u"WmsReports.dll"_s;
    if (b.header <= 3)
        return u"WmsBaseData.dll"_s;
    if (b.header <= 6)
        return u"WmsInOut.dll"_s;
    return u"WmsStock.dll"_s;
}

// Position i holds the menu item of property i + 1, so N45 at position 3 belongs to
// Btnmx_SpProperty4. Keep it in step with the property rows of partButtons.
const QStringList propertyItems{u"N110"_s, u"N210"_s, u"N211"_s, u"N45"_s,
                                u"N51"_s,  u"N61"_s,  u"N71"_s,  u"N81"_s};

// A business form that closes when asked.
QMdiSubWindow *addBusinessForm(QMdiArea &area, const QString &name)
{
    // The area takes ownership, and a subwindow it creates this way is deleted when it closes. A
    // caller that looks at the result after a close needs a QPointer.
    auto *form = new QWidget;
    form->setObjectName(name);
    form->setWindowTitle(name);
    QMdiSubWindow *sub = area.addSubWindow(form);
    sub->resize(300, 200);
    sub->show();
    return sub;
}

} // namespace

// Lets a PartButton be stored in a test data column. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PartButton)

class TestNavigator : public QObject {
    Q_OBJECT
private:
    // Comes before the references that bind to its members.
    NavigatorTestRun m_run;
    ShellFixture &m_shell = m_run.shell;
    std::optional<DialogRecorder> &m_dialogs = m_run.dialogs;
    // Held by pointer so that cleanup can destroy the window at a chosen moment, before the data
    // module is removed.
    std::unique_ptr<TWMSMainFrm> m_frm;
    // Requests noted by the replacement Loader, in order of arrival. It stays empty when
    // showWindow is called with false.
    QList<LoadCall> m_loads;

    // Usable only after showWindow, because it goes through m_frm. The cast is unchecked and
    // relies on the navigator hooks that begin installs.
    TSubMfrm *nav() const { return static_cast<TSubMfrm *>(m_frm->navigator()); }
    // Gives null for an unknown name, so a test that takes the name from a table checks the result
    // first.
    QAction *item(const QString &name) const { return m_frm->findChild<QAction *>(name); }

    // With recordLoads false the navigator opens the real forms of the module libraries.
    TSubMfrm &showWindow(bool recordLoads = true)
    {
        m_frm = std::make_unique<TWMSMainFrm>();
        m_frm->show();
        // QVERIFY leaves the enclosing function with a plain return, which does not compile in one
        // that returns a reference; the lambda gives it a void function. A failure is recorded,
        // but showWindow still goes on.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_frm.get())); }();
        if (recordLoads)
            nav()->Loader = [this](const QString &library, const QString &form,
                                   TDllModule &module) {
                // Keeps the address of the entry the navigator passed, which checkCommand compares
                // with the one moduleFor finds.
                m_loads.append({library, form, &module});
            };
        return *nav();
    }

    // ModuleLibraries and the navigator's Modules run in parallel, so the index of the library
    // name is also that of its entry. An unknown name gives null, which never equals a recorded
    // address, and the comparison in checkCommand then fails.
    const TDllModule *moduleFor(const QString &library) const
    {
        for (int i = 0; i < ModuleLibraryCount; ++i) {
            if (QString::fromLatin1(ModuleLibraries[i]) == library)
                return &nav()->Modules[i];
        }
        return nullptr;
    }

    // Returns the button ready for clicking, with its header open, or null when there is no such
    // header.
    QToolButton *openButton(int header, const QString &name)
    {
        TmxHeader *group = nav()->mxOutlookBarPro->header(partHeaders[header].first);
        if (!group)
            return nullptr;
        // A click toggles the header, so one that is already open is left alone; clicking it would
        // hide the button.
        if (!group->isExpanded())
            QTest::mouseClick(group->headerButton(), Qt::LeftButton);
        return group->button(name);
    }

    // Runs one command (a click, a menu item or the handler by name) and checks that it did
    // what the row says.
    void checkCommand(const PartButton &row, const std::function<void()> &command)
    {
        // Drops what an earlier command left, so that the comparison below sees this command only.
        // A failed check in here returns from checkCommand, not from the test that called it.
        m_loads.clear();
        if (row.opens == u"*refresh"_s) {
            const QString file = AppDir::filePath(u"CacheData/CD_CK.dat"_s);
            // Removed first, since a file left from before would satisfy the check even if the
            // command did nothing.
            QFile::remove(file);
            command();
            QVERIFY2(QFile::exists(file), "the base data was not copied again");
        } else if (row.opens == u"*warehouse"_s) {
            // Has to exist before the command runs, because the command blocks in the dialog's
            // loop until the driver presses the close button. Nothing is saved.
            ModalDriver driver(u"MyDefCKDMFrm"_s, [](QWidget *dialog) {
                dialog->findChild<QPushButton *>(u"RzBitBtn1"_s)->click();
            });
            command();
            QVERIFY2(driver.seen, "the current-warehouse dialog did not open");
            QVERIFY(!driver.forced);
        } else {
            command();
            const LoadCall expected{libraryOf(row), row.opens, moduleFor(libraryOf(row))};
            // Comparing whole lists also catches a command that asks for its form twice. The
            // return skips the final check, which requires the built-in commands to load nothing.
            QCOMPARE(m_loads, QList<LoadCall>{expected});
            return;
        }
        QVERIFY(m_loads.isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_run.start({}, &why), qPrintable(why));
    }

    void init()
    {
        // The eight captions become SpProperty1 to SpProperty8 in this order. A test that needs
        // others rewrites the file before it builds the window.
        QVERIFY(m_run.begin({u"颜色组"_s, u"季节"_s, u"面料"_s, u"款式"_s, u"品牌"_s, u"系列"_s,
                             u"产地"_s, u"等级"_s}));
        SysInfo.OpID = u"admin"_s;
        SysInfo.OpName = u"系统管理员"_s;
        m_loads.clear();
    }

    // The window goes first, while hooks and data module still exist, and its destruction must
    // also reset the global SubMfrm. config.ini is removed because footer may have written it, and
    // later tests expect the defaults.
    void cleanup()
    {
        m_frm.reset();
        QVERIFY(!SubMfrm);
        m_run.end();
        QFile::remove(m_shell.filePath(u"config/config.ini"_s));
    }

    void theDesktopAndItsBar()
    {
        TSubMfrm &n = showWindow();
        // The navigator is itself a subwindow of the MDI area, so an empty desktop already counts
        // one.
        QCOMPARE(m_frm->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(n.objectName(), u"SubMfrm"_s);
        QCOMPARE(n.windowTitle(), u"桌面"_s);
        // Without a frame and a system menu the desktop offers no title bar or close box of its
        // own.
        QVERIFY(n.subWindow()->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!n.subWindow()->systemMenu());
        QCOMPARE(n.pnl1->height(), 61);
        QCOMPARE(n.image1->geometry(), n.pnl1->rect());
        QCOMPARE(n.dxDockPanel2->windowTitle(), u"我的地盘"_s);
        QCOMPARE(n.dxDockPanel2->allowedAreas(), Qt::LeftDockWidgetArea);
        QCOMPARE(n.dxDockPanel2->width(), 233);
        QVERIFY(n.Image2->geometry().left() >= n.dxDockPanel2->geometry().right());

        TmxOutlookBarPro *bar = n.mxOutlookBarPro;
        // Header 0 is active from the start although no header is expanded, so the two states are
        // separate.
        QCOMPARE(bar->activeHeader(), 0);
        QCOMPARE(bar->headers().size(), partHeaders.size());
        for (int i = 0; i < partHeaders.size(); ++i) {
            TmxHeader *group = bar->headers()[i];
            QCOMPARE(group, bar->header(partHeaders[i].first));
            QCOMPARE(group->headerButton()->text(), partHeaders[i].second);
            QCOMPARE(group->headerButton()->height(), 25);
            QVERIFY(!group->isExpanded());
            QStringList names;
            QStringList captions;
            for (QToolButton *b : group->buttons()) {
                QVERIFY(!b->isVisible());
                QVERIFY(b->minimumWidth() >= 60 && b->minimumHeight() >= 60);
                names << b->objectName();
                captions << b->text();
            }
            QStringList expectedNames;
            QStringList expectedCaptions;
            for (const PartButton &row : partButtons) {
                if (row.header != i)
                    continue;
                expectedNames << row.button;
                // The property buttons show the system information's captions.
                expectedCaptions << (row.opens.startsWith(u"TSPPROPERTY"_s) ? QString()
                                                                            : row.caption);
            }
            QCOMPARE(names, expectedNames);
            // Property captions were entered as empty strings above and are skipped here;
            // propertyCaptions checks them.
            for (int k = 0; k < captions.size(); ++k) {
                if (!expectedCaptions[k].isEmpty())
                    QCOMPARE(captions[k], expectedCaptions[k]);
            }
        }
        // Buttons that share a name are told apart by their header.
        QCOMPARE(bar->button(u"Btnmx_KWXZ"_s, u"mxButton1"_s)->text(), u"条码规则设置"_s);
        QCOMPARE(bar->button(u"btn_KWOPERATION"_s, u"mxButton1"_s)->text(), u"货品移位单"_s);
        // The search stays within the named header, so a name that exists only under others gives
        // null.
        QVERIFY(!bar->button(u"Btn_SysInfo"_s, u"mxButton1"_s));

        // Opening a header shows its buttons; the one clicked becomes the active one.
        QTest::mouseClick(bar->headers()[3]->headerButton(), Qt::LeftButton);
        QVERIFY(bar->headers()[3]->isExpanded());
        QVERIFY(bar->headers()[3]->buttons().first()->isVisible());
        QCOMPARE(bar->activeHeader(), 3);
        // The second click folds the header again and hides its buttons.
        QTest::mouseClick(bar->headers()[3]->headerButton(), Qt::LeftButton);
        QVERIFY(!bar->headers()[3]->buttons().first()->isVisible());
    }

    void footer_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("phone");
        QTest::newRow("defaults") << QString() << u"Orvalt软件"_s << u"400-820-0270"_s;
        QTest::newRow("configured")
            << u"[Supplier]\r\nName=杭州仓配科技\r\nPhone=0571-0000000\r\n"_s << u"杭州仓配科技"_s
            << u"0571-0000000"_s;
    }
    // The file is written before the window is built, so that the label is filled from it. Without
    // a file the built-in supplier and phone number are expected.
    void footer()
    {
        QFETCH(QString, ini);
        QFETCH(QString, supplier);
        QFETCH(QString, phone);
        if (!ini.isEmpty())
            m_shell.writeConfigIni(ini);
        TSubMfrm &n = showWindow();
        QCOMPARE(n.RzLabel2->text(),
                 u"技术支持：%1    咨询及售后服务电话：%2"_s.arg(supplier, phone));
        QVERIFY(n.RzLabel2->font().bold());
        QCOMPARE(n.RzLabel2->font().pixelSize(), 19);
        // A footer over the bottom of the picture.
        QCOMPARE(n.RzLabel2->parentWidget(), n.Image2);
        // The label may end up to 30 pixels above the lower edge of the picture.
        QVERIFY(n.RzLabel2->geometry().bottom() >= n.Image2->height() - 30);
    }

    void everyButtonAndMenuItem_data()
    {
        QTest::addColumn<PartButton>("row");
        for (const PartButton &row : partButtons)
            QTest::newRow(qPrintable(row.menuItem + u' ' + row.caption)) << row;
    }
    // Each row gets a new main window, and the button is pressed before the menu item is
    // triggered. No command may bring up a recorded dialog, and the texts of such dialogs are
    // printed if one does.
    void everyButtonAndMenuItem()
    {
        QFETCH(PartButton, row);
        showWindow();
        QToolButton *button = openButton(row.header, row.button);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        checkCommand(row, [&] { QTest::mouseClick(button, Qt::LeftButton); });
        QAction *menu = item(row.menuItem);
        QVERIFY(menu);
        checkCommand(row, [&] { menu->trigger(); });
        QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
    }

    // The real loader and the demo's module library: the button opens the form, a second
    // command brings the same form back after the desktop put it away.
    void aButtonOpensItsRealForm()
    {
        // The Loader is left as it is, so the module library is really loaded and m_loads is not
        // used.
        TSubMfrm &n = showWindow(false);
        QMdiArea *area = m_frm->mdiArea();
        QToolButton *button = openButton(3, u"Btnmx_CK"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        // The desktop and the new form make two; the check is repeated until the form has arrived.
        QTRY_COMPARE(area->subWindowList().size(), 2);
        QMdiSubWindow *form = area->subWindowList().last();
        QCOMPARE(form->widget()->objectName().toLower(), u"ck"_s);
        QVERIFY(form->isVisible());
        QVERIFY2(m_dialogs->calls.isEmpty(), qPrintable(m_dialogs->texts().join(u'\n')));
        // The form is made the active one first, because the desktop puts away the window that was
        // in use before it. Activating the desktop then minimises it.
        area->setActiveSubWindow(form);
        area->setActiveSubWindow(n.subWindow());
        QTRY_VERIFY(form->isMinimized());
        item(u"N21"_s)->trigger();
        QTRY_VERIFY(!form->isMinimized());
        // Still two subwindows, so the menu item restored the existing form and did not create a
        // second.
        QCOMPARE(area->subWindowList().size(), 2);
        QVERIFY(n.Modules[0].Initialised);
    }

    void propertyCaptions_data()
    {
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("from the system information")
            << true << QStringList{u"颜色组"_s, u"季节"_s, u"面料"_s, u"款式"_s,
                                   u"品牌"_s,   u"系列"_s, u"产地"_s, u"等级"_s};
        QTest::newRow("a record with empty captions") << true << QStringList(8, QString());
        QTest::newRow("a file without records") << false << QStringList(8, QString());
    }
    // Replaces the file written in init before the window reads it. Button and menu item must show
    // the same text, so for i = 3 both Btnmx_SpProperty4 and N45 are compared with the fourth
    // caption. An empty caption or a file without records leaves both blank and causes no dialog.
    void propertyCaptions()
    {
        QFETCH(bool, withRecord);
        QFETCH(QStringList, captions);
        WriteSysInfoFile(m_shell.makeCacheDir(), withRecord, captions);
        TSubMfrm &n = showWindow();
        for (int i = 0; i < 8; ++i) {
            QToolButton *b =
                n.mxOutlookBarPro->button(u"btn_PROINFO"_s, u"Btnmx_SpProperty%1"_s.arg(i + 1));
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(item(propertyItems[i])->text(), captions[i]);
        }
        QVERIFY(m_dialogs->calls.isEmpty());
    }

    // The desktop keeps one fixed rectangle, the screen size less 90 in height, so a 1920 x 1080
    // screen gives 1920 x 990 at (0, 0). Resizing, moving, minimising and maximising must each be
    // undone. The checks are retried because the correction may come only after events have been
    // processed.
    void fittedToTheScreen()
    {
        TSubMfrm &n = showWindow();
        const QSize screen = m_frm->screen()->size();
        const QRect fitted(0, 0, screen.width(), screen.height() - 90);
        QMdiSubWindow *sub = n.subWindow();
        QCOMPARE(sub->geometry(), fitted);
        sub->setGeometry(40, 30, 300, 200);
        QTRY_COMPARE(sub->geometry(), fitted);
        sub->move(15, 15);
        QTRY_COMPARE(sub->geometry(), fitted);
        sub->showMinimized();
        QTRY_VERIFY(!sub->isMinimized());
        QTRY_COMPARE(sub->geometry(), fitted);
        sub->showMaximized();
        QTRY_VERIFY(!sub->isMaximized());
        QTRY_COMPARE(sub->geometry(), fitted);
    }

    // The desktop refuses a close request, so close returns false and the global SubMfrm stays
    // valid. The close-all item N31 must still remove the business forms, the minimised one
    // included. Those are deleted when they close, so they are held in QPointers that turn null.
    void closeRequestsLeaveItOpen()
    {
        TSubMfrm &n = showWindow();
        QMdiArea *area = m_frm->mdiArea();
        QVERIFY(!n.subWindow()->close());
        QVERIFY(n.isVisible());
        QPointer<QMdiSubWindow> a = addBusinessForm(*area, u"甲"_s);
        QPointer<QMdiSubWindow> b = addBusinessForm(*area, u"乙"_s);
        b->showMinimized();
        item(u"N31"_s)->trigger();
        QTRY_VERIFY(!a && !b);
        QCOMPARE(area->subWindowList(), QList<QMdiSubWindow *>{n.subWindow()});
        QVERIFY(n.isVisible());
        QCOMPARE(SubMfrm, &n);
    }

    // Its close button hides "我的地盘"; the window menu brings it back, docked or floating
    // as it was, on the desktop in front.
    void theWindowMenuShowsTheClosedPanelAgain_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::newRow("docked") << false;
        QTest::newRow("floating") << true;
    }
    // The panel is hidden, not destroyed, which lets the menu item show the same object again with
    // its floating state kept. Only the docked panel has to return to its width of 233.
    void theWindowMenuShowsTheClosedPanelAgain()
    {
        QFETCH(bool, floating);
        TSubMfrm &n = showWindow();
        QMdiArea *area = m_frm->mdiArea();
        QMdiSubWindow *form = addBusinessForm(*area, u"甲"_s);
        QDockWidget *panel = n.dxDockPanel2;
        panel->setFloating(floating);
        QTRY_VERIFY(panel->isVisible());
        if (floating) {
            // A floating panel wears the window manager's frame, whose close box closes it.
            panel->close();
        } else {
            // Looked up by the object name that Qt gives the close button in a dock widget's title
            // bar.
            auto *closeBox = panel->findChild<QAbstractButton *>(u"qt_dockwidget_closebutton"_s);
            QVERIFY(closeBox && closeBox->isVisible());
            QTest::mouseClick(closeBox, Qt::LeftButton);
        }
        QTRY_VERIFY(!panel->isVisible());
        // Puts another form in front, so that the later check on the active subwindow shows the
        // menu item bringing the desktop forward.
        area->setActiveSubWindow(form);

        QAction *entry = item(u"ShowMySpace"_s);
        QVERIFY(entry && entry->isVisible());
        QCOMPARE(entry->text(), u"显示我的地盘"_s);
        entry->trigger();
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(panel->isFloating(), floating);
        QCOMPARE(area->activeSubWindow(), n.subWindow());
        if (!floating)
            QCOMPARE(panel->width(), 233);
        QVERIFY(m_dialogs->calls.isEmpty());
    }

    void comingToTheFront()
    {
        TSubMfrm &n = showWindow();
        QMdiArea *area = m_frm->mdiArea();
        QMdiSubWindow *a = addBusinessForm(*area, u"甲"_s);
        QMdiSubWindow *b = addBusinessForm(*area, u"乙"_s);
        // Makes b the form in use; a is open but not active, and so must not be minimised when the
        // desktop comes forward.
        area->setActiveSubWindow(b);
        area->setActiveSubWindow(n.subWindow());
        // The form in use goes away as an icon; the other one stays as it was.
        QTRY_VERIFY(b->isMinimized());
        QVERIFY(!a->isMinimized());
        QCOMPARE(area->activeSubWindow(), n.subWindow());
        // Back on the desktop from the desktop: nothing more is put away.
        area->setActiveSubWindow(n.subWindow());
        QVERIFY(!a->isMinimized());
        // Reopened and left again.
        b->showNormal();
        area->setActiveSubWindow(b);
        area->setActiveSubWindow(n.subWindow());
        QTRY_VERIFY(b->isMinimized());
        QVERIFY(!a->isMinimized());
    }

    void workedFromTheKeyboard()
    {
        TSubMfrm &n = showWindow();
        // Key focus is granted only in the active window, so the hasFocus checks below would fail
        // without this step.
        QApplication::setActiveWindow(m_frm.get());
        QVERIFY(QTest::qWaitForWindowActive(m_frm.get()));
        TmxHeader *system = n.mxOutlookBarPro->headers()[0];
        TmxHeader *base = n.mxOutlookBarPro->headers()[1];
        system->headerButton()->setFocus();
        QTRY_VERIFY(system->headerButton()->hasFocus());
        // Down with the header closed moves to the next header.
        QTest::keyClick(system->headerButton(), Qt::Key_Down);
        QVERIFY(base->headerButton()->hasFocus());
        QTest::keyClick(base->headerButton(), Qt::Key_Up);
        QVERIFY(system->headerButton()->hasFocus());
        QTest::keyClick(system->headerButton(), Qt::Key_Space);
        QVERIFY(system->isExpanded());
        // With the header open, Down enters its first button and no longer moves on to the next
        // header.
        QTest::keyClick(system->headerButton(), Qt::Key_Down);
        QToolButton *first = system->buttons().first();
        QVERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Down);
        QToolButton *second = system->buttons()[1];
        QVERIFY(second->hasFocus());
        // Return on a focused button must run its command. The second button of header 0 is
        // Btn_WSMSYS, so exactly one request for TWMSSYSFRM is expected.
        QTest::keyClick(second, Qt::Key_Return);
        QCOMPARE(m_loads.size(), 1);
        QCOMPARE(m_loads.first().formClass, u"TWMSSYSFRM"_s);
        QCOMPARE(first->accessibleName(), u"系统信息设置"_s);
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included after
// the declaration, which the last line does.
WMS_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
