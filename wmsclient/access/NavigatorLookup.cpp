/*
 * Finds the navigator's headers and buttons by object name. Header lookups start at the bar widget
 * and go through findHeader; button lookups then work inside the header that was found. Nothing is
 * cached, so each call searches the live widget tree again.
 */
#include "wmsclient/access/NavigatorLookup.h"

#include "platform/Errors.h"
#include "wmsclient/access/PermissionTable.h"

#include <QAbstractButton>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QWidget &bar(QWidget &navigator)
{
    auto *found = navigator.findChild<QWidget *>(u"mxOutlookBarPro"_s);
    if (!found)
        throw Exception(u"导航栏“mxOutlookBarPro”不存在"_s);
    return *found;
}

// Counts the steps up the parent chain: a direct child of the ancestor gives 1, the ancestor
// itself 0. An object outside the ancestor is counted up past its root.
int depthBelow(const QObject *ancestor, const QObject *object)
{
    int depth = 0;
    for (; object && object != ancestor; object = object->parent())
        ++depth;
    return depth;
}

// A header shares its name with a button of another header ("Btnmx_KWXZ"): the header is
// the one nearest to the bar.
QWidget *findHeader(QWidget &navigator, const QString &name)
{
    QWidget &holder = bar(navigator);
    QWidget *best = nullptr;
    const auto candidates = holder.findChildren<QWidget *>(name);
    for (QWidget *candidate : candidates) {
        // The strict comparison keeps the first candidate on a tie.
        if (!best || depthBelow(&holder, candidate) < depthBelow(&holder, best))
            best = candidate;
    }
    return best;
}

} // namespace

namespace NavigatorLookup {

QList<QWidget *> headers(QWidget &navigator)
{
    QList<QWidget *> found;
    for (const PermissionHeader &h : PermissionHeaders()) {
        // A header missing from the bar is skipped, so an index into this list can differ from a
        // position in PermissionHeaders().
        if (QWidget *w = findHeader(navigator, QString::fromLatin1(h.header)))
            found.append(w);
    }
    return found;
}

QWidget &header(QWidget &navigator, const QString &name)
{
    QWidget *found = findHeader(navigator, name);
    if (!found)
        throw Exception(u"导航栏中没有分组“%1”"_s.arg(name));
    return *found;
}

QWidget &headerAt(QWidget &navigator, int position)
{
    const auto all = PermissionHeaders();
    // Positions count from 0 but the text counts from 1: with nine headers, position 9 is refused
    // and reported as 10.
    if (position < 0 || position >= int(all.size()))
        throw Exception(u"导航栏中没有第%1个分组"_s.arg(position + 1));
    return header(navigator, QString::fromLatin1(all[position].header));
}

QAbstractButton &button(QWidget &header, const QString &name)
{
    auto *found = header.findChild<QAbstractButton *>(name);
    if (!found)
        throw Exception(u"导航栏分组“%1”中没有按钮“%2”"_s.arg(header.objectName(), name));
    return *found;
}

QList<QAbstractButton *> buttons(QWidget &header)
{
    QList<QAbstractButton *> named;
    const auto all = header.findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (!b->objectName().isEmpty())
            named.append(b);
    }
    return named;
}

} // namespace NavigatorLookup
