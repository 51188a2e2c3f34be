// Under a Chinese locale the platform's own texts are Chinese: the standard buttons of the
// message boxes, the socket errors of the toolkit and the C library's error texts. Run with
// LANG=zh_CN.UTF-8 (the test's environment); install-deps.sh generates that locale.
#include "platform/Dialogs.h"
#include "support/TestMain.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

class TestChineseLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standardButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("OK") << int(DlgButtons::Ok) << QStringList{u"确定"_s};
        QTest::newRow("Yes") << int(DlgButtons::Yes) << QStringList{u"是(&Y)"_s};
        QTest::newRow("Yes, No") << int(DlgButtons::YesNo) << QStringList{u"是(&Y)"_s, u"否(&N)"_s};
    }
    void standardButtons()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QStringList seen;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            for (QAbstractButton *b : box->buttons())
                seen << b->text();
            box->buttons().last()->click();
        });
        answer.start(10);
        Dialogs::MessageDlg(u"你确定要离开本系统么?"_s, DlgType::Information, DlgButtons(buttons));
        seen.sort();
        texts.sort();
        QCOMPARE(seen, texts);
    }

    void systemErrorTexts()
    {
        QCOMPARE(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)), u"拒绝连接"_s);
        // A port nobody listens on: taken, then given back.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(10000));
        QCOMPARE(socket.errorString(), u"连接被拒绝"_s);
    }
};

WMS_TEST_MAIN(TestChineseLocale)
#include "tst_chineselocale.moc"
