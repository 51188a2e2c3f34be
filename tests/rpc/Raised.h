#pragma once

#include "platform/Errors.h"

#include <QString>
#include <functional>

// Runs f and names the link error it raised ("socket", "interpreter", "remote"), or "none";
// the error's text goes to *text.
inline QString raisedBy(const std::function<void()> &f, QString *text = nullptr)
{
    try {
        f();
    } catch (const ESocketConnectionError &e) {
        if (text)
            *text = e.message();
        return QStringLiteral("socket");
    } catch (const EInterpreterError &e) {
        if (text)
            *text = e.message();
        return QStringLiteral("interpreter");
    } catch (const ERemoteError &e) {
        if (text)
            *text = e.message();
        return QStringLiteral("remote");
    }
    return QStringLiteral("none");
}
