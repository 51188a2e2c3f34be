#pragma once

#include "platform/widgets/Dialogs.h"

#include <QList>

// Replaces the real dialogs for the lifetime of the object: records every call and answers
// it with `answer` (or with the dialog's default button when answer is mrNone).
class DialogRecorder final {
public:
    explicit DialogRecorder(int answer = mrNone)
        : m_answer(answer)
    {
        Dialogs::setHook([this](const DialogCall &call) {
            calls.append(call);
            if (m_answer != mrNone)
                return m_answer;
            if (call.defaultResult != mrNone)
                return call.defaultResult;
            return call.buttons == DlgButtons::Ok ? int(mrOk) : int(mrYes);
        });
    }
    ~DialogRecorder() { Dialogs::clearHook(); }
    DialogRecorder(const DialogRecorder &) = delete;
    DialogRecorder &operator=(const DialogRecorder &) = delete;

    void setAnswer(int answer) { m_answer = answer; }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &c : calls)
            out << c.text;
        return out;
    }

    QList<DialogCall> calls;

private:
    int m_answer;
};
