#pragma once

class QString;

// What code below the windows tells the user. It shows no box itself: the application
// object of a program with windows installs a notifier that shows each notice as a message
// box (platform/widgets/Application.h); a test may install its own in its place.
class Notifier {
public:
    virtual ~Notifier() = default;
    // A failure: the error box with an OK button.
    virtual void error(const QString &text) = 0;
    // A warning: the usual box with the single Yes button.
    virtual void warning(const QString &text) = 0;
};

namespace Notices {

void error(const QString &text);
void warning(const QString &text);

// The notifier in place; the caller keeps it alive while installed. With none the notices go
// to the log. Returns the one it replaced.
Notifier *install(Notifier *notifier);

} // namespace Notices
