#pragma once

#include <QString>

// A Windows INI file: sections and keys match regardless of letter case, values are
// trimmed, text is in the ANSI code page, and writing a key keeps every other line.
class TIniFile final {
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }
    // Default when the file, the section or the key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Creates the file when missing. Raises EFileError when it cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_fileName;
};
