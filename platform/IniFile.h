#pragma once

#include <QList>
#include <QString>

#include <utility>

// A Windows INI file: sections and keys match regardless of letter case, values are
// trimmed, text is in the ANSI code page, and writing a key keeps every other line byte for
// byte. A section header is read GBK-aware: its closing ']' closes it even after a lead byte.
// A file with a UTF-8 byte-order mark, or one that is valid UTF-8, is read as UTF-8; writing
// is always GBK. Only a regular file of at most 1 MiB is read: anything else (a FIFO, a
// device, a huge file) reads as missing and is never written over.
class TIniFile final {
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }
    // Default when the file, the section or the key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Every key of the section with its value, in the file's order (a section that appears
    // twice gives both parts); empty when the file or the section is missing.
    QList<std::pair<QString, QString>> ReadSectionValues(const QString &section) const;
    // Creates the file when missing. Raises EFileError, and keeps the file, when it cannot be
    // written, when the name holds something that is not read as a settings file, when the
    // key or a section still to be added holds a character GBK cannot hold (it would never
    // be found again), or when the file as written would not read back as before with the
    // key as written (a UTF-8 file with text GBK cannot hold, bytes that are no UTF-8 after a
    // byte-order mark, a value of several lines, a file whose decoding the write would change).
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_fileName;
};
