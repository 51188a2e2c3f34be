/*
 * Drives the real login dialog with mouse and keyboard events against a running application server
 * and checks what the operator sees and what ends up in the session. One server serves the whole
 * run, while a new dialog and a blank SysInfo are made for every test row. A test reads its
 * controls through LoginDriver, records message boxes with DialogRecorder and usually ends in
 * expectLoggedIn(). Log messages are collected from init() to cleanup(), which searches them for
 * digests and for the password typed on the screen keyboard. The accounts added at the start must
 * exist before the log-in rows run.
 */
#include "LoginDriver.h"
#include "wmsclient/session/ServerSetUp.h"

#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestMain.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every message the process writes to its log while a test runs.
QStringList g_messages;
// The handler that init() displaced. captureMessage() passes messages on to it, and cleanup() puts
// it back.
QtMessageHandler g_previousHandler = nullptr;

// Records the text and then forwards the message, so that normal log output still appears while a
// test runs.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    // Null until init() has stored the displaced handler, hence the check.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// Qt Test runs the slots in the order of their declaration, with init() and cleanup() around each
// data row. A slot named with _data fills the table for the slot of the same name.
class TestLogin final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void controls();
    void mouseShowsKeyboardButtons();
    void keyboardLayout();
    void keyboardTypesIntoBothFields();
    void keyboardButtonsToggle();
    void enterInOperatorFieldMovesFocus();
    void checkBoxSetsLoadSpList();
    void exitButton();
    void logIn_data();
    void logIn();
    void isRfid_data();
    void isRfid();
    void refused_data();
    void refused();
    void lookupFailsWithCode();
    void linkOffline();

private:
    // The driver holds a plain pointer to the form, so it must not be used after cleanup() has
    // destroyed the dialog.
    LoginDriver driver() const { return LoginDriver(m_form.get()); }
    void expectLoggedIn(const QString &opId);

    // Shared by all tests: what one test changes in the server's database or in the fixture's
    // directory is there for the next.
    std::unique_ptr<ShellFixture> m_shell;
    // Made anew for every row. It is declared after the fixture and so would be destroyed before
    // it.
    std::unique_ptr<TLoginFrm> m_form;
};

// Starts the server and adds five accounts, each with one peculiarity: a NULL state with blanks
// around the name, the digest of an empty password, a digest in capitals, a digest with blanks
// around it, and a quote in the operator number. The accounts admin, op1 and off1 are not added
// here, so the server's database must already hold them.
void TestLogin::initTestCase()
{
    m_shell = std::make_unique<ShellFixture>();
    QString why;
    QVERIFY2(m_shell->startServer(&why), qPrintable(why));
    QVERIFY(
        addUsers(m_shell->server,
                 {
                     {.opId = u"nostate"_s,
                      .opName = u"  无状态  "_s,
                      .digest = md5Hex("nostate"),
                      .stateSql = u"NULL"_s},
                     {.opId = u"nopass"_s, .opName = u"空密码"_s, .digest = md5Hex("")},
                     {.opId = u"upper"_s, .opName = u"大写"_s, .digest = md5Hex("upper").toUpper()},
                     {.opId = u"padded"_s,
                      .opName = u"留白"_s,
                      .digest = u"  "_s + md5Hex("padded") + u" "_s},
                     {.opId = u"o'brien"_s, .opName = u"引号"_s, .digest = md5Hex("o'brien")},
                 }));
}

// Gives each row an empty log, a blank session and a visible, active dialog.
void TestLogin::init()
{
    g_messages.clear();
    // Installed before the dialog is built, so that messages from its constructor and from showing
    // it are recorded as well.
    g_previousHandler = qInstallMessageHandler(captureMessage);
    // SysInfo is global and would still hold the operator of the previous test. The refusal tests
    // rely on an empty OpID.
    SysInfo = TSYSINFO();
    m_form = std::make_unique<TLoginFrm>();
    m_form->show();
    // Without an active window QApplication::focusWidget() is null, and the focus checks in the
    // tests would fail.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // The pointer comes in over the picture, as a real one would, before it reaches a field
    // (two points: a move to where the last test left the pointer is no move at all).
    QTest::mouseMove(m_form->windowHandle(), QPoint(5, 5));
    QTest::mouseMove(m_form->windowHandle(), QPoint(8, 6));
}

