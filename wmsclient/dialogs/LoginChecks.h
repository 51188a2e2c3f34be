#pragma once

class QLineEdit;
class TDataSet;

// The checks of a log-in, shared by the login and the switch-user dialogs: looks the operator
// up into delta, refuses an unknown or disabled operator and a wrong password with their
// messages and focus moves, and on success writes the operator into SysInfo (OpID, OpName,
// IsRFID). Errors of the remote call go to the caller.
bool RunLoginChecks(QLineEdit &operatorEdit, QLineEdit &passwordEdit, TDataSet &delta);
