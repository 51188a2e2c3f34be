/*
 * Checks where messages and uncaught errors go in a program without windows: to an installed
 * notifier or top-level handler, otherwise to the log. Both receivers are process-wide, so each
 * test installs its own and cleanup takes it out again. For the log, ignoreMessage is called first
 * and fails the test if the announced line never comes.
 */
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Notices.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the boxes of a program with windows.
class RecordingNotifier final : public Notifier {
public:
    void error(const QString &text) override { heard << u"error:"_s + text; }
    void warning(const QString &text) override { heard << u"warning:"_s + text; }
    QStringList heard;
};

} // namespace

// The core's side, in a program without windows: no box, no widgets linked.
class TestNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test. The notifier and the list captured by the handler are locals of a
    // test, so leaving them installed would leave dangling references.
    void cleanup()
    {
        Notices::install(nullptr);
        setTopLevelErrorHandler({});
    }

    void installedNotifierHearsEachKind()
    {
        RecordingNotifier notifier;
        QCOMPARE(Notices::install(&notifier), nullptr);
        Notices::error(u"帐套配置错误，请重新配置！"_s);
        Notices::warning(u"分割权限失败！"_s);
        QCOMPARE(notifier.heard,
                 (QStringList{u"error:帐套配置错误，请重新配置！"_s, u"warning:分割权限失败！"_s}));
        // Installing returns the previous notifier and takes no ownership: this one lives on the
        // stack.
        QCOMPARE(Notices::install(nullptr), &notifier);
    }

    // Nothing is lost without a notifier: the texts go to the log.
    void withoutNotifierTheLogHasThem()
    {
        QTest::ignoreMessage(QtWarningMsg, "error: 远程服务器连接失败！");
        Notices::error(u"远程服务器连接失败！"_s);
        QTest::ignoreMessage(QtWarningMsg, "warning: 分割权限失败！");
        Notices::warning(u"分割权限失败！"_s);
    }

    void guardedErrorsReachTheTopLevelHandler()
    {
        QStringList seen;
        setTopLevelErrorHandler([&](const std::exception &error) { seen << ErrorText(error); });
        runGuarded([] { throw Exception(u"库位不存在"_s); });
        // A thrown value that is no std::exception still reaches the handler, as 未知错误.
        runGuarded([] { throw 42; });
        guarded([](int) { throw EFileError(u"无法写入"_s); })(1);
        QCOMPARE(seen, (QStringList{u"库位不存在"_s, u"未知错误"_s, u"无法写入"_s}));
    }

    void withoutHandlerTheLogHasTheError()
    {
        QTest::ignoreMessage(QtWarningMsg, "unhandled error: 库位不存在");
        runGuarded([] { throw Exception(u"库位不存在"_s); });
    }
};

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
