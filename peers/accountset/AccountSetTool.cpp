/*
 * Lists and edits the account sets in a table file from the command line. The arguments become a
 * Request whose form is checked before the file is touched; one command then works on the table
 * loaded in memory, and every command but list writes the whole table back as its last step. A
 * refused command therefore leaves the file as it was. Account sets are addressed by their
 * position, counted from 1. Errors travel as exceptions to the entry point, which turns them into
 * exit status 2 for bad input and 1 for other failures.
 */
#include "peers/accountset/AccountSetTool.h"

#include "common/AccountSetFields.h"
#include "data/DataSet.h"
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString usage = uR"(Usage: wms-accountset [--file PATH] COMMAND

Commands:
  list                     show the account sets, numbered from 1
  add --name NAME --ip IP --port PORT [--active] [--password-stdin]
                           add an account set; --active marks it as the one in use,
                           --password-stdin reads the DCOM password from the first
                           line of standard input
  activate N               mark account set N as the one in use
  remove N                 remove account set N

--file defaults to Data.dat in the current folder.
)"_s;

const QString passwordField = u"DcomPassWord"_s;

// Thrown for what the user supplied, including a password on standard input. It is a type of its
// own so that run can tell it from an Exception and return 2 instead of 1.
struct UsageError {
    QString text;
    bool showUsage = false; // the command line itself is wrong, not one of its values
};

