#pragma once

#include <QString>

class TDataSet;

// Opens the account-set table empty with the twelve fields, then loads Data.dat from the
// executable's folder whole when the file exists. A damaged file raises its read error.
void LoadAccountSets(TDataSet &table);

// Moves to the active account set: the first record whose State is the check mark (whole
// value, ignoring case), else the first record. The table must hold at least one record.
void SelectActiveAccountSet(TDataSet &table);

// The file the account sets come from.
QString AccountSetFileName();
