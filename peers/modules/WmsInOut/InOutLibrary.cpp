/*
 * Hands the metadata of the listed document forms to the module library macro.
 */
#include "peers/modules/WmsInOut/InOutForms.h"
#include "peers/modules/kit/ModuleLibrary.h"

WMS_MODULE_LIBRARY(WMS_INOUT_FORMS(WMS_FORM_META))
