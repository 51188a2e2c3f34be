/*
 * Turns the command line into one call on SiteAuthority, and its outcome into text and an exit
 * code. Parsing fills a Parsed record first and checks how options and operands fit together, so
 * no file is touched for a line it rejects. The dispatch then picks the authority's function by
 * command name, and an unknown name is caught only there. File names collected by that call go to
 * the output text and errors to the other string, with the usage text added when the line itself
 * was wrong.
 */
#include "peers/site/SiteCommand.h"

#include "peers/site/SiteAuthority.h"

#include <QDate>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int longestValidity = 36500;

struct Parsed {
    QString command;
    QString dir;
    // From --name: the host for server, the machine for client; empty counts as not given.
    QString name;
    QString machine; // revoke's second operand
    QStringList addresses;
    SiteAuthority::Validity validity;
};

bool parse(const QStringList &arguments, Parsed *p, QString *error)
{
    QStringList operands;
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        const auto value = [&](const QString &what) -> std::optional<QString> {
            // i is captured by reference, so taking a value also moves the loop past it: in --name
            // till3 the word till3 never reaches the operands. A value is taken as it stands, even
            // if it begins with two dashes.
            if (i + 1 >= arguments.size()) {
                *error = u"%1 needs %2"_s.arg(arg, what);
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (arg == u"--name"_s) {
            const auto v = value(u"a name"_s);
            if (!v)
                return false;
            p->name = *v;
        } else if (arg == u"--ip"_s) {
            const auto v = value(u"an address"_s);
            if (!v)
                return false;
            p->addresses << *v;
        } else if (arg == u"--days"_s) {
            const auto v = value(u"a number of days"_s);
            bool ok = false;
            // toInt clears ok for text such as 12x, and a missing value leaves ok false, so both
            // end in the range message below. A typed 0 is refused too, since in Validity it
            // stands for the default.
            p->validity.days = v ? v->toInt(&ok) : 0;
            if (!ok || p->validity.days < 1 || p->validity.days > longestValidity) {
                *error = u"--days needs a number from 1 to %1"_s.arg(longestValidity);
                return false;
            }
        } else if (arg == u"--start"_s) {
            const auto v = value(u"a date"_s);
            const QDate date = v ? QDate::fromString(*v, Qt::ISODate) : QDate();
            if (!date.isValid()) {
                *error = u"--start needs a date as YYYY-MM-DD"_s;
                return false;
            }
            // Midnight UTC, so the same argument gives the same instant whatever the machine's
            // time zone.
            p->validity.start = date.startOfDay(Qt::UTC);
        } else if (arg.startsWith(u"--"_s)) {
            *error = u"unknown option %1"_s.arg(arg);
            return false;
        } else {
            operands << arg;
        }
    }
    if (operands.size() < 2) {
        *error = u"a command and the site's folder are needed"_s;
        return false;
    }
    p->command = operands[0];
    p->dir = operands[1];
    // The count includes the command itself: revoke site till3 makes three, init site two. An
    // unknown command is held to two here and refused later in run.
    const qsizetype wanted = p->command == u"revoke"_s ? 3 : 2;
    if (operands.size() != wanted) {
        *error = u"wrong number of operands for %1"_s.arg(p->command);
        return false;
    }
    if (wanted == 3)
        p->machine = operands[2];
    const bool named = p->command == u"server"_s || p->command == u"client"_s;
    // The two sides agree when the line is right. client without a name gives true against false,
    // init with one gives false against true; an empty name counts as missing.
    if (named != !p->name.isEmpty()) {
        *error = named ? u"%1 needs --name"_s.arg(p->command) : u"--name belongs to server and client"_s;
        return false;
    }
    if (!p->addresses.isEmpty() && p->command != u"server"_s) {
        *error = u"--ip belongs to server"_s;
        return false;
    }
    return true;
}

} // namespace

QString SiteCommand::usage()
{
    return u"usage: wms-site init DIR                      make the site authority DIR/ca.pem, DIR/ca.key\n"
           "                                              and an empty revocation list DIR/crl.pem\n"
           "       wms-site server DIR --name HOST [--ip ADDR]...\n"
           "                                              the server's DIR/server.pem, DIR/server.key\n"
           "       wms-site client DIR --name MACHINE     DIR/clients/MACHINE/ with site-ca.pem,\n"
           "                                              machine.pem, machine.key\n"
           "       wms-site revoke DIR MACHINE            add the machine to DIR/crl.pem\n"
           "  --days N          validity in days (authority 3650, others 825)\n"
           "  --start YYYY-MM-DD  first day of validity (default: now)\n"
           "\n"
           "Setting up a site (keep DIR on a machine only the site's administrator uses;\n"
           "ca.key signs every machine):\n"
           "  wms-site init site\n"
           "  wms-site server site --name wms1 --ip 192.168.1.10\n"
           "  wms-appserver --database ... --bind 192.168.1.10 --tls-cert site/server.pem \\\n"
           "      --tls-key site/server.key --tls-ca site/ca.pem --tls-crl site/crl.pem\n"
           "Enrolling a machine: wms-site client site --name till3, then copy the three files of\n"
           "site/clients/till3/ beside that machine's Data.dat; its account set names the\n"
           "server by an address given with --ip. Revoking it: wms-site revoke site till3, then\n"
           "send the server SIGHUP to read crl.pem again."_s;
}

int SiteCommand::run(const QStringList &arguments, QString *out, QString *err)
{
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        *out = usage();
        return 0;
    }
    Parsed p;
    QString error;
    if (!parse(arguments, &p, &error)) {
        *err = error + u'\n' + usage();
        return 2;
    }
    QStringList written;
    bool ok = false;
    if (p.command == u"init"_s) {
        ok = SiteAuthority::init(p.dir, p.validity, &written, &error);
    } else if (p.command == u"server"_s) {
        ok = SiteAuthority::issueServer(p.dir, p.name, p.addresses, p.validity, &written, &error);
    } else if (p.command == u"client"_s) {
        ok = SiteAuthority::issueClient(p.dir, p.name, p.validity, &written, &error);
    } else if (p.command == u"revoke"_s) {
        ok = SiteAuthority::revoke(p.dir, p.machine, &written, &error);
    } else {
        *err = u"unknown command %1\n"_s.arg(p.command) + usage();
        return 2;
    }
    // Listed before the result is looked at, so files made ahead of a failure are still reported.
    for (const QString &file : std::as_const(written))
        *out += u"wrote "_s + file + u'\n';
    if (!ok) {
        *err = error;
        return 1;
    }
    return 0;
}
