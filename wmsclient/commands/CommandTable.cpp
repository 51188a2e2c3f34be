/*
 * Holds the program's commands as one constant table, with a second table for the navigator's
 * headers. Small builder functions make the rows, and each sets only the fields its sort of
 * command uses, so the defaults left in the others tell a reader of the table what a row is not.
 * Rows refer to each other by text and position: a row's parent is the name of a menu row above
 * it, and its navigator place is an index into the header table. Both tables are handed out as
 * read-only spans.
 */
#include "wmsclient/commands/CommandTable.h"

#include "wmsclient/commands/ModuleTable.h"

namespace {

using Kind = Command::Kind;

// Base of the other builders. What is not set here keeps its default: header -1 (not on the
// navigator), library -1 and null actions. Leaving out functionId makes the command open to every
// operator, so a restricted command must pass one.
constexpr Command entry(Kind kind, const char *parent, const char *name, const char16_t *caption,
                        const char *functionId = nullptr)
{
    Command c;
    c.kind = kind;
    c.parent = parent;
    c.name = name;
    c.caption = caption;
    c.functionId = functionId;
    return c;
}
// A null parent puts the menu on the bar, and a name makes it a submenu: RFID1 has parent N3 and
// holds the eight attribute forms. Menus carry no function id of their own.
constexpr Command menu(const char *parent, const char *name, const char16_t *caption)
{
    return entry(Kind::Menu, parent, name, caption);
}
// Separators have a name like other rows but a null caption, so code that walks the table must
// check the kind before it uses the caption.
constexpr Command separator(const char *parent, const char *name)
{
    return entry(Kind::Separator, parent, name, nullptr);
}
// The function id comes first here but last in entry(). Function id, parent, name and form class
// are all plain strings, so two of them swapped would still compile and give a wrong row.
constexpr Command form(const char *functionId, const char *parent, const char *name,
                       const char16_t *caption, NavigatorPlace place, const char *formClass,
                       int library)
{
    Command c = entry(Kind::Item, parent, name, caption, functionId);
    // A place written with three values has no caption of its own, and the button then shows the
    // menu's. N46 gives a fourth, so its menu entry reads 货架维护 and its button 货架库位设置.
    c.place = place;
    c.formClass = formClass;
    c.library = library;
    return c;
}
// For commands the navigator carries out itself: formClass stays null and library -1. N98 and N37
// pass a null function id, so every operator gets them.
constexpr Command navigator(const char *functionId, const char *parent, const char *name,
                            const char16_t *caption, NavigatorPlace place,
                            void (NavigatorCommands::*action)())
{
    Command c = entry(Kind::Item, parent, name, caption, functionId);
    c.place = place;
    c.navigatorAction = action;
    return c;
}
// Takes neither a function id nor a place, so these commands are open to every operator and appear
// in the menu only. With a null parent, as for N33 and N19, the item sits directly on the menu
// bar.
constexpr Command window(const char *parent, const char *name, const char16_t *caption,
                         void (WindowCommands::*action)())
{
    Command c = entry(Kind::Item, parent, name, caption);
    c.windowAction = action;
    return c;
}

// Short names that keep the rows readable; each is an index into ModuleLibraries and has to name
// the library that holds the row's form class.
constexpr int baseData = BaseDataLibrary, inOut = InOutLibrary, stock = StockLibrary,
              charts = ChartsLibrary, reports = ReportsLibrary;

// The position in this array is the header number used in the rows below: {3, 0, "Btnmx_CK"} is
// the first button under btn_CKINFO, the fourth entry. Inserting or reordering a header therefore
// means renumbering the places of the rows that follow it. The last field must equal the name of a
// top-level menu row. Captions may differ between the two: Btnmx_KWXZ reads 基础设置 while its menu N1
// reads 基础信息. The menus N8 and N25 have no header.
const CommandHeader headers[] = {
    {"Btn_SysInfo", u"系统设置", "N5"}, {"Btnmx_KWXZ", u"基础设置", "N1"},
    {"btn_PROINFO", u"商品信息", "N3"}, {"btn_CKINFO", u"仓库信息", "N4"},
    {"btn_RK", u"入库管理", "N6"},      {"Btn_CK", u"出库管理", "N7"},
    {"Btn_TH", u"退货管理", "N69"},     {"btn_KWOPERATION", u"库位操作", "N70"},
    {"BTN_Report", u"报表分析", "N94"},
};

// In the menu's order; a navigator button's place is its header and slot.
const Command commands[] = {
    menu(nullptr, "N5", u"系统设置"),
    form("0010-0010", "N5", "N10", u"系统信息设置", {0, 0, "Btnmx_Sysinfo"}, "TSYSINFOFRM",
         baseData),
    separator("N5", "N13"),
    form("0010-0040", "N5", "N12", u"系统参数设置", {0, 1, "Btn_WSMSYS"}, "TWMSSYSFRM", baseData),
    navigator(nullptr, "N5", "N98", u"基础资料更新", {0, 2, "Btn_UpdateDat"},
              &NavigatorCommands::mxOutlookBarProHeaders0Buttons3Click),
    form("0010-0030", "N5", "N34", u"用户角色设置", {0, 3, "Btn_UserGroup"}, "TUserGroupFrm",
         baseData),
    form("0010-0020", "N5", "N35", u"用户设置", {0, 4, "Btn_Users"}, "TUsersFrm", baseData),
    separator("N5", "N36"),
    navigator(nullptr, "N5", "N37", u"我的当前仓库", {0, 5, "btn_MyCKDM"},
              &NavigatorCommands::mxOutlookBarProHeaders0Buttons6Click),
    form("0010-0050", "N5", "N18", u"强制解锁单据工具", {0, 6, "btn_UnLock"}, "TUnLockFrm",
         baseData),

    menu(nullptr, "N1", u"基础信息"),
    form("0020-0010", "N1", "N14", u"颜色设置", {1, 0, "Btnmx_Guige1"}, "TGuige1", baseData),
    form("0020-0020", "N1", "N15", u"尺码设置", {1, 1, "Btnmx_Guige2"}, "TGuige2", baseData),
    form("0020-0030", "N1", "N38", u"国家维护", {1, 2, "Btnmx_COUNTRY"}, "TCOUNTRY", baseData),
    form("0020-0040", "N1", "N39", u"区域维护", {1, 3, "Btnmx_AREA"}, "TAREA", baseData),
    form("0020-0050", "N1", "N40", u"省份维护", {1, 4, "Btnmx_PROVINCE"}, "TPROVINCE", baseData),
    form("0020-0060", "N1", "N41", u"区县维护", {1, 5, "Btnmx_COUNTY"}, "TCOUNTY", baseData),
    form("0020-0070", "N1", "N42", u"经销商维护", {1, 6, "Btnmx_JXS"}, "TJXS", baseData),
    separator("N1", "N43"),
    form("0020-0080", "N1", "N44", u"条码规则设置", {1, 7, "mxButton1"}, "TBarCodeRuleSet",
         baseData),
    form("0020-0090", "N1", "N97", u"手持机设备维护", {1, 8, "mxButton2"}, "TDevice", baseData),
    form("0020-0100", "N1", "N11", u"运单规格维护", {1, 9, "mxButton3"}, "TLadingGGFrm", baseData),

    menu(nullptr, "N3", u"商品信息"),
    form("0030-0010", "N3", "PLC1", u"商品档案维护", {2, 0, "Btnmx_SPList"}, "TSPLIST", baseData),
    form("0030-0020", "N3", "PLC2", u"商品大类设置", {2, 1, "Btnmx_SPType"}, "TSPTYPE", baseData),
    form("0030-0030", "N3", "PLC3", u"商品单位设置", {2, 2, "Btnmx_DW"}, "TDW", baseData),
    separator("N3", "N20"),
    menu("N3", "RFID1", u"商品属性"),
    form("0030-0040", "RFID1", "N110", u"属性1设置", {2, 3, "Btnmx_SpProperty1"}, "TSPPROPERTY1",
         baseData),
    form("0030-0050", "RFID1", "N210", u"属性2设置", {2, 4, "Btnmx_SpProperty2"}, "TSPPROPERTY2",
         baseData),
    form("0030-0060", "RFID1", "N211", u"属性3设置", {2, 5, "Btnmx_SpProperty3"}, "TSPPROPERTY3",
         baseData),
    form("0030-0070", "RFID1", "N45", u"属性4设置", {2, 6, "Btnmx_SpProperty4"}, "TSPPROPERTY4",
         baseData),
    form("0030-0080", "RFID1", "N51", u"属性5设置", {2, 7, "Btnmx_SpProperty5"}, "TSPPROPERTY5",
         baseData),
    form("0030-0090", "RFID1", "N61", u"属性6设置", {2, 8, "Btnmx_SpProperty6"}, "TSPPROPERTY6",
         baseData),
    form("0030-0100", "RFID1", "N71", u"属性7设置", {2, 9, "Btnmx_SpProperty7"}, "TSPPROPERTY7",
         baseData),
    form("0030-0110", "RFID1", "N81", u"属性8设置", {2, 10, "Btnmx_SpProperty8"}, "TSPPROPERTY8",
         baseData),

    menu(nullptr, "N4", u"仓库信息"),
    form("0040-0010", "N4", "N21", u"仓库维护", {3, 0, "Btnmx_CK"}, "TCK", baseData),
    form("0040-0020", "N4", "N56", u"库位维护", {3, 3, "Btnmx_KW"}, "TKW", baseData),
    form("0040-0030", "N4", "N22", u"楼栋维护", {3, 1, "Btnmx_BUILD"}, "TBUILD", baseData),
    form("0040-0040", "N4", "N32", u"楼层维护", {3, 2, "Btnmx_FLOOR"}, "TFLOOR", baseData),
    form("0040-0050", "N4", "N46", u"货架维护", {3, 4, "Btnmx_SHELF", u"货架库位设置"}, "TSHELF",
         baseData),
    separator("N4", "N55"),
    form("0040-0120", "N4", "N54", u"批量货架储位设置", {3, 5, "Btn_BatchSheetKW"},
         "TBatchSheetKWSet", baseData),
    separator("N4", "N59"),
    form("0040-0060", "N4", "N47", u"库位规格维护", {3, 6, "Btnmx_KWGG"}, "TKWGG", baseData),
    form("0040-0070", "N4", "N48", u"库位性质维护", {3, 7, "Btnmx_KWXZ"}, "TKWXZ", baseData),
    form("0040-0080", "N4", "N49", u"库位规格容量", {3, 8, "btnmx_KWGGDLMX"}, "TKWGGDLMX",
         baseData),
    separator("N4", "N57"),
    form("0040-0090", "N4", "N50", u"箱规格设置", {3, 9, "Btnmx_BOXGG"}, "TBOXGG", baseData),
    form("0040-0100", "N4", "N52", u"箱设置", {3, 10, "Btnmx_BOX"}, "TBOX", baseData),
    form("0040-0110", "N4", "N53", u"箱规格容量", {3, 11, "Btnmx_BOXGGMX"}, "TBoxGGDLMX", baseData),
    separator("N4", "N58"),

    menu(nullptr, "N6", u"入库管理"),
    form("0050-0020", "N6", "N24", u"入库通知单", {4, 0, "Btn_RKNotList"}, "TRKNotListFrm", inOut),
    form("0050-0040", "N6", "N62", u"入库验收单", {4, 1, "btn_BillCheckList"}, "TBillCheckListFrm",
         inOut),
    form("0050-0050", "N6", "N63", u"入库验收合并单", {4, 2, "btnRKCBTotal"}, "TCheckBillTotalFrm",
         inOut),
    form("0050-0060", "N6", "N64", u"入库储位分配单", {4, 3, "Btn_InDistribution"},
         "TInDistribution", inOut),
    form("0050-0070", "N6", "N65", u"入库商品上架单", {4, 4, "Btn_BillKWListFrm"}, "TBillKWListFrm",
         inOut),
    separator("N6", "N66"),
    form("0050-0080", "N6", "N67", u"商品预分配管理", {4, 5, "Btn_KWDesign"}, "TKWDesignFrm",
         inOut),

    menu(nullptr, "N7", u"出库管理"),
    form("0060-0010", "N7", "N72", u"出库通知单", {5, 0, "Btn_CKNotList"}, "TCKNotListFrm", inOut),
    form("0060-0020", "N7", "N73", u"出库拣货单", {5, 1, "Btn_PickOrders"}, "TCKJHListFrm", inOut),
    form("0060-0030", "N7", "N74", u"出库储位分配单", {5, 2, "Btn_PickOrdersTask"},
         "TOutDistribution", inOut),
    form("0060-0040", "N7", "N75", u"出库下架单", {5, 3, "btn_KWXJD"}, "TBillKWListXjFrm", inOut),
    form("0060-0050", "N7", "N76", u"出库检验单", {5, 4, "Btn_SPJYList"}, "TCKCheckListFrm", inOut),
    form("0060-0060", "N7", "N77", u"出库单", {5, 5, "Btn_SPCKList"}, "TCKListFrm", inOut),

    menu(nullptr, "N69", u"退货管理"),
    form("0070-0010", "N69", "N88", u"退货通知单", {6, 0, "Btn_THNotList"}, "TTHNotListFrm", inOut),
    form("0070-0030", "N69", "N89", u"退货维修单", {6, 1, "Btn_THFixList"}, "TTHFixListFrm", inOut),
    separator("N69", "N92"),
    form("0070-0020", "N69", "N2", u"退货检验单", {6, 2, "Btn_THCheckList"}, "TTHCheckListFrm",
         inOut),
    form("0070-0050", "N69", "N91", u"退货单", {6, 3, "Btn_THList"}, "TTHListFrm", inOut),
    separator("N69", "N93"),
    form("0070-0040", "N69", "N16", u"退货待上架单", {6, 4, "Btn_THForUpList"}, "TTHForUpListFrm",
         inOut),
    form("0070-0060", "N69", "N17", u"退货残次品移位单", {6, 5, "Btn_THRejectList"},
         "TTHRejectListFrm", inOut),

    menu(nullptr, "N70", u"库位操作"),
    form("0080-0060", "N70", "N78", u"库位信息", {7, 0, "BTN_KTOP", u"库态操作"},
         "TStoragedisplayFrm", stock),
    separator("N70", "N84"),
    form("0080-0010", "N70", "N79", u"盘点单", {7, 1, "Btn_CKPD", u"仓库盘点单"},
         "TStorageCheckFrm", stock),
    form("0080-0080", "N70", "N68", u"抽盘单", {7, 2, "Btn_CP", u"仓库抽盘单"}, "TStorageCPFrm",
         stock),
    form("0080-0020", "N70", "N80", u"盈亏单", {7, 3, "Btn_YKD", u"仓库盈亏单"}, "TStoragePLFrm",
         stock),
    form("0080-0030", "N70", "N82", u"调整单", {7, 4, "btn_CKTZD", u"仓库调整单"}, "TStorageAdjFrm",
         stock),
    separator("N70", "N85"),
    form("0080-0040", "N70", "N83", u"移位单", {7, 5, "mxButton1", u"货品移位单"},
         "TStorageKwMoveFrm", stock),
    form("0080-0050", "N70", "N86", u"移仓单", {7, 6, "mxButton2", u"货品移仓单"},
         "TStorageMoveFrm", stock),
    separator("N70", "N87"),
    form("0080-0070", "N70", "N60", u"系统一致性维护", {7, 7, "mxButton3"}, "TUpdateKWItemList",
         stock),

    menu(nullptr, "N94", u"报表分析"),
    form("9200-0000", "N94", "N95", u"经理图表", {8, 0, "Btn_MagTB"}, "TWMSMgrChartManagerFrm",
         charts),
    form("9000-0000", "N94", "N96", u"报表管理器", {8, 1, "btn_ReportView", u"报表分析管理器"},
         "TWMSReportManagerFrm", reports),

    menu(nullptr, "N8", u"修改密码"),
    window("N8", "N9", u"修改密码", &WindowCommands::N9Click),

    window(nullptr, "N33", u"切换用户", &WindowCommands::N33Click),

    menu(nullptr, "N25", u"窗口"),
    window("N25", "N26", u"水平平铺", &WindowCommands::N26Click),
    window("N25", "N27", u"垂直平铺", &WindowCommands::N27Click),
    separator("N25", "N28"),
    window("N25", "N29", u"层叠", &WindowCommands::N29Click),
    window("N25", "N30", u"排列图标", &WindowCommands::N30Click),
    window("N25", "N31", u"关闭所有窗体", &WindowCommands::N31Click),
    window("N25", "ShowMySpace", u"显示我的地盘", &WindowCommands::ShowMySpaceClick),

    window(nullptr, "N19", u"退出系统", &WindowCommands::N19Click),
};

} // namespace

// Rows come in menu order, which is not always button order: N56 is listed second under N4 but has
// slot 3, after N22 and N32 with slots 1 and 2. Button names repeat as well, with mxButton1 under
// headers 1 and 7, so a button is identified by its header together with its name or slot.
std::span<const Command> Commands()
{
    // The array has static storage and its strings are literals, so the span and pointers taken
    // from its rows stay valid for the whole run.
    return commands;
}

// Index the result with a row's place.header only after onNavigator() has returned true, since the
// default of -1 lies outside it.
std::span<const CommandHeader> CommandHeaders()
{
    return headers;
}
