#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The server process with its output and exit kept, for the tests that read its log or
// check how it ends (AppServerFixture keeps neither).
class ServerProcess final {
public:
    ~ServerProcess();

    bool start(const QStringList &extraArgs, QString *why);
    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    // Sends the signal and waits for the end; false when the process did not end.
    bool stop(int signalNumber);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QString standardOutput() const { return m_stdout; }
    QString standardError();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
    int m_port = 0;
};
