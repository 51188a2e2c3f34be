// The click handlers of the navigator's buttons; the main menu runs the same ones.
#include "wmsclient/dialogs/LoaderStep.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/CurrentWarehouse.h"
#include "wmsclient/navigator/SubMain.h"

// A handler that opens a form of the module table.
#define OPEN_FORM(handler, formClass)                                                              \
    void TSubMfrm::handler()                                                                       \
    {                                                                                              \
        OpenModuleForm(#formClass);                                                                \
    }

OPEN_FORM(mxOutlookBarProHeaders0Buttons1Click, TSYSINFOFRM)
OPEN_FORM(mxOutlookBarProHeaders0Buttons2Click, TWMSSYSFRM)
OPEN_FORM(mxOutlookBarProHeaders0Buttons4Click, TUserGroupFrm)
OPEN_FORM(mxOutlookBarProHeaders0Buttons5Click, TUsersFrm)
OPEN_FORM(mxOutlookBarProHeaders0Buttons7Click, TUnLockFrm)

OPEN_FORM(mxOutlookBarProHeaders1Buttons0Click, TGuige1)
OPEN_FORM(mxOutlookBarProHeaders1Buttons1Click, TGuige2)
OPEN_FORM(mxOutlookBarProHeaders1Buttons2Click, TCOUNTRY)
OPEN_FORM(mxOutlookBarProHeaders1Buttons3Click, TAREA)
OPEN_FORM(mxOutlookBarProHeaders1Buttons4Click, TPROVINCE)
OPEN_FORM(mxOutlookBarProHeaders1Buttons5Click, TCOUNTY)
OPEN_FORM(mxOutlookBarProHeaders1Buttons6Click, TJXS)
OPEN_FORM(mxOutlookBarProHeaders1Buttons7Click, TBarCodeRuleSet)
OPEN_FORM(mxOutlookBarProHeaders1Buttons8Click, TDevice)
OPEN_FORM(mxOutlookBarProHeaders1Buttons9Click, TLadingGGFrm)

OPEN_FORM(mxOutlookBarProHeaders2Buttons0Click, TSPLIST)
OPEN_FORM(mxOutlookBarProHeaders2Buttons1Click, TSPTYPE)
OPEN_FORM(mxOutlookBarProHeaders2Buttons2Click, TDW)
OPEN_FORM(mxOutlookBarProHeaders2Buttons3Click, TSPPROPERTY1)
OPEN_FORM(mxOutlookBarProHeaders2Buttons4Click, TSPPROPERTY2)
OPEN_FORM(mxOutlookBarProHeaders2Buttons5Click, TSPPROPERTY3)
OPEN_FORM(mxOutlookBarProHeaders2Buttons6Click, TSPPROPERTY4)
OPEN_FORM(mxOutlookBarProHeaders2Buttons7Click, TSPPROPERTY5)
OPEN_FORM(mxOutlookBarProHeaders2Buttons8Click, TSPPROPERTY6)
OPEN_FORM(mxOutlookBarProHeaders2Buttons9Click, TSPPROPERTY7)
OPEN_FORM(mxOutlookBarProHeaders2Buttons10Click, TSPPROPERTY8)

OPEN_FORM(mxOutlookBarProHeaders3Buttons0Click, TCK)
OPEN_FORM(mxOutlookBarProHeaders3Buttons1Click, TKW)
OPEN_FORM(mxOutlookBarProHeaders3Buttons2Click, TBUILD)
OPEN_FORM(mxOutlookBarProHeaders3Buttons3Click, TFLOOR)
OPEN_FORM(mxOutlookBarProHeaders3Buttons4Click, TSHELF)
OPEN_FORM(mxOutlookBarProHeaders3Buttons5Click, TKWGG)
OPEN_FORM(mxOutlookBarProHeaders3Buttons6Click, TKWXZ)
OPEN_FORM(mxOutlookBarProHeaders3Buttons7Click, TKWGGDLMX)
OPEN_FORM(mxOutlookBarProHeaders3Buttons10Click, TBOXGG)
OPEN_FORM(mxOutlookBarProHeaders3Buttons11Click, TBOX)
OPEN_FORM(mxOutlookBarProHeaders3Buttons12Click, TBoxGGDLMX)
OPEN_FORM(mxOutlookBarProHeaders3Buttons13Click, TBatchSheetKWSet)

OPEN_FORM(mxOutlookBarProHeaders4Buttons1Click, TRKNotListFrm)
OPEN_FORM(mxOutlookBarProHeaders4Buttons3Click, TBillCheckListFrm)
OPEN_FORM(mxOutlookBarProHeaders4Buttons4Click, TBillKWListFrm)
OPEN_FORM(mxOutlookBarProHeaders4Buttons5Click, TKWDesignFrm)
OPEN_FORM(mxOutlookBarProHeaders4Buttons6Click, TInDistribution)
OPEN_FORM(mxOutlookBarProHeaders4Buttons8Click, TCheckBillTotalFrm)

OPEN_FORM(mxOutlookBarProHeaders5Buttons0Click, TCKNotListFrm)
OPEN_FORM(mxOutlookBarProHeaders5Buttons1Click, TCKJHListFrm)
OPEN_FORM(mxOutlookBarProHeaders5Buttons2Click, TOutDistribution)
OPEN_FORM(mxOutlookBarProHeaders5Buttons3Click, TBillKWListXjFrm)
OPEN_FORM(mxOutlookBarProHeaders5Buttons4Click, TCKCheckListFrm)
OPEN_FORM(mxOutlookBarProHeaders5Buttons5Click, TCKListFrm)

OPEN_FORM(mxOutlookBarProHeaders6Buttons0Click, TStoragedisplayFrm)
OPEN_FORM(mxOutlookBarProHeaders6Buttons1Click, TStorageCheckFrm)
OPEN_FORM(mxOutlookBarProHeaders6Buttons2Click, TStoragePLFrm)
OPEN_FORM(mxOutlookBarProHeaders6Buttons3Click, TStorageAdjFrm)
OPEN_FORM(mxOutlookBarProHeaders6Buttons4Click, TStorageKwMoveFrm)
OPEN_FORM(mxOutlookBarProHeaders7Buttons5Click, TStorageMoveFrm)
OPEN_FORM(mxOutlookBarProHeaders7Buttons6Click, TStorageCPFrm)
OPEN_FORM(mxOutlookBarProHeaders7Buttons7Click, TUpdateKWItemList)

OPEN_FORM(mxOutlookBarProHeaders8Buttons0Click, TWMSMgrChartManagerFrm)
OPEN_FORM(mxOutlookBarProHeaders8Buttons1Click, TWMSReportManagerFrm)

OPEN_FORM(mxOutlookBarProHeaders9Buttons0Click, TTHNotListFrm)
OPEN_FORM(mxOutlookBarProHeaders9Buttons1Click, TTHFixListFrm)
OPEN_FORM(mxOutlookBarProHeaders9Buttons2Click, TTHListFrm)
OPEN_FORM(mxOutlookBarProHeaders9Buttons3Click, TTHCheckListFrm)
OPEN_FORM(mxOutlookBarProHeaders9Buttons4Click, TTHForUpListFrm)
OPEN_FORM(mxOutlookBarProHeaders9Buttons5Click, TTHRejectListFrm)

// "基础资料更新": the refresh window, modal, freed when it closes.
void TSubMfrm::mxOutlookBarProHeaders0Buttons3Click()
{
    RunCacheRefresh(&m_owner);
}

// "我的当前仓库".
void TSubMfrm::mxOutlookBarProHeaders0Buttons6Click()
{
    RunCurrentWarehouseCommand(m_owner);
}
