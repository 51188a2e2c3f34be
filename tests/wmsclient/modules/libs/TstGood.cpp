// Two forms that make themselves MDI children of the shell. TGoodFrm closes and frees itself;
// TMinFrm (named in lower case) minimises instead of closing. Both keep the session record
// they got when created and show its operator.
#include "TestModule.h"

#include "sdk/ModuleForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <cstring>

namespace {
bool entryArgumentsRight = false;
}

WMS_MODULE_EXPORT bool TstEntryArgumentsRight()
{
    return entryArgumentsRight;
}

class TestForm : public QWidget {
    Q_OBJECT
public:
    TestForm(QWidget *owner, const QString &name, const QString &caption)
        : QWidget(owner)
        , m_info(WmsSysInfo())
        , m_operator(new QLabel(this))
    {
        setObjectName(name);
        setWindowTitle(caption);
        m_operator->setObjectName(QStringLiteral("OpLabel"));
        (new QVBoxLayout(this))->addWidget(m_operator);
        ShowSysInfo();
        WmsShowAsMdiChild(this);
    }

    // Shows the record the form holds, as it would after any repaint of its own.
    Q_INVOKABLE void ShowSysInfo() { m_operator->setText(m_info.OpName + u'/' + m_info.DefCKMC); }

private:
    TSYSINFO m_info;
    QLabel *m_operator;
};

class TGoodFrm final : public TestForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGoodFrm(QWidget *owner)
        : TestForm(owner, QStringLiteral("GoodFrm"), QStringLiteral("好窗体"))
    {
    }
};

class TMinFrm final : public TestForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TMinFrm(QWidget *owner)
        : TestForm(owner, QStringLiteral("minfrm"), QStringLiteral("最小化窗体"))
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (QWidget *sub = parentWidget())
            sub->showMinimized();
    }
};

WMS_MODULE_EXPORT void InitDll(QApplication *application, QScreen *screen)
{
    ++entryCalls;
    entryArgumentsRight = application == qApp && screen == QGuiApplication::primaryScreen();
}

WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *name)
{
    ++getFormCalls;
    if (std::strcmp(name, "TGoodFrm") == 0)
        return &TGoodFrm::staticMetaObject;
    if (std::strcmp(name, "TMinFrm") == 0)
        return &TMinFrm::staticMetaObject;
    return nullptr;
}

#include "TstGood.moc"
