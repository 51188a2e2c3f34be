#include "platform/AppComponents.h"

#include <QCoreApplication>

QObject *findAppComponent(const QString &name)
{
    auto *app = QCoreApplication::instance();
    return app ? app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly) : nullptr;
}
