// The document forms list their own kind of document within the date range, with the lines
// of the selected one.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/TestMain.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// Opens document forms through NewForm against a started server and checks which bills the upper
// grid lists for a date range and which lines the lower grid shows for the selected bill. The
// server, main form and link are made once in initTestCase and shared, while each test opens its
// own form into m_form and cleanup deletes the sub-windows again. Expected bills are given as ages
// in days and sequence numbers, so the checks move along with the current date. The tests read the
// grids right after a click or a selection, so the forms have to refresh them before returning.
class tst_DocumentForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void dateFilter_data();
    void dateFilter();
    void linesOfSelectedDocument();
    void endBeforeBegin();
    void calendarInChinese();

private:
    QWidget *open(const QString &library, const char *formClass);
    QTableView *grid(const QString &name) const { return m_form->findChild<QTableView *>(name); }
    QStringList column(const QString &gridName, int column) const;

    AppServerFixture m_server;
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
    QPointer<QWidget> m_form;
};

void tst_DocumentForms::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_main = new TestMainForm;
    // The dates alone: without a current warehouse the lists show every warehouse's documents.
    m_main->info.DefCKDM.clear();
    m_main->info.DefCKMC.clear();
    // Comes after the server's start, since the port is asked of the running server.
    m_link = new TestServerLink(m_server.port());
}

void tst_DocumentForms::cleanup()
{
    qDeleteAll(m_main->area->subWindowList());
}

void tst_DocumentForms::cleanupTestCase()
{
    // Qt Test runs this even when initTestCase failed. Both pointers are then still nullptr, and
    // deleting them does nothing.
    delete m_main;
    delete m_link;
}

QWidget *tst_DocumentForms::open(const QString &library, const char *formClass)
{
    m_form = NewForm(library, formClass);
    return m_form;
}

// Gives the texts of the rows the model holds at this moment, in the order shown; an empty grid
// gives an empty list.
QStringList tst_DocumentForms::column(const QString &gridName, int c) const
{
    QStringList values;
    const auto *model = grid(gridName)->model();
    for (int r = 0; r < model->rowCount(); ++r)
        values.append(model->index(r, c).data().toString());
    return values;
}

void tst_DocumentForms::dateFilter_data()
{
    // The names here are the ones QFETCH asks for, and each row must stream its values in this
    // order.
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("formClass");
    QTest::addColumn<QString>("billType");
    QTest::addColumn<int>("beginDaysAgo"); // -1: the form's default range
    QTest::addColumn<int>("endDaysAgo");
    QTest::addColumn<QStringList>("sequences"); // the demo's documents are 45, 10, 3 and 1 days old
    const QString inOut = u"WmsInOut.so"_s;
    QTest::newRow("inbound notices, last 30 days")
        << inOut << QByteArray("TRKNotListFrm") << u"RKN"_s << -1 << -1
        << QStringList{u"002"_s, u"003"_s, u"004"_s};
    QTest::newRow("inbound notices, last month")
        << inOut << QByteArray("TRKNotListFrm") << u"RKN"_s << 50 << 40 << QStringList{u"001"_s};
    // Beginning and end are the same day, so the 3-day-old document is found only if both ends of
    // the range count.
    QTest::newRow("outbound, one day")
        << inOut << QByteArray("TCKListFrm") << u"CKD"_s << 3 << 3 << QStringList{u"003"_s};
    // From 2 days ago to today takes in the document of 1 day and leaves out the one of 3 days.
    QTest::newRow("returns, last 2 days")
        << inOut << QByteArray("TTHNotListFrm") << u"THN"_s << 2 << 0 << QStringList{u"004"_s};
    QTest::newRow("counts, nothing that old") << u"WmsStock.so"_s << QByteArray("TStorageCheckFrm")
                                              << u"PD"_s << 90 << 60 << QStringList{};
    QTest::newRow("transfers, whole range")
        << u"WmsStock.so"_s << QByteArray("TStorageMoveFrm") << u"YC"_s << 60 << 0
        << QStringList{u"001"_s, u"002"_s, u"003"_s, u"004"_s};
}

