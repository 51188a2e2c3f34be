// Every form class of the module table comes from its library's GetForm and constructs into
// an MDI child of the main window with its component name, caption and session header.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/TestMain.h"
#include "wmsclient/commands/ModuleTable.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The navigator button captions.
const std::pair<const char *, const char16_t *> captions[] = {
    {"TSYSINFOFRM", u"系统信息设置"},
    {"TWMSSYSFRM", u"系统参数设置"},
    {"TUserGroupFrm", u"用户角色设置"},
    {"TUsersFrm", u"用户设置"},
    {"TUnLockFrm", u"强制解锁单据工具"},
    {"TGuige1", u"颜色设置"},
    {"TGuige2", u"尺码设置"},
    {"TCOUNTRY", u"国家维护"},
    {"TAREA", u"区域维护"},
    {"TPROVINCE", u"省份维护"},
    {"TCOUNTY", u"区县维护"},
    {"TJXS", u"经销商维护"},
    {"TBarCodeRuleSet", u"条码规则设置"},
    {"TDevice", u"手持机设备维护"},
    {"TLadingGGFrm", u"运单规格维护"},
    {"TSPLIST", u"商品档案维护"},
    {"TSPTYPE", u"商品大类设置"},
    {"TDW", u"商品单位设置"},
    {"TSPPROPERTY1", u"属性1设置"},
    {"TSPPROPERTY2", u"属性2设置"},
    {"TSPPROPERTY3", u"属性3设置"},
    {"TSPPROPERTY4", u"属性4设置"},
    {"TSPPROPERTY5", u"属性5设置"},
    {"TSPPROPERTY6", u"属性6设置"},
    {"TSPPROPERTY7", u"属性7设置"},
    {"TSPPROPERTY8", u"属性8设置"},
    {"TCK", u"仓库维护"},
    {"TBUILD", u"楼栋维护"},
    {"TFLOOR", u"楼层维护"},
    {"TKW", u"库位维护"},
    {"TSHELF", u"货架库位设置"},
    {"TBatchSheetKWSet", u"批量货架储位设置"},
    {"TKWGG", u"库位规格维护"},
    {"TKWXZ", u"库位性质维护"},
    {"TKWGGDLMX", u"库位规格容量"},
    {"TBOXGG", u"箱规格设置"},
    {"TBOX", u"箱设置"},
    {"TBoxGGDLMX", u"箱规格容量"},
    {"TRKNotListFrm", u"入库通知单"},
    {"TBillCheckListFrm", u"入库验收单"},
    {"TCheckBillTotalFrm", u"入库验收合并单"},
    {"TInDistribution", u"入库储位分配单"},
    {"TBillKWListFrm", u"入库商品上架单"},
    {"TKWDesignFrm", u"商品预分配管理"},
    {"TCKNotListFrm", u"出库通知单"},
    {"TCKJHListFrm", u"出库拣货单"},
    {"TOutDistribution", u"出库储位分配单"},
    {"TBillKWListXjFrm", u"出库下架单"},
    {"TCKCheckListFrm", u"出库检验单"},
    {"TCKListFrm", u"出库单"},
    {"TTHNotListFrm", u"退货通知单"},
    {"TTHFixListFrm", u"退货维修单"},
    {"TTHCheckListFrm", u"退货检验单"},
    {"TTHListFrm", u"退货单"},
    {"TTHForUpListFrm", u"退货待上架单"},
    {"TTHRejectListFrm", u"退货残次品移位单"},
    {"TStoragedisplayFrm", u"库态操作"},
    {"TStorageCheckFrm", u"仓库盘点单"},
    {"TStorageCPFrm", u"仓库抽盘单"},
    {"TStoragePLFrm", u"仓库盈亏单"},
    {"TStorageAdjFrm", u"仓库调整单"},
    {"TStorageKwMoveFrm", u"货品移位单"},
    {"TStorageMoveFrm", u"货品移仓单"},
    {"TUpdateKWItemList", u"系统一致性维护"},
    {"TWMSMgrChartManagerFrm", u"经理图表"},
    {"TWMSReportManagerFrm", u"报表分析管理器"},
};

QString soName(int library)
{
    return QString::fromLatin1(ModuleLibraries[library]).replace(u".dll"_s, u".so"_s);
}

} // namespace

// All cases share one server, one main form and one link, made in initTestCase.
// headerFollowsSession leaves its changed operator and warehouse in m_main->info, and
// everyFormClass expects op1 in CK01. Qt Test runs the slots in the order declared, so
// everyFormClass must stay ahead of it.
class tst_ModuleForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyFormClass_data();
    void everyFormClass();
    void unknownName_data();
    void unknownName();
    void headerFollowsSession();
    void opensInsideTheArea_data();
    void opensInsideTheArea();

