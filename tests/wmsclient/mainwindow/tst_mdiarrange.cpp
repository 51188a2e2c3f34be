/*
 * Checks how MdiArrange::tileRects divides an area among a number of windows. Each data row gives
 * a count, an orientation and the cells expected in window order. The test always passes a 300x200
 * area and a smallest cell of 50x50, then compares the result as text, so a mismatch names the
 * cell in readable form.
 */
#include "wmsclient/mainwindow/MdiArrange.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Cells as "x,y wxh" for compact rows.
static QStringList described(const QList<QRect> &cells)
{
    QStringList out;
    for (const QRect &r : cells)
        out << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return out;
}

class TestMdiArrange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tileRects_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<QStringList>("cells");
        const auto h = Qt::Horizontal;
        const auto v = Qt::Vertical;
        // Area 0,0 300x200; smallest cell 50x50.
        QTest::newRow("none") << 0 << h << QStringList();
        QTest::newRow("one fills the area") << 1 << v << QStringList{u"0,0 300x200"_s};
        // Cell edges lie at 200*i/3 rounded down, 0, 66, 133 and 200, so the heights 66, 67 and 67
        // fill the area without a gap.
        QTest::newRow("horizontal stacks rows")
            << 3 << h << QStringList{u"0,0 300x66"_s, u"0,66 300x67"_s, u"0,133 300x67"_s};
        QTest::newRow("vertical puts columns side by side")
            << 3 << v << QStringList{u"0,0 100x200"_s, u"100,0 100x200"_s, u"200,0 100x200"_s};
        // At a smallest height of 50 a column holds 200/50 = 4 cells; the fifth gets the second
        // column's full height.
        QTest::newRow("horizontal wraps into a second column")
            << 5 << h
            << QStringList{u"0,0 150x50"_s, u"0,50 150x50"_s, u"0,100 150x50"_s, u"0,150 150x50"_s,
                           u"150,0 150x200"_s};
        // A row holds 300/50 = 6 cells, so the last two share the second row at 150 each.
        QTest::newRow("vertical wraps into a second row")
            << 8 << v
            << QStringList{u"0,0 50x100"_s, u"50,0 50x100"_s, u"100,0 50x100"_s, u"150,0 50x100"_s,
                           u"200,0 50x100"_s, u"250,0 50x100"_s, u"0,100 150x100"_s,
                           u"150,100 150x100"_s};
    }
    void tileRects()
    {
        QFETCH(int, count);
        QFETCH(Qt::Orientation, orientation);
        QFETCH(QStringList, cells);
        QCOMPARE(described(MdiArrange::tileRects(QRect(0, 0, 300, 200), count, orientation,
                                                 QSize(50, 50))),
                 cells);
    }
};

QTEST_MAIN(TestMdiArrange)
#include "tst_mdiarrange.moc"
