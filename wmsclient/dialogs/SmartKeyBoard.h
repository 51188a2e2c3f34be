#pragma once

#include <QList>
#include <QWidget>

class QToolButton;

// The on-screen keyboard: 55 keys in five rows that type into the focused widget. Its keys
// never take the focus, so the field being typed into keeps it. The keys are made when the
// keyboard is first shown: the login starts with it hidden, and most starts never show it.
class SmartKeyBoard final : public QWidget {
    Q_OBJECT
public:
    explicit SmartKeyBoard(QWidget *parent = nullptr);

    // The key whose object name is its lower-case caption ("q", "清空", "←"), or nullptr
    // (also before the keyboard was first shown).
    QToolButton *key(const QString &name) const;
    const QList<QToolButton *> &keys() const { return m_keys; }
    void setVisible(bool visible) override;

    bool capsLock() const { return m_caps; }
    bool shift() const { return m_shift; }

private:
    enum class Kind { Char, Clear, Close, Tab, Caps, Enter, Shift, Backspace, SwitchInput, Space };
    struct KeyDef {
        const char16_t *caption;
        Kind kind;
        int row, column, rowSpan, columnSpan;
    };
    static QList<KeyDef> layout();
    void makeKeys();

    void press(const KeyDef &def);
    void typeChar(QWidget *target, const QString &base);
    static void sendKey(QWidget *target, int key, const QString &text);
    QString shown(const QString &base) const;
    void updateCaptions();

    QList<QToolButton *> m_keys;
    bool m_caps = false;
    bool m_shift = false;
};
