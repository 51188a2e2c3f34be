// The grids of the forms as a clerk works them, through the real forms against the real
// server: find, sort, the warehouse and state filters, the keys, scanning, the columns,
// printing to PDF and CSV.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

// Works the grids of the forms with key, mouse and input-method events and checks the outcome on
// screen, in written files and by SQL through m_link. The server, main form, link and home folder
// are made once and shared; init puts the operator's settings back and removes the kept
// configuration, and cleanup clears away windows and message boxes. open() must come first in a
// test, because the grid, findBox and column helpers read m_form. What a test saves on the server
// stays there for the tests after it unless the test deletes it.
class tst_Grids : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void findFilters_data();
    void findFilters();
    void sortByHeading_data();
    void sortByHeading();
    void warehouseAndStateFilters_data();
    void warehouseAndStateFilters();
    void newRowTakesTheTyping();
    void escapeAndDeleteAsk();
    void scanInTheFindBox_data();
    void scanInTheFindBox();
    void scanIntoDocumentLines();
    void documentLinesFoundSortedAndKept();
    void typedLocationFits();
    void boxCodeIntoLines_data();
    void boxCodeIntoLines();
    void propertyHeadingsAndNumbers();
    void widthsFittedThenKeptPerOperator();
    void widthsKeptBeforeStillCount();
    void widthsNotKeptAreToldOnce();
    void printListToPdf();
    void printDocumentToPdf();
    void reportShowsZeroAndExportsAsShown();
    void fullDiskIsNoSuccess_data();
    void fullDiskIsNoSuccess();
    void reportParametersAreBound_data();
    void reportParametersAreBound();

private:
    QWidget *open(const QString &library, const char *formClass);
    QTableView *grid(const QString &name = u"Grid"_s) const
    {
        return m_form->findChild<QTableView *>(name);
    }
    // Each grid sits in a container named after it with "View" added, and the find box has the
    // same name in each of them. Searching from the container keeps another grid's box from being
    // returned. The container must exist, as it is used without a check.
    QLineEdit *findBox(const QString &gridName = u"Grid"_s) const
    {
        return m_form->findChild<QWidget *>(gridName + u"View"_s)->findChild<QLineEdit *>(u"edtFind"_s);
    }
    int columnOf(const QString &caption, const QString &gridName = u"Grid"_s) const;
    // Whether a cell editor of the grid is open.
    bool editing() const
    {
        // A closed editor can linger hidden until its deferred deletion, so being visible is what
        // counts, not being found.
        for (const QLineEdit *editor : grid()->findChildren<QLineEdit *>()) {
            if (editor->isVisible())
                return true;
        }
        return false;
    }
    QStringList column(int c, const QString &gridName = u"Grid"_s) const;
    // The first value of the first row. A select without rows gives an empty string, which toInt()
    // turns into 0.
    QString cell(const QString &sql) { return Select(*m_link, sql).rows.value(0).value(0).toString(); }
    // Keys as a keyboard or a scanner sends them, each with its time in milliseconds.
    static void sendKeys(QWidget *target, const QString &text, qint64 startMs, int stepMs);
    static void typeChinese(QWidget *target, const QString &text);
    // Keys one by one to whatever has the focus, as from a keyboard.
    static void typeKeys(const QString &text)
    {
        // The focus is looked up again for every character: the first key typed on a cell opens an
        // editor, and the rest must go to that editor. Only characters within Latin-1 can be sent
        // this way.
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void clickHeading(QTableView *view, int column);
    // Drags the right edge of a heading by dx, as the operator widens a column.
    static void dragEdge(QHeaderView *header, int section, int dx);
    // A new 入库商品上架单, the cursor in its lines (nullptr when it does not get there).
    QTableView *newDocumentLines();
    // Empty when the goods code is not in the list, so a test can check its data before scanning.
    QString barcode(const QString &spdm)
    {
        return cell(u"select BarCode from CD_SpList where SPDM = '%1'"_s.arg(spdm));
    }
    // A code as the scanner sends it, each scan later than the last.
    void scan(QTableView *lines, const QString &code)
    {
        // A 13-digit barcode at 5 ms a key ends with its Return 65 ms after the first digit, and
        // the next scan starts 10 seconds later on this clock. No two scans can run together, and
        // the test does not really wait.
        sendKeys(lines, code, m_scanClock, 5);
        m_scanClock += 10'000;
    }
    // Clicks the button, saves through the file dialog it opens into path and returns the
    // message that follows; suggested gets the dialog's own proposal.
    QMessageBox *saveThrough(const QString &button, const QString &dialogName, const QString &path,
                             QString *suggested);
    static QString pdfText(const QString &path);

    QTemporaryDir m_home;
    AppServerFixture m_server;
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
    QPointer<QWidget> m_form;
    // A copy taken before the first test, from which init restores whatever a test changed.
    TSYSINFO m_defaultInfo;
    // Never set back, so the time stamps keep growing from one test to the next.
    qint64 m_scanClock = 5'000'000;
};

void tst_Grids::initTestCase()
{
    // The operator's documents folder, where the save dialogs open: a folder of the test's.
    QVERIFY(m_home.isValid());
    QDir(m_home.path()).mkpath(u"文档"_s);
    QFile dirs(m_home.filePath(u"user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + m_home.filePath(u"文档"_s).toUtf8() + "\"\n");
    // Closing writes the buffered line out. QStandardPaths reads the file by its path and would
    // otherwise find it empty.
    dirs.close();
    // QStandardPaths looks for user-dirs.dirs in this folder. The comparison after it proves the
    // redirection before any save dialog depends on it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
             m_home.filePath(u"文档"_s));
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_main = new TestMainForm;
    // Headings are clicked and dragged at positions in the viewport, so the columns a test touches
    // have to lie within the visible width.
    m_main->resize(1200, 800);
    m_defaultInfo = m_main->info;
    m_link = new TestServerLink(m_server.port());
}

void tst_Grids::init()
{
    // Tests set the warehouse, the operator and the property names here before they open a form.
    m_main->info = m_defaultInfo;
    // Scanner settings or column widths left by one test would change what counts as a scan, or
    // how wide a column starts, in the next. When the file does not exist, remove() just returns
    // false.
    QFile::remove(m_main->programFolder.filePath(u"config/config.ini"_s));
    QFile::remove(m_main->programFolder.filePath(u"config/GridLayout.ini"_s));
}

void tst_Grids::cleanup()
{
    // Deferred deletion, because a box may belong to a form that is deleted with its sub-window
    // below. Qt drops the pending deletion of an object that is already gone, so nothing is
    // deleted twice.
    for (QWidget *box : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(box))
            box->deleteLater();
    }
    qDeleteAll(m_main->area->subWindowList());
}

void tst_Grids::cleanupTestCase()
{
    delete m_main;
    delete m_link;
}

// Waits until the window is active, since a widget only has the focus in an active window and most
// tests go on to send keys. Returns nullptr when there is no form or the window does not become
// active in time.
QWidget *tst_Grids::open(const QString &library, const char *formClass)
{
    m_form = NewForm(library, formClass);
    if (m_form) {
        m_form->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form->window()))
            return nullptr;
    }
    return m_form;
}

// Finds a column by its exact heading, so tests do not depend on the order of columns. Returns -1
// when no heading matches, which some tests check for on purpose.
int tst_Grids::columnOf(const QString &caption, const QString &gridName) const
{
    const auto *model = grid(gridName)->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    }
    return -1;
}

QStringList tst_Grids::column(int c, const QString &gridName) const
{
    QAbstractItemModel *model = grid(gridName)->model();
    // A model may load its rows in portions, and rowCount() counts just the loaded ones. Fetching
    // to the end makes the list complete, and leaves the grid fully loaded as well.
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r)
        values.append(model->index(r, c).data().toString());
    return values;
}