private:
    AppServerFixture m_server;
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
};

// The server starts first because the link needs its port. The main form and the link must both
// exist before a case opens a form.
void tst_ModuleForms::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_main = new TestMainForm;
    m_link = new TestServerLink(m_server.port());
    // Loading every library here reports a failure with its reason. The cases later pass nullptr
    // for the reason and call the returned function at once, so they rely on this loop having
    // succeeded.
    for (int library = 0; library < ModuleLibraryCount; ++library)
        QVERIFY2(LoadModule(soName(library), &why), qPrintable(why));
}

void tst_ModuleForms::cleanupTestCase()
{
    delete m_main;
    delete m_link;
}

// Makes one row for each form of the module table, tagged with the form's class name, which
// everyFormClass reads back as the class to construct.
void tst_ModuleForms::everyFormClass_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("caption");
    // Equal sizes together with a caption found for each form keep the two tables in step: a form
    // added to the module table fails here until its caption is added above.
    QCOMPARE(ModuleForms().size(), std::size(captions));
    for (const ModuleForm &form : ModuleForms()) {
        // Compares the text, not the pointers, since the two tables hold separate literals. Letter
        // case counts.
        const auto it = std::find_if(std::begin(captions), std::end(captions), [&](const auto &c) {
            return qstrcmp(c.first, form.formClass) == 0;
        });
        QVERIFY2(it != std::end(captions), form.formClass);
        QTest::newRow(form.formClass) << soName(form.library) << QString::fromUtf16(it->second);
    }
}

void tst_ModuleForms::everyFormClass()
{
    QFETCH(QString, library);
    QFETCH(QString, caption);
    const QByteArray formClass = QTest::currentDataTag();

    // A class must come from its own library and from no other. The loop asks each library for it,
    // expecting null from the others and a meta object of exactly that class name from its own.
    for (int other = 0; other < ModuleLibraryCount; ++other) {
        const QMetaObject *meta = LoadModule(soName(other), nullptr)(formClass.constData());
        if (soName(other) != library) {
            QVERIFY2(!meta, qPrintable(soName(other)));
            continue;
        }
        QVERIFY(meta);
        QCOMPARE(meta->className(), formClass.constData());
    }

    // The pointer is guarded because closing the window below destroys the form; it then turns
    // null, which the last check waits for.
    QPointer<QWidget> form = NewForm(library, formClass.constData());
    QVERIFY(form);
    // The object name is the class name without its leading T: TCK gives CK.
    QCOMPARE(form->objectName(), QString::fromLatin1(formClass.mid(1)));
    QCOMPARE(form->windowTitle(), caption);
    // The form itself is not the MDI child. It sits inside a QMdiSubWindow, which is its parent
    // and the window to close, measure or delete.
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    QVERIFY(sub);
    QVERIFY(m_main->area->subWindowList().contains(sub));
    QVERIFY(sub->isVisible());
    QCOMPARE(form->findChild<QLabel *>(u"lblOperator"_s)->text(), u"操作员：张晓明（op1）"_s);
    QCOMPARE(form->findChild<QLabel *>(u"lblWarehouse"_s)->text(),
             u"当前仓库：成品一号仓（CK01）"_s);
    // Its data was read without an error: the demo database holds what the form lists.
    QVERIFY(!form->findChild<QMessageBox *>());

    // Closing the chart manager only minimizes it, so its window is deleted by hand, which
    // destroys the form with it. For the other forms the close itself has to lead to the deletion.
    sub->close();
    if (formClass == "TWMSMgrChartManagerFrm") {
        QVERIFY(sub->isMinimized());
        delete sub;
    }
    // Polled, because a window deleted on close goes only when the event loop runs.
    QTRY_VERIFY(form.isNull());
}

// The last two rows are near misses of the real class TGuige1: the lookup must match letter case
// and the leading T exactly.
void tst_ModuleForms::unknownName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("unknown") << QByteArray("TNoSuchFrm");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("other letter case") << QByteArray("tguige1");
    QTest::newRow("without T") << QByteArray("Guige1");
}

// No library may answer an unknown name with a form; each has to return null. An empty string and
// a null pointer are separate cases, the latter tried on the first library alone.
void tst_ModuleForms::unknownName()
{
    QFETCH(QByteArray, name);
    for (int library = 0; library < ModuleLibraryCount; ++library)
        QVERIFY(!LoadModule(soName(library), nullptr)(name.constData()));
    QVERIFY(!LoadModule(soName(0), nullptr)(nullptr));
}

