#pragma once

#include "data/DataSet.h"
#include "support/DialogRecorder.h"
#include "support/ShellFixture.h"
#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/navigator/NavigatorHooks.h"
#include "wmsclient/session/Session.h"
#include "wmsclient/serverlink/WMSDMServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// Writes CacheData/CD_SYSINFO.dat with the columns the company step reads: one record with
// the eight property captions, or no record when withRecord is false.
inline void WriteSysInfoFile(const QString &cacheDir, bool withRecord,
                             const QStringList &properties = {})
{
    const QStringList columns{
        QStringLiteral("company"),           QStringLiteral("CompanyPhone"),
        QStringLiteral("CompanyEmail"),      QStringLiteral("companyAdress"),
        QStringLiteral("CompanyFax"),        QStringLiteral("CompanyHttp"),
        QStringLiteral("CompanyZIP"),        QStringLiteral("CompanyRemark"),
        QStringLiteral("BillCount"),         QStringLiteral("CompanyRFIDPass"),
        QStringLiteral("CompanyRFIDEPCPass")};
    FieldDefs fields;
    for (const QString &c : columns)
        fields.append({c, FieldType::String, 100});
    for (int i = 1; i <= 8; ++i)
        fields.append({QStringLiteral("SpProperty%1").arg(i), FieldType::String, 100});
    TDataSet table;
    table.SetFieldDefs(fields);
    table.Open();
    if (withRecord) {
        table.Append();
        for (int i = 0; i < 8 && i < properties.size(); ++i)
            table.FieldByName(QStringLiteral("SpProperty%1").arg(i + 1)).SetValue(properties[i]);
        table.Post();
    }
    table.SaveToFile(cacheDir + QStringLiteral("/CD_SYSINFO.dat"));
}

// Acts on the modal dialog of that name once it is shown (the test's code runs inside the
// dialog's own loop). A dialog that the action leaves open is rejected after a bound, so a
// fault shows as a failed check rather than a hang.
class ModalDriver final : public QObject {
public:
    ModalDriver(const QString &name, std::function<void(QWidget *)> act)
        : m_name(name)
        , m_act(std::move(act))
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    bool seen = false;
    bool forced = false;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == m_name && !seen) {
            seen = true;
            m_shown = modal;
            m_act(modal);
            return;
        }
        if (m_shown && m_clock.elapsed() > 20000) {
            forced = true;
            m_shown->close();
        }
    }

    QString m_name;
    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_shown;
};

// What the tests of the navigator start from: the real server with their own rows, and per
// test a fresh session record, a system-information file, the navigator's hooks and dialogs
// that are recorded instead of shown.
class NavigatorTestRun final {
public:
    ShellFixture shell;
    std::optional<DialogRecorder> dialogs;

    bool start(const QString &setUpSql, QString *why)
    {
        if (!shell.startServer(why))
            return false;
        if (!setUpSql.isEmpty() && !shell.server.exec(setUpSql)) {
            *why = QStringLiteral("the test rows were refused");
            return false;
        }
        return true;
    }
    // Returns whether the server link is up.
    bool begin(const QStringList &properties = {})
    {
        SysInfo = TSYSINFO{};
        WriteSysInfoFile(shell.makeCacheDir(), true, properties);
        mainWindowHooks() = MainWindowHooks{};
        InstallNavigatorHooks(mainWindowHooks());
        dialogs.emplace();
        return TWMSDMSERVER::ensure()->SocketServer->Connected();
    }
    void end()
    {
        dialogs.reset();
        mainWindowHooks() = MainWindowHooks{};
        ShellFixture::deleteDataModule();
    }
};
