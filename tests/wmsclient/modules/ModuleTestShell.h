#pragma once

#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// The shell as module forms meet it, fresh for each test: no hooks of other areas, dialogs
// recorded, the data module on the real application server (when started) and, on request,
// the real main window shown.
class ModuleTestShell final {
public:
    ShellFixture shell;
    std::optional<DialogRecorder> dialogs;
    std::unique_ptr<TWMSMainFrm> frm;

    // Whether each test gets a connected data module.
    bool withServer = false;
    // Sets the hooks of other areas that a test wants, before the window is created.
    std::function<void(MainWindowHooks &)> wire;

    bool startServer(QString *why)
    {
        withServer = shell.startServer(why);
        return withServer;
    }

    // Returns false when the shell did not come up as it should.
    bool begin(const TSYSINFO &session, bool withWindow)
    {
        mainWindowHooks() = MainWindowHooks{};
        if (wire)
            wire(mainWindowHooks());
        SysInfo = session;
        dialogs.emplace();
        if (withServer && !TWMSDMSERVER::ensure()->SocketServer->Connected())
            return false;
        if (withWindow) {
            frm = std::make_unique<TWMSMainFrm>();
            frm->show();
            if (!QTest::qWaitForWindowExposed(frm.get()))
                return false;
        }
        // The window's own start-up messages are not what these tests look at.
        dialogs->calls.clear();
        return true;
    }

    void end()
    {
        frm.reset();
        dialogs.reset();
        ShellFixture::deleteDataModule();
    }

    // The main window's MDI children whose form carries this name.
    QList<QMdiSubWindow *> children(const QString &formName) const
    {
        QList<QMdiSubWindow *> found;
        for (QMdiSubWindow *sub : frm->mdiArea()->subWindowList()) {
            if (sub->widget() && sub->widget()->objectName() == formName)
                found << sub;
        }
        return found;
    }
    QMdiSubWindow *child(const QString &formName) const
    {
        const auto found = children(formName);
        return found.size() == 1 ? found.first() : nullptr;
    }

    static QString labelText(const QWidget *form, const QString &name)
    {
        const auto *label = form ? form->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
};
