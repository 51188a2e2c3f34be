#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

// Writes a file as a whole: the bytes go to a file beside the target, every write is checked,
// the data is synced and closed, and only then the new file is renamed over the target.
// Any failure removes the file beside, keeps the target as it was and raises EFileWriteError
// "无法写入文件“…”：<reason>" with the system's reason in Chinese (e.g. "磁盘空间不足").
// A replaced file keeps the target's permissions unless others are given.
class FileReplacement final {
public:
    explicit FileReplacement(QString fileName,
                             std::optional<QFileDevice::Permissions> permissions = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    void write(QByteArrayView bytes);
    void commit();
    // Removes the file beside; the target stays. Later writes raise.
    void cancel();
    bool isOpen() const { return m_fd >= 0; }
    const QString &fileName() const { return m_fileName; }
    // Raises EFileWriteError "无法写入文件“…”：<why>" after cancelling.
    [[noreturn]] void fail(const QString &why);

private:
    [[noreturn]] void failWithErrno(int error);

    QString m_fileName; // the target (a link's own target when it is a symbolic link)
    QByteArray m_tempPath;
    int m_fd = -1;
    bool m_created = false; // the file beside exists and is ours to remove
};

// The whole file in one go, as FileReplacement.
void WriteWholeFile(const QString &fileName, QByteArrayView bytes,
                    std::optional<QFileDevice::Permissions> permissions = {});
