/*
 * Maps form class names to the module libraries that supply them. FindModuleForm turns a class
 * name into a table row, and the row's index picks the file name from ModuleLibraries. The rows
 * are constant data with static storage, so the pointers and the span handed out stay valid while
 * the program runs.
 */
#include "wmsclient/modules/ModuleTable.h"

#include <QString>

namespace {

// Each index must stay below ModuleLibraryCount; TStorageCheckFrm has 2, and ModuleLibraries[2] is
// WmsStock.dll.
const ModuleForm forms[] = {
    {"TSYSINFOFRM", 0},
    {"TWMSSYSFRM", 0},
    {"TUserGroupFrm", 0},
    {"TUsersFrm", 0},
    {"TUnLockFrm", 0},
    {"TGuige1", 0},
    {"TGuige2", 0},
    {"TCOUNTRY", 0},
    {"TAREA", 0},
    {"TPROVINCE", 0},
    {"TCOUNTY", 0},
    {"TJXS", 0},
    {"TBarCodeRuleSet", 0},
    {"TDevice", 0},
    {"TLadingGGFrm", 0},
    {"TSPLIST", 0},
    {"TSPTYPE", 0},
    {"TDW", 0},
    {"TSPPROPERTY1", 0},
    {"TSPPROPERTY2", 0},
    {"TSPPROPERTY3", 0},
    {"TSPPROPERTY4", 0},
    {"TSPPROPERTY5", 0},
    {"TSPPROPERTY6", 0},
    {"TSPPROPERTY7", 0},
    {"TSPPROPERTY8", 0},
    {"TCK", 0},
    {"TBUILD", 0},
    {"TFLOOR", 0},
    {"TKW", 0},
    {"TSHELF", 0},
    {"TBatchSheetKWSet", 0},
    {"TKWGG", 0},
    {"TKWXZ", 0},
    {"TKWGGDLMX", 0},
    {"TBOXGG", 0},
    {"TBOX", 0},
    {"TBoxGGDLMX", 0},
    {"TRKNotListFrm", 1},
    {"TBillCheckListFrm", 1},
    {"TCheckBillTotalFrm", 1},
    {"TInDistribution", 1},
    {"TBillKWListFrm", 1},
    {"TKWDesignFrm", 1},
    {"TCKNotListFrm", 1},
    {"TCKJHListFrm", 1},
    {"TOutDistribution", 1},
    {"TBillKWListXjFrm", 1},
    {"TCKCheckListFrm", 1},
    {"TCKListFrm", 1},
    {"TTHNotListFrm", 1},
    {"TTHFixListFrm", 1},
    {"TTHCheckListFrm", 1},
    {"TTHListFrm", 1},
    {"TTHForUpListFrm", 1},
    {"TTHRejectListFrm", 1},
    {"TStoragedisplayFrm", 2},
    {"TStorageCheckFrm", 2},
    {"TStorageCPFrm", 2},
    {"TStoragePLFrm", 2},
    {"TStorageAdjFrm", 2},
    {"TStorageKwMoveFrm", 2},
    {"TStorageMoveFrm", 2},
    {"TUpdateKWItemList", 2},
    {"TWMSMgrChartManagerFrm", 3},
    {"TWMSReportManagerFrm", 4},
};

} // namespace

// The position is the index used in the rows above, so reordering these names would send forms to
// the wrong library.
const char *const ModuleLibraries[ModuleLibraryCount] = {
    "WmsBaseData.dll", "WmsInOut.dll", "WmsStock.dll", "WmsCharts.dll", "WmsReports.dll"};

std::span<const ModuleForm> ModuleForms() { return forms; }

// Linear search for an exact, case-sensitive match; nullptr for an unknown class.
const ModuleForm *FindModuleForm(const QString &formClassName)
{
    for (const ModuleForm &form : forms) {
        if (formClassName == QLatin1StringView(form.formClass))
            return &form;
    }
    return nullptr;
}
