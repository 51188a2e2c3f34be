// GetForm raises for one name, returns a class whose constructor raises for another and a
// class the shell cannot construct (no constructor taking the owner) for a third.
#include "TestModule.h"

#include "sdk/ModuleForm.h"

#include <QLabel>
#include <cstring>
#include <stdexcept>

class TCtorRaises final : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCtorRaises(QWidget *owner)
        : QWidget(owner)
    {
        setObjectName(QStringLiteral("CtorRaises"));
        new QLabel(QStringLiteral("半成品"), this);
        throw std::runtime_error("窗体创建失败：缺少数据");
    }
};

class TNoOwnerCtor final : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE TNoOwnerCtor() { setObjectName(QStringLiteral("NoOwnerCtor")); }
};

WMS_MODULE_EXPORT void InitDll(QApplication *, QScreen *)
{
    ++entryCalls;
}

WMS_MODULE_EXPORT const QMetaObject *GetForm(const char *name)
{
    ++getFormCalls;
    if (std::strcmp(name, "TGetFormRaises") == 0)
        throw std::runtime_error("取窗体类失败");
    if (std::strcmp(name, "TCtorRaises") == 0)
        return &TCtorRaises::staticMetaObject;
    if (std::strcmp(name, "TNoOwnerCtor") == 0)
        return &TNoOwnerCtor::staticMetaObject;
    return nullptr;
}

#include "TstCtorRaises.moc"
