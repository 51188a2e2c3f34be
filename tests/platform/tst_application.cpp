/*
 * Follows errors and notices from the place they are raised to the box that shows them. A throw
 * inside runGuarded or guarded, or one that escapes a timer callback, goes to the application's
 * exception handler, which shows an error box unless a test has replaced it. Notices take a
 * separate path through the installed Notifier, by default the one that opens boxes. A
 * DialogRecorder stands in for the user in these tests: it notes the boxes and supplies the
 * answers, so it has to exist before anything is raised. The handler and the notifier outlive a
 * single test and must be put back.
 */
#include "platform/AppComponents.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Notices.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "support/DialogRecorder.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Keeps errors and warnings in one list, so a test can check their order across both kinds.
class SilentNotifier final : public Notifier {
public:
    void error(const QString &text) override { heard << text; }
    void warning(const QString &text) override { heard << text; }
    QStringList heard;
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test, failed ones included. An empty handler brings the error box back; the
    // lambda set in replacedHandlerSeesTheErrorType refers to that test's locals and must not
    // outlive it.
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
        runGuarded([] { throw 42; });
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls[0].text, u"未知错误"_s);
    }

    void replacedHandlerSeesTheErrorType()
    {
        DialogRecorder dialogs;
        QString seen;
        TApplication::instance()->setExceptionHandler([&](const std::exception &e) {
            // The pointer form of dynamic_cast gives null for another type instead of throwing. It
            // succeeds only if the error arrives with its own type, not copied down to a base
            // class.
            seen = dynamic_cast<const ESocketConnectionError *>(&e) ? u"socket"_s : u"other"_s;
        });
        runGuarded([] { throw ESocketConnectionError(u"lost"_s); });
        QCOMPARE(seen, u"socket"_s);
        runGuarded([] { throw std::runtime_error("x"); });
        QCOMPARE(seen, u"other"_s);
        // A replaced handler takes the place of the box; it does not run in addition to it.
        QVERIFY(dialogs.calls.isEmpty());
    }

    void guardedSlotDoesNotUnwindThroughQt()
    {
        DialogRecorder dialogs;
        QPushButton button;
        // Qt does not support exceptions passing through signal delivery, so the wrapper has to
        // catch inside the slot. click() calls the slot directly, so the text is recorded by the
        // time it returns.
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
        // The timer fires only once the event loop runs, which this macro does while it waits.
        QTRY_COMPARE(dialogs.texts(), QStringList{u"escaped"_s});
    }

    void dialogHookAnswers()
    {
        DialogRecorder dialogs(mrNo);
        QCOMPARE(Dialogs::MessageDlg(u"q"_s, DlgType::Information, DlgButtons::YesNo), int(mrNo));
        // With mrNone as the recorder's answer, the default result given in the call comes back:
        // mrNo here. MessageBoxStop, which is given none, yields mrOk.
        dialogs.setAnswer(mrNone);
        QCOMPARE(Dialogs::MessageDlg(u"q"_s, DlgType::Warning, DlgButtons::YesNo, mrNo), int(mrNo));
        QCOMPARE(Dialogs::MessageBoxStop(u"权限控制错误，原因是：x"_s, u"错误"_s), int(mrOk));
        QCOMPARE(dialogs.calls.last().kind, DialogCall::MessageBox);
        QCOMPARE(dialogs.calls.last().caption, u"错误"_s);
    }

    // What the code below the windows tells the clerk shows as the boxes it showed itself.
    void noticesShowAsMessageBoxes()
    {
        DialogRecorder dialogs;
        Notices::error(u"远程服务器连接失败！请检查服务器配置！"_s);
        Notices::warning(u"分割权限失败！"_s);
        struct Box {
            DlgType type;
            DlgButtons buttons;
            int defaultResult;
            QString caption;
        };
        // The warning box carries a single Yes button, not OK, and its default result matches.
        const QList<Box> boxes{{DlgType::Error, DlgButtons::Ok, mrOk, u"错误"_s},
                               {DlgType::Warning, DlgButtons::Yes, mrYes, u"警告"_s}};
        // Checked before the loop: a mismatch returns here, so the loop indexes calls only after
        // both texts were found.
        QCOMPARE(dialogs.texts(),
                 (QStringList{u"远程服务器连接失败！请检查服务器配置！"_s, u"分割权限失败！"_s}));
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QCOMPARE(dialogs.calls[i].kind, DialogCall::MessageDlg);
            QCOMPARE(dialogs.calls[i].type, boxes[i].type);
            QCOMPARE(dialogs.calls[i].buttons, boxes[i].buttons);
            QCOMPARE(dialogs.calls[i].defaultResult, boxes[i].defaultResult);
            QCOMPARE(dialogs.calls[i].caption, boxes[i].caption);
        }
    }

    void notifierInItsPlaceTakesTheNotices()
    {
        DialogRecorder dialogs;
        SilentNotifier silent;
        // install hands back the notifier it replaces. It is kept because silent is a local and
        // must be taken out again before it is destroyed.
        Notifier *boxes = Notices::install(&silent);
        QCOMPARE(boxes, &Dialogs::BoxNotifier());
        Notices::error(u"甲"_s);
        Notices::warning(u"乙"_s);
        Notices::install(boxes);
        Notices::error(u"丙"_s);
        QCOMPARE(silent.heard, (QStringList{u"甲"_s, u"乙"_s}));
        QCOMPARE(dialogs.texts(), QStringList{u"丙"_s});
    }

    void findsComponentsByName()
    {
        // Made a child of the application object, where the lookup finds it by object name; a name
        // nobody carries gives nullptr.
        auto *module = new QObject(qApp);
        module->setObjectName(u"WMSDMSERVER"_s);
        QCOMPARE(findAppComponent(u"WMSDMSERVER"_s), module);
        QCOMPARE(findAppComponent(u"DMLimitList"_s), nullptr);
        // Deleting it also removes it from the application's children.
        delete module;
    }
};

WMS_TEST_MAIN(TestApplication)
#include "tst_application.moc"