// Sends each character as key events that carry made-up time stamps, then a Return. How fast the
// keys seem to come depends on stepMs alone, so the same helper plays a scanner at 5 ms and a slow
// typist at 200 ms, whatever the speed of the machine.
void tst_Grids::sendKeys(QWidget *target, const QString &text, qint64 startMs, int stepMs)
{
    qint64 ms = startMs;
    const auto event = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &chars) {
        QKeyEvent e(type, key, modifiers, chars);
        e.setTimestamp(quint64(ms));
        // Asked for each event, because the first key can open an editor that takes the focus. The
        // target serves only when nothing has the focus.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &e);
    };
    const auto send = [&](int key, const QString &chars) {
        // A capital comes with Shift pressed before it, from a scanner as from a keyboard.
        const bool shifted = chars.front().isUpper();
        if (shifted)
            event(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {});
        const Qt::KeyboardModifiers modifiers = shifted ? Qt::ShiftModifier : Qt::NoModifier;
        event(QEvent::KeyPress, key, modifiers, chars);
        event(QEvent::KeyRelease, key, modifiers, chars);
        if (shifted)
            event(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {});
        // The clock moves once per character, so Shift, press and release share one stamp. The
        // Return comes at startMs plus the length times stepMs.
        ms += stepMs;
    };
    // Works for letters, digits and the hyphen: 'b' becomes Key_A + 1, and '-' becomes Key_A + (45
    // - 65) = 45, which is Key_Minus. A character whose key code differs from its own code would
    // need a case of its own.
    for (const QChar c : text)
        send(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'),
             QString(c));
    send(Qt::Key_Return, u"\r"_s);
}

void tst_Grids::typeChinese(QWidget *target, const QString &text)
{
    // Chinese text reaches a widget as a commit from the input method, not as key presses. The
    // event goes straight to the target, whether or not it has the focus.
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(target, &input);
}

void tst_Grids::clickHeading(QTableView *view, int column)
{
    QHeaderView *header = view->horizontalHeader();
    // The middle of the heading, away from the edges, where a press would start a resize instead
    // of a sort.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void tst_Grids::dragEdge(QHeaderView *header, int section, int dx)
{
    // The last pixel of the section lies within the header's grip for resizing. Press, move and
    // release are all needed for the header to take it as a drag.
    const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + dx, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + dx, y));
}

QTableView *tst_Grids::newDocumentLines()
{
    if (!open(u"WmsInOut.so"_s, "TBillKWListFrm"))
        return nullptr;
    m_form->findChild<QPushButton *>(u"btnNew"_s)->click();
    QTableView *lines = grid(u"gridDetail"_s);
    // The focus may arrive only after further events, and sendKeys types into whatever has it.
    // Going on too early would send the first scan elsewhere.
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == lines; }) ? lines : nullptr;
}

// Returns nullptr at whichever step fails, so callers check the result before using it. The
// suggested name is filled in only once the dialog is up.
QMessageBox *tst_Grids::saveThrough(const QString &button, const QString &dialogName,
                                    const QString &path, QString *suggested)
{
    m_form->findChild<QPushButton *>(button)->click();
    QFileDialog *dialog = nullptr;
    // The search starts after click() has returned, so the form has to show its dialog without
    // blocking. It must also be Qt's own dialog, because the steps below look for widgets inside
    // it.
    if (!QTest::qWaitFor([&] {
            return (dialog = m_form->findChild<QFileDialog *>(dialogName)) && dialog->isVisible();
        }) ||
        !dialog->testOption(QFileDialog::DontUseNativeDialog))
        return nullptr;
    *suggested = dialog->selectedFiles().value(0);
    // Chinese, down to the headings of the file list.
    const auto *files = dialog->findChild<QAbstractItemView *>(u"treeView"_s);
    if (!files || files->model()->headerData(0, Qt::Horizontal).toString() != u"名称"_s)
        return nullptr;
    // Replaces the proposed name, which has been read before this.
    dialog->selectFile(path);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    for (QAbstractButton *b : buttons->buttons()) {
        // The button is found by role and by label together, so a save button without its Chinese
        // text counts as a failure.
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole && b->text() == u"保存"_s) {
            b->click();
            return OpenMessage(m_form);
        }
    }
    return nullptr;
}

QString tst_Grids::pdfText(const QString &path)
{
    QProcess text;
    // Needs the pdftotext program. -layout keeps the columns of a table side by side, and the
    // final "-" sends the text to standard output.
    text.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    // A failed or overlong run gives an empty text. A check that something is not in it would then
    // pass, so tests first check for text that must be there.
    if (!text.waitForFinished(20000) || text.exitCode() != 0)
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

void tst_Grids::findFilters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("condition"); // the same rows by SQL
    QTest::newRow("name") << u"修身"_s << true << u"SPMC like '%修身%'"_s;
    QTest::newRow("colour") << u"黑色"_s << true << u"Guige1MC like '%黑色%'"_s;
    // Typed in lower case while the condition has capitals: the find box must ignore case.
    QTest::newRow("style code, lower case") << u"jx2400001"_s << false
                                            << u"SPDM like '%JX2400001%'"_s;
    QTest::newRow("one barcode") << u"6910000000051"_s << false << u"BarCode = '6910000000051'"_s;
    // The two words match in different columns, so a row counts when each word is found somewhere
    // in it.
    QTest::newRow("two words, each somewhere")
        << u"修身 黑色"_s << true << u"SPMC like '%修身%' and Guige1MC like '%黑色%'"_s;
    // The condition is true for no row, so the grid must be empty and the label must say 0.
    QTest::newRow("nothing") << u"没有这种商品"_s << true << u"1 = 0"_s;
}

void tst_Grids::findFilters()
{
    QFETCH(QString, text);
    QFETCH(bool, chinese);
    QFETCH(QString, condition);
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    // The count from the server is the measure for the whole list, before the search and after the
    // box is emptied.
    const int all = cell(u"select count(*) from CD_SpList"_s).toInt();
    QCOMPARE(column(0).size(), all);
    // Ctrl+F from the grid goes to the find box.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findBox()->hasFocus());
    if (chinese)
        typeChinese(findBox(), text);
    else
        QTest::keyClicks(findBox(), text);
    // Makes sure that the text arrived in the box, so that a lost key does not look like a wrong
    // search.
    QCOMPARE(findBox()->text(), text);

    QStringList expected;
    for (const QVariantList &row :
         Select(*m_link, u"select SPDM from CD_SpList where %1 order by SPDM"_s.arg(condition)).rows)
        expected.append(row.value(0).toString());
    QStringList shown = column(columnOf(u"商品编码"_s));
    // Takes the grid's own order out of the comparison; here it matters only which goods are
    // found.
    shown.sort();
    QCOMPARE(shown, expected);
    QCOMPARE(m_form->findChild<QLabel *>(u"lblFound"_s)->text(), u"找到 %1 条"_s.arg(expected.size()));
    // Emptied, the whole list is back.
    findBox()->clear();
    QCOMPARE(column(0).size(), all);
}

void tst_Grids::sortByHeading_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("kind");
    QTest::newRow("price, numbers") << u"单价"_s << u"number"_s;
    QTest::newRow("created, dates") << u"建档日期"_s << u"date"_s;
    QTest::newRow("name, by pinyin") << u"商品名称"_s << u"pinyin"_s;
}

void tst_Grids::sortByHeading()
{
    QFETCH(QString, caption);
    QFETCH(QString, kind);
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    const int c = columnOf(caption);
    QVERIFY(c >= 0);
    // What the order must be, from the values themselves.
    const auto expectedOrder = [&](QStringList values, bool descending) {
        // Numbers are compared by value, as by text "10" would come before "9". For pinyin nothing
        // is sorted here, since that order is checked by the first words below.
        if (kind == u"number"_s) {
            std::stable_sort(values.begin(), values.end(), [](const QString &a, const QString &b) {
                return a.toDouble() < b.toDouble();
            });
        } else if (kind == u"date"_s) {
            std::stable_sort(values.begin(), values.end(), [](const QString &a, const QString &b) {
                return QDateTime::fromString(a, u"yyyy-MM-dd HH:mm:ss"_s) <
                       QDateTime::fromString(b, u"yyyy-MM-dd HH:mm:ss"_s);
            });
        }
        if (descending)
            std::reverse(values.begin(), values.end());
        return values;
    };
    const QStringList before = column(c);
    // The first click on a heading has to sort upwards, the second downwards.
    clickHeading(grid(), c);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorSection(), c);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    const QStringList up = column(c);
    if (kind == u"pinyin"_s) {
        // The style words by their sound (jian, jing, kuan, xiu, xiu), not by their code
        // points (休 修 宽 简 经).
        QStringList words;
        // Notes a word only when it differs from the one before. If names with the same first word
        // were not together, that word would appear twice and the comparison would fail.
        for (const QString &name : up) {
            if (words.isEmpty() || words.last() != name.left(2))
                words.append(name.left(2));
        }
        QCOMPARE(words, (QStringList{u"简约"_s, u"经典"_s, u"宽松"_s, u"休闲"_s, u"修身"_s}));
    } else {
        QCOMPARE(up, expectedOrder(before, false));
        // With one and the same value in the whole column any order would pass.
        QVERIFY(up.first() != up.last());
    }
    clickHeading(grid(), c);
    QCOMPARE(grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QStringList down = column(c);
    // Turned round, the descending list must equal the ascending one. Equal values have equal
    // texts, so their order among themselves does not show.
    std::reverse(down.begin(), down.end());
    if (kind == u"pinyin"_s) {
        // Only the first words are compared, which leaves open how names with the same first word
        // follow each other.
        QStringList upWords = up, downWords = down;
        for (QString &w : upWords)
            w = w.left(2);
        for (QString &w : downWords)
            w = w.left(2);
        QCOMPARE(downWords, upWords);
    } else {
        QCOMPARE(down, up);
    }
}

