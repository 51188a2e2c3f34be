#pragma once

#include <QString>

// The application title: the main window's caption, recorded by the update hand-off.
QString ApplicationTitle();
