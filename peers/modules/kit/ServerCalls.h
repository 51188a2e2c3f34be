#pragma once

#include "sdk/ServerLink.h"

class QWidget;

// Calls through the shell's server link that tell the operator, over the form, what went
// wrong: no link, the server's result message, or the text of a failed call.
namespace ServerCalls {

bool Select(QWidget *form, const QString &sql, WmsRows &rows);
// The statement's :name parameters bound to the values by the server.
bool SelectBound(QWidget *form, const QString &sql, const QList<WmsParam> &params, WmsRows &rows);
bool Update(QWidget *form, const QString &sql);
// The link, for the quoting of statements a form builds; says so when there is none.
IWmsServerLink *LinkOrSay(QWidget *form);

} // namespace ServerCalls
