// The manager chart draws stock by warehouse and minimises when first closed; the report
// manager runs the demo's reports and exports one to CSV for spreadsheet programs.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/TestMain.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Opens the chart and report forms from their libraries in a test main window and checks what they
// show against a demo server. The server, main window and link are made once and shared by the
// tests. Each test opens its own form and gets rid of it at the end, and a test that inserts rows
// deletes them again, because the expected totals and row counts hold only for the unchanged demo
// data.
class tst_ChartReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void chartShowsStockByWarehouse();
    void chartMinimisesOnClose_data();
    void chartMinimisesOnClose();
    void reportsAreListedAndRun();
    void exportWritesCsv();

private:
    AppServerFixture m_server;
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
};

namespace {

// Gives nullptr when the chart has no series or its first one is not a bar series, so a test
// checks this before it calls values().
QBarSeries *bars(QWidget *form)
{
    QChart *chart = form->findChild<QChartView *>(u"ChartView"_s)->chart();
    return chart->series().isEmpty() ? nullptr
                                     : qobject_cast<QBarSeries *>(chart->series().first());
}

QStringList categories(QWidget *form)
{
    QChart *chart = form->findChild<QChartView *>(u"ChartView"_s)->chart();
    const auto axes = chart->axes(Qt::Horizontal);
    return axes.isEmpty() ? QStringList()
                          : qobject_cast<QBarCategoryAxis *>(axes.first())->categories();
}

// Reads the first bar set only, in the order of categories(), so the two lists can be compared
// position by position. It needs a chart for which bars() is not null.
QList<qreal> values(QWidget *form)
{
    QList<qreal> out;
    QBarSet *set = bars(form)->barSets().first();
    for (int i = 0; i < set->count(); ++i)
        out.append(set->at(i));
    return out;
}

} // namespace

void tst_ChartReport::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_main = new TestMainForm;
    // The link needs the port, which is known only once the server has started.
    m_link = new TestServerLink(m_server.port());
}

void tst_ChartReport::cleanupTestCase()
{
    // Neither object has an owner, so both are deleted here. If the server failed to start they
    // are still null, and delete does nothing.
    delete m_main;
    delete m_link;
}

void tst_ChartReport::chartShowsStockByWarehouse()
{
    QPointer<QWidget> form = NewForm(u"WmsCharts.so"_s, "TWMSMgrChartManagerFrm");
    QVERIFY(form);
    QVERIFY(bars(form));
    QCOMPARE(categories(form),
             (QStringList{u"成品一号仓"_s, u"成品二号仓"_s, u"退货仓"_s, u"面辅料仓"_s}));
    // The fourth warehouse holds no stock and is still drawn, with a bar of 0.
    QCOMPARE(values(form), (QList<qreal>{690, 690, 400, 0}));
    QCOMPARE(form->findChild<QChartView *>(u"ChartView"_s)->chart()->title(), u"各仓库库存数量"_s);

    // Stock arrives in the materials warehouse: the refresh draws it.
    QVERIFY(m_server.exec(
        u"insert into WMS_Stock (CKDM, KWDM, SPDM, SPMC, Qty) values ('CK04', 'D1-01-01', 'X', '纽扣', 500)"_s));
    form->findChild<QPushButton *>(u"btnRefresh"_s)->click();
    // Only the fourth bar moves, from 0 to 500; the form picks up the inserted row when the button
    // is pressed.
    QCOMPARE(values(form), (QList<qreal>{690, 690, 400, 500}));
    QVERIFY(m_server.exec(u"delete from WMS_Stock where CKDM = 'CK04'"_s));
    // The parent is the MDI subwindow, and it takes the form with it. Deleting sends no close
    // event, so the minimising on close does not come into play.
    delete form->parentWidget();
}

void tst_ChartReport::chartMinimisesOnClose_data()
{
    QTest::addColumn<bool>("closeAll");
    QTest::newRow("its close box") << false;
    QTest::newRow("closing all windows") << true;
}

// The first close request minimises it; one on the minimised form closes it.
void tst_ChartReport::chartMinimisesOnClose()
{
    QFETCH(bool, closeAll);
    QPointer<QWidget> form = NewForm(u"WmsCharts.so"_s, "TWMSMgrChartManagerFrm");
    QVERIFY(form);
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    QVERIFY(sub);
    // Both ways of closing must end in the same behaviour, so the steps below are written once and
    // run for each data row.
    const auto requestClose = [&] {
        if (closeAll)
            m_main->area->closeAllSubWindows();
        else
            sub->close();
    };
    requestClose();
    QVERIFY(sub->isMinimized());
    QVERIFY(form);
    QVERIFY(m_main->area->subWindowList().contains(sub));
    // Restoring the window starts the rule afresh: the next request minimises again, and only the
    // one after it, made while minimised, closes. What counts is the window's present state, not
    // how many requests came before.
    sub->showNormal();
    requestClose();
    QVERIFY(sub->isMinimized());
    requestClose();
    // The form may be destroyed only when the event loop runs, so this waits for the guarded
    // pointer to clear.
    QTRY_VERIFY(form.isNull());
    QVERIFY(m_main->area->subWindowList().isEmpty());
}

