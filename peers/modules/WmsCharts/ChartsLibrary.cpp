/*
 * Hands the chart form's meta-object to the module library macro.
 */
#include "peers/modules/WmsCharts/ChartManagerForm.h"
#include "peers/modules/kit/ModuleLibrary.h"

WMS_MODULE_LIBRARY(&TWMSMgrChartManagerFrm::staticMetaObject)