QTextStream &out()
{
    // Built on first use and kept until the program exits, when its destructor writes out text not
    // ended by Qt::endl, such as the usage.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

struct Request {
    QString file;
    QString command;
    QStringList operands;
    QString name, ip, port;
    bool active = false;
    bool passwordStdin = false;
};

Request parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption file(u"file"_s, {}, u"PATH"_s, u"Data.dat"_s);
    const QCommandLineOption name(u"name"_s, {}, u"NAME"_s);
    const QCommandLineOption ip(u"ip"_s, {}, u"IP"_s);
    const QCommandLineOption port(u"port"_s, {}, u"PORT"_s);
    const QCommandLineOption active(u"active"_s);
    const QCommandLineOption passwordStdin(u"password-stdin"_s);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    parser.addOptions({file, name, ip, port, active, passwordStdin, help});
    // parse() reports a bad option through its result; process() would end the program itself and
    // bypass the exit codes of run.
    if (!parser.parse(arguments))
        throw UsageError{parser.errorText(), true};
    Request r;
    // Tested before the positional arguments, so that --help works without a command. The other
    // members keep their defaults.
    if (parser.isSet(help)) {
        r.command = u"help"_s;
        return r;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        throw UsageError{u"no command given"_s, true};
    r.file = parser.value(file);
    r.command = positional.first();
    r.operands = positional.mid(1);
    r.name = parser.value(name);
    r.ip = parser.value(ip);
    r.port = parser.value(port);
    r.active = parser.isSet(active);
    r.passwordStdin = parser.isSet(passwordStdin);

    // What counts is that an option was given, not its value: --name with an empty text passes
    // here and is refused later in add. --file is left out because it goes with every command.
    const bool addOptions = parser.isSet(name) || parser.isSet(ip) || parser.isSet(port)
        || r.active || r.passwordStdin;
    if (r.command == u"add"_s) {
        if (!parser.isSet(name) || !parser.isSet(ip) || !parser.isSet(port))
            throw UsageError{u"add needs --name, --ip and --port"_s, true};
    } else if (r.command == u"list"_s || r.command == u"activate"_s || r.command == u"remove"_s) {
        if (addOptions)
            throw UsageError{u"--name, --ip, --port, --active and --password-stdin belong to add"_s, true};
    } else {
        throw UsageError{u"unknown command '%1'"_s.arg(r.command), true};
    }
    // activate and remove take exactly one number, list and add none, so both "remove" and "add 3"
    // are refused.
    const qsizetype wanted = (r.command == u"activate"_s || r.command == u"remove"_s) ? 1 : 0;
    if (r.operands.size() != wanted)
        throw UsageError{wanted ? u"%1 needs one account-set number"_s.arg(r.command)
                                : u"%1 takes no further arguments"_s.arg(r.command), true};
    return r;
}

// A file that does not exist yet is an empty table of the twelve fields.
void load(TDataSet &table, const QString &file)
{
    if (QFileInfo::exists(file)) {
        table.LoadFromFile(file);
    } else {
        // Reached for add; execute turns the other commands away earlier when the file is missing.
        table.SetFieldDefs(accountSetFields());
        table.Open();
    }
}

// Names the file and the missing field before anything is changed. checkText depends on this
// check, since it uses the result of FieldIndex as an index without testing for a negative one.
void requireFields(TDataSet &table, const QString &file, const QStringList &names)
{
    for (const QString &name : names)
        if (table.FieldIndex(name) < 0)
            throw Exception(u"'%1' has no field %2"_s.arg(file, name));
}

// Field sizes count bytes of GBK text.
void checkText(const TDataSet &table, const QString &field, const QString &value, const QString &what)
{
    bool lossless = true;
    const qsizetype bytes = Ansi::encode(value, &lossless).size();
    if (!lossless)
        throw UsageError{u"the %1 holds characters that GBK cannot write"_s.arg(what)};
    // Two Chinese characters take 4 bytes in GBK, so they fit a size of 4 but not of 3. A size of
    // 0 or less sets no limit.
    const int size = table.Fields().at(table.FieldIndex(field)).size;
    if (size > 0 && bytes > size)
        throw UsageError{u"the %1 takes %2 bytes in GBK, more than the %3 of field %4"_s.arg(what)
                             .arg(bytes).arg(size).arg(field)};
}

int recordNumber(const TDataSet &table, const QString &text)
{
    // Nine digits at most always fit an int. Text that does not match, such as "-1" or "abc",
    // becomes 0 and fails the range check, as does any number when the table is empty.
    static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
    const int n = digits.match(text).hasMatch() ? text.toInt() : 0;
    if (n < 1 || n > table.RecordCount())
        throw UsageError{table.RecordCount() == 0
                             ? u"there is no account set %1: the file holds none"_s.arg(text)
                             : u"there is no account set %1: choose 1 to %2"_s.arg(text).arg(table.RecordCount())};
    return n;
}

void moveTo(TDataSet &table, int number)
{
    // Number 1 needs no step and number 3 needs two. The number must have passed recordNumber, as
    // nothing here checks for the end of the table.
    table.First();
    for (int i = 1; i < number; ++i)
        table.Next();
}

bool isMarked(TDataSet &table)
{
    return table.FieldByName(u"State"_s).AsString().compare(activeAccountMark(), Qt::CaseInsensitive) == 0;
}

// Exactly one record carries the check mark afterwards.
void markActive(TDataSet &table, int number)
{
    table.First();
    for (int n = 1; !table.Eof(); ++n, table.Next()) {
        const bool wanted = n == number;
        // Records already in the wanted state are not edited. With record 1 of 3 marked and number
        // 3 wanted, record 1 is cleared, record 2 skipped and record 3 marked.
        if (wanted == isMarked(table))
            continue;
        table.Edit();
        table.FieldByName(u"State"_s).SetValue(wanted ? activeAccountMark() : QString());
        table.Post();
    }
}

// Moves the table's current record, so callers must not count on the position afterwards. A table
// without the password field holds none.
bool holdsPassword(TDataSet &table)
{
    if (table.FieldIndex(passwordField) < 0)
        return false;
    for (table.First(); !table.Eof(); table.Next())
        if (!table.FieldByName(passwordField).AsString().isEmpty())
            return true;
    return false;
}

// One record with a password is enough to restrict the whole file, whichever record the command
// changed. Call this after all edits, since it moves the current record.
void save(TDataSet &table, const QString &file)
{
    // A file holding a password is for its owner's eyes only, from its first byte on.
    if (holdsPassword(table))
        PacketFile::write(file, table.Data(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    else
        PacketFile::write(file, table.Data());
}

QString readPassword()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Exception(u"cannot read standard input"_s);
    QByteArray line = in.readLine(4096);
    // Removes the line end in either style, so "abc\r\n" gives "abc". Spaces stay, as they may
    // belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    // Comes after the decoding, which made its own copy; the raw bytes are overwritten before the
    // buffer is released.
    line.fill('\0');
    if (password.isEmpty())
        throw UsageError{u"no password on standard input"_s};
    return password;
}

void list(TDataSet &table, const QString &file)
{
    if (table.IsEmpty()) {
        out() << u"No account sets in %1"_s.arg(file) << Qt::endl;
        return;
    }
    // The password column is optional in the file. Its content is never printed, only whether
    // there is one.
    const bool passwords = table.FieldIndex(passwordField) >= 0;
    QList<QStringList> lines{{u"#"_s, u"Active"_s, u"Name"_s, u"Address"_s, u"Port"_s, u"Password"_s}};
    int n = 1;
    for (table.First(); !table.Eof(); table.Next(), ++n) {
        const bool hasPassword = passwords && !table.FieldByName(passwordField).AsString().isEmpty();
        lines.append({QString::number(n), isMarked(table) ? activeAccountMark() : QString(),
                      table.FieldByName(u"ztmc"_s).AsString(),
                      table.FieldByName(u"SocketServerIP"_s).AsString(),
                      table.FieldByName(u"SocketPort"_s).AsString(),
                      hasPassword ? u"(set)"_s : QString()});
    }
    // Each column is as wide as its longest cell, the heading included, plus two spaces: under
    // "Name" a five-letter entry gives 5, so cells are padded to 7.
    QList<qsizetype> widths(lines.first().size(), 0);
    for (const QStringList &line : lines)
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], line.at(i).size());
    for (const QStringList &line : lines) {
        QString text;
        for (qsizetype i = 0; i < line.size(); ++i)
            text += line.at(i).leftJustified(widths[i] + 2);
        // The first cell is never blank, so trimming removes just the padding at the end of the
        // line.
        out() << text.trimmed() << Qt::endl;
    }
}

