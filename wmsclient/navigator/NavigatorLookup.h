#pragma once

#include <QList>
#include <QString>

class QToolButton;
class QWidget;
class TmxHeader;

// How access control finds the navigator's headers and buttons: through the bar
// "mxOutlookBarPro", a header by its name, a button by its name inside its header (button
// names repeat across headers). A name that is not there raises an Exception with a text
// for the operator.
namespace NavigatorLookup {

// Every header, in the navigator's order.
QList<TmxHeader *> headers(QWidget &navigator);
TmxHeader &header(QWidget &navigator, const QString &name);
TmxHeader &headerAt(QWidget &navigator, int position);
QToolButton &button(TmxHeader &header, const QString &name);

} // namespace NavigatorLookup
