/*
 * Builds the caption line and the empty body that a derived form fills, and drives the form's life
 * through its show and close events. The first showEvent also runs FirstShow, while later ones
 * just refresh the operator and warehouse labels. closeEvent can turn a close into minimising when
 * the form sits in an MDI subwindow.
 */
#include "peers/modules/kit/WmsForm.h"

#include "peers/modules/kit/FormMessages.h"
#include "sdk/ModuleForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TWmsForm::TWmsForm(QWidget *owner, const QString &caption)
    : QWidget(owner)
    , m_operator(new QLabel(this))
    , m_warehouse(new QLabel(this))
    , m_body(new QVBoxLayout)
{
    setWindowTitle(caption);
    m_operator->setObjectName(u"lblOperator"_s);
    m_warehouse->setObjectName(u"lblWarehouse"_s);
    auto *title = new QLabel(caption, this);
    title->setObjectName(u"lblCaption"_s);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);

    auto *header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_operator);
    header->addSpacing(24);
    header->addWidget(m_warehouse);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(m_body, 1);
    ShowSysInfo();
}

void TWmsForm::NameAfterClass()
{
    // TGuige1 becomes Guige1. During a base constructor metaObject() still names the base, so this
    // has to be called from the constructor of the final class.
    setObjectName(QString::fromLatin1(metaObject()->className()).mid(1));
}

void TWmsForm::ShowSysInfo()
{
    const TSYSINFO info = WmsSysInfo();
    m_operator->setText(u"操作员：%1（%2）"_s.arg(info.OpName, info.OpID));
    m_warehouse->setText(info.DefCKDM.isEmpty()
                             ? u"当前仓库：未选择"_s
                             : u"当前仓库：%1（%2）"_s.arg(info.DefCKMC, info.DefCKDM));
}

void TWmsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ShowSysInfo();
    if (!m_shownOnce) {
        // Set before the call, so that a show event arriving while FirstShow runs does not start
        // it again.
        m_shownOnce = true;
        Guarded(this, [this] { FirstShow(); });
    }
}

void TWmsForm::closeEvent(QCloseEvent *event)
{
    // Outside an MDI area sub is null and the form closes normally.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Only an open one minimises: a close request on the icon closes it, so that it cannot
    // keep the commands that need every form closed refused for the rest of the run.
    if (m_minimiseOnClose && sub && !sub->isMinimized()) {
        event->ignore();
        sub->showMinimized();
        return;
    }
    QWidget::closeEvent(event);
}

void TWmsForm::addPane(QSplitter *split, QLayout *bar, QWidget *view)
{
    auto *pane = new QWidget(split);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(view, 1);
    split->addWidget(pane);
}