void tst_Grids::warehouseAndStateFilters_data()
{
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QString>("warehouseName");
    QTest::addColumn<bool>("onlyCurrent");
    QTest::addColumn<QString>("state");
    // Of the transfers: 001 (approved) and 004 (new) in CK02, 002 (approved) and 003 (voided)
    // in CK01.
    QTest::addColumn<QStringList>("sequences");
    QTest::newRow("CK01") << u"CK01"_s << u"成品一号仓"_s << true << QString()
                          << QStringList{u"002"_s, u"003"_s};
    QTest::newRow("CK02") << u"CK02"_s << u"成品二号仓"_s << true << QString()
                          << QStringList{u"001"_s, u"004"_s};
    QTest::newRow("CK02, every warehouse")
        << u"CK02"_s << u"成品二号仓"_s << false << QString()
        << QStringList{u"001"_s, u"002"_s, u"003"_s, u"004"_s};
    // Both filters at once: CK02 has 001 and 004, and of these just 004 is new.
    QTest::newRow("CK02, new")
        << u"CK02"_s << u"成品二号仓"_s << true << u"新建"_s << QStringList{u"004"_s};
    QTest::newRow("CK01, approved")
        << u"CK01"_s << u"成品一号仓"_s << true << u"已审核"_s << QStringList{u"002"_s};
    // The state filter alone, over both warehouses.
    QTest::newRow("every warehouse, approved")
        << u"CK02"_s << u"成品二号仓"_s << false << u"已审核"_s
        << QStringList{u"001"_s, u"002"_s};
}

void tst_Grids::warehouseAndStateFilters()
{
    QFETCH(QString, warehouse);
    QFETCH(QString, warehouseName);
    QFETCH(bool, onlyCurrent);
    QFETCH(QString, state);
    QFETCH(QStringList, sequences);
    // Set before the form is opened, which shows this warehouse's name on its check box and starts
    // with the filter on.
    m_main->info.DefCKDM = warehouse;
    m_main->info.DefCKMC = warehouseName;
    QVERIFY(open(u"WmsStock.so"_s, "TStorageMoveFrm"));
    // The oldest of the demo's documents is 45 days old, beyond the default range of 30 days, so
    // the beginning is moved back to include 001.
    m_form->findChild<QDateEdit *>(u"dtpBegin"_s)->setDate(QDate::currentDate().addDays(-60));
    m_form->findChild<QPushButton *>(u"btnQuery"_s)->click();
    auto *only = m_form->findChild<QWidget *>(u"gridBillsView"_s)->findChild<QCheckBox *>(u"chkWarehouse"_s);
    QVERIFY(only->isVisible());
    QVERIFY(only->isChecked()); // on by default
    QCOMPARE(only->text(), u"只显示当前仓库（%1）"_s.arg(warehouseName));
    if (!onlyCurrent)
        QTest::mouseClick(only, Qt::LeftButton);
    if (!state.isEmpty()) {
        auto *states = m_form->findChild<QWidget *>(u"gridBillsView"_s)->findChild<QComboBox *>(u"cbState"_s);
        QCOMPARE(states->itemText(0), u"全部状态"_s);
        states->setCurrentIndex(states->findText(state));
    }
    QStringList shown;
    for (const QString &number : column(0, u"gridBills"_s))
        shown.append(number.right(3));
    QCOMPARE(shown, sequences);
    for (const QString &ckdm : column(columnOf(u"仓库代码"_s, u"gridBills"_s), u"gridBills"_s))
        QVERIFY(!onlyCurrent || ckdm == warehouse);
    // The form's count is of the documents shown, as the find box's.
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"共 %1 张单据"_s.arg(sequences.size()));
    const auto *found = m_form->findChild<QWidget *>(u"gridBillsView"_s)->findChild<QLabel *>(u"lblFound"_s);
    // The found label stays empty while no filter is at work. The condition before the question
    // mark is the whole "or", so either filter is enough for a count.
    QCOMPARE(found->text(), onlyCurrent || !state.isEmpty() ? u"找到 %1 条"_s.arg(sequences.size()) : QString());
}

void tst_Grids::newRowTakesTheTyping()
{
    QVERIFY(open(u"WmsBaseData.so"_s, "TCOUNTRY"));
    // The new row goes to the end, so the old row count is its index.
    const int before = grid()->model()->rowCount();
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier); // 新增
    QCOMPARE(grid()->model()->rowCount(), before + 1);
    QTRY_VERIFY(grid()->hasFocus());
    QCOMPARE(grid()->currentIndex().row(), before);
    QCOMPARE(grid()->currentIndex().column(), columnOf(u"国家代码"_s));
    // Typed straight in, Enter on to the next cell, then to the next row.
    typeKeys(u"FR"_s);
    // Sent to the editor, which has the focus by now, and not to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(grid()->currentIndex().column(), columnOf(u"国家名称"_s));
    QCOMPARE(grid()->currentIndex().row(), before);
    typeKeys(u"France"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!editing());
    QCOMPARE(grid()->currentIndex().row(), before); // the last row: nowhere further
    // Enter without an edit walks the cells of an earlier row.
    grid()->setCurrentIndex(grid()->model()->index(0, columnOf(u"国家代码"_s)));
    QTest::keyClick(grid(), Qt::Key_Return);
    QCOMPARE(grid()->currentIndex(), grid()->model()->index(0, columnOf(u"国家名称"_s)));
    QTest::keyClick(grid(), Qt::Key_Return);
    QCOMPARE(grid()->currentIndex(), grid()->model()->index(1, columnOf(u"国家代码"_s)));

    QTest::keyClick(grid(), Qt::Key_S, Qt::ControlModifier); // 保存
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"保存成功。是否立即更新本地基础资料？"_s);
    // Declines the update of the local data that the message offers; the record itself is already
    // saved.
    QVERIFY(Answer(box, u"否"_s));
    QCOMPARE(cell(u"select CountryMC from CD_COUNTRY where CountryDM = 'FR'"_s), u"France"_s);
    QString error;
    // Takes the country out again, because later tests use the same server.
    QCOMPARE(m_link->UpdateQuery(u"delete from CD_COUNTRY where CountryDM = 'FR'"_s, error), 0);
}

void tst_Grids::escapeAndDeleteAsk()
{
    QVERIFY(open(u"WmsBaseData.so"_s, "TCOUNTRY"));
    const int name = columnOf(u"国家名称"_s);
    int row = -1;
    // Also loads every row, so the position of JP in this list is its row in the grid.
    const QStringList codes = column(0);
    row = int(codes.indexOf(u"JP"_s));
    QVERIFY(row >= 0);
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(row, name));
    typeKeys(u"xyz"_s);
    QTRY_VERIFY(editing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!editing());
    QCOMPARE(grid()->model()->index(row, name).data().toString(), u"日本"_s);
    // The escaped edit must leave the number of records as it was.
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(),
             u"共 %1 条记录"_s.arg(codes.size()));

    // Delete asks; "否" keeps the row, "是" removes it (until saved).
    for (const QString &answer : {u"否"_s, u"是"_s}) {
        // The order of the answers matters: "否" first shows the row surviving, then "是" leaves the
        // pending deletion that the F5 step needs.
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_Delete);
        QMessageBox *box = OpenMessage(m_form);
        QVERIFY(box);
        QCOMPARE(box->text(), u"确定删除这条记录吗？"_s);
        QVERIFY(Answer(box, answer));
        QCOMPARE(column(0).contains(u"JP"_s), answer == u"否"_s);
    }
    // F5 with the deletion pending asks before reading again. (The closed box leaves no
    // window active here, as a window manager would: the form's window is made so again.)
    m_form->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    QTest::keyClick(grid(), Qt::Key_F5);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"有未保存的修改，重新读取后将丢失。确定重新读取吗？"_s);
    QVERIFY(Answer(box, u"是"_s));
    QVERIFY(column(0).contains(u"JP"_s));
    // The deletion was never saved, so the server must still have as many countries as at the
    // start.
    QCOMPARE(cell(u"select count(*) from CD_COUNTRY"_s), QString::number(codes.size()));
}

