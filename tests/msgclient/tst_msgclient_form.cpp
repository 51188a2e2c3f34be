// The message client's main window and settings dialog as the user sees them, its commands,
// and the rules of the automation object on the registration list.
#include "fixtures/FormHarness.h"
#include "fixtures/PrivateBus.h"
#include "msgclient/CoolTrayIcon.h"
#include "msgclient/MessageClientConfig.h"
#include "msgclient/MessageServerConfigUnit.h"
#include "msgclient/QvMessage.h"
#include "msgclient/QvMessageFactory.h"
#include "msgclient/U_Client.h"
#include "platform/AnsiCodec.h"
#include "platform/system/Autostart.h"
#include "support/FileSizeLimit.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// desktop-file-validate accepts the entry without a word.
bool validDesktopEntry(const QString &path)
{
    // Strict on purpose: any output, even a hint given with exit code 0, makes the entry invalid.
    // The output goes to the test log, so the reason can be read there.
    QProcess validate;
    // Merges standard error into the output, so that one readAll() catches whatever the tool says.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // Also false when the tool could not be started, so a machine without desktop-file-validate
    // fails the check and does not pass it unseen.
    if (!validate.waitForFinished(30000))
        return false;
    const QByteArray said = validate.readAll();
    if (!said.isEmpty())
        qWarning("%s", said.constData());
    return validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0 && said.isEmpty();
}

// Entered while the program has one thread.
[[maybe_unused]] const bool ownNamespace = SmallDisk::enterOwnNamespace();

} // namespace

using namespace Qt::StringLiterals;

