#include "wmsclient/cache/LoaderStep.h"

#include "platform/Dialogs.h"
#include "wmsclient/cache/LoginDengDaiUnit.h"
#include "wmsclient/cache/UploaddataUnit.h"

#include <QTimer>
#include <memory>

bool RunLoaderStep()
{
    if (!LoginDDFrm)
        LoginDDFrm = new TLoginDDFrm(nullptr);
    LoginDDFrm->Timer1->start();
    return LoginDDFrm->exec() == mrOk;
}

void DestroyLoaderForm()
{
    delete LoginDDFrm; // its destructor clears the reference
    LoginDDFrm = nullptr;
}

void RunCacheRefresh(QWidget *mainWindow)
{
    // Owned here so that it goes also when showing it raises.
    const auto form = std::make_unique<Tuploaddatafrm>(mainWindow);
    form->CentreOn(mainWindow);
    form->exec();
}
