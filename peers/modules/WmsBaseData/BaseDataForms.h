/*
 * Keeps the base-data forms as one X-macro list, each row giving a form class name, its caption
 * and the database table the form works on. The list produces nothing by itself: the macro passed
 * as X decides what a row turns into. It is expanded at the end of this header with
 * WMS_TABLE_FORM, and in BaseDataLibrary.cpp with WMS_FORM_META, so a row added here reaches both
 * uses without a second edit. Rows are parted by white space alone, so a macro passed as X has to
 * bring along any separator or terminator its expansion needs.
 */
#pragma once

#include "peers/modules/kit/TableForm.h"

// Every base-data form is the table form over its table.
#define WMS_BASEDATA_FORMS(X)                                                                      \
    X(TSYSINFOFRM, u"系统信息设置", u"CD_SYSINFO")                                                 \
    X(TWMSSYSFRM, u"系统参数设置", u"SYS_Param")                                                   \
    X(TUserGroupFrm, u"用户角色设置", u"SYS_Group")                                                \
    X(TUsersFrm, u"用户设置", u"Users")                                                            \
    X(TUnLockFrm, u"强制解锁单据工具", u"SYS_BillLock")                                            \
    X(TGuige1, u"颜色设置", u"CD_Guige1")                                                          \
    X(TGuige2, u"尺码设置", u"CD_Guige2")                                                          \
    X(TCOUNTRY, u"国家维护", u"CD_COUNTRY")                                                        \
    X(TAREA, u"区域维护", u"CD_AREA")                                                              \
    X(TPROVINCE, u"省份维护", u"CD_PROVINCE")                                                      \
    X(TCOUNTY, u"区县维护", u"CD_COUNTY")                                                          \
    X(TJXS, u"经销商维护", u"CD_JXS")                                                              \
    X(TBarCodeRuleSet, u"条码规则设置", u"CD_BarCode")                                             \
    X(TDevice, u"手持机设备维护", u"CD_DEVICE")                                                    \
    X(TLadingGGFrm, u"运单规格维护", u"CD_LadingGG")                                               \
    X(TSPLIST, u"商品档案维护", u"CD_SpList")                                                      \
    X(TSPTYPE, u"商品大类设置", u"CD_SPType")                                                      \
    X(TDW, u"商品单位设置", u"CD_DW")                                                              \
    X(TSPPROPERTY1, u"属性1设置", u"CD_SpProperty1")                                               \
    X(TSPPROPERTY2, u"属性2设置", u"CD_SpProperty2")                                               \
    X(TSPPROPERTY3, u"属性3设置", u"CD_SpProperty3")                                               \
    X(TSPPROPERTY4, u"属性4设置", u"CD_SpProperty4")                                               \
    X(TSPPROPERTY5, u"属性5设置", u"CD_SpProperty5")                                               \
    X(TSPPROPERTY6, u"属性6设置", u"CD_SpProperty6")                                               \
    X(TSPPROPERTY7, u"属性7设置", u"CD_SpProperty7")                                               \
    X(TSPPROPERTY8, u"属性8设置", u"CD_SpProperty8")                                               \
    X(TCK, u"仓库维护", u"CD_CK")                                                                  \
    X(TBUILD, u"楼栋维护", u"CD_BUILD")                                                            \
    X(TFLOOR, u"楼层维护", u"CD_FLOOR")                                                            \
    X(TKW, u"库位维护", u"CD_KW")                                                                  \
    X(TSHELF, u"货架库位设置", u"CD_SHELF")                                                        \
    X(TBatchSheetKWSet, u"批量货架储位设置", u"CD_ShelfKWSet")                                     \
    X(TKWGG, u"库位规格维护", u"CD_KWGG")                                                          \
    X(TKWXZ, u"库位性质维护", u"CD_KWXZ")                                                          \
    X(TKWGGDLMX, u"库位规格容量", u"CD_KWGGDLMX")                                                  \
    X(TBOXGG, u"箱规格设置", u"CD_BOXGG")                                                          \
    X(TBOX, u"箱设置", u"CD_BOX")                                                                  \
    X(TBoxGGDLMX, u"箱规格容量", u"CD_BoxGGDLMX")

// Each row goes through WMS_TABLE_FORM, so the row of TDW becomes WMS_TABLE_FORM(TDW, u"商品单位设置",
// u"CD_DW"). The class names must differ from one another and from those of other headers included
// beside this one. When a row is added at the end of the list, the row before it needs a trailing
// backslash; without it the macro ends there and the new row is left as stray code outside it.
WMS_BASEDATA_FORMS(WMS_TABLE_FORM)
