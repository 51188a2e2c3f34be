/*
 * Wraps the bar's own lookups so that a missing bar, header or button raises an Exception, and
 * callers get references that need no null check. Nothing is cached: each call that takes the
 * navigator searches for the bar again.
 */
#include "wmsclient/navigator/NavigatorLookup.h"

#include "platform/Errors.h"
#include "wmsclient/navigator/mxOutlookBarPro.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

TmxOutlookBarPro &bar(QWidget &navigator)
{
    auto *found = navigator.findChild<TmxOutlookBarPro *>(u"mxOutlookBarPro"_s);
    if (!found)
        throw Exception(u"桌面导航窗体中没有导航栏“mxOutlookBarPro”"_s);
    return *found;
}

QString headerName(const TmxHeader &header)
{
    return header.headerButton()->objectName();
}

} // namespace

namespace NavigatorLookup {

QList<TmxHeader *> headers(QWidget &navigator)
{
    return bar(navigator).headers();
}

TmxHeader &header(QWidget &navigator, const QString &name)
{
    TmxHeader *found = bar(navigator).header(name);
    if (!found)
        throw Exception(u"导航栏中没有分组“%1”"_s.arg(name));
    return *found;
}

TmxHeader &headerAt(QWidget &navigator, int position)
{
    // value() gives a null pointer for a position below zero or past the end, so a bad position
    // reaches the check below. The message counts from one: position 0 is reported as group 1.
    TmxHeader *found = bar(navigator).headers().value(position);
    if (!found)
        throw Exception(u"导航栏中没有第%1个分组"_s.arg(position + 1));
    return *found;
}

QToolButton &button(TmxHeader &header, const QString &name)
{
    QToolButton *found = header.button(name);
    if (!found)
        throw Exception(u"导航栏分组“%1”中没有按钮“%2”"_s.arg(headerName(header), name));
    return *found;
}

} // namespace NavigatorLookup
