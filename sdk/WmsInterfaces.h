#pragma once

#include "sdk/SysInfo.h"

#include <QObject>
#include <QString>

// Interfaces the shell's main window offers to module forms. A module reaches the main
// window through WmsMainForm() (sdk/ModuleForm.h) and asks for them with qobject_cast.
// They do not govern the window's lifetime.

// A copy of the session record at the moment of the call; later changes do not reach it.
class IWmsSysInfo {
public:
    virtual ~IWmsSysInfo() = default;
    virtual TSYSINFO GetSysInfo() const = 0;
};

// Four notifications the shell accepts and ignores.
class IWmsMainNotify {
public:
    virtual ~IWmsMainNotify() = default;
    virtual qint32 NotifyText(const QString &text, qint32 value1, qint32 value2) = 0;
    virtual void NotifyValue(qint32 value) = 0;
    virtual void NotifyState(qint32 value) = 0;
    virtual qint32 NotifyCode(qint32 code, const QString &text) = 0;
};

#define IWmsSysInfo_iid "{06CFF0E5-1A42-472A-978E-AEE977AA5D6B}"
#define IWmsMainNotify_iid "{2970E832-FB8C-4E38-B3CA-1D936B93AE85}"
Q_DECLARE_INTERFACE(IWmsSysInfo, IWmsSysInfo_iid)
Q_DECLARE_INTERFACE(IWmsMainNotify, IWmsMainNotify_iid)
