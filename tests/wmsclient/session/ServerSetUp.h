#pragma once

#include "support/AppServerFixture.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

// A Users row that a test adds to the server's database. Null and state are SQL.
struct TestUser {
    QString opId;
    QString opName = QStringLiteral(u"测试员");
    QString digest = QStringLiteral("x");
    QString stateSql = QStringLiteral("0");
    QString groups = QStringLiteral("'200'");
    QString ckdmSql = QStringLiteral("'''CK01'''");
    int allCkif = 0;
};

inline QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

inline QString sqlText(QString value)
{
    return QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

inline bool addUsers(const AppServerFixture &server, const QList<TestUser> &users)
{
    for (const TestUser &u : users) {
        const QString sql =
            QStringLiteral("insert into Users (OpID, OpName, PASSWORD, STATE, GropID, "
                           "AllCKIF, CKDM) values (%1, %2, %3, %4, %5, %6, %7)")
                .arg(sqlText(u.opId), sqlText(u.opName), sqlText(u.digest), u.stateSql,
                     sqlText(u.groups), QString::number(u.allCkif), u.ckdmSql);
        if (!server.exec(sql))
            return false;
    }
    return true;
}

// While it lives, the link's new server object cannot open its database, so every call
// answers code 1. The database file is moved aside and a folder takes its place.
class UnopenableDatabase final {
public:
    explicit UnopenableDatabase(const AppServerFixture &server)
        : m_db(server.databasePath())
        , m_away(m_db + QStringLiteral(".away"))
    {
        link()->Close();
        m_ok = QFile::rename(m_db, m_away) && QDir().mkdir(m_db);
        link()->Open();
    }
    ~UnopenableDatabase()
    {
        link()->Close();
        QDir().rmdir(m_db);
        QFile::rename(m_away, m_db);
        link()->Open();
    }
    UnopenableDatabase(const UnopenableDatabase &) = delete;
    UnopenableDatabase &operator=(const UnopenableDatabase &) = delete;

    bool ok() const { return m_ok; }

private:
    static TSocketConnection *link() { return TWMSDMSERVER::ensure()->SocketServer; }
    QString m_db;
    QString m_away;
    bool m_ok = false;
};