// The header has to be taken from the session again on reload, not kept from when the form was
// built. With the warehouse code and name both empty it must show the text for no choice.
void tst_ModuleForms::headerFollowsSession()
{
    QPointer<QWidget> form = NewForm(u"WmsBaseData.so"_s, "TCK");
    QVERIFY(form);
    m_main->info.OpName = u"系统管理员"_s;
    m_main->info.OpID = u"admin"_s;
    m_main->info.DefCKDM.clear();
    m_main->info.DefCKMC.clear();
    form->findChild<QPushButton *>(u"btnReload"_s)->click();
    QCOMPARE(form->findChild<QLabel *>(u"lblOperator"_s)->text(), u"操作员：系统管理员（admin）"_s);
    QCOMPARE(form->findChild<QLabel *>(u"lblWarehouse"_s)->text(), u"当前仓库：未选择"_s);
    // Deleting the parent window takes the form with it, so that it is not left in the area for
    // the next case.
    delete form->parentWidget();
}

void tst_ModuleForms::opensInsideTheArea_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("taken"); // the top of the area held by another child, as the desktop's
    QTest::newRow("roomy") << QSize(1600, 1000) << 0;
    QTest::newRow("roomy, top taken") << QSize(1600, 1000) << 130;
    QTest::newRow("small") << QSize(800, 500) << 0;
    QTest::newRow("1024 wide, top taken") << QSize(1024, 700) << 130;
    QTest::newRow("narrow, top taken") << QSize(700, 700) << 130;
    QTest::newRow("narrower than the form can be") << QSize(420, 600) << 0;
    QTest::newRow("lower than the form can be, top taken") << QSize(1024, 330) << 130;
}

// A document form opens as large as it asks to be where the area has room, and never runs
// past the area's edges; one that cannot be made small enough keeps its title bar in view.
void tst_ModuleForms::opensInsideTheArea()
{
    QFETCH(QSize, window);
    QFETCH(int, taken);
    // The guards and the banner are undone in reverse order of declaration: the forms are closed
    // first, then the banner goes, and last the main window gets its old size back. This holds on
    // an early return from a failed check too.
    const QSize before = m_main->size();
    const auto restore = qScopeGuard([&] { m_main->resize(before); });
    m_main->resize(window);
    // A resize may take effect only after events are handled, so the size is awaited before the
    // area is measured.
    QTRY_COMPARE(m_main->size(), window);
    QMdiArea *area = m_main->area;
    std::unique_ptr<QMdiSubWindow> banner;
    if (taken > 0) {
        banner.reset(area->addSubWindow(new QWidget, Qt::FramelessWindowHint));
        // The strip spans the whole width and has no frame, so exactly the top 130 pixels are
        // covered in the rows that ask for it.
        banner->setGeometry(0, 0, area->viewport()->width(), taken);
        banner->show();
    }

    // Each of several forms, opened one after the other as the operator does.
    QList<QPointer<QWidget>> opened;
    const auto closeAll = qScopeGuard([&] {
        for (const QPointer<QWidget> &form : opened)
            if (form)
                form->parentWidget()->close();
    });
    // The forms stay open until the case ends, so the second and third are placed with the earlier
    // ones already in the area.
    for (const char *formClass : {"TRKNotListFrm", "TCKNotListFrm", "TTHNotListFrm"}) {
        QPointer<QWidget> form = NewForm(u"WmsInOut.so"_s, formClass);
        QVERIFY(form);
        opened.append(form);
        auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        QVERIFY(sub);
        const QRect room = area->viewport()->rect();
        const QRect frame = sub->geometry();
        // True when the smallest size the window accepts is within the area both ways. In an area
        // of 800x500, a minimum of 600x400 leaves 800x500 unchanged and fits; a minimum of 600x550
        // gives 800x550 and does not.
        const bool fits = room.size().expandedTo(sub->minimumSizeHint()) == room.size();
        // Too large: its top left corner in view, and inside the edge it does fit between.
        const auto titleInView = [&] {
            return frame.top() == room.top() && frame.left() >= room.left() &&
                   (frame.width() > room.width() ? frame.left() == room.left()
                                                 : frame.right() <= room.right());
        };
        QVERIFY2(fits ? room.contains(frame) : titleInView(),
                 qPrintable(u"%1: %2,%3 %4x%5 in %6x%7"_s.arg(QString::fromLatin1(formClass))
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(room.width())
                                .arg(room.height())));
        // The expected size is the wanted one, cut to the area, then raised to the minimum.
        // Wanting 900x600 in 800x500 with a minimum of 300x550 gives 800x500, then 800x550. The
        // order matters: the minimum wins over the area. The banner's strip is not taken off.
        QCOMPARE(frame.size(),
                 sub->sizeHint().boundedTo(room.size()).expandedTo(sub->minimumSizeHint()));
        if (window == QSize(1600, 1000))
            QCOMPARE(frame.size(), sub->sizeHint()); // nothing cut where there is room
    }
}

WMS_TEST_MAIN(tst_ModuleForms)
#include "tst_moduleforms.moc"
