#include "wmsclient/dialogs/SwitchUserUnit.h"

#include "data/DataSet.h"
#include "platform/Guarded.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/dialogs/LoginChecks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/session/Session.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One permission list as it was, so that a failed switch can put it back.
struct ListCopy {
    std::optional<QByteArray> packet; // empty while the list was not open
    QString operatorNo;

    static ListCopy of(const TDataSet &list, const QString &operatorNo)
    {
        return {list.Active() ? std::optional(list.Data()) : std::nullopt, operatorNo};
    }
    void restore(TDataSet &list, QString &operatorNo) const
    {
        if (packet)
            list.SetData(*packet);
        else
            list.Close();
        operatorNo = this->operatorNo;
    }
};

// The session of the operator who is working now: restored when a switch fails half-way,
// so that the previous operator keeps his number, rights and menus together.
class SessionCopy final {
public:
    SessionCopy()
        : m_info(SysInfo)
    {
        if (TDMLimitList *lists = TDMLimitList::find()) {
            m_list = ListCopy::of(*lists->VW_LimitList, lists->VW_LimitListOperator);
            m_detail = ListCopy::of(*lists->VW_LimitListMX, lists->VW_LimitListMXOperator);
        }
    }
    void restore() const
    {
        SysInfo = m_info;
        TDMLimitList *lists = TDMLimitList::find();
        if (!lists || !m_list)
            return;
        m_list->restore(*lists->VW_LimitList, lists->VW_LimitListOperator);
        m_detail->restore(*lists->VW_LimitListMX, lists->VW_LimitListMXOperator);
    }

private:
    TSYSINFO m_info;
    std::optional<ListCopy> m_list;
    std::optional<ListCopy> m_detail;
};

QLineEdit *labelledEdit(QWidget *parent, const QString &name, const QString &label, int top)
{
    auto *caption = new QLabel(label, parent);
    caption->setGeometry(40, top + 3, 80, 22);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(124, top, 190, 26);
    return edit;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(left, 136, 90, 30);
    // Enter in the fields has its own meaning: no button takes it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TSwitchUserFrm::TSwitchUserFrm(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(u"SwitchUserFrm"_s);
    setWindowTitle(u"切换用户"_s);
    setFixedSize(370, 213);

    RzEdit1 = labelledEdit(this, u"RzEdit1"_s, u"用户名："_s, 40);
    RzEdit2 = labelledEdit(this, u"RzEdit2"_s, u"密    码："_s, 84);
    RzEdit2->setEchoMode(QLineEdit::Password);
    RzEdit2->setStyleSheet(u"QLineEdit { lineedit-password-character: 35; }"_s);
    RzBitBtn1 = button(this, u"RzBitBtn1"_s, u"登陆"_s, 124);
    RzBitBtn2 = button(this, u"RzBitBtn2"_s, u"取消"_s, 224);
    CDS_Delta = new TDataSet(this, u"CDS_Delta"_s);
    setTabOrder(RzEdit1, RzEdit2);

    connect(RzEdit1, &QLineEdit::returnPressed, this, [this] { RzEdit2->setFocus(); });
    connect(RzEdit2, &QLineEdit::returnPressed, this, guarded([this] { RzBitBtn1Click(); }));
    connect(RzBitBtn1, &QPushButton::clicked, this, guarded([this](bool) { RzBitBtn1Click(); }));
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

void TSwitchUserFrm::RzBitBtn1Click()
{
    const SessionCopy before;
    try {
        if (!RunLoginChecks(*RzEdit1, *RzEdit2, *CDS_Delta))
            return;
        // The result codes are not examined: a list that could not be fetched grants less.
        ReloadLimitLists(SysInfo.OpID, true);
    } catch (...) {
        before.restore();
        throw;
    }
    done(mrYes);
}

void TSwitchUserFrm::reject()
{
    done(mrCancel);
}

void SwitchUserCommand(TWMSMainFrm &frm)
{
    // The navigator is one of the children: any further one is a business form.
    if (frm.mdiArea()->subWindowList().size() >= 2) {
        Dialogs::MessageYes(u"选择切换用户，请关闭所有窗体"_s, DlgType::Warning);
        return;
    }
    TSwitchUserFrm dialog(nullptr);
    if (dialog.exec() != mrYes)
        return;
    frm.FormCreate();
    frm.FormShow();
}
