/*
 * A dialog that lists the warehouses an operator may use, one of them marked, and saves the marked
 * one as the current warehouse. FormShow() has to succeed before exec(): it reads the Users row
 * into cds and the permitted warehouses into cds_main, then copies them into the local table
 * dx_main, which the grid shows through m_model. A double click or Space moves the mark within
 * dx_main only. The save button looks for the mark, updates Users on the server and then SysInfo.
 */
#include "wmsclient/navigator/MyDefCKDMUnit.h"

#include "data/DataSet.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/StringRules.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/navigator/CurrentWarehouse.h"
#include "wmsclient/navigator/RowText.h"
#include "wmsclient/navigator/WarehouseListModel.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/FieldFlag.h"
#include "wmsclient/session/Session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void inform(const QString &text)
{
    Dialogs::MessageYes(text, DlgType::Information);
}

// Raises the code's message unless the call succeeded.
void check(int code)
{
    if (code != 0)
        throw Exception(ResultMessage(code));
}

// Space on a row marks it, as a double click does.
class MarkKey final : public QObject {
public:
    explicit MarkKey(TMyDefCKDMFrm &form)
        : QObject(&form)
        , m_form(form)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            // This runs inside Qt's event delivery, which an exception must not pass through.
            runGuarded([this] { m_form.DBGridEh1DblClick(); });
            // The key is used up here, so the grid does not also treat Space as a selection key.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TMyDefCKDMFrm &m_form;
};

} // namespace

TMyDefCKDMFrm::TMyDefCKDMFrm(QWidget *owner)
    : QDialog(owner)
    , RzLabel5(new QLabel(u"我管理的仓库列表"_s, this))
    , DBGridEh1(new QTableView(this))
    , RzBitBtn2(new QPushButton(u"保存"_s, this))
    , RzBitBtn1(new QPushButton(u"关闭"_s, this))
    , dx_main(new TDataSet(this, u"dx_main"_s))
    , cds(new TDataSet(this, u"cds"_s))
    , cds_main(new TDataSet(this, u"cds_main"_s))
    , m_model(new TWarehouseListModel(*dx_main, this))
{
    setObjectName(u"MyDefCKDMFrm"_s);
    setWindowTitle(u"欢迎设置我的当前仓库"_s);
    RzLabel5->setObjectName(u"RzLabel5"_s);
    RzBitBtn2->setObjectName(u"RzBitBtn2"_s);
    RzBitBtn1->setObjectName(u"RzBitBtn1"_s);
    // Push buttons in a QDialog are auto-default, and Enter would press one; switched off, Enter
    // neither saves nor closes.
    RzBitBtn2->setAutoDefault(false);
    RzBitBtn1->setAutoDefault(false);

    // A local table that fill() loads row by row. zt is the mark: "1" on the chosen warehouse, "0"
    // on the others.
    dx_main->SetFieldDefs({{u"zt"_s, FieldType::String, 20},
                           {u"CKDM"_s, FieldType::String, 20},
                           {u"CKMC"_s, FieldType::String, 20}});
    dx_main->Open();

    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->setModel(m_model);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->verticalHeader()->hide();
    // The dialog's starting width repeats these numbers: 45 + 120 + 317 + 40 = 522. Change them in
    // resize() below as well.
    const int widths[] = {45, 120, 317};
    for (int i = 0; i < 3; ++i)
        DBGridEh1->setColumnWidth(i, widths[i]);
    DBGridEh1->installEventFilter(new MarkKey(*this));
    connect(DBGridEh1, &QTableView::doubleClicked, this,
            guarded([this](auto &&...) { DBGridEh1DblClick(); }));
    connect(RzBitBtn2, &QPushButton::clicked, this,
            guarded([this](auto &&...) { RzBitBtn2Click(); }));
    // The close button reports mrCancel even after a save; whether the warehouse changed shows in
    // SysInfo, not in the dialog's result.
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RzBitBtn2);
    buttons->addWidget(RzBitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RzLabel5);
    layout->addWidget(DBGridEh1);
    layout->addLayout(buttons);
    resize(45 + 120 + 317 + 40, 360);
}

TMyDefCKDMFrm::~TMyDefCKDMFrm() = default;

void TMyDefCKDMFrm::CentreOn(const QWidget &mainWindow)
{
    // rect().center() is half the dialog's own size. With the main window centred on (960, 540)
    // and a dialog of 522 by 360, the corner goes to (960 - 260, 540 - 179) = (700, 361).
    move(mainWindow.frameGeometry().center() - rect().center());
}

bool TMyDefCKDMFrm::FormShow()
{
    try {
        fill();
        return true;
    } catch (const Exception &error) {
        // This handler has to stay ahead of the general one, or the server's message raised by
        // check() would give way to the fixed text.
        Dialogs::MessageYes(error.message(), DlgType::Error);
    } catch (const std::exception &) {
        Dialogs::MessageYes(u"读取仓库列表失败！"_s, DlgType::Error);
    }
    return false;
}