void tst_Grids::scanInTheFindBox_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<QString>("config"); // config/config.ini, or nothing
    QTest::addColumn<bool>("goesToRecord");
    QTest::addColumn<bool>("saysUnknown");
    // Thirteen digits at 4 ms each: the last comes 48 ms after the first.
    QTest::newRow("scanned") << u"6910000000051"_s << 4 << QString() << true << false;
    QTest::newRow("typed slowly") << u"6910000000051"_s << 180 << QString() << false << false;
    QTest::newRow("unknown, scanned") << u"6910000000999"_s << 4 << QString() << false << true;
    QTest::newRow("unknown, typed") << u"6910000000999"_s << 180 << QString() << false << false;
    // The code has 13 characters and the settings ask for 20, so even at 4 ms a key it stays an
    // ordinary search.
    QTest::newRow("fast, but the settings want more characters")
        << u"6910000000051"_s << 4 << u"[Scanner]\nMinChars=20\nWithinMs=150\n"_s << false << false;
    // At 60 ms a key the 13 digits span 720 ms, more than the 400 set, and still must count as a
    // scan. Six of them span 300 ms, so the limit cannot be meant for the whole code.
    QTest::newRow("slower scanner allowed by the settings")
        << u"6910000000051"_s << 60 << u"[Scanner]\nMinChars=6\nWithinMs=400\n"_s << true << false;
}

void tst_Grids::scanInTheFindBox()
{
    QFETCH(QString, code);
    QFETCH(int, stepMs);
    QFETCH(QString, config);
    QFETCH(bool, goesToRecord);
    QFETCH(bool, saysUnknown);
    // Written before the form is opened. The file object closes at the end of this block, so the
    // settings are complete on disk by then.
    if (!config.isEmpty()) {
        QDir(m_main->programFolder.path()).mkpath(u"config"_s);
        QFile ini(m_main->programFolder.filePath(u"config/config.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(config.toUtf8());
    }
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    const int all = column(0).size();
    findBox()->setFocus();
    QTRY_VERIFY(findBox()->hasFocus());
    sendKeys(findBox(), code, 1'000'000, stepMs);

    const int barCode = columnOf(u"条码"_s);
    if (goesToRecord) {
        // After a scan the box is empty and the list unfiltered, with the cursor on the scanned
        // goods and the focus in the grid.
        QCOMPARE(findBox()->text(), QString());
        QCOMPARE(column(0).size(), all);
        QCOMPARE(grid()->currentIndex().siblingAtColumn(barCode).data().toString(), code);
        QVERIFY(grid()->hasFocus());
    } else {
        // Typed: a find like any other.
        QCOMPARE(findBox()->text(), saysUnknown ? QString() : code);
    }
    if (saysUnknown) {
        QMessageBox *box = OpenMessage(m_form);
        QVERIFY(box);
        QCOMPARE(box->text(), u"条码6910000000999不存在！"_s);
        // The form counts its beeps in this property, which lets the test check a sound without
        // hearing it.
        QCOMPARE(m_form->property("beeps").toInt(), 1);
        QVERIFY(Answer(box, u"确定"_s));
    } else {
        // Neither a scan that finds its goods nor slow typing may raise a message or a beep, even
        // for an unknown code.
        QVERIFY(!m_form->findChild<QMessageBox *>());
        QCOMPARE(m_form->property("beeps").toInt(), 0);
    }
}

void tst_Grids::scanIntoDocumentLines()
{
    QTableView *lines = newDocumentLines();
    QVERIFY(lines);
    const QString black = barcode(u"JX2300000-01-L"_s), white = barcode(u"JX2300000-02-M"_s);
    // An empty barcode would turn the scans below into bare Returns.
    QVERIFY(!black.isEmpty() && !white.isEmpty());
    // The lines as (goods, location, quantity), the blank last one left out.
    const auto shown = [&] {
        QStringList out;
        for (int r = 0; r < lines->model()->rowCount(); ++r) {
            const QString spdm = lines->model()->index(r, 1).data().toString();
            if (!spdm.isEmpty())
                out.append(spdm + u' ' + lines->model()->index(r, 5).data().toString() + u' ' +
                           lines->model()->index(r, 6).data().toString());
        }
        return out;
    };
    scan(lines, u"A1-01-01"_s); // a location: where the next lines go
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"库位：A1-01-01"_s);
    scan(lines, black);
    scan(lines, black); // the same goods and location: one more
    // Two scans of the same goods at the same location give one line with quantity 2.
    QCOMPARE(shown(), (QStringList{u"JX2300000-01-L A1-01-01 2"_s}));
    // Whatever cell the cursor was on, the scan goes to the lines, not into the cell.
    lines->setCurrentIndex(lines->model()->index(0, 6));
    scan(lines, u"A1-01-02"_s);
    scan(lines, black);
    scan(lines, white);
    // Lines are joined by goods and location together: the black goods at A1-01-02 get a line of
    // their own beside the one at A1-01-01, whose quantity stays 2.
    QCOMPARE(shown(), (QStringList{u"JX2300000-01-L A1-01-01 2"_s, u"JX2300000-01-L A1-01-02 1"_s,
                                   u"JX2300000-02-M A1-01-02 1"_s}));
    // Three lines are filled, so row 3 is the blank one, with the cursor in its goods column.
    QCOMPARE(lines->currentIndex(), lines->model()->index(3, 1)); // ready for the next
    // Quantities stand to the right and codes do not; the role holds alignment flags, so one bit
    // is tested.
    QVERIFY(lines->model()->index(0, 6).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    QVERIFY(!(lines->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight));
    // Unknown: a beep, the message, no line.
    scan(lines, u"6910000000999"_s);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"条码6910000000999不存在！"_s);
    QCOMPARE(m_form->property("beeps").toInt(), 1);
    QVERIFY(Answer(box, u"确定"_s));
    QCOMPARE(shown().size(), 3);

    m_form->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    QTest::keyClick(lines, Qt::Key_S, Qt::ControlModifier);
    const QString billNo = m_form->findChild<QLabel *>(u"lblBillNo"_s)->text();
    QTRY_COMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"单据%1已保存。"_s.arg(billNo));
    const WmsRows saved = Select(*m_link, u"select SPDM, KWDM, Qty from WMS_BillDetail where BillNo"
                                          " = '%1' order by RowNo"_s.arg(billNo));
    // The rows are saved in the order scanned, and the blank line is not among them.
    QCOMPARE(saved.rows, (QList<QVariantList>{{u"JX2300000-01-L"_s, u"A1-01-01"_s, 2},
                                              {u"JX2300000-01-L"_s, u"A1-01-02"_s, 1},
                                              {u"JX2300000-02-M"_s, u"A1-01-02"_s, 1}}));

    // Delete asks before a line goes.
    for (const QString &answer : {u"否"_s, u"是"_s}) {
        m_form->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
        lines->setCurrentIndex(lines->model()->index(1, 6));
        lines->setFocus();
        QTest::keyClick(lines, Qt::Key_Delete);
        QMessageBox *ask = OpenMessage(m_form);
        QVERIFY(ask);
        QCOMPARE(ask->text(), u"确定删除第2行明细（JX2300000-01-L）吗？"_s);
        QVERIFY(Answer(ask, answer));
        // The first pass leaves 3 lines, the second 2. This deletion is not saved afterwards.
        QCOMPARE(shown().size(), answer == u"否"_s ? 3 : 2);
    }
    QCOMPARE(shown(), (QStringList{u"JX2300000-01-L A1-01-01 2"_s, u"JX2300000-02-M A1-01-02 1"_s}));

    // Typed slowly, a barcode is an entry into the cell like any other: a line of its own.
    m_form->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    // With two lines left, row 2 is the blank one.
    lines->setCurrentIndex(lines->model()->index(2, 1));
    lines->setFocus();
    QTRY_VERIFY(lines->hasFocus());
    // At 200 ms a key this must not count as a scan. A scan would have added one to the existing
    // line of these goods, while typing fills a line of its own.
    sendKeys(lines, white, m_scanClock, 200);
    QTRY_COMPARE(shown().size(), 3);
    // Compares the goods code only, the part before the first blank.
    QCOMPARE(shown().last().section(u' ', 0, 0), u"JX2300000-02-M"_s);
    // Still the one beep of the unknown code: the slow entry added none.
    QCOMPARE(m_form->property("beeps").toInt(), 1);
}

