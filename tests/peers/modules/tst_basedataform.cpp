// The generic base-data form against the real server: the operator's changes reach the
// table exactly as typed, failures are shown, and the cache refresh is offered.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

// Drives the form through its widgets and then checks the tables over the test's own link, so a
// wrong display cannot hide a wrong save. The main form lives for the whole run, while init and
// cleanup give each case its own server and link. Row counts and texts in the cases rely on the
// data that a freshly started server holds.
class tst_BaseDataForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void changeIsStoredAsTyped_data();
    void changeIsStoredAsTyped();
    void addAndDelete();
    void failureIsShown_data();
    void failureIsShown();
    void numberColumnRefusesText();
    void passwordsAreNeverShown_data();
    void passwordsAreNeverShown();
    void closingWithChangesAsks();
    void reloadWithChangesAsks();

private:
    QWidget *open(const char *formClass);
    QTableView *grid() const { return m_form->findChild<QTableView *>(u"Grid"_s); }
    int rowOf(const QString &key) const;
    int columnOf(const QString &caption) const;
    void type(int row, int column, const QString &text);
    void click(const QString &button) { m_form->findChild<QPushButton *>(button)->click(); }
    QString cell(const QString &sql);

    AppServerFixture m_server;
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
    // The form can be destroyed while a case still runs, on closing; the pointer then turns null,
    // which closingWithChangesAsks waits for.
    QPointer<QWidget> m_form;
};

void tst_BaseDataForm::initTestCase()
{
    m_main = new TestMainForm;
}

void tst_BaseDataForm::init()
{
    QString why;
    // The server must run before the link is made, since the link takes its port. A failure here
    // ends init, and the case is not run.
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_link = new TestServerLink(m_server.port());
    // Reset because the main form is shared, so that a case can expect an exact number of
    // refreshes.
    m_main->refreshCalls = 0;
}

void tst_BaseDataForm::cleanup()
{
    m_main->area->closeAllSubWindows();
    // A form with unsaved changes may refuse to close, as after failureIsShown; what is left is
    // deleted here. This comes before the link is deleted, so no form outlives it.
    qDeleteAll(m_main->area->subWindowList());
    delete m_link;
    m_server.stop();
    // The two calls cover both a folder and a single file at that path.
    QDir(m_server.databasePath()).removeRecursively();
    QFile::remove(m_server.databasePath());
}

void tst_BaseDataForm::cleanupTestCase()
{
    delete m_main;
}

QWidget *tst_BaseDataForm::open(const char *formClass)
{
    // Replaces the pointer without closing an earlier form, which stays in the MDI area until
    // cleanup.
    m_form = NewForm(u"WmsBaseData.so"_s, formClass);
    return m_form;
}

// Compares the shown text of the first column, and gives -1 when nothing matches. Ask again after
// an insertion, a deletion or a reload, as the row may have moved.
int tst_BaseDataForm::rowOf(const QString &key) const
{
    const auto *model = grid()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() == key)
            return r;
    }
    return -1;
}

int tst_BaseDataForm::columnOf(const QString &caption) const
{
    const auto *model = grid()->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    }
    return -1;
}

void tst_BaseDataForm::type(int row, int column, const QString &text)
{
    // A failure here leaves this helper but not its caller: the case is marked as failed and still
    // runs on.
    QVERIFY(TypeIntoCell(grid(), row, column, text));
}

QString tst_BaseDataForm::cell(const QString &sql)
{
    const WmsRows rows = Select(*m_link, sql);
    // The marker tells a missing row from an empty value. A failed select gives it as well, with a
    // warning in the log.
    return rows.rows.isEmpty() ? u"<no row>"_s : rows.rows.first().value(0).toString();
}

void tst_BaseDataForm::changeIsStoredAsTyped_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"墨绿"_s;
    // Single, doubled and double quotes together show a value that is escaped twice or not at all.
    QTest::newRow("quotes") << u"O'Brien''s \"藏青\""_s;
    QTest::newRow("statement end") << u"x'; drop table CD_Guige1; --"_s;
    QTest::newRow("closing paren") << u"x'); delete from CD_CK; --"_s;
    // These would be swallowed or filled in if the value passed through QString::arg or were taken
    // for bound parameters.
    QTest::newRow("placeholders") << u"%1 %2 ? :name"_s;
    QTest::newRow("brackets and comment") << u"[a] `b` /* c */"_s;
}

