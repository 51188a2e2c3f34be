/*
 * Builds the updater's small window, a text line above a progress bar, and centres it on the
 * primary screen. It holds no update logic; the caller feeds it texts and percentages.
 */
#include "peers/updater/QvUpdateFrm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TQvUpdateFrm::TQvUpdateFrm(const QString &shellTitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"QvUpdateFrm"_s);
    setWindowTitle(u"%1 在线更新"_s.arg(shellTitle));
    setMinimumWidth(420);
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    // Matches the whole percentages that UpdateJob::progress sends straight to setValue().
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    // The size must be settled before the move below, which uses the window's own centre.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TQvUpdateFrm::showStatus(const QString &text)
{
    Label1->setText(text);
}
