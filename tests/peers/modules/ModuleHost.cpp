/*
 * Plays the shell for module libraries under test. TestMainForm publishes itself through
 * application properties, and TestServerLink sends SQL over a socket connection that opens on
 * first use. NewForm goes through LoadModule to a form's meta-object and constructs the form from
 * it. The helpers for message boxes and grid cells wait in the event loop until the widget they
 * need appears or goes away, so they must run on the GUI thread.
 */
#include "ModuleHost.h"

#include "data/DataPacket.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QLibrary>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

TestMainForm::TestMainForm()
    : area(new QMdiArea(this))
{
    setCentralWidget(area);
    resize(1200, 800);
    info.OpID = u"op1"_s;
    info.OpName = u"张晓明"_s;
    info.DefCKDM = u"CK01"_s;
    info.DefCKMC = u"成品一号仓"_s;
    info.CKDM = u"'CK01','CK02'"_s; // the demo's op1 works in these two
    // Stored as QObject *, the type a reader has to ask the variant for before casting to an
    // interface.
    qApp->setProperty("MainForm", QVariant::fromValue<QObject *>(this));
    qApp->setProperty("WmsProgramFolder", programFolder.path());
    show();
}

// Clears both properties, so that nothing finds a pointer to a dead window or the path of a
// temporary folder that goes with it. The application object must still exist here.
TestMainForm::~TestMainForm()
{
    qApp->setProperty("MainForm", QVariant());
    qApp->setProperty("WmsProgramFolder", QVariant());
}

TestServerLink::TestServerLink(int port, QObject *parent)
    : QObject(parent)
{
    setObjectName(u"WMSDMSERVER"_s);
    m_link.Address = u"127.0.0.1"_s;
    m_link.Port = port;
    m_link.ServerName = u"QvWMSServer.QvWMSService"_s;
    m_link.ServerGUID = u"{383E558D-664F-8514-20FD-E46BD1ED997B}"_s;
    m_link.connectTimeoutMs = 5000;
    m_link.callTimeoutMs = 20000;
}

TestServerLink::~TestServerLink() = default;

int TestServerLink::SelectRows(const QString &sql, WmsRows &rows, QString &error)
{
    // The empty last element is the slot for the packet, which Select reads from args.last() after
    // the call.
    QVariantList args{sql, QVariant()};
    return Select(u"SelectData"_s, args, rows, error);
}

int TestServerLink::SelectRowsBound(const QString &sql, const QList<WmsParam> &params,
                                    WmsRows &rows, QString &error)
{
    QVariantList names, values;
    for (const WmsParam &param : params) {
        names.append(param.name);
        values.append(param.value);
    }
    // Both lists get one extra null entry, so they stay equally long: two parameters send three
    // names and three values.
    names.append(QVariant());
    values.append(QVariant());
    QVariantList args{sql, names, values, QVariant()};
    return Select(u"SelectDataBound"_s, args, rows, error);
}

// A select of either kind; its packet is the last argument.
int TestServerLink::Select(const QString &method, QVariantList &args, WmsRows &rows, QString &error)
{
    // Recorded before the call, so failed attempts are listed too; bound values are not.
    selects.append(args.value(0).toString());
    try {
        if (!m_link.Connected())
            m_link.Open();
        const int code = m_link.Call(method, args).toInt();
        // On another code rows and error stay untouched, and the code alone tells the caller. An
        // exception gives -1 with its text in error.
        if (code == 0) {
            const DecodedPacket packet = DataPacket::decode(args.last().toByteArray());
            rows.fields.clear();
            for (const FieldDef &field : packet.fields)
                rows.fields.append(field.name);
            rows.rows = packet.rows;
        }
        return code;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return -1;
    }
}

int TestServerLink::UpdateQuery(const QString &sql, QString &error)
{
    updates.append(sql);
    try {
        if (!m_link.Connected())
            m_link.Open();
        QVariantList args{sql};
        return m_link.Call(u"UpdateQuery"_s, args).toInt();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return -1;
    }
}