void tst_BaseDataForm::changeIsStoredAsTyped()
{
    QFETCH(QString, value);
    QVERIFY(open("TGuige1"));
    const int row = rowOf(u"03"_s);
    QVERIFY(row >= 0);
    type(row, columnOf(u"颜色"_s), value);
    // The edit has to be pending before the save; otherwise the later checks would say nothing
    // about btnSave.
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"共 8 条记录，有未保存的修改"_s);
    click(u"btnSave"_s);

    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"保存成功。是否立即更新本地基础资料？"_s);
    QVERIFY(Answer(box, u"是"_s));
    QCOMPARE(m_main->refreshCalls, 1);

    QCOMPARE(cell(u"select Guige1MC from CD_Guige1 where Guige1DM = '03'"_s), value);
    // Unchanged counts show that the text was stored as a value and did not run as a statement.
    QCOMPARE(cell(u"select count(*) from CD_Guige1"_s), u"8"_s);
    QCOMPARE(cell(u"select count(*) from CD_CK"_s), u"4"_s);
    // The grid shows the rows read again.
    QCOMPARE(grid()->model()->index(rowOf(u"03"_s), columnOf(u"颜色"_s)).data().toString(), value);
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"共 8 条记录"_s);
}

void tst_BaseDataForm::addAndDelete()
{
    QVERIFY(open("TCOUNTRY"));
    click(u"btnAdd"_s);
    // The new row is expected at the end of the grid.
    const int added = grid()->model()->rowCount() - 1;
    type(added, columnOf(u"国家代码"_s), u"FR"_s);
    type(added, columnOf(u"国家名称"_s), u"法国"_s);
    // The row is looked up after the insertion, and made current because btnDelete takes no row of
    // its own.
    grid()->setCurrentIndex(grid()->model()->index(rowOf(u"KR"_s), 0));
    click(u"btnDelete"_s);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"确定删除这条记录吗？"_s);
    QVERIFY(Answer(box, u"是"_s));
    // One save carries both the insertion and the deletion.
    click(u"btnSave"_s);
    box = OpenMessage(m_form);
    QVERIFY(box);
    QVERIFY(Answer(box, u"否"_s));
    // Answering 否 declines the refresh, not the save, as the statements below confirm.
    QCOMPARE(m_main->refreshCalls, 0);

    QCOMPARE(cell(u"select CountryMC from CD_COUNTRY where CountryDM = 'FR'"_s), u"法国"_s);
    QCOMPARE(cell(u"select CountryMC from CD_COUNTRY where CountryDM = 'KR'"_s), u"<no row>"_s);
    // FR came in and KR went out, so the count is the same as before.
    QCOMPARE(cell(u"select count(*) from CD_COUNTRY"_s), u"4"_s);
    // Tables outside the cache are saved without the refresh offer.
    QVERIFY(open("TWMSSYSFRM"));
    type(0, columnOf(u"参数值"_s), u"45"_s);
    click(u"btnSave"_s);
    // The search starts at the new form, so a box of the earlier one would not be found.
    QVERIFY((box = OpenMessage(m_form)));
    QCOMPARE(box->text(), u"保存成功。"_s);
}

void tst_BaseDataForm::failureIsShown_data()
{
    QTest::addColumn<bool>("serverDown");
    QTest::newRow("statement fails") << false;
    QTest::newRow("server down") << true;
}

void tst_BaseDataForm::failureIsShown()
{
    QFETCH(bool, serverDown);
    QVERIFY(open("TGuige2"));
    click(u"btnAdd"_s);
    // An existing code: the insert breaks the key.
    type(grid()->model()->rowCount() - 1, columnOf(u"尺码代码"_s), u"XL"_s);
    // Stopped after the form has read its rows, so that the save is what fails.
    if (serverDown)
        m_server.stop();
    click(u"btnSave"_s);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    if (serverDown) {
        QVERIFY(!box->text().isEmpty());
        // With no server there is no code to report: the link returns -1 and the exception's text,
        // and that text must reach the operator instead of the ResultMessage wording.
        QVERIFY(!box->text().startsWith(u"服务器返回代码"_s));
    } else {
        // The link's ResultMessage builds this text from the server's code, here 3.
        QCOMPARE(box->text(), u"服务器返回代码3"_s);
    }
    QVERIFY(Answer(box, u"确定"_s));
    QCOMPARE(m_main->refreshCalls, 0);
    // Nothing was lost: the change waits for another try.
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"共 7 条记录，有未保存的修改"_s);
}

