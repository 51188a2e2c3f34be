/*
 * Keeps the stock forms as lists of class name, caption and code, to which a macro is applied as
 * X. Here the lists go to WMS_DOCUMENT_FORM and WMS_TABLE_FORM. StockLibrary.cpp applies
 * WMS_FORM_META to the same lists, so a new entry reaches both places.
 */
#pragma once

#include "peers/modules/kit/DocumentForm.h"
#include "peers/modules/kit/TableForm.h"

// Stock documents, each form over its document kind.
#define WMS_STOCK_DOCUMENT_FORMS(X)                                                                \
    X(TStorageCheckFrm, u"仓库盘点单", u"PD")                                                      \
    X(TStorageCPFrm, u"仓库抽盘单", u"CP")                                                         \
    X(TStoragePLFrm, u"仓库盈亏单", u"YK")                                                         \
    X(TStorageAdjFrm, u"仓库调整单", u"TZ")                                                        \
    X(TStorageKwMoveFrm, u"货品移位单", u"YW")                                                     \
    X(TStorageMoveFrm, u"货品移仓单", u"YC")

// The state of each location.
#define WMS_STOCK_TABLE_FORMS(X) X(TStoragedisplayFrm, u"库态操作", u"CD_KW")

WMS_STOCK_DOCUMENT_FORMS(WMS_DOCUMENT_FORM)
WMS_STOCK_TABLE_FORMS(WMS_TABLE_FORM)
