#include "wmsclient/dialogs/LoginDriver.h"

#include "sdk/ModuleForm.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/cache/CacheTimer.h"
#include "wmsclient/cachewindows/LoginDengDaiUnit.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/resources/ShellIcon.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/startup/StartupSequence.h"

#include <QImage>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(32, 32).toImage();
}

// Notes every login, loader and main window the sequence shows, and the order in which
// they are freed.
class FormWatch final : public QObject {
public:
    FormWatch() { qApp->installEventFilter(this); }
    ~FormWatch() override { qApp->removeEventFilter(this); }

    QList<QPointer<QWidget>> seen;
    QStringList shown; // class names, once each
    QStringList freed; // object names, in order
    QList<QImage> icons; // each window's icon as its title bar shows it

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        const bool ours = qobject_cast<TLoginFrm *>(w) || qobject_cast<TLoginDDFrm *>(w) ||
                          qobject_cast<TWMSMainFrm *>(w);
        if (ours && !seen.contains(w)) {
            seen.append(w);
            shown.append(QString::fromLatin1(w->metaObject()->className()));
            icons.append(iconImage(w->windowIcon()));
            const QString name = w->objectName();
            connect(w, &QObject::destroyed, this, [this, name] { freed.append(name); });
        }
        return false;
    }
    bool allFreed() const
    {
        return std::all_of(seen.begin(), seen.end(),
                           [](const QPointer<QWidget> &w) { return w.isNull(); });
    }
};

class TestStartup final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { CacheTimer::setInterval(10); }
    void cleanup()
    {
        // The application owns the main window until the program ends; each test ends it.
        TApplication::instance()->freeAdoptedWindows();
        CacheTimer::setInterval(0);
    }

    void exitEndsTheRun();
    void aFullRunFreesTheFormsThenTheMainWindow();
    void aFailedLoadSaysWhyAndEnds();

private:
    // Runs the sequence; once its login dialog is up, act works it. Whatever is still open
    // after a bound is closed, so that the sequence always returns.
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
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, this, [] {
        if (LoginDDFrm)
            LoginDDFrm->done(mrNo);
        if (WMSMainFrm)
            Q_EMIT WMSMainFrm->closed();
    });
    bound.start(60000);
    const int code = RunStartupSequence();
    [&] { QVERIFY2(bound.isActive(), "the sequence had to be ended from outside"); }();
    return code;
}

void TestStartup::exitEndsTheRun()
{
    ShellFixture shell;
    QString why;
    QVERIFY2(shell.startServer(&why), qPrintable(why));
    shell.makeCacheDir();
    FormWatch watch;
    const int code = runSequence([](TLoginFrm *form) {
        QVERIFY(form->parent() == nullptr);
        QTest::mouseClick(LoginDriver(form).button("SpeedButton2"), Qt::LeftButton);
    });
    QCOMPARE(code, 0);
    // Neither the loader nor the main window comes after the exit button.
    QCOMPARE(watch.shown, QStringList{u"TLoginFrm"_s});
    QVERIFY(m_login.isNull()); // freed by the sequence
    QVERIFY(!WMSMainFrm);
    // Without a log-in attempt there is no data module.
    QVERIFY(TWMSDMSERVER::find() == nullptr);
}

void TestStartup::aFullRunFreesTheFormsThenTheMainWindow()
{
    ShellFixture shell;
    QString why;
    QVERIFY2(shell.startServer(&why), qPrintable(why));
    shell.makeCacheDir();
    SysInfo = TSYSINFO();
    DialogRecorder dialogs(mrYes);
    FormWatch watch;
    QPointer<TWMSDMSERVER> firstModule;
    QImage formIcon;
    QTimer leave; // answers the main window once it is up
    connect(&leave, &QTimer::timeout, this, [&] {
        if (WMSMainFrm && WMSMainFrm->isVisible()) {
            leave.stop();
            // A module form that sets no icon of its own.
            if (QMdiSubWindow *sub = WmsShowAsMdiChild(new QWidget))
                formIcon = iconImage(sub->windowIcon());
            WMSMainFrm->close();
        }
    });
    leave.start(20);

    const int code = runSequence([&](TLoginFrm *form) {
        const LoginDriver d(form);
        d.fill(u"admin"_s, u"wrong"_s);
        d.clickLogIn();
        firstModule = TWMSDMSERVER::find();
        QVERIFY(firstModule && firstModule->parent() == QCoreApplication::instance());
        d.fill(u"admin"_s, u"admin"_s);
        d.clickLogIn();
        // The second press reused the data module: the same object, and no second one.
        QVERIFY(firstModule);
        QCOMPARE(qApp->findChildren<TWMSDMSERVER *>(Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(form->result(), int(mrOk));
    });

    QCOMPARE(code, 0);
    QCOMPARE(SysInfo.OpID, u"admin"_s);
    QCOMPARE(dialogs.texts(),
             (QStringList{u"密码错误！请重新输入！！"_s, u"你确定要离开本系统么?"_s}));
    QCOMPARE(watch.shown, (QStringList{u"TLoginFrm"_s, u"TLoginDDFrm"_s, u"TWMSMainFrm"_s}));
    // Each window carries the shell's icon, not the toolkit's.
    const QImage shellIcon = iconImage(ShellIcon());
    QVERIFY(!shellIcon.isNull());
    for (int i = 0; i < watch.shown.size(); ++i)
        QVERIFY2(watch.icons.at(i) == shellIcon, qPrintable(watch.shown.at(i)));
    QVERIFY(formIcon == shellIcon);
    // The sequence freed the login, then the loader; the application still holds the main
    // window, closed, and frees it last.
    QCOMPARE(watch.freed, (QStringList{u"LoginFrm"_s, u"LoginDDFrm"_s}));
    QVERIFY(!LoginDDFrm);
    QVERIFY(WMSMainFrm && !WMSMainFrm->isVisible());
    TApplication::instance()->freeAdoptedWindows();
    QCOMPARE(watch.freed, (QStringList{u"LoginFrm"_s, u"LoginDDFrm"_s, u"WMSMainFrm"_s}));
    QVERIFY(watch.allFreed());
}

void TestStartup::aFailedLoadSaysWhyAndEnds()
{
    ShellFixture shell;
    QString why;
    QVERIFY2(shell.startServer(&why), qPrintable(why));
    QVERIFY(shell.server.exec(u"drop table CD_CK"_s));
    shell.makeCacheDir();
    DialogRecorder dialogs;
    FormWatch watch;
    const int code = runSequence([](TLoginFrm *form) {
        const LoginDriver d(form);
        d.fill(u"admin"_s, u"admin"_s);
        d.clickLogIn();
    });
    QCOMPARE(code, 1);
    QCOMPARE(dialogs.calls.size(), 1);
    QVERIFY2(dialogs.texts().first().startsWith(u"基础资料加载失败：CD_CK\n"_s),
             qPrintable(dialogs.texts().first()));
    QCOMPARE(dialogs.calls.first().type, DlgType::Error);
    QCOMPARE(watch.shown, (QStringList{u"TLoginFrm"_s, u"TLoginDDFrm"_s}));
    QCOMPARE(watch.freed, (QStringList{u"LoginFrm"_s, u"LoginDDFrm"_s}));
    QVERIFY(!WMSMainFrm);
}

WMS_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
