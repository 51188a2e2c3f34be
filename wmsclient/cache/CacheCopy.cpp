/*
 * Copies a base table over the shell's link, and turns the errors of cache work into a result code
 * and a text.
 */
#include "wmsclient/cache/CacheCopy.h"

#include "platform/Errors.h"
#include "platform/ModalResult.h"
#include "wmsclient/cache/CacheRefresh.h"
#include "wmsclient/cache/CacheSource.h"
#include "wmsclient/cache/CacheTables.h"

#include <QDir>

using namespace Qt::StringLiterals;

void CopyCacheTable(const QString &folder, const QString &table)
{
    ShellLinkSource source;
    CopyCacheTable(source, folder, table);
}

int RunCacheWork(const std::function<void()> &work, QString *why)
{
    // Stays empty when something is thrown that none of the typed handlers takes, so mrNo can come
    // with an empty text.
    QString text;
    try {
        work();
        return mrOk;
    } catch (const EFileError &error) {
        // The folder to check, then which file failed and the system's reason.
        text = u"本地缓存文件无法写入，请检查文件夹 %1\n%2"_s.arg(
            QDir::toNativeSeparators(CacheFolder()), error.message());
    } catch (const Exception &error) {
        text = error.message();
    } catch (const std::exception &error) {
        text = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    // Reached only after an error; on success *why keeps its old value.
    if (why)
        *why = text;
    return mrNo;
}
