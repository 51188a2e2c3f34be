#pragma once

#include <QStringList>

#include <cstdio>

class TApplication;

// The start-up of QvMessageClient: the single-instance rule, the bus registration and its
// switches, then the main window and the automation object, then the event loop.
// arguments are the command line, the program's name first. Returns the exit code.
int runMessageClient(TApplication &app, const QStringList &arguments);

// The usage text (--help, and on stderr before exit code 2 for an argument it does not know).
void printMessageClientUsage(std::FILE *to);
