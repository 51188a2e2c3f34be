/*
 * Passes the library macro the listed stock forms and TUpdateKWItemList, named separately because
 * neither list has it.
 */
#include "peers/modules/WmsStock/StockForms.h"
#include "peers/modules/WmsStock/StockQueryForm.h"
#include "peers/modules/kit/ModuleLibrary.h"

WMS_MODULE_LIBRARY(WMS_STOCK_DOCUMENT_FORMS(WMS_FORM_META) WMS_STOCK_TABLE_FORMS(WMS_FORM_META)
                       &TUpdateKWItemList::staticMetaObject)