// Destroys the dialog, restores the log handler and then examines what was logged. It runs after a
// failed test too.
void TestLogin::cleanup()
{
    // Goes while the messages are still being recorded, so that those from its destruction are
    // checked too.
    m_form.reset();
    qInstallMessageHandler(g_previousHandler);
    // Neither a typed password nor any digest ever reaches the log.
    static const QRegularExpression digest(u"[0-9a-fA-F]{32}"_s);
    // The pattern is not anchored, so 32 hexadecimal digits in a row are found anywhere in a
    // message, also inside a longer number.
    for (const QString &message : std::as_const(g_messages)) {
        QVERIFY2(!digest.match(message).hasMatch(), qPrintable(message));
        // The text stems from keyboardTypesIntoBothFields(). A password such as "admin" equals its
        // operator number, so finding it in the log would prove nothing.
        QVERIFY2(!message.contains(u"QWw!"_s), qPrintable(message)); // typed on the keyboard
    }
}

// By now cleanup() has destroyed the last dialog, so none is left when the fixture goes.
void TestLogin::cleanupTestCase()
{
    m_shell.reset();
}

// Checks the three effects of a log-in: the result code, the closed dialog and the operator in the
// session. A failed check returns from this helper only, so the caller's next lines still run.
void TestLogin::expectLoggedIn(const QString &opId)
{
    QCOMPARE(m_form->result(), int(mrOk));
    QVERIFY(m_form->isHidden());
    QCOMPARE(SysInfo.OpID, opId);
}

