#pragma once

#include <QString>
#include <exception>

// Errors "raised with a text". The text is what the operator sees.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text of any error: ours as raised, any other by its what() in UTF-8.
inline QString ErrorText(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

// What reaches the top level without being a std::exception.
class UnknownError : public Exception {
public:
    UnknownError() : Exception(QStringLiteral(u"未知错误")) {}
};

// A text that is not a valid number ("'%s' is not a valid integer value").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be read or written, or whose content is damaged.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be written: the text "无法写入文件“…”：<reason>", with the file and
// the reason ("磁盘空间不足") kept apart for a caller that words its message its own way.
class EFileWriteError : public EFileError {
public:
    EFileWriteError(const QString &fileName, const QString &reason)
        : EFileError(QStringLiteral(u"无法写入文件“%1”：%2").arg(fileName, reason)),
          m_fileName(fileName), m_reason(reason)
    {
    }
    const QString &fileName() const noexcept { return m_fileName; }
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_fileName;
    QString m_reason;
};

// The socket link failed (connect, send, receive, timeout).
class ESocketConnectionError : public Exception {
public:
    using Exception::Exception;
};

// The server's reply was not a valid answer.
class EInterpreterError : public Exception {
public:
    using Exception::Exception;
};

// The server object raised an error inside a method; the link stays usable.
class ERemoteError : public Exception {
public:
    using Exception::Exception;
};
