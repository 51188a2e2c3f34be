#pragma once

#include <QString>

// One running copy per user session: an exclusive flock on "<name>.lock" in $XDG_RUNTIME_DIR
// (else the temporary folder, with the user id in the name). The kernel drops the lock when
// the process ends, so a crashed copy never blocks the next start.
class SingleInstance final {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock (or already held it).
    bool tryAcquire();
    bool isOwner() const { return m_fd >= 0; }
    const QString &lockFilePath() const { return m_path; }

    static QString lockFilePathFor(const QString &name);

private:
    QString m_path;
    int m_fd = -1;
};