void TestLogin::controls()
{
    const auto d = driver();
    QCOMPARE(m_form->windowTitle(), u"Orvalt自动分拣系统登陆"_s);
    QCOMPARE(m_form->size(), QSize(726, 378));
    QVERIFY(m_form->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_form->parent() == nullptr);
    const auto *image = m_form->findChild<QLabel *>(u"Image1"_s);
    QVERIFY(image && !image->pixmap().isNull());
    QCOMPARE(image->geometry(), m_form->rect());
    // The picture is the committed artwork, pixel for pixel, though kept raw in the program.
    QCOMPARE(image->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
             QImage(u":/login/background.png"_s).convertToFormat(QImage::Format_RGB32));
    QVERIFY(m_form->findChild<QLabel *>(u"Label3"_s));
    QVERIFY(m_form->findChild<TDataSet *>(u"CDS_Delta"_s));

    const auto *box = m_form->findChild<QCheckBox *>(u"cxCheckBox1"_s);
    QVERIFY(box && box->isChecked());
    QCOMPARE(box->text(), u"加载商品档案"_s);
    // The test for null comes first in the condition, so a missing button is reported by its name
    // instead of being dereferenced.
    for (const char *name : {"SpeedButton1", "SpeedButton2"})
        QVERIFY2(d.button(name) && d.button(name)->isVisible() && d.button(name)->text().isEmpty(),
                 name);
    // They exist from the start but stay hidden, although init() has already moved the pointer
    // over the picture. Only the fields bring them up, as mouseShowsKeyboardButtons() shows.
    QVERIFY(d.button("SpeedButton4")->isHidden() && d.button("SpeedButton5")->isHidden());
    // Icons cannot be compared directly, so both are drawn at 20 by 20 and compared as images.
    // QImage finds images of different formats unequal, hence the conversion.
    const QImage keyboardIcon = QIcon(u":/login/keyboard.png"_s).pixmap(20, 20).toImage();
    for (const char *name : {"SpeedButton4", "SpeedButton5"})
        QCOMPARE(d.button(name)->icon().pixmap(20, 20).toImage().convertToFormat(keyboardIcon.format()),
                 keyboardIcon);
    QVERIFY(d.keyboard()->isHidden());
    // The keyboard lies flush with the lower edge. QRect::bottom() is top + height - 1, so for the
    // height of 378 both sides are 377.
    QCOMPARE(d.keyboard()->geometry().bottom(), m_form->rect().bottom());
    QCOMPARE(d.keyboard()->width(), m_form->width());

    // Tab order: operator, password, check box; the password shows only "*".
    QCOMPARE(QApplication::focusWidget(), d.operatorField());
    QTest::keyClick(d.operatorField(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.passwordField());
    QTest::keyClicks(d.passwordField(), u"abc"_s);
    // displayText() is what the field draws, whereas text() would return "abc".
    QCOMPARE(d.passwordField()->displayText(), u"***"_s);
    QTest::keyClick(d.passwordField(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box);
}

// SpeedButton5 belongs to the operator field and SpeedButton4 to the password field; at most one
// of them shows at a time. The waiting check comes first after a move, because the enter and move
// events need the event loop. Once one button has changed, the other can be checked at once.
void TestLogin::mouseShowsKeyboardButtons()
{
    const auto d = driver();
    QToolButton *forOperator = d.button("SpeedButton5");
    QToolButton *forPassword = d.button("SpeedButton4");
    d.moveMouseTo(d.operatorField());
    QTRY_VERIFY(forOperator->isVisible());
    QVERIFY(forPassword->isHidden());
    d.moveMouseTo(d.passwordField());
    QTRY_VERIFY(forPassword->isVisible());
    QVERIFY(forOperator->isHidden());
    // Onto the button beside the field: nothing changes, so it can be clicked.
    d.moveMouseTo(forPassword);
    QVERIFY(forPassword->isVisible());
    // The picture fills the form, so this is also the point (100, 300) of the form.
    d.moveMouseTo(m_form->findChild<QLabel *>(u"Image1"_s), QPoint(100, 300));
    QTRY_VERIFY(forPassword->isHidden());
    QVERIFY(forOperator->isHidden());
}

// Opens the keyboard as an operator would and checks it row by row against the expected captions.
void TestLogin::keyboardLayout()
{
    const auto d = driver();
    d.moveMouseTo(d.operatorField());
    QTRY_VERIFY(d.button("SpeedButton5")->isVisible());
    QTest::mouseClick(d.button("SpeedButton5"), Qt::LeftButton);
    SmartKeyBoard *keyboard = d.keyboard();
    QVERIFY(keyboard->isVisible());
    // The rows below add up to this number: 14 + 13 + 13 + 13 + 2 = 55.
    QCOMPARE(keyboard->keys().size(), 55);

    const QList<QStringList> rows{
        u"清空 1 2 3 4 5 6 7 8 9 0 - = 关闭"_s.split(u' '),
        u"Tab q w e r t y u i o p [ ]"_s.split(u' '),
        u"Caps a s d f g h j k l ; ' Enter"_s.split(u' '),
        u"Shift z x c v b n m , . / \\ ←"_s.split(u' '),
        u"切换输入法 空格"_s.split(u' '),
    };
    // Starts below zero so that a first row at top 0 still passes the comparison.
    int previousTop = -1;
    for (const QStringList &row : rows) {
        const int top = keyboard->key(row.first())->geometry().top();
        QVERIFY(top > previousTop);
        for (const QString &caption : row) {
            QToolButton *key = keyboard->key(caption);
            QVERIFY2(key, qPrintable(caption));
            QCOMPARE(key->geometry().top(), top);
            QCOMPARE(key->text(), caption);
            // A key that took the focus on a click would pull it out of the field being typed
            // into.
            QCOMPARE(key->focusPolicy(), Qt::NoFocus);
        }
        previousTop = top;
    }
    const QRect letter = keyboard->key(u"q"_s)->geometry();
    // More than one and a half times the height of a letter key. The product is formed before the
    // integer division: a letter height of 25 gives 75 / 2 = 37, so 38 is enough.
    QVERIFY(keyboard->key(u"关闭"_s)->height() > 3 * letter.height() / 2);
    QVERIFY(keyboard->key(u"空格"_s)->width() > 5 * letter.width());
}

// Types "admin" into the operator field, then works through the table of keys in the password
// field and finally logs in with the keyboard's own Enter.
void TestLogin::keyboardTypesIntoBothFields()
{
    const auto d = driver();
    d.moveMouseTo(d.operatorField());
    QTRY_VERIFY(d.button("SpeedButton5")->isVisible());
    QTest::mouseClick(d.button("SpeedButton5"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), d.operatorField());
    for (const QString &key : {u"a"_s, u"d"_s, u"m"_s, u"i"_s, u"n"_s})
        d.pressKey(key);
    QCOMPARE(d.operatorField()->text(), u"admin"_s);

    // The keyboard stays open; a click into the other field is enough to redirect its keys.
    QTest::mouseClick(d.passwordField(), Qt::LeftButton);
    QLineEdit *password = d.passwordField();
    // Each step gives a key and the password text expected after it. Shift holds for one
    // character: "q" gives "Q", the next "q" stays small. Caps holds until pressed again, and
    // Shift under Caps turns the letter small, so "QW" becomes "QWw". With Caps off, Shift and "1"
    // give "!", and the next "1" is a digit. The input method key changes no text. The last text
    // is " admin", whose leading blank does not stop the log-in.
    const struct {
        const char16_t *key;
        const char16_t *textAfter;
    } steps[] = {
        {u"Shift", u""},   {u"q", u"Q"},       {u"q", u"Qq"},         {u"←", u"Q"},
        {u"Caps", u"Q"},   {u"w", u"QW"},      {u"Shift", u"QW"},     {u"w", u"QWw"},
        {u"Caps", u"QWw"}, {u"Shift", u"QWw"}, {u"1", u"QWw!"},       {u"1", u"QWw!1"},
        {u"清空", u""},    {u"空格", u" "},    {u"切换输入法", u" "}, {u"a", u" a"},
        {u"d", u" ad"},    {u"m", u" adm"},    {u"i", u" admi"},      {u"n", u" admin"},
    };
    for (const auto &step : steps) {
        d.pressKey(QString::fromUtf16(step.key));
        QCOMPARE(password->text(), QString::fromUtf16(step.textAfter));
        QCOMPARE(QApplication::focusWidget(), password);
    }
    QCOMPARE(d.operatorField()->text(), u"admin"_s);
    // The keyboard's Enter is the password field's Enter: it logs in.
    DialogRecorder dialogs;
    d.pressKey(u"Enter"_s);
    // On failure the texts of the unexpected message boxes appear in the test report.
    QVERIFY2(dialogs.calls.isEmpty(), qPrintable(dialogs.texts().join(u'|')));
    expectLoggedIn(u"admin"_s);
}

// The keyboard can be closed by its own key or by a second click on the button that opened it.
void TestLogin::keyboardButtonsToggle()
{
    const auto d = driver();
    d.moveMouseTo(d.passwordField());
    QTRY_VERIFY(d.button("SpeedButton4")->isVisible());
    QTest::mouseClick(d.button("SpeedButton4"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), d.passwordField());
    QVERIFY(d.keyboard()->isVisible());
    d.pressKey(u"关闭"_s);
    QVERIFY(d.keyboard()->isHidden());
    // After closing by the keyboard's own key, one click must open it again, so the button has to
    // go by whether the keyboard is visible and not by its own last click.
    QTest::mouseClick(d.button("SpeedButton4"), Qt::LeftButton);
    QVERIFY(d.keyboard()->isVisible());
    QTest::mouseClick(d.button("SpeedButton4"), Qt::LeftButton);
    QVERIFY(d.keyboard()->isHidden());
}

// The password is still empty here. An attempt to log in would bring up a message, so the empty
// recorder shows that Enter made none.
void TestLogin::enterInOperatorFieldMovesFocus()
{
    const auto d = driver();
    DialogRecorder dialogs;
    d.type(d.operatorField(), u"admin"_s);
    QTest::keyClick(d.operatorField(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), d.passwordField());
    QVERIFY(dialogs.calls.isEmpty());
    QVERIFY(m_form->isVisible());
}

// LoadSpList follows the check box at once, not only at log-in.
void TestLogin::checkBoxSetsLoadSpList()
{
    // Cleared first, so that the true value below can only come from the constructor of the second
    // dialog.
    LoadSpList = false;
    TLoginFrm another;
    QVERIFY(LoadSpList);

    const auto d = driver();
    auto *box = m_form->findChild<QCheckBox *>(u"cxCheckBox1"_s);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!LoadSpList);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(LoadSpList);
    // The third click leaves the box off, and the log-in must keep it that way.
    QTest::mouseClick(box, Qt::LeftButton);
    d.fill(u"admin"_s, u"admin"_s);
    d.clickLogIn();
    expectLoggedIn(u"admin"_s);
    QVERIFY(!LoadSpList);
}

// Escape has to leave the dialog open, so the result checked at the end comes from the exit
// button.
void TestLogin::exitButton()
{
    const auto d = driver();
    QTest::keyClick(d.operatorField(), Qt::Key_Escape);
    QVERIFY(m_form->isVisible());
    QTest::mouseClick(d.button("SpeedButton2"), Qt::LeftButton);
    QCOMPARE(m_form->result(), int(mrNo));
    QVERIFY(m_form->isHidden());
}

// The first three columns are what is typed, the last two what the session must hold afterwards.
// The names and types must match the QFETCH lines in logIn().
void TestLogin::logIn_data()
{
    QTest::addColumn<QString>("operatorNo");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("opId");
    QTest::addColumn<QString>("opName");
    QTest::newRow("click") << u"admin"_s << u"admin"_s << false << u"admin"_s << u"系统管理员"_s;
    QTest::newRow("enter") << u"op1"_s << u"op1"_s << true << u"op1"_s << u"张晓明"_s;
    // Both entries are trimmed: "  admin  " finds the account admin, and " admin  " fits the
    // digest of "admin".
    QTest::newRow("blanks around both")
        << u"  admin  "_s << u" admin  "_s << true << u"admin"_s << u"系统管理员"_s;
    // A state of NULL does not count as disabled.
    QTest::newRow("null state, name trimmed")
        << u"nostate"_s << u"nostate"_s << false << u"nostate"_s << u"无状态"_s;
    QTest::newRow("empty password") << u"nopass"_s << u""_s << true << u"nopass"_s << u"空密码"_s;
    // The blanks stored around the digest are ignored when it is compared.
    QTest::newRow("stored digest with blanks")
        << u"padded"_s << u"padded"_s << false << u"padded"_s << u"留白"_s;
    QTest::newRow("quote in operator number")
        << u"o'brien"_s << u"o'brien"_s << false << u"o'brien"_s << u"引号"_s;
}

void TestLogin::logIn()
{
    QFETCH(QString, operatorNo);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(QString, opId);
    QFETCH(QString, opName);
    const auto d = driver();
    DialogRecorder dialogs;
    d.submit(operatorNo, password, byEnter);
    QVERIFY2(dialogs.calls.isEmpty(), qPrintable(dialogs.texts().join(u'|')));
    expectLoggedIn(opId);
    QCOMPARE(SysInfo.OpName, opName);
    // The same default that the "no file" row of isRfid() expects.
    QCOMPARE(SysInfo.IsRFID, u"1"_s);
}

// Without a file or without the key the value is "1". The last row writes the section in small
// letters, the key in capitals and blanks around the value, and "0" must still be read.
void TestLogin::isRfid_data()
{
    QTest::addColumn<QByteArray>("config"); // empty: no config/config.ini
    QTest::addColumn<QString>("isRfid");
    QTest::newRow("no file") << QByteArray() << u"1"_s;
    QTest::newRow("no key") << QByteArray("[RFID]\r\nOther=0\r\n") << u"1"_s;
    QTest::newRow("blanks around") << QByteArray("[rfid]\r\nISRFID =  0 \r\n") << u"0"_s;
}

void TestLogin::isRfid()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, isRfid);
    const QString file = m_shell->filePath(u"config/config.ini"_s);
    // Removes what may be left in the directory, so that the "no file" row really runs without a
    // file.
    QFile::remove(file);
    if (!config.isEmpty()) {
        QVERIFY(QDir(m_shell->dir()).mkpath(u"config"_s));
        // The destructor closes the file at the end of this block, so its content is on disk
        // before the log-in reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(config);
    }
    const auto d = driver();
    d.fill(u"admin"_s, u"admin"_s);
    d.clickLogIn();
    // Removed before the checks, since a failed check would leave the function and the file would
    // affect later tests. The value compared below must therefore have been read during the
    // log-in.
    QFile::remove(file);
    expectLoggedIn(u"admin"_s);
    QCOMPARE(SysInfo.IsRFID, isRfid);
}

