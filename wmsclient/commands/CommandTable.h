#pragma once

#include "wmsclient/commands/CommandTargets.h"

#include <span>

// Where a command sits on the navigator: its header (index into CommandHeaders()), its place
// among the header's buttons, the button's component name and, when it differs from the
// menu's, its caption.
struct NavigatorPlace {
    int header = -1;
    int slot = -1;
    const char *button = nullptr;
    const char16_t *caption = nullptr;
};

// One row per entry of the main menu. The menu, the navigator, which entries an operator may
// see and the module table are all made from these rows; names are component names.
struct Command {
    enum class Kind { Menu, Separator, Item };
    Kind kind = Kind::Item;
    const char *functionId = nullptr; // the access list's function; nullptr: every operator
    const char *parent = nullptr;     // the menu that holds it; nullptr: the menu bar
    const char *name = nullptr;
    const char16_t *caption = nullptr;
    NavigatorPlace place; // header -1: not on the navigator
    // What it does: open a module form, run a command of the navigator or of the window.
    const char *formClass = nullptr;
    int library = -1; // index into ModuleLibraries
    void (NavigatorCommands::*navigatorAction)() = nullptr;
    void (WindowCommands::*windowAction)() = nullptr;

    bool onNavigator() const { return place.header >= 0; }
    const char16_t *buttonCaption() const { return place.caption ? place.caption : caption; }
};

// A header of the navigator and the top-level menu of the same functions.
struct CommandHeader {
    const char *name;
    const char16_t *caption;
    const char *menu;
};

std::span<const Command> Commands();
std::span<const CommandHeader> CommandHeaders();
