#pragma once

#include "peers/modules/kit/WmsForm.h"
#include "sdk/ModuleForm.h"

class QDateEdit;
class QLabel;
class TGridView;
class TRowsModel;

// The generic document form: the documents of one kind dated within a range (the last 30
// days at first) and the lines of the selected one.
class TDocumentForm : public TWmsForm {
    Q_OBJECT
public:
    TDocumentForm(QWidget *owner, const QString &caption, const QString &billType);

    void Query();

protected:
    void FirstShow() override { Query(); }

private:
    void ShowDetail();

    QString m_billType;
    QDateEdit *m_begin;
    QDateEdit *m_end;
    TRowsModel *m_bills;
    TRowsModel *m_lines;
    TGridView *m_billView;
    TGridView *m_lineView;
    QLabel *m_status;
};

// One document form class per form class name: WMS_DOCUMENT_FORM(TRKNotListFrm, u"入库通知单",
// u"RKN")
#define WMS_DOCUMENT_FORM(Class, Caption, BillType)                                                \
    WMS_FORM_CLASS(TDocumentForm, Class, Caption, BillType)
