/*
 * Puts the application's folder override on a temporary directory and writes there the files that
 * a shell run reads. Construction and destruction both delete the data module before they switch
 * the override, so a module does not carry over to another folder. startServer runs the server
 * first because Data.dat and data.ini both need the port it listens on.
 */
#include "support/ShellFixture.h"

#include "common/AccountSetFields.h"
#include "data/DataSet.h"
#include "platform/AnsiCodec.h"
#include "platform/AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

ShellFixture::ShellFixture()
{
    deleteDataModule();
    AppDir::setOverride(m_dir.path());
    writeDataIni(u"[connect]\nport=none\n"_s);
}

ShellFixture::~ShellFixture()
{
    deleteDataModule();
    AppDir::setOverride({});
}

QString ShellFixture::filePath(const QString &relative) const { return m_dir.filePath(relative); }

bool ShellFixture::startServer(QString *why, const QStringList &extraArgs)
{
    if (!server.start(extraArgs, why))
        return false;
    // The port is known only once the server runs. A failed start returns earlier and leaves both
    // files as they were.
    writeDataDat(server.port());
    writeDataIni(u"[connect]\nport=%1\n"_s.arg(server.port()));
    return true;
}

void ShellFixture::writeDataIni(const QString &text)
{
    QFile file(filePath(u"data.ini"_s));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(Ansi::encode(text));
}

void ShellFixture::writeConfigIni(const QString &text)
{
    QDir(dir()).mkpath(u"config"_s);
    QFile file(filePath(u"config/config.ini"_s));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(Ansi::encode(text));
}

void ShellFixture::writeDataDat(int port)
{
    TestAccountSet set;
    set.port = qint64(port);
    writeDataDat({set});
}

void ShellFixture::writeDataDat(const QList<TestAccountSet> &sets)
{
    FieldDefs fields = accountSetFields();
    // This must stay the position of SocketPort in accountSetFields(). One text port in the list
    // turns the column into text for all the rows, because a field has a single type per table.
    const int portIndex = 10;
    for (const auto &set : sets) {
        if (set.port.typeId() == QMetaType::QString)
            fields[portIndex] = {fields[portIndex].name, FieldType::String, 20};
    }
    TDataSet table;
    table.SetFieldDefs(fields);
    table.Open();
    for (const auto &set : sets) {
        table.Append();
        table.FieldByName(u"State"_s).SetValue(set.state);
        table.FieldByName(u"ztmc"_s).SetValue(set.name);
        table.FieldByName(u"SocketServerIP"_s).SetValue(set.ip);
        table.FieldByName(u"SocketGuid"_s).SetValue(u"{00000000-0000-0000-0000-000000000000}"_s);
        // A plain int is widened to qint64, the type writeDataDat(int) also uses; 8080 is stored
        // as qint64 8080, while a text port passes unchanged.
        const bool isInt = set.port.typeId() == QMetaType::Int;
        table.FieldByName(u"SocketPort"_s).SetValue(isInt ? QVariant(qint64(set.port.toInt())) : set.port);
        table.Post();
    }
    table.SaveToFile(filePath(u"Data.dat"_s));
}

void ShellFixture::removeDataDat() { QFile::remove(filePath(u"Data.dat"_s)); }

QString ShellFixture::makeCacheDir() const
{
    QDir(m_dir.path()).mkpath(u"CacheData"_s);
    return m_dir.filePath(u"CacheData"_s);
}

void ShellFixture::deleteAppComponent(const QString &name)
{
    // Without an application object there is no owner to search.
    if (!qApp)
        return;
    delete qApp->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
}

void ShellFixture::deleteDataModule() { deleteAppComponent(u"WMSDMSERVER"_s); }
