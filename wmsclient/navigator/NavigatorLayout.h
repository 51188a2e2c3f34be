#pragma once

#include <span>

// The navigator's headers and buttons in display order, with the click handler each button
// runs (the handlers are slots of TSubMfrm, and the main menu runs them by the same names).
struct NavigatorButton {
    const char *name;
    const char16_t *caption;
    const char *handler;
};

struct NavigatorHeader {
    const char *name;
    const char16_t *caption;
    std::span<const NavigatorButton> buttons;
};

std::span<const NavigatorHeader> NavigatorHeaders();
