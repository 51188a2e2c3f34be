// "系统一致性维护": the stock read-only, in detail and in totals, and its check against the
// approved documents, whose differences a repair records as an approved adjustment.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

// Drives one live form against a started server and compares what its grids and labels show with
// SQL run over a separate link. The form, link and server are set up once and shared, so state
// carries from one test to the next. The data-driven test only reads the stock. The repair test
// then alters one stock row and relies on running last, since Qt Test calls slots in declaration
// order.
class tst_StockForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void stockInDetailAndTotals_data();
    void stockInDetailAndTotals();
    void checkAndRepair();

private:
    QTableView *grid(const QString &name) const { return m_form->findChild<QTableView *>(name); }
    QString label(const QString &name) const { return m_form->findChild<QLabel *>(name)->text(); }
    // Flattens a grid's model into display strings, row by row in model order, so a comparison
    // also checks row and column order.
    QList<QStringList> shown(const QString &gridName) const;

    AppServerFixture m_server;
    // Null until initTestCase gets that far, so the deletes in cleanupTestCase are harmless after
    // a failed start.
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
    // A QPointer resets to null when the widget is destroyed, so it cannot dangle once the main
    // form is gone.
    QPointer<QWidget> m_form;
};

void tst_StockForms::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_main = new TestMainForm;
    m_link = new TestServerLink(m_server.port());
    m_form = NewForm(u"WmsStock.so"_s, "TUpdateKWItemList");
    QVERIFY(m_form);
}

void tst_StockForms::cleanupTestCase()
{
    delete m_main;
    delete m_link;
}

QList<QStringList> tst_StockForms::shown(const QString &gridName) const
{
    QList<QStringList> rows;
    const QAbstractItemModel *model = grid(gridName)->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.append(model->index(r, c).data().toString());
        rows.append(row);
    }
    return rows;
}

void tst_StockForms::stockInDetailAndTotals_data()
{
    // The number is the combo box index to select. Each query must list its columns and sort its
    // rows exactly as the grid does for that index.
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("sql"); // the same rows read directly, the current warehouse's
    QTest::newRow("every place")
        << 0
        << u"select c.CKMC, s.CKDM, s.KWDM, s.SPDM, s.SPMC, s.Guige1MC, s.Guige2MC, s.Qty from "
           "WMS_Stock s join CD_CK c on c.CKDM = s.CKDM where s.CKDM = 'CK01' and s.Qty <> 0 "
           "order by s.KWDM, s.SPDM"_s;
    // Grouping is by goods code, so the name and spec columns go through max() merely to yield one
    // value per group.
    QTest::newRow("per goods") << 1
                               << u"select SPDM, CKDM, max(SPMC), max(Guige1MC), max(Guige2MC), "
                                  "sum(Qty) from WMS_Stock where CKDM = 'CK01' and Qty <> 0 "
                                  "group by CKDM, SPDM order by SPDM"_s;
    QTest::newRow("per location") << 2
                                  << u"select KWDM, CKDM, count(*), sum(Qty) from WMS_Stock where "
                                     "CKDM = 'CK01' and Qty <> 0 group by CKDM, KWDM order by "
                                     "KWDM"_s;
}

void tst_StockForms::stockInDetailAndTotals()
{
    QFETCH(int, view);
    QFETCH(QString, sql);
    m_form->findChild<QComboBox *>(u"cbTotals"_s)->setCurrentIndex(view);
    QList<QStringList> expected;
    for (const QVariantList &row : Select(*m_link, sql).rows) {
        QStringList texts;
        for (const QVariant &value : row)
            texts.append(value.toString());
        expected.append(texts);
    }
    // Two empty lists would compare equal, and a single row would prove nothing about the order.
    QVERIFY(expected.size() > 1);
    QCOMPARE(shown(u"gridStock"_s), expected); // the current warehouse's at first
    QVERIFY(label(u"lblStatus"_s).startsWith(u"共 "_s));
    // Index (0, 0) exists here because the grid has just matched a list of more than one row.
    QVERIFY(!(grid(u"gridStock"_s)->model()->flags(grid(u"gridStock"_s)->model()->index(0, 0)) &
              Qt::ItemIsEditable));
}

void tst_StockForms::checkAndRepair()
{
    QCOMPARE(label(u"lblCheck"_s), u"库存与已审核单据一致。"_s); // the demo data's
    // Stock changed without a document.
    QVERIFY(m_server.exec(u"update WMS_Stock set Qty = Qty + 5 where CKDM = 'CK01' and KWDM = "
                          "'A1-01-01' and SPDM = 'JX2300000-01-M'"_s));
    const QString stock = u"select Qty from WMS_Stock where CKDM = 'CK01' and KWDM = 'A1-01-01' "
                          "and SPDM = 'JX2300000-01-M'"_s;
    // Read after the update, so it already includes the extra 5; a missing row would give 0.
    const int held = Select(*m_link, stock).rows.value(0).value(0).toInt();
    m_form->findChild<QPushButton *>(u"btnCheck"_s)->click();
    QCOMPARE(label(u"lblCheck"_s), u"库存与已审核单据有 1 处不一致。"_s);
    const QList<QStringList> differences = shown(u"gridDiff"_s);
    QCOMPARE(differences.size(), 1);
    QCOMPARE(differences[0].mid(0, 3),
             (QStringList{u"CK01"_s, u"A1-01-01"_s, u"JX2300000-01-M"_s}));
    // mid(6) runs to the end of the row, so exactly nine columns are expected, the last three
    // being stock, documents' figure and difference. With 25 held they would read 25, 20 and 5.
    QCOMPARE(differences[0].mid(6),
             (QStringList{QString::number(held), QString::number(held - 5), u"5"_s}));

    m_form->findChild<QPushButton *>(u"btnRepair"_s)->click();
    // Reached only if the click returns while the question is still open, so the form must not
    // block on it.
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QVERIFY(box->text().startsWith(u"将为 1 处不一致生成已审核的仓库调整单"_s));
    QVERIFY(Answer(box, u"是"_s));
    // Polls while events are processed, as the result may arrive after the answer; the checks
    // below depend on this wait.
    QTRY_COMPARE(label(u"lblCheck"_s), u"库存与已审核单据一致。"_s);
    QCOMPARE(shown(u"gridDiff"_s).size(), 0);
    // Recorded as an approved adjustment; the stock as it was.
    const WmsRows repair = Select(
        *m_link, u"select h.State, h.OpName, d.KWDM, d.SPDM, d.Qty from WMS_BillHead h join "
                 "WMS_BillDetail d on d.BillNo = h.BillNo where h.Remark = '一致性修复'"_s);
    QCOMPARE(repair.rows, (QList<QVariantList>{{u"已审核"_s, u"张晓明"_s, u"A1-01-01"_s,
                                                u"JX2300000-01-M"_s, 5}}));
    // The repair brings the documents up to the stock, not the reverse: the quantity keeps its
    // extra 5, and the adjustment of 5 accounts for it.
    QCOMPARE(Select(*m_link, stock).rows.value(0).value(0).toInt(), held);
}

WMS_TEST_MAIN(tst_StockForms)
#include "tst_stockforms.moc"
