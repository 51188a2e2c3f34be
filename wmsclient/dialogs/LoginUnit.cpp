#include "wmsclient/dialogs/LoginUnit.h"

#include "data/DataSet.h"
#include "platform/Guarded.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/dialogs/LoginChecks.h"
#include "wmsclient/dialogs/SmartKeyBoard.h"
#include "wmsclient/resources/ShellResources.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/update/UpdateCheck.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 726;
constexpr int kHeight = 378;
constexpr int kKeyBoardHeight = 172;

QToolButton *flatButton(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TLoginFrm::TLoginFrm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    InitShellResources();
    buildControls();
    FormCreate();
}

void TLoginFrm::buildControls()
{
    setObjectName(u"LoginFrm"_s);
    setWindowTitle(u"Orvalt自动分拣系统登陆"_s);
    setFixedSize(kWidth, kHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The picture carries the captions of the fields and the faces of the two flat buttons.
    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setPixmap(LoginPicture(u"background"_s));
    Image1->setScaledContents(true);
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);

    const QString editStyle = u"QLineEdit { border: 1px solid #7f9cb9; border-radius: 3px;"
                              u" padding: 2px 6px; font-size: 14px; background: white;"
                              u" lineedit-password-character: 42; }"_s;
    cxTextEdit1 = new QLineEdit(this);
    cxTextEdit1->setObjectName(u"cxTextEdit1"_s);
    cxTextEdit1->setGeometry(468, 112, 180, 28);
    cxTextEdit2 = new QLineEdit(this);
    cxTextEdit2->setObjectName(u"cxTextEdit2"_s);
    cxTextEdit2->setGeometry(468, 156, 180, 28);
    cxTextEdit2->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {cxTextEdit1, cxTextEdit2}) {
        edit->setStyleSheet(editStyle);
        edit->installEventFilter(this);
    }

    cxCheckBox1 = new QCheckBox(u"加载商品档案"_s, this);
    cxCheckBox1->setObjectName(u"cxCheckBox1"_s);
    cxCheckBox1->setGeometry(468, 196, 180, 22);
    cxCheckBox1->setChecked(true);

    const QString flatStyle = u"QToolButton { border: none; background: transparent; }"
                              u"QToolButton:hover { background: rgba(255, 255, 255, 60); }"_s;
    SpeedButton1 = flatButton(this, u"SpeedButton1"_s, QRect(468, 236, 86, 34));
    SpeedButton2 = flatButton(this, u"SpeedButton2"_s, QRect(562, 236, 86, 34));
    // Right next to their fields, so the mouse reaches them without crossing the picture.
    SpeedButton5 = flatButton(this, u"SpeedButton5"_s, QRect(648, 114, 24, 24));
    SpeedButton4 = flatButton(this, u"SpeedButton4"_s, QRect(648, 158, 24, 24));
    for (QToolButton *button : {SpeedButton1, SpeedButton2, SpeedButton4, SpeedButton5})
        button->setStyleSheet(flatStyle);
    const QIcon keyboard(LoginPicture(u"keyboard"_s));
    for (QToolButton *button : {SpeedButton4, SpeedButton5}) {
        button->setIcon(keyboard);
        button->setIconSize(QSize(20, 20));
        button->hide();
    }

    Label3 = new QLabel(this);
    Label3->setObjectName(u"Label3"_s);
    Label3->setGeometry(12, kHeight - 26, 320, 18);
    Label3->setStyleSheet(u"QLabel { color: #dce6f2; background: transparent; }"_s);

    SmartKeyBoard1 = new SmartKeyBoard(this);
    SmartKeyBoard1->setObjectName(u"SmartKeyBoard1"_s);
    SmartKeyBoard1->setGeometry(0, kHeight - kKeyBoardHeight, kWidth, kKeyBoardHeight);

    CDS_Delta = new TDataSet(this, u"CDS_Delta"_s);

    setTabOrder(cxTextEdit1, cxTextEdit2);
    setTabOrder(cxTextEdit2, cxCheckBox1);

    connect(cxTextEdit1, &QLineEdit::returnPressed, this, [this] { cxTextEdit2->setFocus(); });
    connect(cxTextEdit2, &QLineEdit::returnPressed, this, guarded([this] { SpeedButton1Click(); }));
    connect(cxCheckBox1, &QCheckBox::clicked, this, [this] { cxCheckBox1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            guarded([this](bool) { SpeedButton1Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
}

void TLoginFrm::FormCreate()
{
    FormCreateUpdateCheck();
    // The keyboard is laid out visible; one toggle makes it start hidden.
    toggleKeyBoard();
    LoadSpList = cxCheckBox1->isChecked();
}

void TLoginFrm::FormCreateUpdateCheck()
{
    m_endForUpdate = RunUpdateCheck();
    Label3->setText(VersionLabelText(QCoreApplication::applicationFilePath()));
}

void TLoginFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The updater has taken over: the form closes as soon as it is shown, never with OK.
    if (m_endForUpdate)
        QMetaObject::invokeMethod(
            this, [this] { done(mrCancel); }, Qt::QueuedConnection);
}

void TLoginFrm::SpeedButton1Click()
{
    TWMSDMSERVER::ensure();
    if (RunLoginChecks(*cxTextEdit1, *cxTextEdit2, *CDS_Delta))
        done(mrOk);
}

void TLoginFrm::SpeedButton2Click()
{
    done(mrNo);
}

void TLoginFrm::SpeedButton4Click()
{
    cxTextEdit2->setFocus();
    toggleKeyBoard();
}

void TLoginFrm::SpeedButton5Click()
{
    cxTextEdit1->setFocus();
    toggleKeyBoard();
}

void TLoginFrm::cxCheckBox1Click()
{
    LoadSpList = cxCheckBox1->isChecked();
}

void TLoginFrm::cxTextEdit1MouseEnter()
{
    if (SpeedButton5->isHidden()) {
        SpeedButton5->show();
        SpeedButton4->hide();
    }
}

void TLoginFrm::cxTextEdit2MouseEnter()
{
    if (SpeedButton4->isHidden()) {
        SpeedButton4->show();
        SpeedButton5->hide();
    }
}

void TLoginFrm::Image1MouseMove()
{
    SpeedButton5->hide();
    SpeedButton4->hide();
}

void TLoginFrm::toggleKeyBoard()
{
    SmartKeyBoard1->setVisible(SmartKeyBoard1->isHidden());
    if (SmartKeyBoard1->isVisibleTo(this))
        SmartKeyBoard1->raise();
}

void TLoginFrm::reject()
{
    done(mrCancel);
}

bool TLoginFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == cxTextEdit1)
            cxTextEdit1MouseEnter();
        else if (watched == cxTextEdit2)
            cxTextEdit2MouseEnter();
    } else if (event->type() == QEvent::MouseMove && watched == Image1) {
        Image1MouseMove();
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginFrm::keyPressEvent(QKeyEvent *event)
{
    // A form without a cancel button ignores Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
