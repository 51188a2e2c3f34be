// The titles the X server holds for our windows are their captions, nothing appended; and a
// message box raised over the login sits centred on it. On a private X server.
#include "fixtures/ClientCopy.h"
#include "fixtures/PrivateBus.h"
#include "platform/widgets/Dialogs.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "support/X11Windows.h"
#include "wmsclient/dialogs/LoginDriver.h"
#include "wmsclient/startup/StartupSequence.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestWindowTitles final : public QObject {
    Q_OBJECT

    struct Box {
        QString text, netWmName, wmName;
        QRect frame;
    };

private Q_SLOTS:
    void theLoginAndItsMessages()
    {
        ShellFixture shell; // no Data.dat: the log-in shows the configuration error
        QString loginName, loginLegacyName;
        QRect loginFrame;
        QList<Box> boxes;
        QTimer answer; // reads each message box as the X server has it, then presses its button
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("seen").toBool())
                return;
            box->setProperty("seen", true);
            boxes.append({box->text(), X11Windows::netWmName(box->winId()),
                          X11Windows::wmName(box->winId()), box->frameGeometry()});
            box->buttons().first()->click();
        });

        QTimer::singleShot(0, this, [&] {
            auto *login = qobject_cast<TLoginFrm *>(QApplication::activeModalWidget());
            if (!login)
                return;
            const QPointer<TLoginFrm> guard(login);
            QTRY_VERIFY(!X11Windows::netWmName(login->winId()).isEmpty());
            loginName = X11Windows::netWmName(login->winId());
            loginLegacyName = X11Windows::wmName(login->winId());
            loginFrame = login->frameGeometry();
            answer.start(20);
            const LoginDriver d(login);
            d.fill(u"admin"_s, u"admin"_s);
            d.clickLogIn();
            answer.stop();
            if (guard)
                guard->done(mrCancel);
        });
        RunStartupSequence();

        QCOMPARE(loginName, u"Orvalt自动分拣系统登陆"_s);
        QCOMPARE(loginLegacyName, loginName);
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.first().text, u"帐套配置错误，请重新配置！"_s);
        for (const Box &box : boxes) {
            QCOMPARE(box.netWmName, u"错误"_s);
            QCOMPARE(box.wmName, u"错误"_s);
            // Centred on the login, not over its fields.
            QVERIFY2((box.frame.center() - loginFrame.center()).manhattanLength() <= 2,
                     qPrintable(u"box %1,%2 %3x%4 on login %5,%6 %7x%8"_s.arg(box.frame.x())
                                    .arg(box.frame.y())
                                    .arg(box.frame.width())
                                    .arg(box.frame.height())
                                    .arg(loginFrame.x())
                                    .arg(loginFrame.y())
                                    .arg(loginFrame.width())
                                    .arg(loginFrame.height())));
        }
    }

    void theMessageClientWindow()
    {
        PrivateBus bus;
        QString why;
        QVERIFY2(bus.start(&why), qPrintable(why));
        qputenv("QT_QPA_PLATFORM", "xcb"); // the bus fixture chose offscreen for its programs
        ClientCopy client;
        QVERIFY(client.isValid());
        // Started by the user with its window shown, on our X server.
        QVERIFY(client.start({u"-Show"_s}));
        const QString caption = u"Orvalt消息客户端程序"_s;
        QTRY_VERIFY_WITH_TIMEOUT(X11Windows::topLevelNames().contains(caption), 20000);
        for (const QString &name : X11Windows::topLevelNames())
            QVERIFY2(!name.contains(u" — "_s), qPrintable(name));
        client.stop();
    }
};

WMS_TEST_MAIN_X11(TestWindowTitles)
#include "tst_windowtitles.moc"
