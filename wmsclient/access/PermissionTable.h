#pragma once

#include <span>

// Which function ID shows which menu item and navigator button. Names are component names
// (objectName of the menu action and of the navigator's headers and buttons).

struct PermissionRow {
    const char *functionId;
    const char *menuItem;
    const char *button; // a button of the row's header, looked up inside that header
};

// A navigator header with the top-level menu of the same functions, in the navigator's order.
struct PermissionHeader {
    const char *header;
    const char *menu;
    std::span<const PermissionRow> rows;
};

// When none of the listed menu items is visible, the top entry is hidden and, unless the
// position is negative, the navigator header at that position too.
struct CollapseGroup {
    const char *top;
    int headerPosition;
    std::span<const char *const> items;
};

std::span<const PermissionHeader> PermissionHeaders();
// Menu entries every operator gets: top-level entries, separators, the goods-property
// submenu, the refresh, current-warehouse and password items and the window menu.
std::span<const char *const> CommonMenuEntries();
// The buttons of the first header (system settings) that every operator gets.
std::span<const char *const> CommonButtons();
// In the order they are applied: the property submenu before the goods menu that holds it.
std::span<const CollapseGroup> CollapseGroups();
