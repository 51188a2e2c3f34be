#include "wmsclient/mainwindow/MainMenu.h"

#include "platform/Application.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/mainwindow/WindowMenu.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

using Handler = void (TWMSMainFrm::*)();

// One row of the tree. A row without caption is a separator; a menu row holds the rows that
// name it as parent; a command runs either a navigator button handler or a handler of ours.
struct Item {
    const char *parent; // nullptr: the menu bar
    const char *name;
    const char16_t *caption;
    bool isMenu = false;
    const char *navigator = nullptr;
    Handler own = nullptr;
};

constexpr Item menu(const char *parent, const char *name, const char16_t *caption)
{
    return {parent, name, caption, true};
}
constexpr Item sep(const char *parent, const char *name) { return {parent, name, nullptr}; }
constexpr Item nav(const char *parent, const char *name, const char16_t *caption,
                   const char *handler)
{
    return {parent, name, caption, false, handler};
}
constexpr Item cmd(const char *parent, const char *name, const char16_t *caption, Handler h)
{
    return {parent, name, caption, false, nullptr, h};
}

const Item items[] = {
    menu(nullptr, "N5", u"系统设置"),
    nav("N5", "N10", u"系统信息设置", "mxOutlookBarProHeaders0Buttons1Click"),
    sep("N5", "N13"),
    nav("N5", "N12", u"系统参数设置", "mxOutlookBarProHeaders0Buttons2Click"),
    nav("N5", "N98", u"基础资料更新", "mxOutlookBarProHeaders0Buttons3Click"),
    nav("N5", "N34", u"用户角色设置", "mxOutlookBarProHeaders0Buttons4Click"),
    nav("N5", "N35", u"用户设置", "mxOutlookBarProHeaders0Buttons5Click"),
    sep("N5", "N36"),
    nav("N5", "N37", u"我的当前仓库", "mxOutlookBarProHeaders0Buttons6Click"),
    nav("N5", "N18", u"强制解锁单据工具", "mxOutlookBarProHeaders0Buttons7Click"),

    menu(nullptr, "N1", u"基础信息"),
    nav("N1", "N14", u"颜色设置", "mxOutlookBarProHeaders1Buttons0Click"),
    nav("N1", "N15", u"尺码设置", "mxOutlookBarProHeaders1Buttons1Click"),
    nav("N1", "N38", u"国家维护", "mxOutlookBarProHeaders1Buttons2Click"),
    nav("N1", "N39", u"区域维护", "mxOutlookBarProHeaders1Buttons3Click"),
    nav("N1", "N40", u"省份维护", "mxOutlookBarProHeaders1Buttons4Click"),
    nav("N1", "N41", u"区县维护", "mxOutlookBarProHeaders1Buttons5Click"),
    nav("N1", "N42", u"经销商维护", "mxOutlookBarProHeaders1Buttons6Click"),
    sep("N1", "N43"),
    nav("N1", "N44", u"条码规则设置", "mxOutlookBarProHeaders1Buttons7Click"),
    nav("N1", "N97", u"手持机设备维护", "mxOutlookBarProHeaders1Buttons8Click"),
    nav("N1", "N11", u"运单规格维护", "mxOutlookBarProHeaders1Buttons9Click"),

    menu(nullptr, "N3", u"商品信息"),
    nav("N3", "PLC1", u"商品档案维护", "mxOutlookBarProHeaders2Buttons0Click"),
    nav("N3", "PLC2", u"商品大类设置", "mxOutlookBarProHeaders2Buttons1Click"),
    nav("N3", "PLC3", u"商品单位设置", "mxOutlookBarProHeaders2Buttons2Click"),
    sep("N3", "N20"),
    menu("N3", "RFID1", u"商品属性"),
    nav("RFID1", "N110", u"属性1设置", "mxOutlookBarProHeaders2Buttons3Click"),
    nav("RFID1", "N210", u"属性2设置", "mxOutlookBarProHeaders2Buttons4Click"),
    nav("RFID1", "N211", u"属性3设置", "mxOutlookBarProHeaders2Buttons5Click"),
    nav("RFID1", "N45", u"属性4设置", "mxOutlookBarProHeaders2Buttons6Click"),
    nav("RFID1", "N51", u"属性5设置", "mxOutlookBarProHeaders2Buttons7Click"),
    nav("RFID1", "N61", u"属性6设置", "mxOutlookBarProHeaders2Buttons8Click"),
    nav("RFID1", "N71", u"属性7设置", "mxOutlookBarProHeaders2Buttons9Click"),
    nav("RFID1", "N81", u"属性8设置", "mxOutlookBarProHeaders2Buttons10Click"),

    menu(nullptr, "N4", u"仓库信息"),
    nav("N4", "N21", u"仓库维护", "mxOutlookBarProHeaders3Buttons0Click"),
    nav("N4", "N56", u"库位维护", "mxOutlookBarProHeaders3Buttons1Click"),
    nav("N4", "N22", u"楼栋维护", "mxOutlookBarProHeaders3Buttons2Click"),
    nav("N4", "N32", u"楼层维护", "mxOutlookBarProHeaders3Buttons3Click"),
    nav("N4", "N46", u"货架维护", "mxOutlookBarProHeaders3Buttons4Click"),
    sep("N4", "N55"),
    nav("N4", "N54", u"批量货架储位设置", "mxOutlookBarProHeaders3Buttons13Click"),
    sep("N4", "N59"),
    nav("N4", "N47", u"库位规格维护", "mxOutlookBarProHeaders3Buttons5Click"),
    nav("N4", "N48", u"库位性质维护", "mxOutlookBarProHeaders3Buttons6Click"),
    nav("N4", "N49", u"库位规格容量", "mxOutlookBarProHeaders3Buttons7Click"),
    sep("N4", "N57"),
    nav("N4", "N50", u"箱规格设置", "mxOutlookBarProHeaders3Buttons10Click"),
    nav("N4", "N52", u"箱设置", "mxOutlookBarProHeaders3Buttons11Click"),
    nav("N4", "N53", u"箱规格容量", "mxOutlookBarProHeaders3Buttons12Click"),
    sep("N4", "N58"),

    menu(nullptr, "N6", u"入库管理"),
    nav("N6", "N24", u"入库通知单", "mxOutlookBarProHeaders4Buttons1Click"),
    nav("N6", "N62", u"入库验收单", "mxOutlookBarProHeaders4Buttons3Click"),
    nav("N6", "N63", u"入库验收合并单", "mxOutlookBarProHeaders4Buttons8Click"),
    nav("N6", "N64", u"入库储位分配单", "mxOutlookBarProHeaders4Buttons6Click"),
    nav("N6", "N65", u"入库商品上架单", "mxOutlookBarProHeaders4Buttons4Click"),
    sep("N6", "N66"),
    nav("N6", "N67", u"商品预分配管理", "mxOutlookBarProHeaders4Buttons5Click"),

    menu(nullptr, "N7", u"出库管理"),
    nav("N7", "N72", u"出库通知单", "mxOutlookBarProHeaders5Buttons0Click"),
    nav("N7", "N73", u"出库拣货单", "mxOutlookBarProHeaders5Buttons1Click"),
    nav("N7", "N74", u"出库储位分配单", "mxOutlookBarProHeaders5Buttons2Click"),
    nav("N7", "N75", u"出库下架单", "mxOutlookBarProHeaders5Buttons3Click"),
    nav("N7", "N76", u"出库检验单", "mxOutlookBarProHeaders5Buttons4Click"),
    nav("N7", "N77", u"出库单", "mxOutlookBarProHeaders5Buttons5Click"),

    menu(nullptr, "N69", u"退货管理"),
    nav("N69", "N88", u"退货通知单", "mxOutlookBarProHeaders9Buttons0Click"),
    nav("N69", "N89", u"退货维修单", "mxOutlookBarProHeaders9Buttons1Click"),
    sep("N69", "N92"),
    nav("N69", "N2", u"退货检验单", "mxOutlookBarProHeaders9Buttons3Click"),
    nav("N69", "N91", u"退货单", "mxOutlookBarProHeaders9Buttons2Click"),
    sep("N69", "N93"),
    nav("N69", "N16", u"退货待上架单", "mxOutlookBarProHeaders9Buttons4Click"),
    nav("N69", "N17", u"退货残次品移位单", "mxOutlookBarProHeaders9Buttons5Click"),

    menu(nullptr, "N70", u"库位操作"),
    nav("N70", "N78", u"库位信息", "mxOutlookBarProHeaders6Buttons0Click"),
    sep("N70", "N84"),
    nav("N70", "N79", u"盘点单", "mxOutlookBarProHeaders6Buttons1Click"),
    nav("N70", "N68", u"抽盘单", "mxOutlookBarProHeaders7Buttons6Click"),
    nav("N70", "N80", u"盈亏单", "mxOutlookBarProHeaders6Buttons2Click"),
    nav("N70", "N82", u"调整单", "mxOutlookBarProHeaders6Buttons3Click"),
    sep("N70", "N85"),
    nav("N70", "N83", u"移位单", "mxOutlookBarProHeaders6Buttons4Click"),
    nav("N70", "N86", u"移仓单", "mxOutlookBarProHeaders7Buttons5Click"),
    sep("N70", "N87"),
    nav("N70", "N60", u"系统一致性维护", "mxOutlookBarProHeaders7Buttons7Click"),

    menu(nullptr, "N94", u"报表分析"),
    nav("N94", "N95", u"经理图表", "mxOutlookBarProHeaders8Buttons0Click"),
    nav("N94", "N96", u"报表管理器", "mxOutlookBarProHeaders8Buttons1Click"),

    menu(nullptr, "N8", u"修改密码"),
    cmd("N8", "N9", u"修改密码", &TWMSMainFrm::N9Click),

    cmd(nullptr, "N33", u"切换用户", &TWMSMainFrm::N33Click),

    menu(nullptr, "N25", u"窗口"),
    cmd("N25", "N26", u"水平平铺", &TWMSMainFrm::N26Click),
    cmd("N25", "N27", u"垂直平铺", &TWMSMainFrm::N27Click),
    sep("N25", "N28"),
    cmd("N25", "N29", u"层叠", &TWMSMainFrm::N29Click),
    cmd("N25", "N30", u"排列图标", &TWMSMainFrm::N30Click),
    cmd("N25", "N31", u"关闭所有窗体", &TWMSMainFrm::N31Click),
    cmd("N25", "ShowMySpace", u"显示我的地盘", &TWMSMainFrm::ShowMySpaceClick),

    cmd(nullptr, "N19", u"退出系统", &TWMSMainFrm::N19Click),
};

