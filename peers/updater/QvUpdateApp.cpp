/*
 * Runs the window on the main thread and the update job on a worker thread, joined by signals.
 * Starting the worker starts the job; its status and progress update the window, and its finished
 * signal ends the event loop, after which the worker is stopped and the exit code returned.
 */
#include "peers/updater/QvUpdateApp.h"

#include "peers/updater/QvUpdateFrm.h"
#include "peers/updater/ReleaseInstall.h"
#include "peers/updater/UpdateJob.h"
#include "platform/AppDir.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "updatefiles/UpdateFiles.h"

#include <QProgressBar>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Each step also goes to standard output, for whoever started the updater from a terminal.
void echo(const QString &text)
{
    std::fprintf(stdout, "QvUpdate: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int RunQvUpdate(int argc, char **argv)
{
    TApplication app(argc, argv);
    QString title = UpdateFiles::ReadUpdaterTitle(UpdateFiles::updaterIniPath());
    if (title.isEmpty())
        title = ReleaseInstall::shellName();
    QGuiApplication::setApplicationDisplayName(title);

    TQvUpdateFrm form(title);
    form.show();

    UpdateJob job(AppDir::path(), title);
    QThread worker;
    job.moveToThread(&worker);
    // With form as context the lambda runs on the main thread, where widgets must be touched,
    // though the job lives on the worker.
    QObject::connect(&job, &UpdateJob::status, &form, [&form](const QString &text) {
        form.showStatus(text);
        echo(text);
    });
    QObject::connect(&job, &UpdateJob::progress, form.ProgressBar1, &QProgressBar::setValue);
    int exitCode = 0;
    QObject::connect(&job, &UpdateJob::finished, &form, [&](bool ok, const QString &error) {
        // On success the job has started the shell.
        const QString text = ok ? QString() : error;
        if (!text.isEmpty()) {
            echo(text);
            exitCode = 1;
            // Blocks until the message is closed, so the event loop is told to end only
            // afterwards.
            Dialogs::MessageDlg(text, DlgType::Error, DlgButtons::Ok, mrOk);
        }
        QCoreApplication::quit();
    });
    QObject::connect(&worker, &QThread::started, &job, &UpdateJob::run);
    worker.start();
    app.exec();
    // The worker has an event loop of its own to stop; destroying a QThread that still runs aborts
    // the program.
    worker.quit();
    worker.wait();
    return exitCode;
}
