#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (and SIGHUP, to read files again) as Qt signals: the handler only
// writes a byte to a pipe, and the event loop reads it (the self-pipe pattern), so that
// shutting down runs outside the signal handler.
class ShutdownSignals final : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

Q_SIGNALS:
    void requested(int signalNumber);
    void reloadRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