void tst_DocumentForms::dateFilter()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, formClass);
    QFETCH(QString, billType);
    QFETCH(int, beginDaysAgo);
    QFETCH(int, endDaysAgo);
    QFETCH(QStringList, sequences);
    QVERIFY(open(library, formClass.constData()));
    const QDate today = QDate::currentDate();
    // For -1 the dates are left alone and the query button is not pressed, so these rows check the
    // list the form makes by itself on opening.
    if (beginDaysAgo < 0) {
        QCOMPARE(m_form->findChild<QDateEdit *>(u"dtpBegin"_s)->date(), today.addDays(-30));
        QCOMPARE(m_form->findChild<QDateEdit *>(u"dtpEnd"_s)->date(), today);
    } else {
        m_form->findChild<QDateEdit *>(u"dtpBegin"_s)->setDate(today.addDays(-beginDaysAgo));
        m_form->findChild<QDateEdit *>(u"dtpEnd"_s)->setDate(today.addDays(-endDaysAgo));
        m_form->findChild<QPushButton *>(u"btnQuery"_s)->click();
    }
    QVERIFY(!m_form->findChild<QMessageBox *>());
    QStringList expected;
    // For example CKD, any eight digits, then 003. The digits between are not compared with a
    // date.
    for (const QString &sequence : sequences)
        expected.append(billType + u"(\\d{8})"_s + sequence);
    const QStringList numbers = column(u"gridBills"_s, 0);
    // Also keeps the index into both lists in range for the loop below.
    QCOMPARE(numbers.size(), expected.size());
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        QVERIFY2(QRegularExpression(u'^' + expected[i] + u'$').match(numbers[i]).hasMatch(),
                 qPrintable(numbers[i]));
    }
    QCOMPARE(m_form->findChild<QLabel *>(u"lblStatus"_s)->text(),
             u"共 %1 张单据"_s.arg(sequences.size()));
    // The lines follow the first document, or are empty without one; a new (unapproved) one
    // has a blank line for the next goods.
    const bool editable = !sequences.isEmpty() && sequences.first() == u"004"_s;
    // The bool counts as 0 or 1: with 002 first the grid has 3 rows, with 004 first it has 3 + 1 =
    // 4.
    QCOMPARE(grid(u"gridDetail"_s)->model()->rowCount(), sequences.isEmpty() ? 0 : 3 + editable);
}

void tst_DocumentForms::linesOfSelectedDocument()
{
    QVERIFY(open(u"WmsInOut.so"_s, "TBillCheckListFrm"));
    QTableView *bills = grid(u"gridBills"_s);
    QCOMPARE(bills->model()->rowCount(), 3);
    bills->selectRow(2); // the newest, sequence 004, of the second warehouse, not approved
    // The last entry is the blank line of a bill that is still open for editing.
    QCOMPARE(column(u"gridDetail"_s, 2),
             (QStringList{u"宽松卫衣"_s, u"宽松卫衣"_s, u"经典针织衫"_s, QString()}));
    QCOMPARE(column(u"gridDetail"_s, 6), (QStringList{u"20"_s, u"12"_s, u"6"_s, QString()}));
    QCOMPARE(grid(u"gridDetail"_s)->model()->headerData(6, Qt::Horizontal).toString(), u"数量"_s);
    // Going back to an approved bill must replace the lines and drop the blank one.
    bills->selectRow(0);
    QCOMPARE(column(u"gridDetail"_s, 2), (QStringList{u"休闲T恤"_s, u"修身衬衫"_s, u"休闲T恤"_s}));
    // What the server holds for that document.
    const QString billNo = bills->model()->index(0, 0).data().toString();
    const WmsRows rows =
        Select(*m_link, u"select sum(Qty) from WMS_BillDetail where BillNo = '%1'"_s.arg(billNo));
    // A select that failed or found nothing would give 0 here through the default values, not a
    // crash.
    QCOMPARE(rows.rows.value(0).value(0).toInt(), 38);
}

void tst_DocumentForms::endBeforeBegin()
{
    QVERIFY(open(u"WmsInOut.so"_s, "TCKNotListFrm"));
    // The beginning stays at its default of 30 days ago, so an end 31 days ago is one day too
    // early.
    m_form->findChild<QDateEdit *>(u"dtpEnd"_s)->setDate(QDate::currentDate().addDays(-31));
    m_form->findChild<QPushButton *>(u"btnQuery"_s)->click();
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"结束日期不能早于开始日期。"_s);
    QVERIFY(Answer(box, u"确定"_s));
    QCOMPARE(grid(u"gridBills"_s)->model()->rowCount(), 3); // the earlier list stays
}

// ctest runs this test under C.UTF-8: the calendar's words are Chinese all the same.
void tst_DocumentForms::calendarInChinese()
{
    QVERIFY(open(u"WmsInOut.so"_s, "TCKNotListFrm"));
    auto *begin = m_form->findChild<QDateEdit *>(u"dtpBegin"_s);
    // A fixed date in January, so the month's name does not depend on the day of the run.
    begin->setDate(QDate(2027, 1, 15));
    QCalendarWidget *calendar = begin->calendarWidget();
    QCOMPARE(calendar->findChild<QToolButton *>(u"qt_calendar_monthbutton"_s)->text(), u"一月"_s);
    const QAbstractItemModel *days = calendar->findChild<QTableView *>()->model();
    QStringList header;
    for (int c = 0; c < days->columnCount(); ++c)
        header.append(days->index(0, c).data().toString());
    // Row 0 of the calendar's model holds the weekday names. Seven names starting with Sunday also
    // mean that no column of week numbers stands before them.
    QCOMPARE(header.join(u' '), u"周日 周一 周二 周三 周四 周五 周六"_s);
}

WMS_TEST_MAIN(tst_DocumentForms)
#include "tst_documentforms.moc"
