#pragma once

#include <QtGlobal>

class QApplication;
class QScreen;
struct QMetaObject;

// The two functions every module library exports with C linkage, looked up by name.
//
//   InitDll (or Initdll): called once with the shell's application and screen objects, on
//   the first command that opens one of the library's forms.
//   GetForm: the form class registered under a class name ("TRKNotListFrm"), or nullptr.
//   The class has a Q_INVOKABLE constructor taking the owner (QWidget *); the shell
//   constructs it with no owner and never keeps or frees the instance.
extern "C" {
using InitDllProc = void (*)(QApplication *application, QScreen *screen);
using GetFormProc = const QMetaObject *(*)(const char *formClassName);
}

#define WMS_MODULE_EXPORT extern "C" Q_DECL_EXPORT
