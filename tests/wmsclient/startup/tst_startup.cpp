#include "wmsclient/session/LoginDriver.h"

#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/startup/StartupSequence.h"
#include "wmsclient/startup/WMSDMServer.h"

#include <QPointer>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

class TestStartup final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exitEndsTheRun();
    void logInEndsTheRunForNow();

private:
    // Runs the sequence; once its login dialog is up, act works it. A failed check closes
    // the dialog, so that the sequence always returns.
    int runSequence(const std::function<void(TLoginFrm *)> &act);
    QPointer<TLoginFrm> m_login;
};

int TestStartup::runSequence(const std::function<void(TLoginFrm *)> &act)
{
    m_login.clear();
    QTimer::singleShot(0, this, [this, act] {
        m_login = qobject_cast<TLoginFrm *>(QApplication::activeModalWidget());
        if (!m_login) {
            QFAIL("no modal login dialog");
        }
        act(m_login);
        if (m_login && m_login->isVisible())
            m_login->done(mrCancel);
    });
    return RunStartupSequence();
}

void TestStartup::exitEndsTheRun()
{
    ShellFixture shell;
    const int code = runSequence([](TLoginFrm *form) {
        QVERIFY(form->parent() == nullptr);
        QTest::mouseClick(LoginDriver(form).button("SpeedButton2"), Qt::LeftButton);
    });
    QCOMPARE(code, 0);
    QCOMPARE(QGuiApplication::applicationDisplayName(), u"OrvaltWMS仓库管理系统"_s);
    QVERIFY(m_login.isNull()); // freed by the sequence
    // Without a log-in attempt there is no data module.
    QVERIFY(TWMSDMSERVER::find() == nullptr);
}

void TestStartup::logInEndsTheRunForNow()
{
    ShellFixture shell;
    QString why;
    QVERIFY2(shell.startServer(&why), qPrintable(why));
    SysInfo = TSYSINFO();
    DialogRecorder dialogs;
    const int code = runSequence([&dialogs](TLoginFrm *form) {
        const LoginDriver d(form);
        QVERIFY(TWMSDMSERVER::find() == nullptr);
        d.fill(u"admin"_s, u"wrong"_s);
        d.clickLogIn();
        // The first attempt created the data module; later ones reuse it.
        TWMSDMSERVER *module = TWMSDMSERVER::find();
        QVERIFY(module && module->parent() == QCoreApplication::instance());
        QCOMPARE(dialogs.texts(), QStringList{u"密码错误！请重新输入！！"_s});
        d.fill(u"admin"_s, u"admin"_s);
        d.clickLogIn();
        QCOMPARE(TWMSDMSERVER::find(), module);
        QCOMPARE(form->result(), int(mrOk));
    });
    QCOMPARE(code, 0);
    QVERIFY(m_login.isNull());
    QCOMPARE(SysInfo.OpID, u"admin"_s);
    QCOMPARE(dialogs.calls.size(), 1);
}

WMS_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
