#include "wmsclient/modules/DllModule.h"

#include "platform/Errors.h"
#include "platform/widgets/Dialogs.h"
#include "sdk/ModuleExports.h"
#include "wmsclient/modules/ModuleLibrary.h"
#include "wmsclient/modules/OpenForms.h"

#include <QApplication>
#include <QLibrary>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

GetFormProc findGetForm(QLibrary &library)
{
    return reinterpret_cast<GetFormProc>(library.resolve("GetForm"));
}

// Asks the library for the class and constructs one instance without an owner. The form
// makes itself an MDI child; the shell keeps no reference to it.
void createForm(GetFormProc getForm, const TDllModule &Module, const QString &FormClassName)
{
    const QByteArray className = FormClassName.toUtf8();
    const QMetaObject *formClass = getForm(className.constData());
    const QString library = ModuleFileName(Module.FileName);
    if (!formClass)
        throw Exception(u"模块库%1中找不到窗体%2！"_s.arg(library, FormClassName));
    QWidget *owner = nullptr;
    if (!formClass->newInstance(Q_ARG(QWidget *, owner)))
        throw Exception(u"模块库%1无法创建窗体%2！"_s.arg(library, FormClassName));
}

// The first command for a library, and every later one until a form was created from it.
void openFirst(const QString &LibraryFile, const QString &FormClassName, TDllModule &Module)
{
    Module.FileName = LibraryFile;
    if (!LoadModuleLibrary(Module))
        return;
    auto entry = reinterpret_cast<InitDllProc>(Module.Handle->resolve("InitDll"));
    if (!entry)
        entry = reinterpret_cast<InitDllProc>(Module.Handle->resolve("Initdll"));
    if (!entry)
        throw Exception(
            u"模块库%1缺少初始化入口，无法打开窗体！"_s.arg(ModuleFileName(LibraryFile)));
    entry(qApp, QGuiApplication::primaryScreen());
    // Without GetForm the library stays uninitialised, so the next command starts over.
    const GetFormProc getForm = findGetForm(*Module.Handle);
    if (!getForm)
        return;
    createForm(getForm, Module, FormClassName);
    Module.Initialised = true;
}

void openAgain(const QString &FormClassName, TDllModule &Module)
{
    if (BringFormForward(FormClassName))
        return;
    if (const GetFormProc getForm = findGetForm(*Module.Handle))
        createForm(getForm, Module, FormClassName);
}

} // namespace

void LoadDllForm(const QString &LibraryFile, const QString &FormClassName, TDllModule &Module)
{
    // Errors of the library's entry, of GetForm and of the form's constructor, and our own.
    // Anything that is no std::exception goes on to the application's hook.
    try {
        if (Module.Initialised)
            openAgain(FormClassName, Module);
        else
            openFirst(LibraryFile, FormClassName, Module);
    } catch (const std::exception &error) {
        Dialogs::ShowMessage(ErrorText(error));
    }
}
