#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QWidget;

// How access control finds the navigator's headers and buttons: a header is a widget of the
// bar "mxOutlookBarPro" named after its component, a button a named button inside it.
// Button names repeat across headers, so a button is only ever looked up in its header.
namespace NavigatorLookup {

// Every header of the navigator, in the navigator's order.
QList<QWidget *> headers(QWidget &navigator);
// Raise an Exception with a text for the operator when the name is not there.
QWidget &header(QWidget &navigator, const QString &name);
QWidget &headerAt(QWidget &navigator, int position);
QAbstractButton &button(QWidget &header, const QString &name);
// Every button of the header.
QList<QAbstractButton *> buttons(QWidget &header);

} // namespace NavigatorLookup
