/*
 * Finds open forms by object name and raises them, so that a second request for a form can reuse
 * the open one.
 */
#include "wmsclient/modules/OpenForms.h"

#include "sdk/ModuleForm.h"

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

bool BringFormForward(const QString &FormClassName)
{
    QMdiArea *area = WmsMdiArea();
    if (!area)
        return false;
    // Drops the first letter of the class: "TCKListFrm" looks for "CKListFrm".
    const QString name = FormClassName.mid(1);
    // The children as they were at the start: restoring one must not change the walk.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow *child : area->subWindowList())
        children << child;

    bool matched = false;
    for (const QPointer<QMdiSubWindow> &child : children) {
        // A child destroyed during the walk leaves a null pointer here and is skipped.
        QWidget *form = child ? child->widget() : nullptr;
        if (!form || form->objectName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        matched = true;
        if (child->isMinimized()) {
            child->showNormal();
        } else if (child != area->currentSubWindow()) {
            child->showNormal();
            child->showMaximized();
            area->setActiveSubWindow(child);
        }
    }
    return matched;
}
