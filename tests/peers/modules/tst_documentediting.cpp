// A clerk writes documents in the real document forms by keyboard, as with a scanner: 新增
// puts the focus in the line grid, goods are looked up by code or barcode, 保存 gives the number,
// 审核 posts; bad input is refused with its reason and writes nothing, and a document another
// clerk is editing opens read-only. The head offers only the warehouses the operator may work
// in, and a document of another opens read-only.
#include "ModuleHost.h"
#include "support/AppServerFixture.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Keys as the operator (or a scanner) types them, each to whatever has the focus.
void typeKeys(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// Enter in a grid cell's editor; the cell takes the text once the editor has checked it, after
// the key, and the focus is back in the grid.
bool enter()
{
    press(Qt::Key_Return);
    return QTest::qWaitFor([] { return qobject_cast<QTableView *>(QApplication::focusWidget()); });
}

} // namespace

class tst_DocumentEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void writeApproveByKeyboard();
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void goodsWithoutNameSave_data();
    void goodsWithoutNameSave();
    void lockedDocumentOpensReadOnly();
    void newAsksBeforeDroppingChanges();
    void unlockHandsTheDocumentOn();
    void lockTakenBeforeTheFirstChange();
    void warehouseChoices_data();
    void warehouseChoices();
    void documentOutsideRights_data();
    void documentOutsideRights();

private:
    QWidget *open(const char *formClass, const QString &library = u"WmsInOut.so"_s);
    void signIn(const QString &opId);
    bool pick(const QString &combo, const QString &code);
    QStringList choices(const QString &combo) const;
    QString writeOneLine(const QString &library, const char *formClass, const QString &ckdm,
                         const QString &location, const QString &toCkdm,
                         const QString &toLocation,
                         const QString &goods = QStringLiteral("JX2300000-01-M"));
    QTableView *lines() const { return m_form->findChild<QTableView *>(u"gridDetail"_s); }
    QString label(const QString &name) const
    {
        return m_form->findChild<QLabel *>(name)->text();
    }
    void click(const QString &button);
    bool showBill(const QString &billNo);
    QString saveOneLine(const char *formClass);
    QString answerMessage();
    int count(const QString &sql);

    AppServerFixture m_server;
    TestMainForm *m_main = nullptr;
    TestServerLink *m_link = nullptr;
    QPointer<QWidget> m_form;
};

void tst_DocumentEditing::initTestCase()
{
    QString why;
    QVERIFY2(m_server.start({}, &why), qPrintable(why));
    m_main = new TestMainForm;
    m_link = new TestServerLink(m_server.port());
}

void tst_DocumentEditing::cleanup()
{
    signIn(u"op1"_s);
    for (QMdiSubWindow *sub : m_main->area->subWindowList()) {
        sub->widget()->setProperty("discard", true);
        delete sub;
    }
}

void tst_DocumentEditing::cleanupTestCase()
{
    delete m_main;
    delete m_link;
}

QWidget *tst_DocumentEditing::open(const char *formClass, const QString &library)
{
    m_form = NewForm(library, formClass);
    if (m_form)
        m_form->activateWindow();
    return m_form;
}

void tst_DocumentEditing::signIn(const QString &opId)
{
    SignIn(*m_main, *m_link, opId);
}

// Chooses the warehouse of that code in a head's choice with the arrow keys.
bool tst_DocumentEditing::pick(const QString &combo, const QString &code)
{
    auto *box = m_form->findChild<QComboBox *>(combo);
    box->setFocus();
    if (!QTest::qWaitFor([box] { return QApplication::focusWidget() == box; }))
        return false;
    press(Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentData().toString() != code; ++i)
        press(Qt::Key_Down);
    return box->currentData().toString() == code;
}

