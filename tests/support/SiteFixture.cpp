/*
 * Builds a site by running the wms-site tool once per step, each a separate process working on the
 * same temporary folder. The other commands only assemble arguments for run, which reports success
 * by exit code. The files left in the folder are then named as server options or copied out for a
 * machine.
 */
#include "support/SiteFixture.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

bool SiteFixture::run(const QStringList &arguments, QString *why)
{
    QProcess tool;
    QStringList args = arguments;
    // The folder goes right after the subcommand: {"revoke", "pc1"} becomes revoke, folder, pc1.
    // With an empty list the index is 0, so the insert stays in range.
    args.insert(qMin<qsizetype>(1, args.size()), m_dir.path());
    tool.start(QStringLiteral(WMS_BIN_DIR "/wms-site"), args);
    const bool ok = tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!ok && why)
        *why = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    return ok;
}

bool SiteFixture::server(const QStringList &addresses, const QStringList &extra, QString *why)
{
    QStringList args{u"server"_s, u"--name"_s, u"wms1"_s};
    for (const QString &address : addresses)
        args << u"--ip"_s << address;
    return run(args + extra, why);
}

bool SiteFixture::client(const QString &machine, const QStringList &extra, QString *why)
{
    return run(QStringList{u"client"_s, u"--name"_s, machine} + extra, why);
}

bool SiteFixture::revoke(const QString &machine, QString *why)
{
    return run({u"revoke"_s, machine}, why);
}

bool SiteFixture::make(const QStringList &machines, QString *why)
{
    // The steps run in order and stop at the first failure, whose output is left in *why.
    if (!init(why) || !server({u"127.0.0.1"_s}, {}, why))
        return false;
    for (const QString &machine : machines)
        if (!client(machine, {}, why))
            return false;
    return true;
}

QStringList SiteFixture::serverOptions() const
{
    return {u"--tls-cert"_s, file(u"server.pem"_s), u"--tls-key"_s, file(u"server.key"_s),
            u"--tls-ca"_s,   file(u"ca.pem"_s),     u"--tls-crl"_s, file(u"crl.pem"_s)};
}

bool SiteFixture::installMachine(const QString &machine, const QString &folder) const
{
    for (const QString &name : {u"site-ca.pem"_s, u"machine.pem"_s, u"machine.key"_s}) {
        // QFile::copy does not overwrite, so a file from an earlier install has to go first.
        QFile::remove(folder + u'/' + name);
        if (!QFile::copy(machineFolder(machine) + u'/' + name, folder + u'/' + name))
            return false;
    }
    return true;
}