// An unknown or disabled operator sends the focus back to the operator field, a wrong password to
// the password field.
void TestLogin::refused_data()
{
    QTest::addColumn<QString>("operatorNo");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusToOperator");
    const QString unknown = u"无效的用户，请核查！"_s;
    const QString disabled = u"此用户已经被停用，请核实！"_s;
    const QString wrong = u"密码错误！请重新输入！！"_s;
    QTest::newRow("unknown") << u"nobody"_s << u"admin"_s << true << unknown << true;
    // An empty number gets no message of its own and is treated as unknown.
    QTest::newRow("empty operator") << u""_s << u""_s << false << unknown << true;
    QTest::newRow("disabled") << u"off1"_s << u"off1"_s << false << disabled << true;
    // The disabled state is reported even though the password is wrong as well.
    QTest::newRow("disabled, wrong password") << u"off1"_s << u"x"_s << true << disabled << true;
    QTest::newRow("wrong password") << u"admin"_s << u"admin1"_s << true << wrong << false;
    QTest::newRow("empty password") << u"admin"_s << u""_s << false << wrong << false;
    QTest::newRow("password case") << u"admin"_s << u"ADMIN"_s << false << wrong << false;
    // The password is right, but the comparison of digests is case-sensitive and the stored one is
    // in capitals.
    QTest::newRow("upper-case digest") << u"upper"_s << u"upper"_s << true << wrong << false;
    // Hostile operator numbers find nobody: none of them can change the statement.
    QTest::newRow("or 1=1") << u"' or '1'='1"_s << u"admin"_s << false << unknown << true;
    QTest::newRow("comment") << u"admin'--"_s << u"admin"_s << false << unknown << true;
    QTest::newRow("comment, blank") << u"admin' -- "_s << u"admin"_s << true << unknown << true;
    // Put into the statement as it stands, this text would fetch the row of admin, whose digest
    // the password "admin" fits.
    QTest::newRow("union")
        << u"x' union select OpID, OpName, PASSWORD, 0 from Users where OpID = 'admin"_s
        << u"admin"_s << false << unknown << true;
    // If the deletion were carried out, the log-in as admin at the end of refused() would fail.
    QTest::newRow("second statement")
        << u"x'; delete from Users; --"_s << u"admin"_s << true << unknown << true;
}