void TMyDefCKDMFrm::fill()
{
    // No repaint per row; the grid is redrawn once at the end, also after an error.
    DBGridEh1->setUpdatesEnabled(false);
    struct Resume {
        TMyDefCKDMFrm *form;
        ~Resume()
        {
            // Reload comes first, so that the repaint caused by enabling updates already shows the
            // final rows. Being in a destructor, this also covers the early return for an empty
            // list.
            form->m_model->reload();
            form->DBGridEh1->setUpdatesEnabled(true);
        }
    } resume{this};
    // Emptied before the first query, so that a failed read leaves no rows of an earlier filling.
    dx_main->EmptyDataSet();

    check(RemoteSelectData(*cds, u"select AllCKIF,DefCKDM,ckdm from Users where OPID = "_s +
                                     QuotedStr(SysInfo.OpID)));
    const bool hasRow = !cds->IsEmpty();
    // An administrator needs no Users row for the full list; for anyone else the flag is read only
    // when the row exists.
    const bool everyWarehouse =
        SysInfo.IsAdmin || (hasRow && FieldFlag(cds->FieldByName(u"AllCKIF"_s)));
    const QString stored = RowText(*cds, u"DefCKDM"_s);

    // The Active() test below tells whether a query ran this time. Without this Close() an
    // operator with an empty list would see the rows of an earlier filling.
    cds_main->Close();
    if (everyWarehouse) {
        check(RemoteSelectData(*cds_main, u"SELECT CKDM,CKMC FROM CD_CK"_s));
    } else {
        // An empty list chooses nothing; there is no statement for it.
        const QString codes = QuotedWarehouseCodes(RowText(*cds, u"ckdm"_s));
        if (!codes.isEmpty())
            check(RemoteSelectData(*cds_main, u"SELECT CKDM,CKMC FROM CD_CK where ckdm in ("_s +
                                                  codes + u')'));
    }

    if (cds_main->Active()) {
        for (cds_main->First(); !cds_main->Eof(); cds_main->Next()) {
            dx_main->Append();
            dx_main->FieldByName(u"zt"_s).SetValue(u"0"_s);
            dx_main->FieldByName(u"CKDM"_s).SetValue(cds_main->FieldByName(u"CKDM"_s).AsString());
            dx_main->FieldByName(u"CKMC"_s).SetValue(cds_main->FieldByName(u"CKMC"_s).AsString());
            dx_main->Post();
        }
    }
    if (dx_main->IsEmpty())
        return;
    // Locate() moves to the stored warehouse when it is listed. With rows 01, 02 and 03, a stored
    // 02 is marked, while a stored 09 or none marks 01. This mark is only a proposal until it is
    // saved.
    if (stored.isEmpty() || !dx_main->Locate(u"CKDM"_s, stored))
        dx_main->First();
    markOnly(dx_main->FieldByName(u"CKDM"_s).AsString());
}

// Works in two passes: every zt is set to "0", then the located row gets "1", so that the save
// finds a single marked row. A code not in the table leaves no row marked. Both passes move the
// cursor of dx_main, so callers must not count on its position.
void TMyDefCKDMFrm::markOnly(const QString &code)
{
    for (dx_main->First(); !dx_main->Eof(); dx_main->Next()) {
        dx_main->Edit();
        dx_main->FieldByName(u"zt"_s).SetValue(u"0"_s);
        dx_main->Post();
    }
    if (dx_main->Locate(u"CKDM"_s, code)) {
        dx_main->Edit();
        dx_main->FieldByName(u"zt"_s).SetValue(u"1"_s);
        dx_main->Post();
    }
    m_model->reload();
}

void TMyDefCKDMFrm::DBGridEh1DblClick()
{
    // The row comes from the grid, not from the cursor of dx_main; it is -1 when no cell is
    // current.
    const int row = DBGridEh1->currentIndex().row();
    if (row < 0 || row >= dx_main->RecordCount())
        return;
    // Grid row and record number have to agree, so the model must show dx_main unsorted and
    // unfiltered.
    const QString code = dx_main->Rows().at(row).value(dx_main->FieldIndex(u"CKDM"_s)).toString();
    markOnly(code);
    // Selected again after the reload in markOnly(), so that the next Space starts from this row.
    DBGridEh1->selectRow(row);
}

void TMyDefCKDMFrm::RzBitBtn2Click()
{
    try {
        // Besides testing for a mark, Locate() puts the cursor on the marked row, from which code
        // and name are read next. After a normal filling the mark is missing only when the list is
        // empty.
        if (!dx_main->Locate(u"zt"_s, u"1"_s)) {
            Dialogs::MessageYes(u"没有可以选择的仓库！"_s, DlgType::Warning);
            return;
        }
        const QString code = dx_main->FieldByName(u"CKDM"_s).AsString();
        const QString name = dx_main->FieldByName(u"CKMC"_s).AsString();
        // ChooseCurrentWarehouse() reads these two columns first, so code and name are written
        // together.
        const int result = RemoteUpdateQuery(u"update Users set DefCKDM = "_s + QuotedStr(code) +
                                             u", DefCKMC = "_s + QuotedStr(name) +
                                             u" where OPID = "_s + QuotedStr(SysInfo.OpID));
        // A refused update is not a success: its message, and the current warehouse stays.
        if (result != 0) {
            Dialogs::MessageYes(ResultMessage(result), DlgType::Error);
            return;
        }
        // The session follows only after the server has accepted the update; if the call throws,
        // SysInfo keeps the previous pair. The dialog stays open after a save.
        SysInfo.DefCKDM = code;
        SysInfo.DefCKMC = name;
        inform(u"我的当前仓库设置成功！"_s);
    } catch (const std::exception &) {
        inform(u"保存失败！"_s);
    }
}
