#include "peers/appserver/DemoDatabase.h"

#include "peers/appserver/DemoGoods.h"
#include "peers/appserver/SqliteDb.h"
#include "platform/AnsiCodec.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

// The script is a resource of this static library: it must be registered by hand.
static void initDemoResources()
{
    Q_INIT_RESOURCE(appserver);
}

namespace {

QByteArray demoScript()
{
    initDemoResources();
    QFile file(u":/appserver/demo.sql"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw SqlFailure(u"the demo script is missing from the program"_s);
    return file.readAll();
}

// The digest the client compares: MD5 of the text's GBK bytes, lower-case hexadecimal.
QByteArray passwordDigest(const QString &password)
{
    return QCryptographicHash::hash(Ansi::encode(password), QCryptographicHash::Md5).toHex();
}

// Each demo operator starts with its operator number as password.
void setDemoPasswords(sqlite3 *db)
{
    SqlStatement operators(db, "select OpID from Users where PASSWORD is null");
    SqlStatement update(db, "update Users set PASSWORD = ?1 where OpID = ?2");
    QStringList ids;
    while (operators.step())
        ids.append(QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(operators.get(), 0))));
    for (const QString &id : std::as_const(ids)) {
        update.bind(1, QString::fromLatin1(passwordDigest(id)));
        update.bind(2, id);
        update.step();
        update.reset();
    }
}

void removeLeftovers(const QString &path)
{
    for (const auto *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
}

} // namespace

bool DemoDatabase::create(const QString &path, int goods, QString *why)
{
    const QString building = path + u".tmp"_s;
    removeLeftovers(building);
    try {
        SqliteDb db;
        if (!db.open(building, true, why))
            return false;
        // A file that is renamed into place only when complete needs no journal on the way.
        db.exec("pragma journal_mode = off; pragma synchronous = off;");
        db.exec("begin");
        db.exec(demoScript());
        setDemoPasswords(db.handle());
        DemoGoods::generate(db.handle(), goods);
        db.exec("commit");
        // Readers never wait for a writer.
        db.exec("pragma journal_mode = wal");
        db.close();
    } catch (const SqlFailure &failure) {
        if (why)
            *why = failure.message();
        removeLeftovers(building);
        return false;
    }
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData())
        != 0) {
        if (why)
            *why = u"cannot rename %1 into place"_s.arg(building);
        removeLeftovers(building);
        return false;
    }
    return true;
}
