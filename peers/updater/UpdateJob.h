#pragma once

#include <QObject>
#include <QString>

// The updater's work, run on a thread of its own so that the window stays responsive:
// asks the update server which release to install, copies it beside the old one and checks
// it, waits for the shell to end, moves the release into place, records its version and
// starts the new shell; when that shell ends before it has started once, the old release
// and its version come back. Every step is reported as a text for the operator.
class UpdateJob final : public QObject {
    Q_OBJECT
public:
    // installFolder: the installation (the updater's own folder); shellTitle: for the texts.
    UpdateJob(QString installFolder, QString shellTitle);

    void run();

    // How long the shell may take to end before the update gives up.
    int shellEndTimeoutMs = 60000;
    // How long the new shell may take to start; one still running then counts as started.
    int shellStartTimeoutMs = 120000;

Q_SIGNALS:
    void status(const QString &text);
    void progress(int percent);
    // ok false: error is the text to show; the old release is still installed. ok true: the
    // shell runs.
    void finished(bool ok, const QString &error);

private:
    struct Release {
        QString version;
        QString folder;
    };
    // Nothing to install: an empty version.
    Release askServer();
    void waitForShellToEnd();
    void startShell();
    // Starts the new shell; false when it ended before it had started once.
    bool newShellStarted();

    QString m_install;
    QString m_title;
};
