#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <exception>
#include <functional>

// The application object: owns the data modules (found by component name) and routes every
// error that reaches the top level to one replaceable handler. The default handler shows
// the error's text in an error box.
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
    QList<QPointer<QWidget>> m_adopted;
};

// Runs f and hands any error to the application's top-level handler. Every slot or event
// handler that can raise is connected through this, since errors must not unwind through Qt.
void runGuarded(const std::function<void()> &f);

template <typename F> auto guarded(F f)
{
    return [f = std::move(f)](auto &&...args) {
        runGuarded([&] { f(std::forward<decltype(args)>(args)...); });
    };
}

// Finds an object owned by the application by its component name.
QObject *findAppComponent(const QString &name);
