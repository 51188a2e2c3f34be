#include "peers/modules/kit/SaveDialog.h"

#include "peers/modules/kit/FormMessages.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

QString DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

// Names of reports and documents come from the data: no separator may lead elsewhere.
QString SafeFileName(QString name)
{
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return name.trimmed().isEmpty() ? u"导出"_s : name.trimmed();
}

// The dialog's own texts (the file list's headings, "Computer") are Qt's: where the program
// runs in another language, Qt's Chinese texts are loaded once for it, as the clerks read
// only Chinese.
void EnsureChineseQtTexts()
{
    if (QCoreApplication::translate("QFileSystemModel", "Name") != u"Name"_s)
        return;
    auto *texts = new QTranslator(qApp);
    if (texts->load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(texts);
    else
        delete texts;
}

} // namespace

void AskForSaveFile(QWidget *form, const QString &objectName, const QString &title,
                    const QString &suggestedName, const QString &filter, const QString &suffix,
                    std::function<void(const QString &)> onChosen)
{
    EnsureChineseQtTexts();
    auto *dialog = new QFileDialog(form, title,
                                   QDir(DocumentsFolder()).filePath(SafeFileName(suggestedName)),
                                   filter);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    dialog->setLabelText(QFileDialog::LookIn, u"保存位置："_s);
    dialog->setLabelText(QFileDialog::FileName, u"文件名："_s);
    dialog->setLabelText(QFileDialog::FileType, u"文件类型："_s);
    dialog->setLabelText(QFileDialog::Accept, u"保存"_s);
    dialog->setLabelText(QFileDialog::Reject, u"取消"_s);
    QObject::connect(dialog, &QFileDialog::fileSelected, form,
                     [form, onChosen = std::move(onChosen)](const QString &file) {
                         Guarded(form, [&] { onChosen(file); });
                     });
    dialog->open();
}
