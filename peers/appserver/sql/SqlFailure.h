#pragma once

#include <QString>

#include <utility>

// A statement failure with the database's own message; the caller decides the result code.
class SqlFailure final {
public:
    explicit SqlFailure(QString message)
        : m_message(std::move(message))
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
