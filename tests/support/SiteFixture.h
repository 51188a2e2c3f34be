#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A site made by the real wms-site in a temporary folder: its authority, a server certificate
// and machines enrolled on demand.
class SiteFixture final {
public:
    // Runs wms-site with the folder as its DIR; false with its output in *why.
    bool run(const QStringList &arguments, QString *why = nullptr);
    bool init(QString *why = nullptr) { return run({QStringLiteral("init")}, why); }
    bool server(const QStringList &addresses = {QStringLiteral("127.0.0.1")}, const QStringList &extra = {},
                QString *why = nullptr);
    bool client(const QString &machine, const QStringList &extra = {}, QString *why = nullptr);
    bool revoke(const QString &machine, QString *why = nullptr);
    // init, a server certificate for 127.0.0.1 and the machines named.
    bool make(const QStringList &machines, QString *why = nullptr);

    QString dir() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // The folder with the three files a machine keeps beside its Data.dat.
    QString machineFolder(const QString &machine) const { return file(QStringLiteral("clients/") + machine); }
    // The server's options for this site.
    QStringList serverOptions() const;
    // Copies a machine's three files into folder (beside a Data.dat).
    bool installMachine(const QString &machine, const QString &folder) const;

private:
    QTemporaryDir m_dir;
};