// The line grid as the others: find (Ctrl+F), sort by heading, widths kept; typing, scanning
// and deleting go to the line under the cursor however the grid is sorted or filtered.
void tst_Grids::documentLinesFoundSortedAndKept()
{
    QTableView *lines = newDocumentLines();
    QVERIFY(lines);
    // The lines as shown, as (goods, quantity), the blank one as "-".
    const auto shown = [&] {
        QStringList out;
        for (int r = 0; r < lines->model()->rowCount(); ++r) {
            const QString spdm = lines->model()->index(r, 1).data().toString();
            // The blank line is listed too, so its place under sorting and filtering is checked
            // with the rest.
            out.append(spdm.isEmpty() ? u"-"_s : spdm + u' ' + lines->model()->index(r, 6).data().toString());
        }
        return out;
    };
    // The row as the grid shows it now, which sorting makes different from the line's place in the
    // document. Returns -1 when the line is filtered out or does not exist.
    const auto rowOf = [&](const QString &spdm) {
        for (int r = 0; r < lines->model()->rowCount(); ++r) {
            if (lines->model()->index(r, 1).data().toString() == spdm)
                return r;
        }
        return -1;
    };
    scan(lines, u"A1-01-01"_s);
    for (const QString &spdm : {u"JX2300000-02-M"_s, u"JX2300000-01-L"_s, u"JX2300000-01-M"_s})
        scan(lines, barcode(spdm));
    // Scanned on purpose in an order that is not the sorted one, so that the two can be told apart
    // below.
    QCOMPARE(shown(), (QStringList{u"JX2300000-02-M 1"_s, u"JX2300000-01-L 1"_s, u"JX2300000-01-M 1"_s, u"-"_s}));
    // The columns fit what was scanned, though first fitted to an empty document.
    QVERIFY(lines->horizontalHeader()->sectionSize(1) > lines->fontMetrics().horizontalAdvance(u"JX2300000-01-M"_s));
    QVERIFY(lines->horizontalHeader()->sectionSize(5) > lines->fontMetrics().horizontalAdvance(u"A1-01-01"_s));

    clickHeading(lines, 1); // 商品编码, the blank line (no goods yet) first
    QCOMPARE(lines->horizontalHeader()->sortIndicatorSection(), 1);
    QCOMPARE(shown(), (QStringList{u"-"_s, u"JX2300000-01-L 1"_s, u"JX2300000-01-M 1"_s, u"JX2300000-02-M 1"_s}));
    // A scan into the sorted grid must raise the line already there from 1 to 2, not add a second
    // one.
    scan(lines, barcode(u"JX2300000-02-M"_s));
    QCOMPARE(shown(), (QStringList{u"-"_s, u"JX2300000-01-L 1"_s, u"JX2300000-01-M 1"_s, u"JX2300000-02-M 2"_s}));
    QCOMPARE(lines->currentIndex(), lines->model()->index(0, 1)); // the blank line, for the next

    // Typed into a sorted grid: the line under the cursor.
    lines->setCurrentIndex(lines->model()->index(rowOf(u"JX2300000-01-L"_s), 6));
    // The typed 5 replaces the quantity 1. The other lines must keep theirs, which would fail if
    // the shown row were taken for the line's place in the document.
    typeKeys(u"5"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(shown(), (QStringList{u"-"_s, u"JX2300000-01-L 5"_s, u"JX2300000-01-M 1"_s, u"JX2300000-02-M 2"_s}));
    // Delete names the line under the cursor by its number in the document.
    lines->setCurrentIndex(lines->model()->index(rowOf(u"JX2300000-02-M"_s), 6));
    QTest::keyClick(lines, Qt::Key_Delete);
    QMessageBox *ask = OpenMessage(m_form);
    QVERIFY(ask);
    QCOMPARE(ask->text(), u"确定删除第1行明细（JX2300000-02-M）吗？"_s);
    // Declined, since the saved document is expected to have all three lines.
    QVERIFY(Answer(ask, u"否"_s));

    // Ctrl+F from the lines goes to their find box; a scan with the lines filtered still counts.
    m_form->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_F, Qt::ControlModifier);
    QLineEdit *find = findBox(u"gridDetail"_s);
    QTRY_VERIFY(find->hasFocus());
    QTest::keyClicks(find, u"01-m"_s);
    // "01-m" finds one line whatever its case, and hides the other goods as well as the blank
    // line.
    QCOMPARE(shown(), (QStringList{u"JX2300000-01-M 1"_s}));
    QCOMPARE(m_form->findChild<QWidget *>(u"gridDetailView"_s)->findChild<QLabel *>(u"lblFound"_s)->text(),
             u"找到 1 条"_s);
    lines->setFocus();
    scan(lines, barcode(u"JX2300000-01-L"_s));
    // The scanned goods are hidden by the filter, yet their quantity goes from 5 to 6. The status
    // text ends with the new quantity, which is the only place to see it now.
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text().right(2), u"：6"_s);
    find->clear();

    QTest::keyClick(lines, Qt::Key_S, Qt::ControlModifier);
    const QString billNo = m_form->findChild<QLabel *>(u"lblBillNo"_s)->text();
    QTRY_COMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"单据%1已保存。"_s.arg(billNo));
    const WmsRows saved = Select(*m_link, u"select SPDM, Qty from WMS_BillDetail where BillNo = '%1' order by RowNo"_s.arg(billNo));
    // Saved in the order of the document, although the grid is still sorted by goods code.
    QCOMPARE(saved.rows, (QList<QVariantList>{{u"JX2300000-02-M"_s, 2}, {u"JX2300000-01-L"_s, 6},
                                              {u"JX2300000-01-M"_s, 1}}));

    // A width the operator sets is kept for the next time.
    QHeaderView *header = lines->horizontalHeader();
    const int name = 2;
    QVERIFY(header->sectionSize(name) >= 48 && header->sectionSize(name) <= 320);
    dragEdge(header, name, 70);
    // The width is measured after the drag and not calculated, so the check does not depend on how
    // the header rounds or limits it.
    const int dragged = header->sectionSize(name);
    // From here on lines and header point to deleted widgets. The new form must get the width from
    // what was kept, as no widget of the old one is left.
    qDeleteAll(m_main->area->subWindowList());
    QVERIFY(open(u"WmsInOut.so"_s, "TBillKWListFrm"));
    m_form->findChild<QPushButton *>(u"btnNew"_s)->click();
    QCOMPARE(grid(u"gridDetail"_s)->horizontalHeader()->sectionSize(name), dragged);
    QString error;
    // Removes the saved bill, its lines as well as its head, from the shared server.
    QCOMPARE(m_link->UpdateQuery(u"delete from WMS_BillDetail where BillNo = '%1'; delete from WMS_BillHead where BillNo = '%1'"_s.arg(billNo), error), 0);
}

void tst_Grids::boxCodeIntoLines_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // A box that exists but has no recorded contents is told apart from one that does not exist,
    // and neither adds a line.
    QTest::newRow("a box of the demo") << u"BX0000000001"_s
                                       << u"箱码BX0000000001没有装箱明细，请逐件扫描商品条码。"_s;
    QTest::newRow("a box code by the rule, no such box") << u"BX0000000099"_s
                                                         << u"箱码BX0000000099不存在！"_s;
    // Two letters and eight digits instead of ten: without the full length it is treated as an
    // ordinary barcode.
    QTest::newRow("the box prefix, another length") << u"BX00000001"_s << u"条码BX00000001不存在！"_s;
}

