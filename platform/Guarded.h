#pragma once

#include <exception>
#include <functional>

// The top-level error handler: errors must not unwind through Qt, so every slot or event
// handler that can raise runs in runGuarded (or is connected through guarded), which hands
// the error to the handler installed here. The application object of a program with windows
// installs its own (platform/widgets/Application.h); without one the error is logged.
using TopLevelErrorHandler = std::function<void(const std::exception &)>;
void setTopLevelErrorHandler(TopLevelErrorHandler handler);

// Runs f and hands any error to the top-level handler.
void runGuarded(const std::function<void()> &f);

template <typename F> auto guarded(F f)
{
    return [f = std::move(f)](auto &&...args) {
        runGuarded([&] { f(std::forward<decltype(args)>(args)...); });
    };
}
