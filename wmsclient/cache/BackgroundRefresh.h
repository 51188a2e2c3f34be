#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QThread;

// The cache kept fresh while the shell runs: when the server says that base data changed,
// the changes are merged into the cache files on a thread and a link of its own, without a
// window and without holding up the clerk. A change told while a run goes makes one more run
// after it, so a burst of changes costs a run or two, not one per change. A failed run goes
// to the log; the next change tries again.
class TBackgroundRefresh final : public QObject {
    Q_OBJECT
public:
    explicit TBackgroundRefresh(QObject *parent = nullptr);
    // Waits for a run still going: it writes the cache files.
    ~TBackgroundRefresh() override;

    void Request();
    bool running() const { return m_thread != nullptr; }
    // Runs started so far.
    int runs() const { return m_runs; }

Q_SIGNALS:
    // After a run that changed at least one cache file.
    void Updated();
    // After a run that failed, with the reason (also logged).
    void Failed(const QString &why);

private:
    struct Outcome;
    // On the run's thread.
    static void runOnce(Outcome &run);
    void start();
    void finish(const Outcome &outcome);

    QThread *m_thread = nullptr;
    std::shared_ptr<Outcome> m_outcome;
    bool m_pending = false;
    int m_runs = 0;
};