// A box's contents are not recorded in the demo: its code adds nothing and says why.
// A location typed into a line widens its column at once, not only at the next save.
void tst_Grids::typedLocationFits()
{
    QTableView *lines = newDocumentLines();
    QVERIFY(lines);
    const int location = 5;
    // The column must start out too narrow for the text, or the last check would pass without any
    // widening.
    QVERIFY(lines->horizontalHeader()->sectionSize(location) <
            lines->fontMetrics().horizontalAdvance(u"A1-01-01"_s));
    typeKeys(u"JX2300000-01-M"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter in the goods column goes on to the location and passes over the columns between.
    QTRY_COMPARE(lines->currentIndex().column(), location);
    typeKeys(u"A1-01-01"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(lines->model()->index(0, location).data().toString(), u"A1-01-01"_s);
    QVERIFY(lines->horizontalHeader()->sectionSize(location) >
            lines->fontMetrics().horizontalAdvance(u"A1-01-01"_s));
}

void tst_Grids::boxCodeIntoLines()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QTableView *lines = newDocumentLines();
    QVERIFY(lines);
    scan(lines, u"A1-01-01"_s);
    // The location is scanned first, so the end of the test can show that the failed box code did
    // not clear it.
    scan(lines, code);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), message);
    QCOMPARE(m_form->property("beeps").toInt(), 1);
    QVERIFY(Answer(box, u"确定"_s));
    // A refused code must not leave a half-filled line behind.
    QCOMPARE(lines->model()->rowCount(), 1); // the blank line only
    QCOMPARE(lines->model()->index(0, 1).data().toString(), QString());
    // The location scanned before still holds for the goods that follow.
    m_form->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form->window()));
    lines->setFocus();
    scan(lines, barcode(u"JX2300000-01-L"_s));
    // The goods land in the first row with the location scanned before the message.
    QCOMPARE(lines->model()->index(0, 5).data().toString(), u"A1-01-01"_s);
}

void tst_Grids::propertyHeadingsAndNumbers()
{
    // Set before the form is opened, so that the names are there when the headings are made.
    m_main->info.SpProperty1 = u"季节"_s;
    m_main->info.SpProperty2 = u"面料"_s;
    m_main->info.SpProperty3.clear(); // unnamed: its own heading
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    QVERIFY(columnOf(u"季节"_s) >= 0);
    QVERIFY(columnOf(u"面料"_s) >= 0);
    QVERIFY(columnOf(u"属性3"_s) >= 0);
    // The name given by the settings replaces the standard heading; the two must not both appear.
    QCOMPARE(columnOf(u"属性1"_s), -1);
    const QModelIndex price = grid()->model()->index(0, columnOf(u"单价"_s));
    // The role gives a combination of flags, so only the bit for the right side is tested,
    // whatever the vertical part is.
    QVERIFY(price.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    const QModelIndex name = grid()->model()->index(0, columnOf(u"商品名称"_s));
    QVERIFY(!(name.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight));
}

void tst_Grids::widthsFittedThenKeptPerOperator()
{
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    QHeaderView *header = grid()->horizontalHeader();
    const int address = columnOf(u"仓库地址"_s);
    const int name = columnOf(u"仓库名称"_s);
    // A stretched last column would follow the width of the window and not the text in it.
    QVERIFY(!header->stretchLastSection());
    for (int c = 0; c < header->count(); ++c) {
        QVERIFY2(header->sectionSize(c) >= 48 && header->sectionSize(c) <= 320, qPrintable(QString::number(c)));
        // Nothing cut: the heading and the texts fit (the bound aside).
        const int wanted = std::max(header->sectionSizeHint(c), 0);
        // A column that needs 200 must have at least 200, while one that would need 400 only has
        // to reach the upper bound of 320.
        QVERIFY(header->sectionSize(c) >= std::min(wanted, 320));
    }
    // The width of a column that is not dragged, to show later that keeping one width leaves the
    // others alone.
    const int fitted = header->sectionSize(address);
    // The operator widens a column by dragging the heading's edge.
    dragEdge(header, name, 60);
    const int dragged = header->sectionSize(name);
    QVERIFY(dragged > 60);
    qDeleteAll(m_main->area->subWindowList());

    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    QCOMPARE(grid()->horizontalHeader()->sectionSize(name), dragged);
    QCOMPARE(grid()->horizontalHeader()->sectionSize(address), fitted);
    qDeleteAll(m_main->area->subWindowList());
    // Another operator gets the fitted widths.
    m_main->info.OpID = u"op2"_s;
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    // The new operator has no widths kept, so the dragged one must not apply. init puts the usual
    // operator back for the next test.
    QVERIFY(grid()->horizontalHeader()->sectionSize(name) < dragged);
}

// A file the earlier versions wrote through QSettings reads as it did.
void tst_Grids::widthsKeptBeforeStillCount()
{
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    // The form's name is part of the key under which widths are kept, and it is read here because
    // the form is deleted next.
    const QString formName = m_form->objectName();
    qDeleteAll(m_main->area->subWindowList());
    {
        // The block ends before the form is opened, and the destructor of QSettings then writes
        // the values to the file.
        QSettings old(m_main->programFolder.filePath(u"config/GridLayout.ini"_s), QSettings::IniFormat);
        old.setValue(u"op1/%1.Grid/CKMC"_s.arg(formName), 200);
        old.setValue(u"op2/%1.Grid/CKAddress"_s.arg(formName), 210);
    }
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    QHeaderView *header = grid()->horizontalHeader();
    QCOMPARE(header->sectionSize(columnOf(u"仓库名称"_s)), 200);
    // The width is stored for op2, while the form runs under op1, as the 200 found above shows.
    QVERIFY(header->sectionSize(columnOf(u"仓库地址"_s)) != 210); // another operator's
}

// Widths that cannot be kept on a full disk: the clerk is told once in a run, with the file
// and the reason, not at every drag nor again in a form of another library; the old file
// stays whole, and with room again widths are kept as before.
void tst_Grids::widthsNotKeptAreToldOnce()
{
    SKIP_WITHOUT_SMALL_DISK();
    const QString config = m_main->programFolder.filePath(u"config"_s);
    // The folder has to exist before the small disk can be mounted on it.
    QVERIFY(QDir().mkpath(config));
    SmallDiskMount disk(config, 1 << 20);
    QVERIFY2(disk.mounted(), qPrintable(disk.why()));
    const QString file = config + u"/GridLayout.ini"_s;
    // A missing file reads as empty, which the check after the first drag rules out.
    const auto readAll = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    QHeaderView *header = grid()->horizontalHeader();
    const int name = columnOf(u"仓库名称"_s);
    const int address = columnOf(u"仓库地址"_s);
    dragEdge(header, name, 60);
    const int widened = header->sectionSize(name);
    // The exact bytes after the one successful save, to compare with once later saves have failed.
    const QByteArray kept = readAll();
    QVERIFY(!kept.isEmpty());

    QVERIFY2(disk.fillLeaving(0), qPrintable(disk.why()));
    // Measured before the failed drags, as this is the width the column should have again when the
    // form is reopened.
    const int fitted = header->sectionSize(address);
    dragEdge(header, address, 40);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowTitle(), u"警告"_s);
    QCOMPARE(box->text(), u"列宽未能保存。无法写入文件“%1”：磁盘空间不足"_s.arg(file));
    QVERIFY(Answer(box, u"确定"_s));
    // A second failed save in the same form must stay silent.
    dragEdge(header, address, 30);
    QVERIFY(!m_form->findChild<QMessageBox *>());
    qDeleteAll(m_main->area->subWindowList());
    // This form comes from another library, so what has been told must be remembered for the whole
    // run and not for each library.
    QVERIFY(open(u"WmsInOut.so"_s, "TBillKWListFrm"));
    QHeaderView *bills = grid(u"gridBills"_s)->horizontalHeader();
    QTRY_VERIFY(bills->count() > 1);
    const int billWidth = bills->sectionSize(0);
    dragEdge(bills, 0, 50);
    // Proves that the drag really took place; otherwise the missing message would mean nothing.
    QVERIFY(bills->sectionSize(0) > billWidth);
    QVERIFY(!m_form->findChild<QMessageBox *>());
    // The failed saves must not have cut the file short, and no other file, hidden or not, may be
    // left beside it.
    QCOMPARE(readAll(), kept);
    QCOMPARE(QDir(config).entryList(QDir::Files | QDir::Hidden), QStringList{u"GridLayout.ini"_s});
    qDeleteAll(m_main->area->subWindowList());

    disk.drain();
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    header = grid()->horizontalHeader();
    // The name column comes back as saved before the disk was full. The address column is at its
    // fitted width, because its drags by 40 and 30 were never stored.
    QCOMPARE(header->sectionSize(name), widened);
    QCOMPARE(header->sectionSize(address), fitted);
    dragEdge(header, address, 40);
    const int addressWidened = header->sectionSize(address);
    QVERIFY(!m_form->findChild<QMessageBox *>());
    qDeleteAll(m_main->area->subWindowList());
    QVERIFY(open(u"WmsBaseData.so"_s, "TCK"));
    // With room on the disk the same drag is stored and survives reopening the form.
    QCOMPARE(grid()->horizontalHeader()->sectionSize(address), addressWidened);
}