QString TestServerLink::QuotedStr(const QString &value) const
{
    // O'Brien becomes 'O''Brien'. The copy is needed because replace works in place.
    return u'\'' + QString(value).replace(u"'"_s, u"''"_s) + u'\'';
}

GetFormProc LoadModule(const QString &library, QString *why)
{
    static QHash<QString, GetFormProc> loaded;
    if (GetFormProc known = loaded.value(library))
        return known;
    // Owned by the application; deleting a QLibrary does not unload it.
    auto *lib = new QLibrary(QStringLiteral(WMS_BIN_DIR) + u'/' + library, qApp);
    // resolve loads the library if need be and gives null when loading fails or the symbol is
    // absent.
    const auto init = reinterpret_cast<InitDllProc>(lib->resolve("InitDll"));
    const auto getForm = reinterpret_cast<GetFormProc>(lib->resolve("GetForm"));
    if (!init || !getForm) {
        if (why)
            *why = lib->errorString();
        return nullptr;
    }
    init(qApp, QGuiApplication::primaryScreen());
    // Stored after init, so a later call returns early and init runs once per library. A failed
    // load is not stored and is tried again.
    loaded.insert(library, getForm);
    return getForm;
}

QWidget *NewForm(const QString &library, const char *formClass)
{
    const GetFormProc getForm = LoadModule(library, nullptr);
    const QMetaObject *meta = getForm ? getForm(formClass) : nullptr;
    // newInstance finds just constructors marked Q_INVOKABLE, and the argument type must match. An
    // unloaded library, an unknown class and a failed construction all end in nullptr.
    return meta ? qobject_cast<QWidget *>(meta->newInstance(Q_ARG(QWidget *, nullptr))) : nullptr;
}

QMessageBox *OpenMessage(QWidget *form)
{
    QMessageBox *box = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        // Looked up again on each pass, as the box may not exist yet when the wait begins.
        box = form->findChild<QMessageBox *>();
        return box && box->isVisible();
    });
    return shown ? box : nullptr;
}

bool Answer(QMessageBox *box, const QString &buttonText)
{
    QPointer<QMessageBox> alive(box);
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == buttonText) {
            button->click();
            // Waits for the box to be destroyed, not merely hidden, so the caller must not touch
            // it after true.
            return QTest::qWaitFor([&] { return alive.isNull(); });
        }
    }
    return false;
}

bool TypeIntoCell(QTableView *grid, int row, int column, const QString &text)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QPointer<QLineEdit> editor;
    if (!QTest::qWaitFor(
            [&] { return (editor = grid->findChild<QLineEdit *>()) && editor->isVisible(); }))
        return false;
    // With the old text selected, the committed string replaces it instead of being inserted.
    editor->selectAll();
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(editor, &input);
    QTest::keyClick(editor, Qt::Key_Return);
    return QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); });
}

WmsRows Select(IWmsServerLink &link, const QString &sql)
{
    WmsRows rows;
    QString error;
    // A failed read gives a warning and empty rows, which the caller cannot tell from a statement
    // that found nothing.
    if (link.SelectRows(sql, rows, error) != 0)
        qWarning("select failed: %s", qPrintable(error));
    return rows;
}

void SignIn(TestMainForm &main, IWmsServerLink &link, const QString &opId)
{
    const QVariantList row =
        Select(link, u"select OpName, GropID, AllCKIF, CKDM from Users where OpID = %1"_s.arg(
                         link.QuotedStr(opId)))
            .rows.value(0);
    TSYSINFO &info = main.info;
    info.OpID = opId;
    info.OpName = row.value(0).toString();
    // Split first, so that the whole entry must match: '1','100' makes an administrator, '1000'
    // does not.
    info.IsAdmin = row.value(1).toString().split(u',').contains(u"'100'"_s);
    info.AllCKIF = row.value(2).toBool();
    // Without warehouses the list becomes '', an empty SQL string, so it still fits between the
    // brackets of an in condition.
    info.CKDM = row.value(3).toString().isEmpty() ? u"''"_s : row.value(3).toString();
}
