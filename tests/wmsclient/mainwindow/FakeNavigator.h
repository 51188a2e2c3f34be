/*
 * A widget whose slots note in calls which of them ran, so that a test can trigger a menu item and
 * read back the slot it reached; one slot throws instead of noting anything.
 */
#pragma once

#include "platform/Errors.h"

#include <QStringList>
#include <QWidget>

// Stands in for the desktop navigator: records which button handlers the menu runs.
class FakeNavigator final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QStringList calls;

public Q_SLOTS:
    // The noted text repeats the two indexes in the slot's name, header first: Headers2Buttons10
    // notes 2.10.
    void mxOutlookBarProHeaders0Buttons1Click() { calls << QStringLiteral("0.1"); }
    void mxOutlookBarProHeaders0Buttons6Click() { calls << QStringLiteral("0.6"); }
    void mxOutlookBarProHeaders1Buttons0Click() { calls << QStringLiteral("1.0"); }
    void mxOutlookBarProHeaders2Buttons3Click() { calls << QStringLiteral("2.3"); }
    void mxOutlookBarProHeaders2Buttons10Click() { calls << QStringLiteral("2.10"); }
    void mxOutlookBarProHeaders3Buttons13Click() { calls << QStringLiteral("3.13"); }
    void mxOutlookBarProHeaders4Buttons1Click() { calls << QStringLiteral("4.1"); }
    void mxOutlookBarProHeaders7Buttons6Click() { calls << QStringLiteral("7.6"); }
    void mxOutlookBarProHeaders9Buttons0Click() { calls << QStringLiteral("9.0"); }
    void mxOutlookBarProHeaders8Buttons1Click() { calls << QStringLiteral("8.1"); }
    // A form that loses the server link on opening.
    void mxOutlookBarProHeaders8Buttons0Click()
    {
        // The type matters: the main window's error hook closes the server link for it.
        throw ESocketConnectionError(QStringLiteral(u"连接断开"));
    }
};
