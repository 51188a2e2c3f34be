#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <exception>
#include <functional>

class Notifier;

// The application object of a program with windows: owns the data modules (found by
// component name, platform/AppComponents.h) and routes every error that reaches the top
// level (platform/Guarded.h) to one replaceable handler. The default handler shows the
// error's text in an error box. While it lives, the notices of the code below the windows
// (platform/Notices.h) show as message boxes.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    static TApplication *instance();

    using ExceptionHandler = std::function<void(const std::exception &)>;
    // An empty handler restores the default.
    void setExceptionHandler(ExceptionHandler handler);
    void handleException(const std::exception &error);
    static void showExceptionDefault(const std::exception &error);

    // Last resort for an error that escaped a guarded handler.
    bool notify(QObject *receiver, QEvent *event) override;

    // Takes a top-level window (the main window) that lives until the program ends: freed,
    // newest first, when the application object goes, after everything the start-up
    // sequence freed itself. Widgets cannot have the application as their parent.
    void adoptWindow(QWidget *window);
    // Frees the adopted windows now (the destructor does it too).
    void freeAdoptedWindows();

private:
    ExceptionHandler m_handler;
    Notifier *m_outerNotifier = nullptr;
    QList<QPointer<QWidget>> m_adopted;
};
