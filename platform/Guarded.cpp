#include "platform/Guarded.h"

#include "platform/Errors.h"

namespace {

TopLevelErrorHandler &topLevelHandler()
{
    static TopLevelErrorHandler handler;
    return handler;
}

} // namespace

void setTopLevelErrorHandler(TopLevelErrorHandler handler) { topLevelHandler() = std::move(handler); }

void runGuarded(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &error) {
        if (topLevelHandler())
            topLevelHandler()(error);
        else
            qWarning("unhandled error: %s", error.what());
    } catch (...) {
        if (topLevelHandler())
            topLevelHandler()(UnknownError());
    }
}
