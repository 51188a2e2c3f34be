#pragma once

#include "sdk/SysInfo.h"

#include <QStringList>

// The operator's warehouse rights as the session record holds them, read the same way by the
// shell and the module forms. The forms keep to them on their own: the server does not check.
namespace WarehouseRights {

// The items of a warehouse list (TSYSINFO::CKDM: codes in single quotes joined by commas), with
// their quotes: at each comma, blanks before the item dropped, a blank ending it.
inline QStringList ListItems(const QString &list)
{
    const auto blank = [](QChar c) { return c.unicode() <= 32; };
    QStringList items;
    for (const QString &part : list.split(u',')) {
        qsizetype start = 0;
        while (start < part.size() && blank(part[start]))
            ++start;
        qsizetype end = start;
        while (end < part.size() && !blank(part[end]))
            ++end;
        items << part.mid(start, end - start);
    }
    return items;
}

// An item without its first and last character (the quotes).
inline QString Unquoted(const QString &item)
{
    return item.size() < 2 ? QString() : item.mid(1, item.size() - 2);
}

// An administrator, or an operator with AllCKIF, works in every warehouse.
inline bool AllWarehouses(const TSYSINFO &info)
{
    return info.IsAdmin || info.AllCKIF;
}

inline bool MayUse(const TSYSINFO &info, const QString &code)
{
    if (AllWarehouses(info))
        return true;
    if (code.isEmpty())
        return false;
    for (const QString &item : ListItems(info.CKDM))
        if (Unquoted(item) == code)
            return true;
    return false;
}

// Whether the operator may work in any warehouse at all.
inline bool MayUseAny(const TSYSINFO &info)
{
    if (AllWarehouses(info))
        return true;
    for (const QString &item : ListItems(info.CKDM))
        if (!Unquoted(item).isEmpty())
            return true;
    return false;
}

} // namespace WarehouseRights
