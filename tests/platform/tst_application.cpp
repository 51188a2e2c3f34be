/*
 * Follows an error from the place it is thrown to what the clerk sees. runGuarded() and guarded()
 * catch at the call, the application catches what escapes from an event, and both pass the error
 * to one handler that belongs to the application and shows an error box unless replaced. A
 * DialogRecorder in each test notes the boxes and supplies the answers, so the tests run without
 * anyone clicking.
 */
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "support/DialogRecorder.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after failed tests too. A handler set by a test refers to that test's local variables
    // and mustn't outlive it.
    void cleanup() { TApplication::instance()->setExceptionHandler({}); }

    void defaultHandlerShowsTextInErrorBox()
    {
        DialogRecorder dialogs;
        runGuarded([] { throw Exception(u"灾难性故障，请立即与管理员取得联系！"_s); });
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].type, DlgType::Error);
        QCOMPARE(dialogs.calls[0].buttons, DlgButtons::Ok);
        QCOMPARE(dialogs.calls[0].text, u"灾难性故障，请立即与管理员取得联系！"_s);
    }

    void foreignThrowShowsChineseText()
    {
        // Something thrown that is not an exception at all still reaches the clerk in Chinese.
        DialogRecorder dialogs;
        // An int has no message to show, so a fixed text takes its place.
        runGuarded([] { throw 42; });
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].text, u"未知错误"_s);
    }

    void replacedHandlerSeesTheErrorType()
    {
        DialogRecorder dialogs;
        QString seen;
        TApplication::instance()->setExceptionHandler([&](const std::exception &e) {
            // The cast works because the handler gets the thrown object itself; a copy made as
            // std::exception would have lost its type.
            seen = dynamic_cast<const ESocketConnectionError *>(&e) ? u"socket"_s : u"other"_s;
        });
        runGuarded([] { throw ESocketConnectionError(u"lost"_s); });
        QCOMPARE(seen, u"socket"_s);
        runGuarded([] { throw std::runtime_error("x"); });
        QCOMPARE(seen, u"other"_s);
        // A replaced handler takes over completely: no box is shown beside it.
        QVERIFY(dialogs.calls.isEmpty());
    }

    void guardedSlotDoesNotUnwindThroughQt()
    {
        DialogRecorder dialogs;
        QPushButton button;
        // The error has to stop inside the wrapper, since Qt's signal code between click() and the
        // slot isn't made to be unwound.
        QObject::connect(&button, &QPushButton::clicked,
                         guarded([](bool) { throw Exception(u"from a slot"_s); }));
        button.click();
        QCOMPARE(dialogs.texts(), QStringList{u"from a slot"_s});
    }

    void notifyCatchesAnEscapedError()
    {
        DialogRecorder dialogs;
        // A timer callback that raises: the error reaches the handler, the loop goes on.
        QTimer::singleShot(0, qApp, [] { throw Exception(u"escaped"_s); });
        // The waiting runs the event loop, which is what fires the timer; nothing guards the
        // callback itself.
        QTRY_COMPARE(dialogs.texts(), QStringList{u"escaped"_s});
    }

    void dialogHookAnswers()
    {
        DialogRecorder dialogs(mrNo);
        QCOMPARE(Dialogs::MessageDlg(u"q"_s, DlgType::Information, DlgButtons::YesNo), int(mrNo));
        // With mrNone the call decides for itself: the dialog falls back to the default button it
        // was given, here mrNo, and the stop box answers mrOk.
        dialogs.setAnswer(mrNone);
        QCOMPARE(Dialogs::MessageDlg(u"q"_s, DlgType::Warning, DlgButtons::YesNo, mrNo), int(mrNo));
        QCOMPARE(Dialogs::MessageBoxStop(u"权限控制错误，原因是：x"_s, u"错误"_s), int(mrOk));
        QCOMPARE(dialogs.calls.last().kind, DialogCall::MessageBox);
        QCOMPARE(dialogs.calls.last().caption, u"错误"_s);
    }

    void findsComponentsByName()
    {
        auto *module = new QObject(qApp);
        module->setObjectName(u"WMSDMSERVER"_s);
        QCOMPARE(findAppComponent(u"WMSDMSERVER"_s), module);
        QCOMPARE(findAppComponent(u"DMLimitList"_s), nullptr);
        // Also takes it out of the application's children, so later lookups don't find it.
        delete module;
    }
};

WMS_TEST_MAIN(TestApplication)
#include "tst_application.moc"
