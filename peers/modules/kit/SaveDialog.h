#pragma once

#include <QString>

#include <functional>

class QWidget;

// The dialog that asks where to save a file the form writes: Qt's own dialog (the desktop's
// would ignore the labels) with Chinese texts, opening in the operator's documents folder
// (or home) on a suggested name, without a nested event loop.
void AskForSaveFile(QWidget *form, const QString &objectName, const QString &title,
                    const QString &suggestedName, const QString &filter, const QString &suffix,
                    std::function<void(const QString &)> onChosen);