QStringList tst_DocumentEditing::choices(const QString &combo) const
{
    auto *box = m_form->findChild<QComboBox *>(combo);
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// A new document of one line of those goods written by keyboard and saved: its number, or
// empty.
QString tst_DocumentEditing::writeOneLine(const QString &library, const char *formClass,
                                          const QString &ckdm, const QString &location,
                                          const QString &toCkdm, const QString &toLocation,
                                          const QString &goods)
{
    if (!open(formClass, library))
        return {};
    m_form->findChild<QPushButton *>(u"btnNew"_s)->click();
    if (!pick(u"cbWarehouse"_s, ckdm) || (!toCkdm.isEmpty() && !pick(u"cbToWarehouse"_s, toCkdm)))
        return {};
    lines()->setFocus();
    lines()->setCurrentIndex(lines()->model()->index(0, 1));
    if (!QTest::qWaitFor([this] { return QApplication::focusWidget() == lines(); }))
        return {};
    typeKeys(goods);
    press(Qt::Key_Return);
    if (!QTest::qWaitFor(
            [this] { return lines()->currentIndex() == lines()->model()->index(0, 5); }))
        return {};
    typeKeys(location);
    if (!enter())
        return {};
    if (!toLocation.isEmpty()) {
        typeKeys(toLocation);
        if (!enter())
            return {};
    }
    m_form->findChild<QPushButton *>(u"btnSave"_s)->click();
    const QString billNo = label(u"lblBillNo"_s);
    static const QRegularExpression number(u"^[A-Z]+\\d{11}$"_s);
    return number.match(billNo).hasMatch() ? billNo : QString();
}

void tst_DocumentEditing::click(const QString &button)
{
    auto *b = m_form->findChild<QPushButton *>(button);
    QVERIFY(b && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

// A new document of one line in CK01 saved in a form of that class: its number, or empty.
QString tst_DocumentEditing::saveOneLine(const char *formClass)
{
    return writeOneLine(u"WmsInOut.so"_s, formClass, u"CK01"_s, u"A1-01-01"_s, {}, {});
}

// Selects the document in the list, as the clerk does.
bool tst_DocumentEditing::showBill(const QString &billNo)
{
    auto *bills = m_form->findChild<QTableView *>(u"gridBills"_s);
    for (int r = 0; r < bills->model()->rowCount(); ++r)
        if (bills->model()->index(r, 0).data().toString() == billNo) {
            bills->selectRow(r);
            return label(u"lblBillNo"_s) == billNo;
        }
    return false;
}

QString tst_DocumentEditing::answerMessage()
{
    QMessageBox *box = OpenMessage(m_form);
    if (!box)
        return u"(no message)"_s;
    const QString text = box->text();
    const QString button = box->buttons().size() > 1 ? u"是"_s : u"确定"_s;
    return Answer(box, button) ? text : u"(not answered)"_s;
}

int tst_DocumentEditing::count(const QString &sql)
{
    return Select(*m_link, sql).rows.value(0).value(0).toInt();
}

void tst_DocumentEditing::writeApproveByKeyboard()
{
    QVERIFY(open("TBillKWListFrm")); // 入库商品上架单: approval adds stock
    const QString stock = u"select coalesce(sum(Qty), 0) from WMS_Stock where CKDM = 'CK01' and "
                          "KWDM = 'A1-01-01' and SPDM = 'JX2300000-01-L'"_s;
    const int before = count(stock);
    click(u"btnNew"_s);
    // The head's defaults, and the focus where the first scan goes.
    QCOMPARE(m_form->findChild<QDateEdit *>(u"dtpBillDate"_s)->date(), QDate::currentDate());
    QCOMPARE(m_form->findChild<QComboBox *>(u"cbWarehouse"_s)->currentText(), u"成品一号仓"_s);
    QCOMPARE(label(u"lblState"_s), u"新建"_s);
    QTRY_COMPARE(QApplication::focusWidget(), lines());
    QCOMPARE(lines()->currentIndex(), lines()->model()->index(0, 1));

    // The goods by code: colour and size come from the goods record; then the location.
    typeKeys(u"JX2300000-01-L"_s);
    QVERIFY(enter());
    QTRY_COMPARE(lines()->model()->index(0, 2).data().toString(), u"休闲T恤"_s);
    QCOMPARE(lines()->model()->index(0, 3).data().toString(), u"黑色"_s);
    QCOMPARE(lines()->model()->index(0, 4).data().toString(), u"L(165/88A)"_s);
    QTRY_COMPARE(lines()->currentIndex(), lines()->model()->index(0, 5));
    typeKeys(u"A1-01-01"_s);
    QVERIFY(enter()); // Enter goes on to the quantity
    QCOMPARE(lines()->currentIndex(), lines()->model()->index(0, 6));
    typeKeys(u"7"_s);
    QVERIFY(enter()); // and on to the next line's goods
    QCOMPARE(lines()->currentIndex(), lines()->model()->index(1, 1));
    // The second line by barcode goes to the same location.
    const QString barcode =
        Select(*m_link, u"select BarCode from CD_SpList where SPDM = 'JX2300000-02-M'"_s)
            .rows.value(0)
            .value(0)
            .toString();
    typeKeys(barcode);
    QVERIFY(enter());
    QTRY_COMPARE(lines()->model()->index(1, 1).data().toString(), u"JX2300000-02-M"_s);
    QCOMPARE(lines()->model()->index(1, 5).data().toString(), u"A1-01-01"_s);
    QTRY_COMPARE(lines()->currentIndex(), lines()->model()->index(2, 1));

    click(u"btnSave"_s);
    const QString billNo = label(u"lblBillNo"_s);
    QVERIFY2(QRegularExpression(u"^RKSJ%1\\d{3}$"_s.arg(
                                    QDate::currentDate().toString(u"yyyyMMdd"_s)))
                 .match(billNo)
                 .hasMatch(),
             qPrintable(billNo));
    QCOMPARE(label(u"lblStatus"_s), u"单据%1已保存。"_s.arg(billNo));
    const WmsRows saved = Select(
        *m_link, u"select h.State, h.CKDM, h.OpName, d.SPDM, d.Guige1MC, d.KWDM, d.Qty from "
                 "WMS_BillHead h join WMS_BillDetail d on d.BillNo = h.BillNo where h.BillNo = "
                 "'%1' order by d.RowNo"_s.arg(billNo));
    QCOMPARE(saved.rows,
             (QList<QVariantList>{
                 {u"新建"_s, u"CK01"_s, u"张晓明"_s, u"JX2300000-01-L"_s, u"黑色"_s, u"A1-01-01"_s, 7},
                 {u"新建"_s, u"CK01"_s, u"张晓明"_s, u"JX2300000-02-M"_s, u"白色"_s, u"A1-01-01"_s,
                  1}}));
    QCOMPARE(count(stock), before);

    click(u"btnApprove"_s);
    QCOMPARE(label(u"lblStatus"_s), u"单据%1已审核。"_s.arg(billNo));
    QCOMPARE(label(u"lblState"_s), u"已审核"_s);
    QVERIFY(label(u"lblApproved"_s).startsWith(u"审核人：张晓明　审核时间："_s));
    QCOMPARE(count(stock), before + 7);
    // Approved: read-only.
    QVERIFY(!(lines()->model()->flags(lines()->model()->index(0, 6)) & Qt::ItemIsEditable));
    QVERIFY(!m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled());
    QVERIFY(!m_form->findChild<QPushButton *>(u"btnDelete"_s)->isEnabled());
}

void tst_DocumentEditing::badInputWritesNothing_data()
{
    QTest::addColumn<QByteArray>("formClass");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    const QByteArray putAway("TBillKWListFrm"), ship("TCKListFrm");
    const QString tee = u"JX2300000-01-M"_s;
    QTest::newRow("unknown goods") << putAway << u"NOPE'X"_s << QString() << QString()
                                   << QString() << u"商品编码NOPE'X不存在。"_s;
    QTest::newRow("text as quantity") << putAway << tee << u"A1-01-01"_s << u"abc"_s
                                      << u"btnSave"_s << u"第1行：数量必须是整数。"_s;
    QTest::newRow("zero quantity") << putAway << tee << u"A1-01-01"_s << u"0"_s << u"btnSave"_s
                                   << u"第1行：数量必须大于零。"_s;
    QTest::newRow("negative quantity") << putAway << tee << u"A1-01-01"_s << u"-3"_s
                                       << u"btnSave"_s << u"第1行：数量必须大于零。"_s;
    QTest::newRow("location of another warehouse")
        << putAway << tee << u"B1-01-01"_s << u"2"_s << u"btnSave"_s
        << u"第1行：库位B1-01-01不属于仓库CK01。"_s;
    QTest::newRow("more than in stock")
        << ship << tee << u"A1-01-01"_s << u"100000"_s << u"btnApprove"_s
        << u"库位A1-01-01的商品JX2300000-01-M库存不足：现有%1，本单需要100000。"_s;
}

void tst_DocumentEditing::badInputWritesNothing()
{
    QFETCH(QByteArray, formClass);
    QFETCH(QString, code);
    QFETCH(QString, location);
    QFETCH(QString, quantity);
    QFETCH(QString, button);
    QFETCH(QString, message);
    const QString heads = u"select count(*) from WMS_BillHead"_s;
    const int headsBefore = count(heads);
    const int stockBefore = count(u"select coalesce(sum(Qty), 0) from WMS_Stock where CKDM = "
                                  "'CK01' and KWDM = 'A1-01-01' and SPDM = 'JX2300000-01-M'"_s);
    QVERIFY(open(formClass.constData()));
    click(u"btnNew"_s);
    QTRY_COMPARE(QApplication::focusWidget(), lines());
    typeKeys(code);
    press(Qt::Key_Return); // the unknown code's message takes the focus
    if (button.isEmpty()) {
        QCOMPARE(answerMessage(), message);
        QCOMPARE(lines()->model()->index(0, 1).data().toString(), QString());
    } else {
        QTRY_COMPARE(lines()->currentIndex(), lines()->model()->index(0, 5));
        typeKeys(location);
        QVERIFY(enter());
        typeKeys(quantity);
        QVERIFY(enter());
        click(button);
        QCOMPARE(answerMessage(),
                 message.contains(u"%1"_s) ? message.arg(stockBefore) : message);
    }
    // Refused before the server wrote anything, or by a batch that wrote nothing: an approval
    // that saves first keeps the saved document, unapproved.
    const int written = button == u"btnApprove"_s ? 1 : 0;
    QCOMPARE(count(heads), headsBefore + written);
    if (written)
        QCOMPARE(label(u"lblState"_s), u"新建"_s);
    QCOMPARE(count(u"select coalesce(sum(Qty), 0) from WMS_Stock where CKDM = 'CK01' and KWDM = "
                   "'A1-01-01' and SPDM = 'JX2300000-01-M'"_s),
             stockBefore);
}

// Goods known by their code save whatever their name: a saved line whose name column is empty
// (or null) saves again as it was written, and goods without a name are taken as typed.
void tst_DocumentEditing::goodsWithoutNameSave_data()
{
    QTest::addColumn<QString>("savedName"); // the saved line's name set to this SQL value
    QTest::addColumn<QString>("goods");     // goods without a name, typed into a new document
    QTest::newRow("a saved line, name null") << u"null"_s << QString();
    QTest::newRow("a saved line, name empty") << u"''"_s << QString();
    QTest::newRow("goods without a name, typed") << QString() << u"JX9900000-01-M"_s;
}

void tst_DocumentEditing::goodsWithoutNameSave()
{
    QFETCH(QString, savedName);
    QFETCH(QString, goods);
    QString error;
    QString billNo;
    if (goods.isEmpty()) {
        billNo = saveOneLine("TRKNotListFrm");
        QVERIFY(!billNo.isEmpty());
        QCOMPARE(m_link->UpdateQuery(u"update WMS_BillDetail set SPMC = %1 where BillNo = '%2'"_s.arg(
                                         savedName, billNo),
                                     error),
                 0);
        click(u"btnQuery"_s); // the document as saved now
        QVERIFY(showBill(billNo));
        QCOMPARE(lines()->model()->index(0, 2).data().toString(), QString());
        auto *remark = m_form->findChild<QLineEdit *>(u"edtRemark"_s);
        remark->setFocus();
        typeKeys(u"x"_s);
        click(u"btnSave"_s);
    } else {
        QCOMPARE(m_link->UpdateQuery(u"delete from CD_SpList where SPDM = '%1'; insert into "
                                     "CD_SpList (SPDM, Guige1MC, Guige2MC) values ('%1', '黑色', "
                                     "'M(160/84A)')"_s.arg(goods),
                                     error),
                 0);
        billNo = writeOneLine(u"WmsInOut.so"_s, "TRKNotListFrm", u"CK01"_s, u"A1-01-01"_s, {}, {},
                              goods);
        QVERIFY(!billNo.isEmpty());
    }
    QCOMPARE(label(u"lblStatus"_s), u"单据%1已保存。"_s.arg(billNo));
    const QString line = u"select SPDM, coalesce(SPMC, ''), Guige1MC, KWDM from WMS_BillDetail "
                         "where BillNo = '%1'"_s.arg(billNo);
    QCOMPARE(Select(*m_link, line).rows,
             (QList<QVariantList>{{goods.isEmpty() ? u"JX2300000-01-M"_s : goods, QString(),
                                   u"黑色"_s, u"A1-01-01"_s}}));
}

// One clerk changes a saved document; another opening it reads who holds it and cannot write.
void tst_DocumentEditing::lockedDocumentOpensReadOnly()
{
    const QString billNo = saveOneLine("TRKNotListFrm");
    QVERIFY(!billNo.isEmpty());
    QPointer<QWidget> first = m_form;
    QCOMPARE(count(u"select count(*) from SYS_BillLock where BillNo = '%1'"_s.arg(billNo)), 0);
    // The first change takes the lock.
    auto *remark = m_form->findChild<QLineEdit *>(u"edtRemark"_s);
    remark->setFocus();
    typeKeys(u"x"_s);
    QCOMPARE(Select(*m_link, u"select OpID, OpName from SYS_BillLock where BillNo = '%1'"_s.arg(
                                 billNo))
                 .rows,
             (QList<QVariantList>{{u"op1"_s, u"张晓明"_s}}));

    // Another clerk opens the same document.
    signIn(u"admin"_s);
    QVERIFY(open("TRKNotListFrm"));
    QVERIFY(showBill(billNo));
    QCOMPARE(label(u"lblLock"_s), u"单据%1正由张晓明编辑"_s.arg(billNo));
    QVERIFY(!m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled());
    QVERIFY(!m_form->findChild<QPushButton *>(u"btnApprove"_s)->isEnabled());
    QVERIFY(!(lines()->model()->flags(lines()->model()->index(0, 1)) & Qt::ItemIsEditable));
    delete m_form->parentWidget();

    // Saving releases the lock; then the other clerk may edit.
    signIn(u"op1"_s);
    m_form = first;
    click(u"btnSave"_s);
    QCOMPARE(count(u"select count(*) from SYS_BillLock where BillNo = '%1'"_s.arg(billNo)), 0);
    signIn(u"admin"_s);
    QVERIFY(open("TRKNotListFrm"));
    QVERIFY(showBill(billNo));
    QCOMPARE(label(u"lblLock"_s), QString());
    QVERIFY(m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled());
}

void tst_DocumentEditing::newAsksBeforeDroppingChanges()
{
    QVERIFY(open("TCKNotListFrm"));
    click(u"btnNew"_s);
    QTRY_COMPARE(QApplication::focusWidget(), lines());
    typeKeys(u"JX2300000-01-M"_s);
    press(Qt::Key_Return);
    QTRY_COMPARE(lines()->model()->index(0, 2).data().toString(), u"休闲T恤"_s);
    click(u"btnNew"_s);
    QMessageBox *box = OpenMessage(m_form);
    QVERIFY(box);
    QCOMPARE(box->text(), u"当前单据尚未保存，放弃修改吗？"_s);
    QVERIFY(Answer(box, u"否"_s));
    QCOMPARE(lines()->model()->index(0, 2).data().toString(), u"休闲T恤"_s);
    click(u"btnNew"_s);
    QCOMPARE(answerMessage(), u"当前单据尚未保存，放弃修改吗？"_s);
    QTRY_COMPARE(lines()->model()->rowCount(), 1);
    QCOMPARE(lines()->model()->index(0, 1).data().toString(), QString());
}

// 解锁 removes a clerk's lock: another clerk may then take the document, and the first one's
// save is refused with who holds it now, writing nothing.
void tst_DocumentEditing::unlockHandsTheDocumentOn()
{
    const QString billNo = saveOneLine("TTHNotListFrm");
    QVERIFY(!billNo.isEmpty());
    QPointer<QWidget> first = m_form;
    QTest::keyClicks(m_form->findChild<QLineEdit *>(u"edtRemark"_s), u"a"_s); // the first change
    const QString lock = u"select OpID from SYS_BillLock where BillNo = '%1'"_s.arg(billNo);
    QCOMPARE(Select(*m_link, lock).rows, (QList<QVariantList>{{u"op1"_s}}));

    signIn(u"admin"_s);
    m_form = NewForm(u"WmsBaseData.so"_s, "TUnLockFrm");
    QVERIFY(m_form);
    auto *locks = m_form->findChild<QTableView *>(u"Grid"_s);
    int row = -1;
    for (int r = 0; r < locks->model()->rowCount(); ++r)
        if (locks->model()->index(r, 0).data().toString() == billNo)
            row = r;
    QVERIFY(row >= 0);
    locks->setCurrentIndex(locks->model()->index(row, 0));
    click(u"btnDelete"_s);
    QCOMPARE(answerMessage(), u"确定删除这条记录吗？"_s);
    click(u"btnSave"_s);
    QTRY_VERIFY(Select(*m_link, lock).rows.isEmpty());

    QVERIFY(open("TTHNotListFrm"));
    QVERIFY(showBill(billNo));
    QCOMPARE(label(u"lblLock"_s), QString());
    QTest::keyClicks(m_form->findChild<QLineEdit *>(u"edtRemark"_s), u"b"_s);
    QCOMPARE(Select(*m_link, lock).rows, (QList<QVariantList>{{u"admin"_s}}));

    signIn(u"op1"_s);
    m_form = first;
    click(u"btnSave"_s);
    QCOMPARE(answerMessage(), u"单据%1正由系统管理员编辑"_s.arg(billNo));
    QCOMPARE(Select(*m_link, u"select Remark from WMS_BillHead where BillNo = '%1'"_s.arg(billNo))
                 .rows.value(0)
                 .value(0)
                 .toString(),
             QString());
    // The form shows the document as saved, read-only while the other clerk holds it.
    auto *remark = m_form->findChild<QLineEdit *>(u"edtRemark"_s);
    QCOMPARE(label(u"lblLock"_s), u"单据%1正由系统管理员编辑"_s.arg(billNo));
    QCOMPARE(remark->text(), QString());
    QVERIFY(remark->isReadOnly());
    QVERIFY(!m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled());
}

// Another clerk took the lock after the document was shown: the first change says who holds
// it and the form turns read-only, the change undone.
void tst_DocumentEditing::lockTakenBeforeTheFirstChange()
{
    const QString billNo = saveOneLine("TRKNotListFrm");
    QVERIFY(!billNo.isEmpty());
    QString error;
    QCOMPARE(m_link->UpdateQuery(
                 u"insert into SYS_BillLock (BillNo, BillTypeMC, OpID, OpName, LockTime) values "
                 "('%1', '入库通知单', 'admin', '系统管理员', '%2')"_s.arg(
                     billNo, QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd HH:mm:ss"_s)),
                 error),
             0);
    auto *remark = m_form->findChild<QLineEdit *>(u"edtRemark"_s);
    QTest::keyClicks(remark, u"c"_s);
    QCOMPARE(answerMessage(), u"单据%1正由系统管理员编辑"_s.arg(billNo));
    QTRY_COMPARE(label(u"lblLock"_s), u"单据%1正由系统管理员编辑"_s.arg(billNo));
    QCOMPARE(remark->text(), QString());
    QVERIFY(remark->isReadOnly());
    QVERIFY(!m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled());
}

// The head offers the warehouses in use the operator may work in, for the document and for the
// target of a move; the last one offered, chosen by keyboard, is where the document is saved.
void tst_DocumentEditing::warehouseChoices_data()
{
    QTest::addColumn<QString>("opId");
    QTest::addColumn<bool>("allCkif");
    QTest::addColumn<QString>("ckdm");
    QTest::addColumn<QStringList>("offered");
    const QStringList all{u"成品一号仓"_s, u"成品二号仓"_s, u"退货仓"_s};
    const QStringList mine{u"成品一号仓"_s, u"成品二号仓"_s};
    QTest::newRow("admin (demo)") << u"admin"_s << true << u"''"_s << all;
    QTest::newRow("an administrator without AllCKIF") << u"admin"_s << false << u"''"_s << all;
    QTest::newRow("op1 (demo): CK01 and CK02") << u"op1"_s << false << u"'CK01','CK02'"_s << mine;
    QTest::newRow("op1 with AllCKIF") << u"op1"_s << true << u"'CK01'"_s << all;
    QTest::newRow("op1 with CK03 only") << u"op1"_s << false << u"'CK03'"_s
                                        << QStringList{u"退货仓"_s};
    QTest::newRow("op1 with a warehouse not in use")
        << u"op1"_s << false << u"'CK04', 'CK02'"_s << QStringList{u"成品二号仓"_s};
    QTest::newRow("op1 with no warehouse") << u"op1"_s << false << u"''"_s << QStringList();
}

void tst_DocumentEditing::warehouseChoices()
{
    QFETCH(QString, opId);
    QFETCH(bool, allCkif);
    QFETCH(QString, ckdm);
    QFETCH(QStringList, offered);
    signIn(opId);
    m_main->info.AllCKIF = allCkif;
    m_main->info.CKDM = ckdm;
    const QString heads = u"select count(*) from WMS_BillHead"_s;
    const int before = count(heads);
    QVERIFY(open("TStorageMoveFrm", u"WmsStock.so"_s));
    click(u"btnNew"_s);
    if (offered.isEmpty()) {
        QCOMPARE(answerMessage(), u"您没有任何仓库的权限，不能新增单据。"_s);
        QVERIFY(!m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled());
        QCOMPARE(count(heads), before);
        return;
    }
    QCOMPARE(choices(u"cbWarehouse"_s), offered);
    QCOMPARE(choices(u"cbToWarehouse"_s), QStringList{QString()} + offered);

    QVERIFY(open("TBillKWListFrm"));
    click(u"btnNew"_s);
    QCOMPARE(choices(u"cbWarehouse"_s), offered);
    // The last warehouse offered, reached by keyboard.
    auto *warehouse = m_form->findChild<QComboBox *>(u"cbWarehouse"_s);
    warehouse->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), warehouse);
    press(Qt::Key_End);
    QCOMPARE(warehouse->currentText(), offered.last());
    const QString code = warehouse->currentData().toString();
    const QString location = Select(*m_link, u"select min(KWDM) from CD_KW where CKDM = '%1'"_s.arg(code))
                                 .rows.value(0)
                                 .value(0)
                                 .toString();
    lines()->setFocus();
    lines()->setCurrentIndex(lines()->model()->index(0, 1));
    QTRY_COMPARE(QApplication::focusWidget(), lines());
    typeKeys(u"JX2300000-01-M"_s);
    press(Qt::Key_Return);
    QTRY_COMPARE(lines()->currentIndex(), lines()->model()->index(0, 5));
    typeKeys(location);
    QVERIFY(enter());
    click(u"btnSave"_s);
    const QString billNo = label(u"lblBillNo"_s);
    QCOMPARE(label(u"lblStatus"_s), u"单据%1已保存。"_s.arg(billNo));
    QCOMPARE(Select(*m_link, u"select CKDM, CKMC from WMS_BillHead where BillNo = '%1'"_s.arg(billNo))
                 .rows,
             (QList<QVariantList>{{code, offered.last()}}));
}

// A document of a warehouse the operator may not work in opens read-only, says why, and none
// of 保存, 删除, 审核, 作废 writes it, by button, key or slot. Written by admin first.
void tst_DocumentEditing::documentOutsideRights_data()
{
    QTest::addColumn<QString>("opId");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("formClass");
    QTest::addColumn<QStringList>("warehouses"); // from, location, to, target location
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("enabled");
    struct Form {
        QString library;
        QByteArray formClass;
    };
    const Form putAway{u"WmsInOut.so"_s, "TBillKWListFrm"}, notice{u"WmsInOut.so"_s, "TRKNotListFrm"},
        move{u"WmsStock.so"_s, "TStorageMoveFrm"};
    const QStringList ck03{u"CK03"_s, u"C1-01-01"_s, QString(), QString()};
    const QStringList ck02{u"CK02"_s, u"B1-01-01"_s, QString(), QString()};
    const QStringList ck01To03{u"CK01"_s, u"A1-01-01"_s, u"CK03"_s, u"C1-01-01"_s};
    const QStringList writable{u"btnSave"_s, u"btnDelete"_s, u"btnApprove"_s, u"btnVoid"_s};
    const QString noCk03 = u"您没有仓库CK03的权限，单据只能查看。"_s;
    const auto row = [](const char *name, const QString &opId, const Form &form,
                        const QStringList &warehouses, bool approved, const QString &message,
                        const QStringList &enabled) {
        QTest::newRow(name) << opId << form.library << form.formClass << warehouses << approved
                            << message << enabled;
    };
    row("op1, a put-away in CK03", u"op1"_s, putAway, ck03, false, noCk03, {});
    row("op1, a put-away in CK02", u"op1"_s, putAway, ck02, false, {}, writable);
    row("admin, a put-away in CK03", u"admin"_s, putAway, ck03, false, {}, writable);
    row("op1, a move from CK01 to CK03", u"op1"_s, move, ck01To03, false, noCk03, {});
    row("admin, a move from CK01 to CK03", u"admin"_s, move, ck01To03, false, {}, writable);
    row("op1, an approved notice of CK03", u"op1"_s, notice, ck03, true, noCk03, {});
    row("admin, an approved notice of CK03", u"admin"_s, notice, ck03, true, {},
        {u"btnVoid"_s});
}

void tst_DocumentEditing::documentOutsideRights()
{
    QFETCH(QString, opId);
    QFETCH(QString, library);
    QFETCH(QByteArray, formClass);
    QFETCH(QStringList, warehouses);
    QFETCH(bool, approved);
    QFETCH(QString, message);
    QFETCH(QStringList, enabled);
    signIn(u"admin"_s);
    const QString billNo = writeOneLine(library, formClass.constData(), warehouses[0],
                                        warehouses[1], warehouses[2], warehouses[3]);
    QVERIFY(!billNo.isEmpty());
    if (approved) {
        click(u"btnApprove"_s);
        QCOMPARE(label(u"lblState"_s), u"已审核"_s);
    }
    const QString head = u"select State, Remark from WMS_BillHead where BillNo = '%1'"_s.arg(billNo);
    const QList<QVariantList> saved = Select(*m_link, head).rows;

    signIn(opId);
    QVERIFY(open(formClass.constData(), library));
    // Every warehouse's documents in the list, as the clerk asks for them.
    auto *onlyCurrent = m_form->findChild<QWidget *>(u"gridBillsView"_s)->findChild<QCheckBox *>(u"chkWarehouse"_s);
    QTest::mouseClick(onlyCurrent, Qt::LeftButton);
    QVERIFY(!onlyCurrent->isChecked());
    QVERIFY(showBill(billNo));
    QCOMPARE(label(u"lblLock"_s), message);
    // The head names the document's warehouses, also one the operator may not choose.
    const QString names = u"select CKMC, coalesce(ToCKMC, '') from WMS_BillHead where BillNo = '%1'"_s.arg(billNo);
    const QVariantList shown = Select(*m_link, names).rows.value(0);
    QCOMPARE(m_form->findChild<QComboBox *>(u"cbWarehouse"_s)->currentText(), shown.value(0).toString());
    if (auto *target = m_form->findChild<QComboBox *>(u"cbToWarehouse"_s))
        QCOMPARE(target->currentText(), shown.value(1).toString());
    QStringList on;
    for (const QString &button : {u"btnSave"_s, u"btnDelete"_s, u"btnApprove"_s, u"btnVoid"_s})
        if (m_form->findChild<QPushButton *>(button)->isEnabled())
            on << button;
    QCOMPARE(on, enabled);
    if (message.isEmpty())
        return;
    // Read-only as the clerk types: the remark and the lines take nothing.
    auto *remark = m_form->findChild<QLineEdit *>(u"edtRemark"_s);
    QVERIFY(remark->isReadOnly());
    QVERIFY(!(lines()->model()->flags(lines()->model()->index(0, 6)) & Qt::ItemIsEditable));
    remark->setFocus();
    typeKeys(u"x"_s);
    press(Qt::Key_Delete);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Save);
    // The actions themselves refuse, whatever calls them (saving and approving an approved
    // document end before, without a word).
    for (const QByteArray slot : {"SaveBill", "DeleteBill", "ApproveBill", "VoidBill"}) {
        QVERIFY(QMetaObject::invokeMethod(m_form, slot.constData()));
        if (slot != "SaveBill" && (slot != "ApproveBill" || !approved))
            QCOMPARE(answerMessage(), message);
    }
    QCOMPARE(Select(*m_link, head).rows, saved);
    QCOMPARE(count(u"select count(*) from SYS_BillLock where BillNo = '%1'"_s.arg(billNo)), 0);
}

WMS_TEST_MAIN(tst_DocumentEditing)
#include "tst_documentediting.moc"