void tst_ChartReport::reportsAreListedAndRun()
{
    QPointer<QWidget> form = NewForm(u"WmsReports.so"_s, "TWMSReportManagerFrm");
    QVERIFY(form);
    auto *reports = form->findChild<QTableView *>(u"gridReports"_s);
    auto *result = form->findChild<QTableView *>(u"gridResult"_s);
    QCOMPARE(reports->model()->rowCount(), 5); // the fifth takes parameters (tst_grids)
    QCOMPARE(reports->model()->index(0, 1).data().toString(), u"仓库库存汇总表"_s);
    // The first report runs at once.
    QCOMPARE(result->model()->headerData(3, Qt::Horizontal).toString(), u"库存数量"_s);
    QCOMPARE(result->model()->index(0, 3).data().toString(), u"690"_s);
    // Selecting a row is enough to run that report; no button is pressed. The status line must
    // give the same 20 rows as the grid.
    reports->selectRow(1);
    QCOMPARE(result->model()->rowCount(), 20);
    QCOMPARE(form->findChild<QLabel *>(u"lblStatus"_s)->text(), u"库位库存明细表：共 20 行"_s);
    delete form->parentWidget();
}

void tst_ChartReport::exportWritesCsv()
{
    // The record goes in before the form opens, so the report includes it. Its fields hold a
    // quote, a comma, a formula, a negative number and a line break, one case for each rule of the
    // CSV output.
    QVERIFY(
        m_server.exec(u"insert into CD_JXS values ('JXS005', '杭州\"西湖\",旗舰店', '=1+2', '-5', "
                      "'第一行\n第二行', '33', 'HD', 1)"_s));
    QPointer<QWidget> form = NewForm(u"WmsReports.so"_s, "TWMSReportManagerFrm");
    QVERIFY(form);
    form->findChild<QTableView *>(u"gridReports"_s)->selectRow(3); // 经销商名录
    form->findChild<QPushButton *>(u"btnExport"_s)->click();
    QFileDialog *dialog = nullptr;
    // The dialog may appear after the click has returned, so this waits until it both exists and
    // is visible.
    QTRY_VERIFY((dialog = form->findChild<QFileDialog *>(u"dlgExport"_s)) && dialog->isVisible());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(dialog->selectedFiles().value(0).endsWith(u"经销商名录.csv"_s));

    // The directory and the exported file are removed when the test returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"名录.csv"_s);
    dialog->selectFile(path);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *save = nullptr;
    for (QAbstractButton *b : buttons->buttons()) {
        // The button is found by its role, so that its caption can be checked separately below.
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            save = qobject_cast<QPushButton *>(b);
    }
    QVERIFY(save);
    QCOMPARE(save->text(), u"保存"_s);
    save->click();
    QMessageBox *box = OpenMessage(form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"已将“经销商名录”的 5 行导出到 %1。"_s.arg(path));
    QVERIFY(Answer(box, u"确定"_s));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The file starts with the three-byte UTF-8 mark, which mid(3) skips before decoding.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // Records end in CRLF, while the break inside the address is a bare line feed, so splitting on
    // CRLF keeps that record in one piece.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(u"\r\n"_s);
    QCOMPARE(lines.value(0), u"经销商代码,经销商名称,联系人,电话,地址"_s);
    QCOMPARE(lines.value(1),
             u"JXS001,上海徐汇锦绣专卖店,王芳,021-64001122,上海市徐汇区漕溪北路88号"_s);
    // Quotes, commas and line breaks quoted; a formula kept as text; a number left alone.
    QCOMPARE(lines.value(5), u"JXS005,\"杭州\"\"西湖\"\",旗舰店\",'=1+2,-5,\"第一行\n第二行\""_s);
    // Seven pieces: the header, five dealers and the empty text after the final CRLF.
    QCOMPARE(lines.size(), 7); // the last line ends with CRLF too
    QVERIFY(m_server.exec(u"delete from CD_JXS where JXSDM = 'JXS005'"_s));
    delete form->parentWidget();
}

WMS_TEST_MAIN(tst_ChartReport)
#include "tst_chartreport.moc"