QString text(const char16_t *caption) { return QString::fromUtf16(caption); }

} // namespace

void BuildMainMenu(TWMSMainFrm &frm, QMenuBar &mm1)
{
    mm1.setObjectName(u"mm1"_s);
    QHash<QString, QMenu *> menus;
    for (const Item &item : items) {
        const QString name = QString::fromLatin1(item.name);
        QMenu *parent = item.parent ? menus.value(QString::fromLatin1(item.parent)) : nullptr;
        QWidget *holder = parent ? static_cast<QWidget *>(parent) : &mm1;
        QAction *action = nullptr;
        if (item.isMenu) {
            auto *sub = new QMenu(text(item.caption), holder);
            menus.insert(name, sub);
            action = sub->menuAction();
        } else {
            action = new QAction(&frm);
            if (item.caption)
                action->setText(text(item.caption));
            else
                action->setSeparator(true);
        }
        action->setObjectName(name);
        if (parent)
            parent->addAction(action);
        else
            mm1.addAction(action);

        if (item.navigator) {
            const char *handler = item.navigator;
            QObject::connect(
                action, &QAction::triggered, &frm,
                guarded([&frm, handler](auto &&...) { frm.RunNavigatorClick(handler); }));
        } else if (item.own) {
            const Handler own = item.own;
            QObject::connect(action, &QAction::triggered, &frm,
                             guarded([&frm, own](auto &&...) { (frm.*own)(); }));
        }
    }
    new WindowMenu(*menus.value(u"N25"_s), *frm.mdiArea());
}
