#pragma once

#include "wmsclient/dialogs/LoginUnit.h"
#include "wmsclient/dialogs/SmartKeyBoard.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWindow>

// Works the login dialog as an operator does: finds its controls by name, clicks and types.
class LoginDriver final {
public:
    explicit LoginDriver(TLoginFrm *form)
        : m_form(form)
    {
    }

    QLineEdit *operatorField() const
    {
        return m_form->findChild<QLineEdit *>(QStringLiteral("cxTextEdit1"));
    }
    QLineEdit *passwordField() const
    {
        return m_form->findChild<QLineEdit *>(QStringLiteral("cxTextEdit2"));
    }
    QToolButton *button(const char *name) const
    {
        return m_form->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    SmartKeyBoard *keyboard() const
    {
        return m_form->findChild<SmartKeyBoard *>(QStringLiteral("SmartKeyBoard1"));
    }

    // Clicks into the field and replaces its text by typing.
    void type(QLineEdit *field, const QString &text) const
    {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    void fill(const QString &operatorNo, const QString &password) const
    {
        type(operatorField(), operatorNo);
        type(passwordField(), password);
    }
    void clickLogIn() const { QTest::mouseClick(button("SpeedButton1"), Qt::LeftButton); }
    // Logs in by Enter in the password field or by a click on the log-in button.
    void submit(const QString &operatorNo, const QString &password, bool byEnter) const
    {
        fill(operatorNo, password);
        if (byEnter)
            QTest::keyClick(passwordField(), Qt::Key_Return);
        else
            clickLogIn();
    }
    void pressKey(const QString &caption) const
    {
        QTest::mouseClick(keyboard()->key(caption), Qt::LeftButton);
    }
    // A real pointer move over the window, so that enter and move events follow.
    void moveMouseTo(QWidget *widget, QPoint local = {-1, -1}) const
    {
        if (local == QPoint(-1, -1))
            local = widget->rect().center();
        QTest::mouseMove(m_form->windowHandle(), widget->mapTo(m_form, local));
    }

private:
    TLoginFrm *m_form;
};