void TestLogin::refused()
{
    QFETCH(QString, operatorNo);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    QFETCH(QString, message);
    QFETCH(bool, focusToOperator);
    const auto d = driver();
    DialogRecorder dialogs;
    d.submit(operatorNo, password, byEnter);
    // Compares the whole list, so exactly one message may have appeared. This also guarantees that
    // first() below has an element.
    QCOMPARE(dialogs.texts(), QStringList{message});
    QCOMPARE(dialogs.calls.first().type, DlgType::Error);
    QCOMPARE(dialogs.calls.first().buttons, DlgButtons::Yes);
    QVERIFY(m_form->isVisible());
    QCOMPARE(QApplication::focusWidget(), focusToOperator ? d.operatorField() : d.passwordField());
    QVERIFY(SysInfo.OpID.isEmpty());

    // The dialog stays usable, and the Users table is as it was.
    d.fill(u"admin"_s, u"admin"_s);
    d.clickLogIn();
    // Still one: the second attempt succeeded without a further message.
    QCOMPARE(dialogs.calls.size(), 1);
    expectLoggedIn(u"admin"_s);
}

// The look-up fails on the server while the link itself is up. The dialog must report that and
// allow another attempt.
void TestLogin::lookupFailsWithCode()
{
    const auto d = driver();
    DialogRecorder dialogs;
    {
        // The database stays unusable for as long as this object lives, so the failing attempt and
        // its checks share its block.
        UnopenableDatabase broken(m_shell->server);
        QVERIFY(broken.ok());
        d.submit(u"admin"_s, u"admin"_s, true);
        QCOMPARE(dialogs.texts(), QStringList{u"连接WMS数据库失败！"_s});
        QCOMPARE(dialogs.calls.first().type, DlgType::Error);
        QCOMPARE(dialogs.calls.first().buttons, DlgButtons::Yes);
        QVERIFY(m_form->isVisible());
        QCOMPARE(QApplication::focusWidget(), d.passwordField());
    }
    // Another attempt, once the server has its database again.
    d.clickLogIn();
    // The second attempt only clicked the button, so the number and password typed before the
    // failure must have stayed in the fields.
    QCOMPARE(dialogs.calls.size(), 1);
    expectLoggedIn(u"admin"_s);
}

// Leaves the link closed. As the last slot it runs last; a test added after it would have to open
// the link itself.
void TestLogin::linkOffline()
{
    TSocketConnection *link = TWMSDMSERVER::ensure()->SocketServer;
    QVERIFY(link->Connected());
    link->Close();
    const auto d = driver();
    DialogRecorder dialogs;
    d.fill(u"admin"_s, u"admin"_s);
    d.clickLogIn();
    // Reaches the application's error display; the dialog stays open.
    QCOMPARE(dialogs.texts(), QStringList{u"系统处于离线状态，稍后系统将进行连接..."_s});
    QCOMPARE(dialogs.calls.first().type, DlgType::Error);
    QVERIFY(m_form->isVisible());
    // Neither mrOk nor mrNo has been set, as the attempt ended without closing the dialog.
    QCOMPARE(m_form->result(), 0);
    // The dialog never reopens the link itself.
    QTest::keyClick(d.passwordField(), Qt::Key_Return);
    QCOMPARE(dialogs.calls.size(), 2);
    QVERIFY(!link->Connected());
    QVERIFY(SysInfo.OpID.isEmpty());
}

WMS_TEST_MAIN(TestLogin)
#include "tst_login.moc"
