#pragma once

#include "platform/Errors.h"
#include "wmsclient/commands/CommandTable.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"

#include <QStringList>
#include <QWidget>

// Stands in for the desktop navigator: records the navigator commands the menu runs, by
// their button's name. Install() makes the window run them here.
class FakeNavigator final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QStringList calls;

    static void install()
    {
        mainWindowHooks().runNavigatorCommand = [](QWidget &navigator, const Command &command) {
            static_cast<FakeNavigator &>(navigator).run(command);
        };
    }

private:
    void run(const Command &command)
    {
        // A form that loses the server link on opening.
        if (QLatin1StringView(command.name) == QLatin1StringView("N95"))
            throw ESocketConnectionError(QStringLiteral(u"连接断开"));
        calls << QString::fromLatin1(command.place.button);
    }
};