// All checks come before Append, so a refused value leaves the table without a half-filled record.
void add(TDataSet &table, const Request &r)
{
    requireFields(table, r.file, {u"State"_s, u"ztmc"_s, u"SocketServerIP"_s, u"SocketPort"_s});
    if (r.passwordStdin)
        requireFields(table, r.file, {passwordField});
    if (r.name.isEmpty())
        throw UsageError{u"the name is empty"_s};
    checkText(table, u"ztmc"_s, r.name, u"name"_s);
    // Accepts numeric addresses only; a host name gives a null address. The normalised text is
    // what gets measured and stored, so "0:0:0:0:0:0:0:1" becomes "::1".
    const QHostAddress address(r.ip);
    if (address.isNull())
        throw UsageError{u"'%1' is not a numeric IP address"_s.arg(r.ip)};
    const QString ip = address.toString();
    checkText(table, u"SocketServerIP"_s, ip, u"address"_s);
    static const QRegularExpression digits(u"^[0-9]{1,5}$"_s);
    // As in recordNumber, text that is not all digits becomes 0. "70000" passes the pattern but
    // fails the range check.
    const int port = digits.match(r.port).hasMatch() ? r.port.toInt() : 0;
    if (port < 1 || port > 65535)
        throw UsageError{u"'%1' is not a port from 1 to 65535"_s.arg(r.port)};
    QString password;
    // Read last, so that a wrong name, address or port is reported without waiting for input.
    if (r.passwordStdin) {
        password = readPassword();
        checkText(table, passwordField, password, u"password"_s);
    }

    table.Append();
    table.FieldByName(u"State"_s).SetValue(QString());
    table.FieldByName(u"ztmc"_s).SetValue(r.name);
    table.FieldByName(u"SocketServerIP"_s).SetValue(ip);
    table.FieldByName(u"SocketPort"_s).SetValue(qint64(port));
    if (r.passwordStdin)
        table.FieldByName(passwordField).SetValue(password);
    table.Post();
    // The appended record is the last one, so the record count is also its number. markActive
    // needs it posted, because it walks the whole table to move the mark.
    const int number = table.RecordCount();
    if (r.active)
        markActive(table, number);
    save(table, r.file);
    out() << u"Added account set %1%2"_s.arg(number).arg(r.active ? u" (active)"_s : QString())
          << Qt::endl;
}

int execute(const Request &r)
{
    TDataSet table;
    // Only add may start a new file.
    if (r.command != u"add"_s && !QFileInfo::exists(r.file))
        throw Exception(u"'%1' does not exist"_s.arg(r.file));
    load(table, r.file);
    if (r.command == u"list"_s) {
        requireFields(table, r.file, {u"State"_s, u"ztmc"_s, u"SocketServerIP"_s, u"SocketPort"_s});
        list(table, r.file);
    } else if (r.command == u"add"_s) {
        add(table, r);
    } else if (r.command == u"activate"_s) {
        requireFields(table, r.file, {u"State"_s});
        const int number = recordNumber(table, r.operands.first());
        markActive(table, number);
        save(table, r.file);
        out() << u"Account set %1 is active"_s.arg(number) << Qt::endl;
    } else {
        // No fields are required here: the record is found by position alone. Later sets move up
        // by one, so after removing 2 of 3 the former number 3 is number 2.
        const int number = recordNumber(table, r.operands.first());
        moveTo(table, number);
        table.Delete();
        save(table, r.file);
        out() << u"Removed account set %1"_s.arg(number) << Qt::endl;
    }
    return 0;
}

} // namespace

int AccountSetTool::run(const QStringList &arguments)
{
    try {
        const Request r = parse(arguments);
        if (r.command == u"help"_s) {
            out() << usage;
            return 0;
        }
        return execute(r);
    } catch (const UsageError &e) {
        err() << u"wms-accountset: "_s << e.text << Qt::endl;
        // An unknown command brings up the usage; a bad value, such as port 70000, gets just its
        // message.
        if (e.showUsage)
            err() << Qt::endl << usage;
        return 2;
    } catch (const Exception &e) {
        err() << u"wms-accountset: "_s << e.message() << Qt::endl;
        return 1;
    }
}
