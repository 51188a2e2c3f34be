#pragma once

#include "rpc/SocketConnection.h"
#include "sdk/ModuleExports.h"
#include "sdk/ModuleForm.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>

class QTableView;

// The shell as the module libraries see it, for their tests: a main window with an MDI area
// as the application's "MainForm", answering the session record and the cache refresh.
class TestMainForm final : public QMainWindow, public IWmsSysInfo, public IWmsShellCommands {
    Q_OBJECT
    Q_INTERFACES(IWmsSysInfo IWmsShellCommands)
public:
    TestMainForm();
    ~TestMainForm() override;

    TSYSINFO GetSysInfo() const override { return info; }
    void RefreshBaseData() override { ++refreshCalls; }

    QMdiArea *area;
    TSYSINFO info;
    // The shell's program folder as the forms see it: config/ for their settings.
    QTemporaryDir programFolder;
    int refreshCalls = 0;
};

// The server link "WMSDMSERVER" owned by the application, over a real connection to the
// application server on 127.0.0.1.
class TestServerLink final : public QObject, public IWmsServerLink {
    Q_OBJECT
    Q_INTERFACES(IWmsServerLink)
public:
    // Owned by the application unless given another parent (nullptr: for another thread).
    explicit TestServerLink(int port, QObject *parent = qApp);
    ~TestServerLink() override;

    int SelectRows(const QString &sql, WmsRows &rows, QString &error) override;
    int SelectRowsBound(const QString &sql, const QList<WmsParam> &params, WmsRows &rows,
                        QString &error) override;
    int UpdateQuery(const QString &sql, QString &error) override;
    QString ResultMessage(int code) const override
    {
        return QStringLiteral(u"服务器返回代码%1").arg(code);
    }
    QString QuotedStr(const QString &value) const override;

    QStringList updates; // every statement text sent through UpdateQuery
    QStringList selects; // every statement text sent to be read

private:
    int Select(const QString &method, QVariantList &args, WmsRows &rows, QString &error);

    TSocketConnection m_link;
};

// Loads a module library from the build's bin folder as the shell does (and keeps it
// loaded), calls its entry once and returns its GetForm; nullptr with a reason on failure.
GetFormProc LoadModule(const QString &library, QString *why);

// A new form of that class from the library, constructed with no owner as the shell does.
QWidget *NewForm(const QString &library, const char *formClass);

// The message box open over a form, once one is shown (nullptr after the bound).
QMessageBox *OpenMessage(QWidget *form);
// Clicks the message box's button of that text and waits until the box is gone.
bool Answer(QMessageBox *box, const QString &buttonText);

// Types into a grid cell as the operator does: opens the editor, replaces its text through the
// input method (as Chinese text arrives) and presses Enter. False when no editor opened.
bool TypeIntoCell(QTableView *grid, int row, int column, const QString &text);

// Rows of a statement read straight through a link.
WmsRows Select(IWmsServerLink &link, const QString &sql);

// The main form's session record becomes a demo operator's, as the shell fills it from the
// Users row at log-in.
void SignIn(TestMainForm &main, IWmsServerLink &link, const QString &opId);
