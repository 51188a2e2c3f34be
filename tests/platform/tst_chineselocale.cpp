// Whatever the machine's locale, the platform's own texts are Chinese: the standard buttons of
// the message boxes, the toolkit's socket errors and the C library's error texts in what a
// clerk is shown. ctest runs it under zh_CN.UTF-8, under C.UTF-8 (no LC_ALL) and under C.UTF-8
// with an English language list; install-deps.sh generates the zh_CN.UTF-8 locale.
#include "platform/Guarded.h"
#include "platform/SystemErrors.h"
#include "platform/widgets/Dialogs.h"
#include "rpc/SocketConnection.h"
#include "support/TestMain.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

struct SeenBox {
    QString text;
    QStringList buttons; // sorted
};

// Shows a box through show() and answers it with its last button, noting what it showed.
SeenBox answerBox(const std::function<void()> &show)
{
    SeenBox seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        seen.text = box->text();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        box->buttons().last()->click();
    });
    answer.start(10);
    show();
    seen.buttons.sort();
    return seen;
}

// A port nobody listens on: taken, then given back.
quint16 refusingPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestChineseLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qInfo("LANG=%s LC_ALL=%s LANGUAGE=%s", qgetenv("LANG").constData(), qgetenv("LC_ALL").constData(),
              qgetenv("LANGUAGE").constData());
    }

    void standardButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("OK") << int(DlgButtons::Ok) << QStringList{u"确定"_s};
        QTest::newRow("Yes") << int(DlgButtons::Yes) << QStringList{u"是(&Y)"_s};
        QTest::newRow("Yes, No") << int(DlgButtons::YesNo) << QStringList{u"否(&N)"_s, u"是(&Y)"_s};
    }
    void standardButtons()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        texts.sort();
        const SeenBox seen = answerBox([&] {
            Dialogs::MessageDlg(u"你确定要离开本系统么?"_s, DlgType::Information, DlgButtons(buttons));
        });
        QCOMPARE(seen.buttons, texts);
    }

    // The clerk's error box when the server refuses the connection.
    void refusedConnectionBox()
    {
        const quint16 port = refusingPort();
        QVERIFY(port != 0);
        TSocketConnection connection;
        connection.Address = u"127.0.0.1"_s;
        connection.Port = port;
        connection.connectTimeoutMs = 10000;
        const SeenBox seen = answerBox([&] { runGuarded([&] { connection.Open(); }); });
        QCOMPARE(seen.text, u"无法连接到127.0.0.1:%1：拒绝连接"_s.arg(port));
        QCOMPARE(seen.buttons, QStringList{u"确定"_s});
    }

    void systemErrorTexts()
    {
        QCOMPARE(SystemErrorText(ECONNREFUSED), u"拒绝连接"_s);
        // The C library as the toolkit calls it.
        QCOMPARE(QString::fromLocal8Bit(std::strerror(ENOENT)), u"没有那个文件或目录"_s);
        const quint16 port = refusingPort();
        QVERIFY(port != 0);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(10000));
        QCOMPARE(socket.errorString(), u"连接被拒绝"_s);
    }
};

WMS_TEST_MAIN(TestChineseLocale)
#include "tst_chineselocale.moc"
