/*
 * Builds the settings dialog in code and moves two texts between its edit fields and the stored
 * configuration. The constructor creates the widgets and fills them once; a click writes both
 * fields back and then tells the user. Nothing here touches a running connection.
 */
#include "msgclient/MessageServerConfigUnit.h"

#include "msgclient/GuardedSlot.h"
#include "msgclient/MessageClientConfig.h"
#include "platform/widgets/Dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TMessageServerConfigFrm::TMessageServerConfigFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"MessageServerConfigFrm"_s);
    setWindowTitle(u"消息服务器连接配置"_s);
    auto *layout = new QGridLayout(this);
    auto *label1 = new QLabel(u"消息服务器IP"_s, this);
    label1->setObjectName(u"Label1"_s);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    auto *label2 = new QLabel(u"端口"_s, this);
    label2->setObjectName(u"Label2"_s);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(u"Edit2"_s);
    Button1 = new QPushButton(u"设置"_s, this);
    Button1->setObjectName(u"Button1"_s);
    // Push buttons in a dialog are auto-default, so without this Enter in a field would press the
    // button and store a half-edited setting.
    Button1->setAutoDefault(false);
    layout->addWidget(label1, 0, 0);
    layout->addWidget(Edit1, 0, 1);
    layout->addWidget(label2, 1, 0);
    layout->addWidget(Edit2, 1, 1);
    layout->addWidget(Button1, 2, 1, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, guardedSlot([this] { Button1Click(); }));
    // Comes last because it fills Edit1 and Edit2, which must exist by now.
    FormCreate();
}

void TMessageServerConfigFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Dialogs::CentreOnOwner(*this);
}

void TMessageServerConfigFrm::FormCreate()
{
    Edit1->setText(MessageClientConfig::readHost());
    Edit2->setText(MessageClientConfig::readPortText());
}

void TMessageServerConfigFrm::Button1Click()
{
    // Stored as typed: a bad port shows up at the next connection attempt.
    MessageClientConfig::write(Edit1->text(), Edit2->text());
    Dialogs::MessageDlg(u"参数重新设置，请重新启动消息客户端！"_s, DlgType::Information,
                        DlgButtons::Yes);
}
