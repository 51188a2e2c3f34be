#include "wmsclient/cachewindows/LoaderStep.h"

#include "platform/widgets/Dialogs.h"
#include "wmsclient/cachewindows/LoginDengDaiUnit.h"
#include "wmsclient/cachewindows/UploaddataUnit.h"

#include <QTimer>
#include <memory>

bool RunLoaderStep()
{
    if (!LoginDDFrm)
        LoginDDFrm = new TLoginDDFrm(nullptr);
    LoginDDFrm->Timer1->start();
    if (LoginDDFrm->exec() == mrOk)
        return true;
    // One word before the program ends, instead of vanishing after a good log-in.
    Dialogs::MessageDlg(LoginDDFrm->FailureText(), DlgType::Error, DlgButtons::Ok, mrOk);
    return false;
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
