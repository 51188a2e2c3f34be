/*
 * Holds the navigator's content as constant tables: one array of buttons per group, and a table of
 * headers that points to those arrays. TSubMfrm::buildBar walks the headers and their buttons in
 * the order given here, and a click passes the handler string to TSubMfrm::RunHandler, which looks
 * the slot up by name. The compiler therefore does not check a handler name; a wrong one shows up
 * as an exception when the button is clicked. Names are read as Latin-1 and captions as UTF-16.
 */
#include "wmsclient/navigator/NavigatorLayout.h"

namespace {

// The numbers in a handler name are part of the name and not a position: the first button here
// runs Buttons1Click. Moving a row changes the display order only.
const NavigatorButton systemButtons[] = {
    {"Btnmx_Sysinfo", u"系统信息设置", "mxOutlookBarProHeaders0Buttons1Click"},
    {"Btn_WSMSYS", u"系统参数设置", "mxOutlookBarProHeaders0Buttons2Click"},
    {"Btn_UpdateDat", u"基础资料更新", "mxOutlookBarProHeaders0Buttons3Click"},
    {"Btn_UserGroup", u"用户角色设置", "mxOutlookBarProHeaders0Buttons4Click"},
    {"Btn_Users", u"用户设置", "mxOutlookBarProHeaders0Buttons5Click"},
    {"btn_MyCKDM", u"我的当前仓库", "mxOutlookBarProHeaders0Buttons6Click"},
    {"btn_UnLock", u"强制解锁单据工具", "mxOutlookBarProHeaders0Buttons7Click"},
};

// The names mxButton1 to mxButton3 occur again in stockButtons, so a button is identified by its
// header's name together with its own.
const NavigatorButton baseButtons[] = {
    {"Btnmx_Guige1", u"颜色设置", "mxOutlookBarProHeaders1Buttons0Click"},
    {"Btnmx_Guige2", u"尺码设置", "mxOutlookBarProHeaders1Buttons1Click"},
    {"Btnmx_COUNTRY", u"国家维护", "mxOutlookBarProHeaders1Buttons2Click"},
    {"Btnmx_AREA", u"区域维护", "mxOutlookBarProHeaders1Buttons3Click"},
    {"Btnmx_PROVINCE", u"省份维护", "mxOutlookBarProHeaders1Buttons4Click"},
    {"Btnmx_COUNTY", u"区县维护", "mxOutlookBarProHeaders1Buttons5Click"},
    {"Btnmx_JXS", u"经销商维护", "mxOutlookBarProHeaders1Buttons6Click"},
    {"mxButton1", u"条码规则设置", "mxOutlookBarProHeaders1Buttons7Click"},
    {"mxButton2", u"手持机设备维护", "mxOutlookBarProHeaders1Buttons8Click"},
    {"mxButton3", u"运单规格维护", "mxOutlookBarProHeaders1Buttons9Click"},
};

// The captions of Btnmx_SpProperty1 to Btnmx_SpProperty8 are placeholders: TSubMfrm::FormShow
// replaces them with the session's property names. It finds the buttons by these names under
// btn_PROINFO, so renaming one here leaves its placeholder on screen.
const NavigatorButton goodsButtons[] = {
    {"Btnmx_SPList", u"商品档案维护", "mxOutlookBarProHeaders2Buttons0Click"},
    {"Btnmx_SPType", u"商品大类设置", "mxOutlookBarProHeaders2Buttons1Click"},
    {"Btnmx_DW", u"商品单位设置", "mxOutlookBarProHeaders2Buttons2Click"},
    {"Btnmx_SpProperty1", u"属性1设置", "mxOutlookBarProHeaders2Buttons3Click"},
    {"Btnmx_SpProperty2", u"属性2设置", "mxOutlookBarProHeaders2Buttons4Click"},
    {"Btnmx_SpProperty3", u"属性3设置", "mxOutlookBarProHeaders2Buttons5Click"},
    {"Btnmx_SpProperty4", u"属性4设置", "mxOutlookBarProHeaders2Buttons6Click"},
    {"Btnmx_SpProperty5", u"属性5设置", "mxOutlookBarProHeaders2Buttons7Click"},
    {"Btnmx_SpProperty6", u"属性6设置", "mxOutlookBarProHeaders2Buttons8Click"},
    {"Btnmx_SpProperty7", u"属性7设置", "mxOutlookBarProHeaders2Buttons9Click"},
    {"Btnmx_SpProperty8", u"属性8设置", "mxOutlookBarProHeaders2Buttons10Click"},
};

// Display order and handler numbers differ here: the fourth button runs Buttons1Click and the
// sixth Buttons13Click. Btnmx_KWXZ is also the name of a header, which does not clash because
// headers and buttons are named separately.
const NavigatorButton warehouseButtons[] = {
    {"Btnmx_CK", u"仓库维护", "mxOutlookBarProHeaders3Buttons0Click"},
    {"Btnmx_BUILD", u"楼栋维护", "mxOutlookBarProHeaders3Buttons2Click"},
    {"Btnmx_FLOOR", u"楼层维护", "mxOutlookBarProHeaders3Buttons3Click"},
    {"Btnmx_KW", u"库位维护", "mxOutlookBarProHeaders3Buttons1Click"},
    {"Btnmx_SHELF", u"货架库位设置", "mxOutlookBarProHeaders3Buttons4Click"},
    {"Btn_BatchSheetKW", u"批量货架储位设置", "mxOutlookBarProHeaders3Buttons13Click"},
    {"Btnmx_KWGG", u"库位规格维护", "mxOutlookBarProHeaders3Buttons5Click"},
    {"Btnmx_KWXZ", u"库位性质维护", "mxOutlookBarProHeaders3Buttons6Click"},
    {"btnmx_KWGGDLMX", u"库位规格容量", "mxOutlookBarProHeaders3Buttons7Click"},
    {"Btnmx_BOXGG", u"箱规格设置", "mxOutlookBarProHeaders3Buttons10Click"},
    {"Btnmx_BOX", u"箱设置", "mxOutlookBarProHeaders3Buttons11Click"},
    {"Btnmx_BOXGGMX", u"箱规格容量", "mxOutlookBarProHeaders3Buttons12Click"},
};

// The handler numbers run 1, 3, 8, 6, 4, 5; keep each string with its caption when rows are moved.
const NavigatorButton inboundButtons[] = {
    {"Btn_RKNotList", u"入库通知单", "mxOutlookBarProHeaders4Buttons1Click"},
    {"btn_BillCheckList", u"入库验收单", "mxOutlookBarProHeaders4Buttons3Click"},
    {"btnRKCBTotal", u"入库验收合并单", "mxOutlookBarProHeaders4Buttons8Click"},
    {"Btn_InDistribution", u"入库储位分配单", "mxOutlookBarProHeaders4Buttons6Click"},
    {"Btn_BillKWListFrm", u"入库商品上架单", "mxOutlookBarProHeaders4Buttons4Click"},
    {"Btn_KWDesign", u"商品预分配管理", "mxOutlookBarProHeaders4Buttons5Click"},
};

const NavigatorButton outboundButtons[] = {
    {"Btn_CKNotList", u"出库通知单", "mxOutlookBarProHeaders5Buttons0Click"},
    {"Btn_PickOrders", u"出库拣货单", "mxOutlookBarProHeaders5Buttons1Click"},
    {"Btn_PickOrdersTask", u"出库储位分配单", "mxOutlookBarProHeaders5Buttons2Click"},
    {"btn_KWXJD", u"出库下架单", "mxOutlookBarProHeaders5Buttons3Click"},
    {"Btn_SPJYList", u"出库检验单", "mxOutlookBarProHeaders5Buttons4Click"},
    {"Btn_SPCKList", u"出库单", "mxOutlookBarProHeaders5Buttons5Click"},
};

// The handlers say Headers9 although this is the seventh header, so the handler prefix cannot be
// worked out from the header's place.
const NavigatorButton returnButtons[] = {
    {"Btn_THNotList", u"退货通知单", "mxOutlookBarProHeaders9Buttons0Click"},
    {"Btn_THFixList", u"退货维修单", "mxOutlookBarProHeaders9Buttons1Click"},
    {"Btn_THCheckList", u"退货检验单", "mxOutlookBarProHeaders9Buttons3Click"},
    {"Btn_THList", u"退货单", "mxOutlookBarProHeaders9Buttons2Click"},
    {"Btn_THForUpList", u"退货待上架单", "mxOutlookBarProHeaders9Buttons4Click"},
    {"Btn_THRejectList", u"退货残次品移位单", "mxOutlookBarProHeaders9Buttons5Click"},
};

// This group mixes handlers of two prefixes, Headers6 and Headers7, under one header.
const NavigatorButton stockButtons[] = {
    {"BTN_KTOP", u"库态操作", "mxOutlookBarProHeaders6Buttons0Click"},
    {"Btn_CKPD", u"仓库盘点单", "mxOutlookBarProHeaders6Buttons1Click"},
    {"Btn_CP", u"仓库抽盘单", "mxOutlookBarProHeaders7Buttons6Click"},
    {"Btn_YKD", u"仓库盈亏单", "mxOutlookBarProHeaders6Buttons2Click"},
    {"btn_CKTZD", u"仓库调整单", "mxOutlookBarProHeaders6Buttons3Click"},
    {"mxButton1", u"货品移位单", "mxOutlookBarProHeaders6Buttons4Click"},
    {"mxButton2", u"货品移仓单", "mxOutlookBarProHeaders7Buttons5Click"},
    {"mxButton3", u"系统一致性维护", "mxOutlookBarProHeaders7Buttons7Click"},
};

const NavigatorButton reportButtons[] = {
    {"Btn_MagTB", u"经理图表", "mxOutlookBarProHeaders8Buttons0Click"},
    {"btn_ReportView", u"报表分析管理器", "mxOutlookBarProHeaders8Buttons1Click"},
};

// The position in this table also selects the picture: buildBar counts from 0 and passes the count
// to buttonIcon. Entry 6, returns, gets the turning arrow and entry 7 the stacked boxes. Inserting
// or moving a header therefore calls for the same change in headerColours and drawSign.
const NavigatorHeader headers[] = {
    {"Btn_SysInfo", u"系统设置", systemButtons}, {"Btnmx_KWXZ", u"基础设置", baseButtons},
    {"btn_PROINFO", u"商品信息", goodsButtons},  {"btn_CKINFO", u"仓库信息", warehouseButtons},
    {"btn_RK", u"入库管理", inboundButtons},     {"Btn_CK", u"出库管理", outboundButtons},
    {"Btn_TH", u"退货管理", returnButtons},      {"btn_KWOPERATION", u"库位操作", stockButtons},
    {"BTN_Report", u"报表分析", reportButtons},
};

} // namespace

// The span refers to static tables, so it and the strings in it stay valid for the whole run;
// buildBar relies on this when it keeps handler pointers in its click lambdas.
std::span<const NavigatorHeader> NavigatorHeaders()
{
    return headers;
}
