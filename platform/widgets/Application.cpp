#include "platform/widgets/Application.h"

#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/Notices.h"
#include "platform/widgets/Dialogs.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// A language list of the desktop (LANGUAGE) outranks the locale for the C library's
// messages; set before the toolkit starts threads that read the environment.
int &preferChineseMessages(int &argc)
{
    if (!qEnvironmentVariableIsEmpty("LANGUAGE"))
        qputenv("LANGUAGE", "zh_CN");
    return argc;
}

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(preferChineseMessages(argc), argv)
{
    // The system is Chinese whatever the machine's locale: the C library's messages
    // (strerror, also inside the toolkit) in Chinese where zh_CN.UTF-8 is installed; the
    // toolkit has already applied the user's locale to the other categories.
    std::setlocale(LC_MESSAGES, "zh_CN.UTF-8");
    // Qt's own texts (standard buttons, socket errors) in Chinese as well.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
    setTopLevelErrorHandler([this](const std::exception &error) { handleException(error); });
    m_outerNotifier = Notices::install(&Dialogs::BoxNotifier());
}

TApplication::~TApplication()
{
    freeAdoptedWindows();
    Notices::install(m_outerNotifier);
    setTopLevelErrorHandler(nullptr);
}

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
    while (!m_adopted.isEmpty())
        delete m_adopted.takeLast().data();
}
