#include "wmsclient/startup/StartupSequence.h"

#include "platform/CommandLine.h"
#include "platform/Guarded.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/cachewindows/LoaderStep.h"
#include "wmsclient/dialogs/LoginUnit.h"
#include "wmsclient/mainwindow/MainStep.h"
#include "wmsclient/resources/ShellIcon.h"
#include "wmsclient/startup/ShellWiring.h"

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The forms of the sequence, freed at its end in this order whatever happened.
struct StartupForms {
    std::unique_ptr<TLoginFrm> login;

    ~StartupForms()
    {
        login.reset();
        DestroyLoaderForm();
    }
};

// False when the run ended on a failure rather than by the operator's choice.
bool runSteps(StartupForms &forms)
{
    forms.login = std::make_unique<TLoginFrm>(nullptr);
    if (forms.login->exec() != mrOk)
        return true;
    if (!RunLoaderStep())
        return false;
    RunMainWindowStep();
    return true;
}

constexpr char kUsage[] = "usage: WmsClient\n"
                          "The WMS client shell: log-in, base-data loader, main window.\n"
                          "It takes no arguments; its settings lie beside the program\n"
                          "(Data.dat, config/config.ini).\n";

} // namespace

int RunStartupSequence()
{
    // The title is not set as the application's display name: the toolkit would append it
    // to every window's caption.
    InstallShellIcon();
    StartupForms forms;
    bool ok = false;
    // A failing step ends the sequence; the forms still go, in order.
    runGuarded([&] { ok = runSteps(forms); });
    return ok ? 0 : 1;
}

int RunWmsClient(int argc, char **argv)
{
    if (askedForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    TApplication app(argc, argv);
    // Qt's own options are gone from the list by now; anything left is not ours.
    if (app.arguments().size() > 1) {
        std::fprintf(stderr, "WmsClient: unknown argument '%s'\n%s",
                     qPrintable(app.arguments().at(1)), kUsage);
        return 2;
    }
    InstallShellHooks();
    return RunStartupSequence();
}
