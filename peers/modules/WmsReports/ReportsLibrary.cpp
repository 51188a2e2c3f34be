/*
 * Hands the report form's meta-object to the module library macro.
 */
#include "peers/modules/WmsReports/ReportManagerForm.h"
#include "peers/modules/kit/ModuleLibrary.h"

WMS_MODULE_LIBRARY(&TWMSReportManagerFrm::staticMetaObject)
