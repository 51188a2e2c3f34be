/*
 * Pairs each form class with its caption and the document kind code that TDocumentForm puts into
 * its BillType filter, so the forms share one layout and one query and differ in these values. The
 * list is expanded here with WMS_DOCUMENT_FORM and in InOutLibrary.cpp with WMS_FORM_META, so one
 * row serves both. A code has to match BillType as stored in WMS_BillHead: one that no document
 * carries gives an empty list, not an error.
 */
#pragma once

#include "peers/modules/kit/DocumentForm.h"

// Inbound, outbound and returns documents, each form over its document kind.
#define WMS_INOUT_FORMS(X)                                                                         \
    X(TRKNotListFrm, u"入库通知单", u"RKN")                                                        \
    X(TBillCheckListFrm, u"入库验收单", u"RKYS")                                                   \
    X(TCheckBillTotalFrm, u"入库验收合并单", u"RKHB")                                              \
    X(TInDistribution, u"入库储位分配单", u"RKFP")                                                 \
    X(TBillKWListFrm, u"入库商品上架单", u"RKSJ")                                                  \
    X(TKWDesignFrm, u"商品预分配管理", u"RKYF")                                                    \
    X(TCKNotListFrm, u"出库通知单", u"CKN")                                                        \
    X(TCKJHListFrm, u"出库拣货单", u"CKJH")                                                        \
    X(TOutDistribution, u"出库储位分配单", u"CKFP")                                                \
    X(TBillKWListXjFrm, u"出库下架单", u"CKXJ")                                                    \
    X(TCKCheckListFrm, u"出库检验单", u"CKJY")                                                     \
    X(TCKListFrm, u"出库单", u"CKD")                                                               \
    X(TTHNotListFrm, u"退货通知单", u"THN")                                                        \
    X(TTHFixListFrm, u"退货维修单", u"THWX")                                                       \
    X(TTHCheckListFrm, u"退货检验单", u"THJY")                                                     \
    X(TTHListFrm, u"退货单", u"THD")                                                               \
    X(TTHForUpListFrm, u"退货待上架单", u"THSJ")                                                   \
    X(TTHRejectListFrm, u"退货残次品移位单", u"THCC")

// The first row becomes WMS_FORM_CLASS(TDocumentForm, TRKNotListFrm, u"入库通知单", u"RKN"), a form
// whose query asks for BillType RKN.
WMS_INOUT_FORMS(WMS_DOCUMENT_FORM)