// Drives the real form through its widgets, found by object name, and checks what the user would
// see. The private bus serves the whole class, while init() gives each test a new FormHarness, so
// no log, settings or dialog calls carry over from one test to the next.
class TestMsgClientForm final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The bus comes up before any harness exists, since some tests connect to the session bus.
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
    }

    void init() { h = std::make_unique<FormHarness>(); }
    void cleanup()
    {
        // The harness, and the form with it, goes first. The variable is then set back because
        // startsWithTheSession() points it at a folder that does not outlive that test.
        h.reset();
        qputenv("XDG_CONFIG_DIRS", m_bus.configDir().toUtf8());
    }

    void looksAsDesigned()
    {
        auto *form = h->create();
        QVERIFY(!form->isVisible()); // a tray program starts hidden
        QCOMPARE(form->windowTitle(), u"Orvalt消息客户端程序"_s);
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(form->minimumSize(), QSize(545, 258));
        QCOMPARE(form->maximumSize(), QSize(545, 258));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        for (Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                    Qt::WindowMaximizeButtonHint})
            QVERIFY(!flags.testFlag(hint));

        form->show();
        // The positions compared below are reliable only once the window has been laid out and
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QList<QPushButton *> buttons =
            form->findChild<QWidget *>(u"Panel1"_s)->findChildren<QPushButton *>();
        // findChildren() returns the buttons in the order of the object tree. Sorting by x gives
        // the order from left to right that the user sees.
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        QStringList seen;
        for (QPushButton *b : buttons)
            seen << b->objectName() + u' ' + b->text();
        QCOMPARE(seen, (QStringList{u"RzBitBtn2 连接配置"_s, u"RzBitBtn5 测试连接"_s,
                                    u"RzBitBtn3 自动启动"_s, u"RzBitBtn4 保存日志"_s,
                                    u"BTN_RZQK 清空日志"_s, u"RzBitBtn1 关闭"_s}));
        // "关闭" sits at the right end, apart from the others.
        QVERIFY(buttons.last()->geometry().left() - buttons.at(4)->geometry().right() > 20);

        QCOMPARE(form->findChild<QGroupBox *>(u"GroupBox1"_s)->title(), u"消息日志"_s);
        auto *log = form->findChild<QPlainTextEdit *>(u"Mem_Log"_s);
        QVERIFY(log->isReadOnly() && log->isVisible());
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // isHidden() is asked of the list itself: it is hidden in its own right, not merely
        // because a parent is not shown.
        QVERIFY(form->findChild<QPlainTextEdit *>(u"HandleList"_s)->isHidden());
        QStringList panes;
        // The four panes alternate between a caption and its value.
        for (int i = 0; i < 4; ++i)
            panes << form->findChild<QLabel *>(u"StatusPane"_s + QString::number(i))->text();
        // The version of the build, as the program's version note carries it.
        const QString version = u"%1.%2.%3.%4"_s.arg(WMS_VERSION_MAJOR)
                                    .arg(WMS_VERSION_MINOR)
                                    .arg(WMS_VERSION_PATCH)
                                    .arg(WMS_VERSION_TWEAK);
        QCOMPARE(panes, (QStringList{u"提供商"_s, u"Orvalt软件"_s, u"版本"_s, version}));

        auto *tray = form->findChild<TCoolTrayIcon *>(u"CoolTrayIcon1"_s);
        QCOMPARE(tray->hint(), u"Orvalt软件消息客户端程序"_s);
        QCOMPARE(tray->popupMenu()->objectName(), u"PopupMenu1"_s);
        QStringList items;
        // Object name and text are compared together, so a right text on the wrong action fails
        // too.
        for (QAction *a : tray->popupMenu()->actions())
            items << a->objectName() + u' ' + a->text();
        QCOMPARE(items, (QStringList{u"NXS 显示监控窗口"_s, u"N10 退出"_s}));
    }

    // The log's title is drawn on the top line of its frame, inside the frame's width, as a
    // group box's title is; read from the pixels the window shows.
    void logTitleSitsOnItsFrame()
    {
        auto *form = h->create();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto *group = form->findChild<QGroupBox *>(u"GroupBox1"_s);
        const QImage shot = group->grab().toImage();
        // The top right corner serves as the background sample: the title pushes the frame down,
        // so the frame does not reach this pixel.
        const QRgb background = shot.pixel(shot.width() - 1, 0);
        // The frame's top line: the first pixel from the top, right of the title, that is not
        // the window's background.
        const int column = shot.width() - 12;
        // Scans down one column near the right edge for the first pixel clearly darker than the
        // background. The margin of 8 grey levels passes over faint shading: with a background of
        // 240, a pixel counts as the line from 231 down. -1 means that no line was found.
        int lineY = -1;
        for (int y = 0; y < shot.height() && lineY < 0; ++y)
            if (qGray(shot.pixel(column, y)) + 8 < qGray(background))
                lineY = y;
        QVERIFY(lineY >= 0);
        // The frame's left line, at half height.
        int lineX = -1;
        // The same search from the left, at half height, where neither title nor corner is in the
        // way.
        for (int x = 0; x < shot.width() && lineX < 0; ++x)
            if (qGray(shot.pixel(x, shot.height() / 2)) + 8 < qGray(background))
                lineX = x;
        QVERIFY(lineX >= 0);
        // The title's ink, above the log.
        QRect ink;
        // geometry() is relative to the log's parent, so this limit fits the picture as long as
        // the log sits directly in the group box.
        const int logTop = form->findChild<QPlainTextEdit *>(u"Mem_Log"_s)->geometry().top();
        // Unites all dark pixels above the log into one rectangle. The row of the frame's top line
        // is left out, and the scan starts right of the left line, so that the frame itself is not
        // taken for title text.
        for (int y = 0; y < logTop; ++y)
            for (int x = lineX + 1; x < column; ++x)
                if (y != lineY && qGray(shot.pixel(x, y)) < 96)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        const QString where = u"title %1,%2 %3x%4, frame top %5, left %6"_s.arg(ink.x())
                                  .arg(ink.y())
                                  .arg(ink.width())
                                  .arg(ink.height())
                                  .arg(lineY)
                                  .arg(lineX);
        // Both comparisons are strict, so the title must have ink above and below the line. With
        // the line at row 8, ink has to reach row 7 or higher and row 9 or lower.
        QVERIFY2(ink.top() < lineY && lineY < ink.bottom(), qPrintable(where));
        // The title starts at least five pixels right of the frame's left line.
        QVERIFY2(ink.left() > lineX + 4, qPrintable(where));
    }

    void hidesShowsAndRefusesToClose()
    {
        auto *form = h->create();
        auto *tray = form->findChild<TCoolTrayIcon *>(u"CoolTrayIcon1"_s);
        // Emitting the signal directly stands for a double click on the icon, so no system tray is
        // needed.
        Q_EMIT tray->DblClick();
        QVERIFY(form->isVisible());
        // close() returns false when the window ignores the close event.
        QVERIFY(!form->close()); // only the tray menu ends the program
        QVERIFY(form->isVisible());
        // The button labelled "关闭" only hides the window; the program goes on in the tray.
        QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn1"_s), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        form->showMinimized();
        Q_EMIT tray->DblClick();
        // A minimized window still counts as visible in Qt, so visibility alone would not show
        // that it was restored.
        QVERIFY(form->isVisible() && !form->isMinimized());
        form->findChild<QAction *>(u"NXS"_s)->trigger(); // no action of its own
        QVERIFY(form->isVisible());
    }

    void logIsShownAndCleared()
    {
        auto *form = h->create();
        form->AddLog(u"一"_s);
        form->AddLog(u"二"_s);
        form->show();
        auto *log = form->findChild<QPlainTextEdit *>(u"Mem_Log"_s);
        // Lines added while the window was hidden must be there as soon as it is shown, each with
        // its stamp in front. This is compared at once, without waiting.
        QCOMPARE(log->toPlainText(),
                 FormHarness::stamp() + u"一\n"_s + FormHarness::stamp() + u"二"_s);
        form->AddLog(u"三"_s);
        // Two line breaks mean three lines. With the window open, the view may catch up only when
        // events are processed, hence the retry.
        QTRY_COMPARE(log->toPlainText().count(u'\n'), 2);
        QTest::mouseClick(form->findChild<QPushButton *>(u"BTN_RZQK"_s), Qt::LeftButton);
        // Both must be empty: if only the view were cleared, the stored lines could come back with
        // the next refresh or be saved.
        QVERIFY(form->logLines().isEmpty());
        QVERIFY(log->toPlainText().isEmpty());
    }

    void savesTheLogAsGbkWithCrLf()
    {
        auto *form = h->create();
        form->AddLog(u"成功与消息服务器端连接！"_s);
        form->AddLog(u"x"_s);
        h->saveAs = h->folder() + u"/log.txt"_s;
        QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn4"_s), Qt::LeftButton);
        QFile file(h->saveAs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString stamp = FormHarness::stamp();
        // Every line ends with CR LF, the last one included, unlike the text in the view, which
        // has no final line break.
        QCOMPARE(file.readAll(),
                 Ansi::encode(stamp + u"成功与消息服务器端连接！\r\n"_s + stamp + u"x\r\n"_s));
        // A successful save is silent.
        QVERIFY(h->dialogs.calls.isEmpty());

        h->saveAs = h->folder() + u"/missing/log.txt"_s; // cannot be written
        QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn4"_s), Qt::LeftButton);
        QCOMPARE(h->dialogs.calls.size(), 1);
        QCOMPARE(h->dialogs.calls.first().type, DlgType::Error);

        // On a full disk the log saved before stays whole, and the clerk is told why: under a
        // file-size limit (EFBIG), and on a small tmpfs filled up (ENOSPC).
        const auto contents = [&] {
            // An unreadable file gives empty bytes, so the caller checks that the first save is
            // not empty before it compares against it.
            QFile saved(h->saveAs);
            return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
        };
        // Saves once normally and then adds a line, so that the second content differs from the
        // first. fill() must bring about the shortage and also click save again. After that there
        // must be exactly one new message with the given reason, and the file must still hold the
        // bytes of the first save.
        const auto saveOnFullDisk = [&](const std::function<void()> &fill, const QString &reason) {
            QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn4"_s), Qt::LeftButton);
            const QByteArray saved = contents();
            QVERIFY(!saved.isEmpty());
            form->AddLog(u"更多的日志"_s);
            const qsizetype before = h->dialogs.calls.size();
            fill();
            QCOMPARE(h->dialogs.calls.size(), before + 1);
            QCOMPARE(h->dialogs.calls.last().text, u"无法写入文件“%1”：%2"_s.arg(h->saveAs, reason));
            QCOMPARE(contents(), saved);
        };
        h->saveAs = h->folder() + u"/log.txt"_s;
        saveOnFullDisk([&] {
            // Eight bytes are less than the first log line alone, so the write cannot succeed. The
            // limit object lives only inside this function and is gone before the file is read
            // back.
            FileSizeLimit lowered{8};
            QVERIFY(lowered.ok());
            QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn4"_s), Qt::LeftButton);
        }, u"文件超过了允许的大小"_s);
        // Ends the test here where no small disk can be mounted; the checks above have run by
        // then.
        SKIP_WITHOUT_SMALL_DISK();
        QVERIFY(QDir(h->folder()).mkdir(u"disk"_s));
        // A file system of 1 MiB (1 << 20 bytes), mounted on the folder made just before.
        SmallDiskMount disk(h->folder() + u"/disk"_s, 1 << 20);
        QVERIFY2(disk.mounted(), qPrintable(disk.why()));
        h->saveAs = h->folder() + u"/disk/log.txt"_s;
        saveOnFullDisk([&] {
            // The disk is filled only now, after saveOnFullDisk() has put the first log on it, so
            // that there is an earlier file to preserve.
            QVERIFY2(disk.fillLeaving(0), qPrintable(disk.why()));
            QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn4"_s), Qt::LeftButton);
        }, u"磁盘空间不足"_s);
    }

    void startsWithTheSession_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("installed") << true;
        QTest::newRow("no right to write") << false;
    }

    void startsWithTheSession()
    {
        QFETCH(bool, writable);
        // A regular file in place of the folder makes creating anything below it fail for every
        // user. Removed write permission would not stop a test run as root.
        const QString first = h->folder() + (writable ? u"/xdg"_s : u"/config.ini"_s);
        h->writeConfig(); // with no rights, the first folder is in fact a file
        // The list is separated by colons and ordered by preference, so the entry is expected
        // under the first folder.
        qputenv("XDG_CONFIG_DIRS", (first + u":/etc/xdg"_s).toUtf8());
        auto *form = h->create();
        QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn3"_s), Qt::LeftButton);
        const QString entry = first + u"/autostart/QvMessageClient.desktop"_s;
        if (!writable) {
            // A failed installation is reported in the log only, and the case ends here because
            // there is no entry to look at.
            QCOMPARE(h->log().last(), FormHarness::stamp() +
                                          u"开机自动启动安装失败！或许你没有系统的管理员权限！"_s);
            return;
        }
        QCOMPARE(h->log().last(), FormHarness::stamp() + u"开机自动启动安装成功！"_s);
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The line breaks on both sides make this match the whole line, so extra arguments or
        // quotes around the path would fail.
        QVERIFY(text.contains("\nExec=" + QFile::encodeName(h->folder()) + "/QvMessageClient\n"));
        // Where a Linux desktop shows the application's title.
        QVERIFY(text.contains(u"\nName=Orvalt消息服务客户端程序\n"_s.toUtf8()));
        QVERIFY(validDesktopEntry(entry));
    }

    // The entry a desktop's menu lists the program by, beside the program.
    void applicationEntry()
    {
        // WMS_BIN_DIR is a string literal set at compile time and joined to the file name by the
        // compiler.
        const QString entry = QStringLiteral(WMS_BIN_DIR "/QvMessageClient.desktop");
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        QVERIFY(lines.contains(u"Name=Orvalt消息服务客户端程序"_s));
        QVERIFY(lines.contains(u"Type=Application"_s));
        QVERIFY(lines.contains(u"Exec=\"%1\""_s.arg(QStringLiteral(WMS_BIN_DIR "/QvMessageClient"))));
        // The entry is of use only if the program it names is there and can be run.
        QVERIFY(QFileInfo(QStringLiteral(WMS_BIN_DIR "/QvMessageClient")).isExecutable());
        QVERIFY(validDesktopEntry(entry));
    }

    void testConnectionWhileConnectedSendsNothing()
    {
        h->writeConfig();
        auto *form = h->create();
        // The form connects on its own once it has settings; the connection must stand before the
        // button is pressed.
        QVERIFY(h->acceptPeer());
        QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn5"_s), Qt::LeftButton);
        // Two equal lines: one from the connection made at the start, one from the button, which
        // reports the existing link.
        QCOMPARE(h->log(), QStringList(2, FormHarness::stamp() + u"成功与消息服务器端连接！"_s));
        form->WMMsgClientSend(9);
        // Anything the button had sent would arrive ahead of these three bytes. The last one, 39
        // in hexadecimal, is the character "9" of the value passed in.
        QCOMPARE(h->receive(3), QByteArray::fromHex("010039")); // the first bytes sent at all
    }

    void settingsButtonOpensTheDialog()
    {
        h->writeConfig(u"10.0.0.7"_s, u"4711"_s);
        // The connection plays no part in this test; the settings file is there only to fill the
        // dialog.
        h->network = false;
        auto *form = h->create();
        QStringList seen;
        // Stays -1 if the probe never meets the dialog, which the last check then reports.
        int offCentre = -1;
        // Looks for the modal dialog from inside its own event loop.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            auto *dialog =
                qobject_cast<TMessageServerConfigFrm *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before anything else, so that the values are collected once.
            probe.stop();
            seen << dialog->windowTitle() << dialog->findChild<QLineEdit *>(u"Edit1"_s)->text()
                 << dialog->findChild<QLineEdit *>(u"Edit2"_s)->text();
            // Centred on the main window, or on the screen while that sits in the tray.
            const QPoint centre = form->isVisible()
                                      ? form->frameGeometry().center()
                                      : dialog->screen()->availableGeometry().center();
            // The sum of the horizontal and vertical distance. Up to 2 is accepted, for example
            // one pixel off each way, because centring an odd size has to round.
            offCentre = (dialog->frameGeometry().center() - centre).manhattanLength();
            // Ends the dialog's own event loop; without it the click below would not return.
            dialog->reject();
        });
        // Must run before the click, which blocks until the dialog is closed.
        probe.start(10);
        QTest::mouseClick(form->findChild<QPushButton *>(u"RzBitBtn2"_s), Qt::LeftButton);
        QCOMPARE(seen, (QStringList{u"消息服务器连接配置"_s, u"10.0.0.7"_s, u"4711"_s}));
        QVERIFY2(offCentre >= 0 && offCentre <= 2, qPrintable(QString::number(offCentre)));
    }

    void settingsDialog_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("no file: defaults") << false << u"127.0.0.1"_s << u"20110901"_s;
        QTest::newRow("from the file") << true << u"wms-msg.local"_s << u"56885"_s;
    }

    void settingsDialog()
    {
        QFETCH(bool, file);
        QFETCH(QString, host);
        QFETCH(QString, port);
        if (file)
            h->writeConfig(host, port);
        // Built after the settings file is written, so that the fields can show its values.
        TMessageServerConfigFrm dialog;
        dialog.show();
        auto *edit1 = dialog.findChild<QLineEdit *>(u"Edit1"_s);
        auto *edit2 = dialog.findChild<QLineEdit *>(u"Edit2"_s);
        QCOMPARE(edit1->text(), host);
        QCOMPARE(edit2->text(), port);

        // Stored unchecked: a port that is no number shows up at the next attempt.
        edit1->clear();
        // Typed key by key, as a user would, so any input filter on the field would take effect.
        QTest::keyClicks(edit1, u"10.1.2.3"_s);
        edit2->clear();
        QTest::keyClicks(edit2, u"abc"_s);
        auto *set = dialog.findChild<QPushButton *>(u"Button1"_s);
        QCOMPARE(set->text(), u"设置"_s);
        QTest::mouseClick(set, Qt::LeftButton);
        // Read back through the same functions the client uses for its settings, not from the
        // dialog's fields.
        QCOMPARE(MessageClientConfig::readHost(), u"10.1.2.3"_s);
        QCOMPARE(MessageClientConfig::readPortText(), u"abc"_s);
        // Compares the whole list: exactly one message, and it asks for a restart, as the new
        // values are not applied to the running client.
        QCOMPARE(h->dialogs.texts(), QStringList{u"参数重新设置，请重新启动消息客户端！"_s});
        QCOMPARE(h->dialogs.calls.first().buttons, DlgButtons::Yes);
        // Storing the settings does not close the dialog.
        QVERIFY(dialog.isVisible());
    }

    // "退出": the exit question, then, while objects live, the warning with No as default.
    void exitFromTheTrayMenu_data()
    {
        // answers holds one reply for each question expected, in order. Its length therefore also
        // says whether the second question may appear at all.
        QTest::addColumn<bool>("objectLives");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("ends");
        QTest::newRow("no") << false << QList<int>{mrNo} << false;
        QTest::newRow("yes") << false << QList<int>{mrYes} << true;
        QTest::newRow("yes, objects live, no") << true << QList<int>{mrYes, mrNo} << false;
        QTest::newRow("yes, objects live, yes") << true << QList<int>{mrYes, mrYes} << true;
    }

    void exitFromTheTrayMenu()
    {
        QFETCH(bool, objectLives);
        QFETCH(QList<int>, answers);
        QFETCH(bool, ends);
        auto *form = h->create();
        TQvMessageFactory factory(form, QDBusConnection::sessionBus());
        if (objectLives)
            factory.CreateObject();
        // The form knows nothing of the objects; it asks this function before it ends, and the
        // factory puts the second question if objects live.
        form->setCloseQuery([&] { return factory.confirmClose(); });
        QList<DialogCall> calls;
        // The call is stored first, so the first question takes answers[0]. A question beyond the
        // list gets mrNone, and the count below then fails.
        Dialogs::setHook([&](const DialogCall &call) {
            calls << call;
            return answers.value(calls.size() - 1, mrNone);
        });
        // The form announces the end by a signal and does not quit by itself, so the test can go
        // on after a "yes".
        QSignalSpy end(form, &TQvMessageClinetFrm::programEnd);
        form->findChild<QAction *>(u"N10"_s)->trigger();
        QCOMPARE(end.size(), ends ? 1 : 0);
        // Catches a question too many as well as one too few.
        QCOMPARE(calls.size(), answers.size());
        QCOMPARE(calls.at(0).text,
                 u"你确定要退出Orvalt客户端消息吗？退出后系统将不能正常收发消息！"_s);
        QCOMPARE(calls.at(0).buttons, DlgButtons::YesNo);
        if (calls.size() > 1) {
            QCOMPARE(calls.at(1).type, DlgType::Warning);
            QCOMPARE(calls.at(1).buttons, DlgButtons::YesNo);
            // Pressing Enter without reading must not cut off programs that still use an object.
            QCOMPARE(calls.at(1).defaultResult, int(mrNo));
        }
    }

    void registrationRules()
    {
        auto *form = h->create();
        TQvMessageFactory factory(form, QDBusConnection::sessionBus());
        TQvMessage object(&factory, u"/QvMessage/test"_s, {});
        QDBusVariant handle;
        // Window handle 0 is refused with code 1. The handle returned is then an empty string, not
        // an invalid variant, and nothing is added to the list.
        QCOMPARE(object.AddHwnd(0, handle), uchar(1));
        QCOMPARE(handle.variant(), QVariant(QString()));
        QVERIFY(form->handleLines().isEmpty());

        // The second round registers the same handle again: it succeeds with the same answer but
        // must not add a second line.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(object.AddHwnd(4242, handle), uchar(0));
            QCOMPARE(handle.variant(), QVariant(form->Handle()));
        }
        // A negative handle is a valid registration; the line keeps its sign.
        QCOMPARE(object.AddHwnd(-7, handle), uchar(0));
        QCOMPARE(form->handleLines(), (QStringList{u"4242"_s, u"-7"_s}));
        // Releasing a handle that was never registered reports success and leaves the list alone.
        QCOMPARE(object.FreeHwnd(99), uchar(0));
        QCOMPARE(form->handleLines(), (QStringList{u"4242"_s, u"-7"_s}));
        QCOMPARE(object.FreeHwnd(4242), uchar(0));
        QCOMPARE(form->handleLines(), QStringList{u"-7"_s});

        // A line that is no number makes AddHwnd fail, with MChandle already set.
        form->setHandleLines({u"x"_s});
        QCOMPARE(object.AddHwnd(5, handle), uchar(1));
        QCOMPARE(handle.variant(), QVariant(form->Handle()));
        QCOMPARE(form->handleLines(), QStringList{u"x"_s});
    }

private:
    // Declared before the harness, so that the bus is destroyed after it even if cleanup() did not
    // run.
    PrivateBus m_bus;
    std::unique_ptr<FormHarness> h;
};

WMS_TEST_MAIN(TestMsgClientForm)
#include "tst_msgclient_form.moc"
