/*
 * Provides the application object and the last line of defence against exceptions. Errors caught
 * by notify() or runGuarded() go to handleException(), which calls the installed handler or shows
 * an error box. The object also keeps a list of adopted windows and deletes them before
 * QApplication itself is torn down.
 */
#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// Stands in for a thrown object that is not a std::exception, so that handlers have a text to
// show.
class UnknownError final : public Exception {
public:
    UnknownError() : Exception(u"未知错误"_s) {}
};

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The C library's texts (strerror) in the user's locale, as Qt's own below.
    std::setlocale(LC_ALL, "");
    // Qt's texts (standard buttons, socket errors) in the user's language.
    auto *qtTexts = new QTranslator(this);
    // When no translation for the locale is found, Qt keeps its built-in English texts.
    if (qtTexts->load(QLocale(), u"qtbase"_s, u"_"_s,
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
}

TApplication::~TApplication()
{
    // Must happen in this destructor: widgets have to be gone before the QApplication base is
    // destroyed.
    freeAdoptedWindows();
}

// Null when there is no application object or when it is not a TApplication; runGuarded() relies
// on this.
TApplication *TApplication::instance() { return qobject_cast<TApplication *>(QCoreApplication::instance()); }

void TApplication::setExceptionHandler(ExceptionHandler handler) { m_handler = std::move(handler); }

void TApplication::handleException(const std::exception &error)
{
    // The handler itself must not let an error escape into Qt.
    try {
        if (m_handler)
            m_handler(error);
        else
            showExceptionDefault(error);
    } catch (...) {
    }
}

void TApplication::showExceptionDefault(const std::exception &error)
{
    Dialogs::MessageDlg(ErrorText(error), DlgType::Error, DlgButtons::Ok, mrOk);
}

// Qt delivers events through here, so an exception from an event handler is caught before it
// unwinds into the event loop. The event then counts as not handled.
bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        handleException(error);
    } catch (...) {
        handleException(UnknownError());
    }
    return false;
}

void TApplication::adoptWindow(QWidget *window)
{
    m_adopted.append(window);
}

void TApplication::freeAdoptedWindows()
{
    // Taken from the end, so the newest goes first. A window deleted elsewhere has left a null
    // QPointer, and deleting null does nothing.
    while (!m_adopted.isEmpty())
        delete m_adopted.takeLast().data();
}

void runGuarded(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &error) {
        // Without a TApplication there is no handler to call, so the text goes to the log instead.
        if (auto *app = TApplication::instance())
            app->handleException(error);
        else
            qWarning("unhandled error: %s", error.what());
    } catch (...) {
        if (auto *app = TApplication::instance())
            app->handleException(UnknownError());
    }
}

QObject *findAppComponent(const QString &name)
{
    auto *app = QCoreApplication::instance();
    // Only direct children are searched, so an object of the same name deeper in the tree is not
    // returned.
    return app ? app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly) : nullptr;
}