void tst_Grids::printListToPdf()
{
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    typeChinese(findBox(), u"简约"_s);
    clickHeading(grid(), columnOf(u"单价"_s));
    clickHeading(grid(), columnOf(u"单价"_s)); // the dearest first
    // Read after searching and sorting, so this is the order the printed pages must follow.
    const QStringList codes = column(columnOf(u"商品编码"_s));
    // A single row could not show whether the order was kept.
    QVERIFY(codes.size() > 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"商品.pdf"_s);
    QString suggested;
    QMessageBox *box = saveThrough(u"btnPrint"_s, u"dlgPrint"_s, path, &suggested);
    QVERIFY(box);
    // The proposal is the title of the list as a file name, in the operator's documents folder.
    QCOMPARE(suggested, m_home.filePath(u"文档/商品档案维护.pdf"_s));
    QCOMPARE(box->text(), u"已将“商品档案维护”打印到 %1。"_s.arg(path));
    const QString printed = pdfText(path);
    QVERIFY2(printed.contains(u"商品档案维护"_s), qPrintable(printed.left(400)));
    QVERIFY(printed.contains(u"商品名称"_s));
    QVERIFY(printed.contains(u"查找：简约"_s));
    QVERIFY(printed.contains(QRegularExpression(u"共 ?%1 ?行"_s.arg(codes.size()))));
    QVERIFY(printed.contains(QRegularExpression(u"第 ?1 ?页，共"_s)));
    QVERIFY(!printed.contains(u"修身"_s)); // filtered out
    // In the grid's order.
    qsizetype at = -1;
    for (const QString &code : codes) {
        // Each code is looked for after the place of the one before. A code that is missing gives
        // -1 and one that comes too early is not found, so both fail the check below.
        const qsizetype next = printed.indexOf(code, at + 1);
        QVERIFY2(next > at, qPrintable(code));
        at = next;
    }
}

void tst_Grids::printDocumentToPdf()
{
    QVERIFY(open(u"WmsInOut.so"_s, "TBillCheckListFrm"));
    QTableView *bills = grid(u"gridBills"_s);
    QVERIFY(bills->model()->rowCount() > 0);
    bills->selectRow(0);
    const QString billNo = bills->model()->index(0, 0).data().toString();
    const WmsRows lines = Select(*m_link, u"select SPDM, Qty from WMS_BillDetail where BillNo = '%1'"
                                          " order by RowNo"_s.arg(billNo));
    // Without lines the loops over them would check nothing.
    QVERIFY(!lines.rows.isEmpty());
    int total = 0;
    // The total is added up from the server's rows, apart from what the form calculates for the
    // print.
    for (const QVariantList &line : lines.rows)
        total += line.value(1).toInt();

    QTemporaryDir dir;
    const QString path = dir.filePath(u"单据.pdf"_s);
    QString suggested;
    QMessageBox *box = saveThrough(u"btnPrint"_s, u"dlgPrint"_s, path, &suggested);
    QVERIFY(box);
    // For a document the proposed name also has its number.
    QCOMPARE(suggested, m_home.filePath(u"文档/入库验收单 %1.pdf"_s.arg(billNo)));
    const QString printed = pdfText(path);
    QVERIFY2(printed.contains(u"入库验收单"_s), qPrintable(printed.left(400)));
    QVERIFY(printed.contains(u"单据编号：%1"_s.arg(billNo)));
    QVERIFY(printed.contains(u"仓库：成品一号仓"_s));
    for (const QVariantList &line : lines.rows)
        QVERIFY(printed.contains(line.value(0).toString()));
    QVERIFY(printed.contains(u"合计数量：%1"_s.arg(total)));
    // (pdftotext may drop the blanks around a number.)
    QVERIFY(printed.contains(QRegularExpression(u"共 ?%1 ?行"_s.arg(lines.rows.size()))));
    QVERIFY(printed.contains(QRegularExpression(u"第 ?1 ?页，共 ?1 ?页"_s)));

    // The whole goods list runs over pages, each numbered.
    QVERIFY(Answer(box, u"确定"_s));
    qDeleteAll(m_main->area->subWindowList());
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    const QString listPath = dir.filePath(u"商品.pdf"_s);
    QVERIFY(saveThrough(u"btnPrint"_s, u"dlgPrint"_s, listPath, &suggested));
    const QString list = pdfText(listPath);
    const QRegularExpression pages(u"第 ?(\\d+) ?页，共 ?(\\d+) ?页"_s);
    QList<int> numbers;
    int count = 0;
    for (auto it = pages.globalMatch(list); it.hasNext();) {
        // Takes the page number and the number of pages from each footer; count ends up with the
        // figure of the last one.
        const auto m = it.next();
        numbers.append(m.captured(1).toInt());
        count = m.captured(2).toInt();
    }
    QVERIFY(count > 1);
    // One footer for each page, and the loop below wants them numbered from 1 without a gap.
    QCOMPARE(numbers.size(), count);
    for (int p = 0; p < count; ++p)
        QCOMPARE(numbers[p], p + 1);
}

