#pragma once

#include <functional>

class QObject;

// Runs wake before the application handles each key, click, wheel turn or touch of the
// operator, so that the input that ends the idle state finds the server link open again.
// The filter lives as long as owner.
void InstallWakeOnInput(QObject &owner, std::function<void()> wake);
