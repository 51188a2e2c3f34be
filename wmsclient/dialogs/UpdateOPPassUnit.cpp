#include "wmsclient/dialogs/UpdateOPPassUnit.h"

#include "data/DataSet.h"
#include "platform/Guarded.h"
#include "platform/StringRules.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/Session.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// An edit with its caption above it, as a labelled edit is drawn.
QLineEdit *labelledEdit(QWidget *parent, const QString &name, const QString &label, QPoint at,
                        bool masked)
{
    auto *caption = new QLabel(label, parent);
    caption->setGeometry(at.x(), at.y(), 170, 18);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(at.x(), at.y() + 20, 170, 26);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s);
    }
    caption->setBuddy(edit);
    return edit;
}

} // namespace

TUpdateOpPassFrm::TUpdateOpPassFrm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(u"UpdateOpPassFrm"_s);
    setWindowTitle(u"修改操作员口令"_s);
    setFixedSize(388, 152);

    LabeledEdit1 = labelledEdit(this, u"LabeledEdit1"_s, u"操作员号："_s, {16, 8}, false);
    LabeledEdit2 = labelledEdit(this, u"LabeledEdit2"_s, u"旧密码："_s, {202, 8}, true);
    LabeledEdit3 = labelledEdit(this, u"LabeledEdit3"_s, u"新密码："_s, {16, 60}, true);
    LabeledEdit4 = labelledEdit(this, u"LabeledEdit4"_s, u"确认新密码："_s, {202, 60}, true);
    RzBitBtn1 = new QPushButton(u"确定"_s, this);
    RzBitBtn1->setObjectName(u"RzBitBtn1"_s);
    RzBitBtn1->setGeometry(202, 114, 80, 30);
    RzBitBtn2 = new QPushButton(u"关闭"_s, this);
    RzBitBtn2->setObjectName(u"RzBitBtn2"_s);
    RzBitBtn2->setGeometry(292, 114, 80, 30);
    cds_main = new TDataSet(this, u"cds_main"_s);

    connect(RzBitBtn1, &QPushButton::clicked, this, guarded([this](bool) { RzBitBtn1Click(); }));
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { reject(); });

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TUpdateOpPassFrm::RzBitBtn1Click()
{
    // Only a field with nothing in it is empty: blanks are looked up (as the empty number).
    if (LabeledEdit1->text().isEmpty()) {
        Dialogs::MessageYes(u"操作员号不能为空！"_s, DlgType::Warning);
        return;
    }
    const QString operatorNo = Trim(LabeledEdit1->text());
    SelectOperator(*cds_main, operatorNo);
    if (!cds_main->Active() || cds_main->IsEmpty()) {
        Dialogs::MessageYes(u"无效的工号！！"_s, DlgType::Warning);
        return;
    }
    cds_main->First();
    // As stored and as typed: a blank typed after the old password makes it wrong.
    const TField stored = cds_main->FieldByName(u"PASSWORD"_s);
    if (stored.IsNull() || stored.AsString() != PasswordDigest(LabeledEdit2->text())) {
        Dialogs::MessageYes(u"旧密码输入错误！"_s, DlgType::Warning);
        return;
    }
    const QString newPassword = Trim(LabeledEdit3->text());
    if (newPassword != Trim(LabeledEdit4->text())) {
        Dialogs::MessageYes(u"两次密码输入不一致！"_s, DlgType::Warning);
        return;
    }
    const int code =
        RemoteUpdateQuery(u"Update Users set PASSWORD="_s + QuotedStr(PasswordDigest(newPassword)) +
                          u" where OPID="_s + QuotedStr(operatorNo));
    if (code == 0)
        Dialogs::MessageYes(u"密码已经修改，请牢记！"_s, DlgType::Information);
    else
        Dialogs::MessageYes(ResultMessage(code), DlgType::Error);
}

void ChangePasswordCommand(TWMSMainFrm &frm)
{
    TUpdateOpPassFrm dialog(&frm);
    dialog.exec();
}