void tst_Grids::reportShowsZeroAndExportsAsShown()
{
    QVERIFY(open(u"WmsReports.so"_s, "TWMSReportManagerFrm"));
    // Waits for the heading of the stock quantity, so that the columns read below by number are
    // those of this report.
    QTRY_COMPARE(grid(u"gridResult"_s)->model()->headerData(3, Qt::Horizontal).toString(),
                 u"库存数量"_s);
    // Warehouses without stock: 0, not an empty cell.
    const QStringList warehouses = column(0, u"gridResult"_s);
    const QStringList quantities = column(3, u"gridResult"_s);
    const int empty = int(warehouses.indexOf(u"CK04"_s));
    QVERIFY(empty >= 0);
    // Confirms on the server that CK04 has no stock, on which the expected 0 rests.
    QCOMPARE(cell(u"select count(*) from WMS_Stock where CKDM = 'CK04'"_s), u"0"_s);
    QCOMPARE(quantities[empty], u"0"_s);
    QVERIFY(grid(u"gridResult"_s)->model()->index(empty, 3).data(Qt::TextAlignmentRole).toInt() &
            Qt::AlignRight);

    // The export takes the rows as shown: found and sorted.
    typeChinese(findBox(u"gridResult"_s), u"成品"_s);
    // Two clicks sort downwards, so CK02 must come before CK01 in the file.
    clickHeading(grid(u"gridResult"_s), 0);
    clickHeading(grid(u"gridResult"_s), 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"汇总.csv"_s);
    QString suggested;
    QMessageBox *box = saveThrough(u"btnExport"_s, u"dlgExport"_s, path, &suggested);
    QVERIFY(box);
    QCOMPARE(suggested, m_home.filePath(u"文档/仓库库存汇总表.csv"_s));
    QCOMPARE(box->text(), u"已将“仓库库存汇总表”的 2 行导出到 %1。"_s.arg(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(u"\r\n"_s);
    // Only the first two fields, code and name, are compared.
    QCOMPARE(lines.value(1).section(u',', 0, 1), u"CK02,成品二号仓"_s);
    QCOMPARE(lines.value(2).section(u',', 0, 1), u"CK01,成品一号仓"_s);
}

void tst_Grids::reportParametersAreBound_data()
{
    QTest::addColumn<QString>("goods");     // typed into 商品编码
    QTest::addColumn<QString>("warehouse"); // chosen, empty for 全部仓库
    QTest::addColumn<int>("daysBack");      // the range's start; it ends today
    QTest::addColumn<bool>("someRows");     // a case that must find rows
    QTest::newRow("every goods of CK01") << QString() << u"CK01"_s << 30 << true;
    QTest::newRow("a style, every warehouse") << u"JX2300000"_s << QString() << 60 << true;
    // For -1 the range begins tomorrow and ends today, so no bill can fall into it.
    QTest::newRow("nothing that old") << QString() << u"CK01"_s << -1 << false;
    // Quotes and SQL words are to be searched for as plain text. No goods code begins like this,
    // so the result is empty and not an error.
    QTest::newRow("quote and or") << u"x' or '1'='1"_s << QString() << 60 << false;
    QTest::newRow("statement end") << u"'; drop table WMS_Stock; --"_s << u"CK01"_s << 60 << false;
    QTest::newRow("pattern with a comment") << u"%' or 1=1 --"_s << QString() << 60 << false;
    QTest::newRow("a code with a quote") << u"JX2300000-01-M'"_s << QString() << 60 << false;
    // Looks like the name of a parameter, but as a value it must stay what was typed.
    QTest::newRow("a placeholder") << u":CKDM"_s << QString() << 60 << false;
    QTest::newRow("union") << u"' union select BillNo, BillDate, CKDM, SPDM, SPMC, KWDM, Qty from "
                              "WMS_BillDetail --"_s
                           << QString() << 60 << false;
}

void tst_Grids::reportParametersAreBound()
{
    QFETCH(QString, goods);
    QFETCH(QString, warehouse);
    QFETCH(int, daysBack);
    QFETCH(bool, someRows);
    // Compared at the end, to show that no value typed in changed the stock table.
    const QString stockBefore = cell(u"select count(*) from WMS_Stock"_s);
    QVERIFY(open(u"WmsReports.so"_s, "TWMSReportManagerFrm"));
    QTableView *reports = grid(u"gridReports"_s);
    int r05 = -1;
    for (int r = 0; r < reports->model()->rowCount(); ++r) {
        // The report is found by its name, so its place in the list may change.
        if (reports->model()->index(r, 1).data().toString() == u"单据明细查询"_s)
            r05 = r;
    }
    QVERIFY(r05 >= 0);
    reports->selectRow(r05);
    auto *run = m_form->findChild<QPushButton *>(u"btnRun"_s);
    QTRY_VERIFY(run->isVisible());
    auto *choice = m_form->findChild<QComboBox *>(u"prmCKDM"_s);
    QCOMPARE(choice->currentData().toString(), u"CK01"_s); // the current warehouse first
    QCOMPARE(choice->itemText(0), u"全部仓库"_s);
    // An empty warehouse selects the entry for all warehouses, which must therefore carry an empty
    // value of its own.
    choice->setCurrentIndex(choice->findData(warehouse));
    const QDate today = QDate::currentDate();
    m_form->findChild<QDateEdit *>(u"prmBeginDate"_s)->setDate(daysBack < 0 ? today.addDays(1) : today.addDays(-daysBack));
    m_form->findChild<QDateEdit *>(u"prmEndDate"_s)->setDate(today);
    auto *code = m_form->findChild<QLineEdit *>(u"prmSPDM"_s);
    code->setFocus();
    QTest::keyClicks(code, goods);
    // The special characters have to be in the box unchanged, or the rest would test some other
    // value.
    QCOMPARE(code->text(), goods);
    const qsizetype before = m_link->selects.size();
    run->click();
    // Just the statements sent by this click. They are copied before the test sends its own
    // selects through the same link.
    const QStringList sent = m_link->selects.mid(before);

    // What the rows must be, by the test's own quoted statement.
    const auto quoted = [&](const QString &v) { return m_link->QuotedStr(v); };
    // Bill dates are compared in UTC, so the local start of a day is converted: at UTC+8, midnight
    // of the 15th becomes 16:00 on the 14th.
    const auto utc = [](QDate d) { return d.startOfDay().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s); };
    // The upper limit is the start of tomorrow and is itself left out, so all of today counts. An
    // empty warehouse switches its condition off. All values go in with one call of arg(), so a
    // percent sign inside a value is not mistaken for a place marker.
    const QString expectedSql =
        u"select h.BillNo, d.SPDM, d.Qty from WMS_BillHead h join WMS_BillDetail d on d.BillNo = "
        "h.BillNo where h.BillDate >= %1 and h.BillDate < %2 and (%3 = '' or h.CKDM = %3) and "
        "d.SPDM like %4 order by h.BillDate, h.BillNo, d.RowNo"_s.arg(
            quoted(utc(daysBack < 0 ? today.addDays(1) : today.addDays(-daysBack))),
            quoted(utc(today.addDays(1))), quoted(warehouse), quoted(goods + u'%'));
    QStringList expected;
    for (const QVariantList &row : Select(*m_link, expectedSql).rows)
        expected.append(row.value(0).toString() + u' ' + row.value(1).toString() + u' ' +
                        row.value(2).toString());
    // Guards the data itself: a case meant to find rows must not pass by comparing two empty
    // lists.
    QCOMPARE(!expected.isEmpty(), someRows);
    QStringList shown;
    const QStringList numbers = column(0, u"gridResult"_s), codes = column(3, u"gridResult"_s),
                      qtys = column(6, u"gridResult"_s);
    for (qsizetype i = 0; i < numbers.size(); ++i)
        shown.append(numbers[i] + u' ' + codes[i] + u' ' + qtys[i]);
    // Equal in content and in order, since both sides are left as they were returned.
    QCOMPARE(shown, expected);
    QVERIFY(!m_form->findChild<QMessageBox *>());
    // The values went beside the statement, never into it.
    const QString reportSql = cell(u"select ReportSQL from WMS_Report where ReportDM = 'R05'"_s);
    // Exactly one statement, and it is the stored text of the report character for character.
    QCOMPARE(sent, QStringList{reportSql});
    QCOMPARE(cell(u"select count(*) from WMS_Stock"_s), stockBefore);
}

void tst_Grids::fullDiskIsNoSuccess_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("file");
    QTest::newRow("printed to PDF") << u"btnPrint"_s << u"dlgPrint"_s << u"商品.pdf"_s;
    QTest::newRow("exported to CSV") << u"btnExport"_s << u"dlgExport"_s << u"商品.csv"_s;
}

// A list printed or exported onto a full disk: an error with its reason, no file left behind, and the same
// file written once there is room.
void tst_Grids::fullDiskIsNoSuccess()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QString, file);
    SKIP_WITHOUT_SMALL_DISK();
    QTemporaryDir dir;
    // Mounted on the very folder the file is saved to, so only that write runs out of space.
    SmallDiskMount disk(dir.path(), 1 << 20);
    QVERIFY2(disk.mounted(), qPrintable(disk.why()));
    // Filled before anything is written there, so not even the beginning of the file finds room.
    QVERIFY2(disk.fillLeaving(0), qPrintable(disk.why()));
    QVERIFY(open(u"WmsBaseData.so"_s, "TSPLIST"));
    const QString path = dir.filePath(file);
    QString suggested;
    QMessageBox *box = saveThrough(button, dialog, path, &suggested);
    QVERIFY(box);
    // The system's reason, as the other write failures give it.
    QCOMPARE(box->text(), u"无法写入文件 %1：磁盘空间不足，请检查文件夹是否存在、是否有写入权限。"_s.arg(path));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QVERIFY(Answer(box, u"确定"_s));
    // Looks for hidden files too, so a temporary file left by the failed write would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    disk.drain();
    // The same form and the same path once more: the earlier failure must not stand in the way.
    box = saveThrough(button, dialog, path, &suggested);
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Information);
    QVERIFY(Answer(box, u"确定"_s));
    // A success message alone is not enough, as an empty file would also exist.
    QVERIFY(QFileInfo(path).size() > 0);
}

// Entered while the program has one thread.
[[maybe_unused]] static const bool ownNamespace = SmallDisk::enterOwnNamespace();

WMS_TEST_MAIN(tst_Grids)
#include "tst_grids.moc"
