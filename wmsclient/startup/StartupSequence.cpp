#include "wmsclient/startup/StartupSequence.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "wmsclient/cache/LoaderStep.h"
#include "wmsclient/mainwindow/MainStep.h"
#include "wmsclient/session/LoginUnit.h"
#include "wmsclient/startup/ShellWiring.h"

#include <memory>

using namespace Qt::StringLiterals;

QString ApplicationTitle()
{
    return u"OrvaltWMS仓库管理系统"_s;
}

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

void runSteps(StartupForms &forms)
{
    forms.login = std::make_unique<TLoginFrm>(nullptr);
    if (forms.login->exec() != mrOk)
        return;
    // A failed load ends the program without a message.
    if (!RunLoaderStep())
        return;
    RunMainWindowStep();
}

} // namespace

int RunStartupSequence()
{
    QGuiApplication::setApplicationDisplayName(ApplicationTitle());
    StartupForms forms;
    // A failing step ends the sequence; the forms still go, in order.
    runGuarded([&forms] { runSteps(forms); });
    return 0;
}

int RunWmsClient(int argc, char **argv)
{
    TApplication app(argc, argv);
    InstallShellHooks();
    return RunStartupSequence();
}
