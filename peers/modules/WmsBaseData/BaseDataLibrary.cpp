/*
 * Hands the metadata of the listed base-data forms to the module library macro.
 */
#include "peers/modules/WmsBaseData/BaseDataForms.h"
#include "peers/modules/kit/ModuleLibrary.h"

WMS_MODULE_LIBRARY(WMS_BASEDATA_FORMS(WMS_FORM_META))