void tst_BaseDataForm::numberColumnRefusesText()
{
    QVERIFY(open("TGuige1"));
    const int column = columnOf(u"排序号"_s);
    // The editor still closes normally, so type succeeds; the refusal shows in the message box
    // that follows.
    type(0, column, u"第一"_s);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"“排序号”应为数字。"_s);
    QVERIFY(Answer(box, u"确定"_s));
    // The old value is back and, as the status shows, the refused entry does not count as a
    // change.
    QCOMPARE(grid()->model()->index(0, column).data().toString(), u"1"_s);
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"共 8 条记录"_s);
}

void tst_BaseDataForm::passwordsAreNeverShown_data()
{
    QTest::addColumn<QByteArray>("formClass");
    QTest::addColumn<int>("columns");
    // The exact column count makes the case fail when a column is added to the form, whatever its
    // caption.
    QTest::newRow("operators") << QByteArray("TUsersFrm") << 11;
    QTest::newRow("system information") << QByteArray("TSYSINFOFRM") << 17;
}

void tst_BaseDataForm::passwordsAreNeverShown()
{
    QFETCH(QByteArray, formClass);
    QFETCH(int, columns);
    QVERIFY(open(formClass.constData()));
    const auto *model = grid()->model();
    QCOMPARE(model->columnCount(), columns);
    for (int c = 0; c < model->columnCount(); ++c)
        QVERIFY(!model->headerData(c, Qt::Horizontal)
                     .toString()
                     .contains(u"pass"_s, Qt::CaseInsensitive));
    for (int r = 0; r < model->rowCount(); ++r) {
        // Looks at the content too, since a digest could stand under a harmless caption: 128 bits
        // written in hex take 32 characters.
        for (int c = 0; c < model->columnCount(); ++c)
            QVERIFY(model->index(r, c).data().toString().size() != 32); // no digest
    }
}

void tst_BaseDataForm::closingWithChangesAsks()
{
    QVERIFY(open("TGuige1"));
    type(0, columnOf(u"颜色"_s), u"纯黑"_s);
    // The form sits inside an MDI subwindow, and closing that is what the operator does.
    auto *sub = qobject_cast<QMdiSubWindow *>(m_form->parentWidget());
    sub->close();
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"有未保存的修改，关闭后将丢失。确定关闭吗？"_s);
    QVERIFY(Answer(box, u"否"_s));
    // After 否 the form must survive, or the second close would have nothing to act on.
    QVERIFY(m_form);
    sub->close();
    QVERIFY((box = OpenMessage(m_form)));
    QVERIFY(Answer(box, u"是"_s));
    // Destruction may come after the box is gone, so this waits instead of checking once.
    QTRY_VERIFY(m_form.isNull());
    // The stored colour shows that closing dropped the edit and did not save it.
    QCOMPARE(cell(u"select Guige1MC from CD_Guige1 where Guige1DM = '01'"_s), u"黑色"_s);
}

void tst_BaseDataForm::reloadWithChangesAsks()
{
    QVERIFY(open("TGuige1"));
    type(0, columnOf(u"颜色"_s), u"纯黑"_s);
    click(u"btnReload"_s);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"有未保存的修改，重新读取后将丢失。确定重新读取吗？"_s);
    QVERIFY(Answer(box, u"否"_s));
    // 否 must leave the typed text in the grid, not just keep the form open.
    QCOMPARE(grid()->model()->index(0, columnOf(u"颜色"_s)).data().toString(), u"纯黑"_s);
    click(u"btnReload"_s);
    QVERIFY((box = OpenMessage(m_form)));
    QVERIFY(Answer(box, u"是"_s));
    // 是 brings the stored colour back, and the status loses its mark of unsaved changes.
    QCOMPARE(grid()->model()->index(0, columnOf(u"颜色"_s)).data().toString(), u"黑色"_s);
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"共 8 条记录"_s);
}

WMS_TEST_MAIN(tst_BaseDataForm)
#include "tst_basedataform.moc"
