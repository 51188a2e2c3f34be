// The base-data loader and the refresh window against the real application server.
#include "support/DialogRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/ShellFixture.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"
#include "wmsclient/cache/CacheCheck.h"

#include "data/DataPacket.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/access/DMLimitList.h"
#include "wmsclient/cache/CacheTables.h"
#include "wmsclient/cache/CacheTimer.h"
#include "wmsclient/cachewindows/CacheGauge.h"
#include "wmsclient/cachewindows/LoaderStep.h"
#include "wmsclient/cachewindows/LoginDengDaiUnit.h"
#include "wmsclient/cachewindows/UploaddataUnit.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/serverlink/WMSDMServer.h"
#include "wmsclient/session/Session.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString loading = u"正在加载："_s;
const QStringList listNames{u"VW_LimitList"_s, u"VW_LimitListMX"_s};

// Entered while the program has one thread.
[[maybe_unused]] const bool ownNamespace = SmallDisk::enterOwnNamespace();

// What a cache window showed while it ran.
struct Step {
    QString name;
    QString label; // loader only
    int gauge = -1;
    int maximum = -1;
};

struct Observed {
    QList<Step> steps;
    int result = -1;
    int gauge = -1;
    QRect geometry;
    QString title;
    Qt::WindowFlags flags;
    bool modal = false;
    QPointer<QDialog> form;

    QStringList names() const
    {
        QStringList out;
        for (const auto &s : steps)
            out << s.name;
        return out;
    }
};

// Hooks a cache window when it is shown: the start-up step and the refresh command create
// their windows themselves.
class FormWatcher final : public QObject {
public:
    explicit FormWatcher(std::function<void(QDialog *)> onShow)
        : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show
            && (qobject_cast<TLoginDDFrm *>(object) || qobject_cast<Tuploaddatafrm *>(object)))
            m_onShow(static_cast<QDialog *>(object));
        return false;
    }

private:
    std::function<void(QDialog *)> m_onShow;
};

} // namespace

class TestCacheLoader final : public QObject {
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_shell;
    QString m_cache;
    const QStringList m_tables = TLoceBaseFrm().TableNames();

    QString db() const { return m_shell->server.databasePath(); }

    // Runs the loader (start-up step) or the refresh (menu command) through its entry point.
    // onTable runs when a table or list is announced, before it is fetched.
    Observed run(bool loader, QWidget *mainWindow = nullptr,
                 const std::function<void(const QString &)> &onTable = {})
    {
        Observed seen;
        QList<QMetaObject::Connection> links; // the loader outlives this run
        FormWatcher watcher([&](QDialog *form) {
            seen.form = form;
            seen.geometry = form->geometry();
            seen.title = form->windowTitle();
            seen.flags = form->windowFlags();
            seen.modal = form->isModal();
            links << connect(form, &QDialog::finished, form, [&](int result) { seen.result = result; });
            auto *gauge = form->findChild<TCacheGauge *>(u"Gauge1"_s);
            links << connect(gauge, &QProgressBar::valueChanged, form, [&](int value) { seen.gauge = value; });
            auto record = [&seen, gauge, form, onTable](const QString &name) {
                const auto *label = form->findChild<QLabel *>(u"Label1"_s);
                seen.steps.append({name, label ? label->text() : QString(), gauge->value(), gauge->maximum()});
                if (onTable)
                    onTable(name);
            };
            if (auto *ld = qobject_cast<TLoginDDFrm *>(form))
                links << connect(ld, &TLoginDDFrm::TableStarted, form, record);
            else
                links << connect(static_cast<Tuploaddatafrm *>(form), &Tuploaddatafrm::TableStarted, form, record);
        });
        if (loader) {
            const bool ok = RunLoaderStep();
            if (ok != (seen.result == mrOk))
                seen.result = -2; // the step's answer disagrees with the window's result
        } else {
            RunCacheRefresh(mainWindow);
        }
        for (const auto &link : links)
            disconnect(link);
        return seen;
    }

    // Neither Escape nor a close request cuts a run short.
    static void tryToCloseAt(const QString &table, const QString &name)
    {
        if (name != table)
            return;
        QWidget *form = QApplication::activeModalWidget();
        QVERIFY(form);
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->close());
    }

    void expectFilesMatch(const QStringList &tables)
    {
        for (const auto &table : tables) {
            const QString problem = CacheCheck::compareFile(m_cache + u'/' + table + u".dat"_s, db(), table);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    static void addLoaderAndRefreshRows()
    {
        QTest::addColumn<bool>("loader");
        QTest::newRow("loader") << true;
        QTest::newRow("refresh") << false;
    }

    void expectMarkers(const QStringList &names)
    {
        for (const auto &name : names)
            QVERIFY2(CacheCheck::holdsMarker(m_cache, name), qPrintable(name + u" was touched"_s));
    }

private Q_SLOTS:
    void initTestCase() { CacheTimer::setInterval(10); }

    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QString why;
        QVERIFY2(m_shell->startServer(&why), qPrintable(why));
        m_cache = m_shell->makeCacheDir();
        QVERIFY(TWMSDMSERVER::ensure()->SocketServer->Connected());
        SysInfo = TSYSINFO();
        SysInfo.OpID = CacheCheck::queryText(db(), u"select OpID from Users order by OpID"_s);
        QVERIFY(!SysInfo.OpID.isEmpty());
        LoadSpList = true;
    }

    void cleanup()
    {
        DestroyLoaderForm();
        ShellFixture::deleteAppComponent(u"DMLimitList"_s);
        m_shell.reset();
    }

    void tableListIsTheServersBaseData()
    {
        // The load order, whole (the attribute tables out of numeric order).
        const QStringList order{
            u"CD_SYSINFO"_s,     u"CD_JXS"_s,         u"CD_CK"_s,          u"CD_Guige1"_s,
            u"CD_Guige2"_s,      u"CD_SpList"_s,      u"CD_SpProperty4"_s, u"CD_SpProperty8"_s,
            u"CD_SpProperty6"_s, u"CD_SpProperty7"_s, u"CD_SpProperty3"_s, u"CD_SpProperty5"_s,
            u"CD_SpProperty1"_s, u"CD_COUNTRY"_s,     u"CD_SpProperty2"_s, u"CD_KWGG"_s,
            u"CD_KWXZ"_s,        u"CD_BOXGG"_s,       u"CD_COUNTY"_s,      u"CD_AREA"_s,
            u"CD_PROVINCE"_s,    u"CD_BUILD"_s,       u"CD_FLOOR"_s,       u"CD_KWKTINFO"_s,
            u"CD_SPType"_s,      u"CD_BarCode"_s,     u"CD_KDInfo"_s,      u"CD_DEVICE"_s,
            u"CD_LadingGG"_s};
        QCOMPARE(m_tables, order);
        QCOMPARE(TLoceBaseFrm().ComponentCount(), 29);
        for (const auto &table : m_tables) {
            const auto shape = CacheCheck::readTable(db(), table);
            QVERIFY2(shape.error.isEmpty(), qPrintable(shape.error));
        }
    }

    void loaderLooks()
    {
        TLoginDDFrm form;
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.size(), QSize(726, 365));
        QCOMPARE(form.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
        QVERIFY(!form.Image1->pixmap().isNull());
        QCOMPARE(form.Image1->geometry(), form.rect());
        QCOMPARE(form.Gauge1->geometry(), QRect(250, 314, 255, 20));
        QCOMPARE(form.Label1->pos(), QPoint(252, 341));
        QCOMPARE(form.Label1->font().pixelSize(), 16);
        QVERIFY(QFontMetrics(form.Label1->font()).inFontUcs4(U'载'));
        QCOMPARE(form.Label1->palette().color(QPalette::WindowText), QColor(Qt::white));
        // Designed disabled: only the start-up step starts the load.
        QVERIFY(!form.Timer1->isActive());

        form.Gauge1->Reset(29);
        form.Gauge1->setValue(29);
        const QImage bar = form.Gauge1->grab().toImage();
        QCOMPARE(QColor(bar.pixel(8, bar.height() / 2)), QColor(0, 0, 166));
    }

    void loaderCopiesEveryTable_data()
    {
        QTest::addColumn<bool>("loadGoods");
        QTest::newRow("with the goods master") << true;
        QTest::newRow("without the goods master") << false;
    }

    void loaderCopiesEveryTable()
    {
        QFETCH(bool, loadGoods);
        LoadSpList = loadGoods;
        CacheCheck::writeMarkers(m_cache, {u"CD_SpList"_s});
        DialogRecorder dialogs;

        const Observed seen = run(true, nullptr, [](const QString &name) { tryToCloseAt(u"CD_CK"_s, name); });

        QCOMPARE(seen.result, int(mrOk));
        QVERIFY(seen.modal);
        QVERIFY(LoginDDFrm);
        QVERIFY(!LoginDDFrm->parent());
        QStringList copied = m_tables;
        if (!loadGoods)
            copied.removeAll(u"CD_SpList"_s);
        QCOMPARE(seen.names(), copied + listNames);
        for (const auto &step : seen.steps) {
            QCOMPARE(step.label, loading + step.name);
            QCOMPARE(step.maximum, 29);
            // The gauge counts skipped tables too and stands still for the lists.
            const int expected = listNames.contains(step.name) ? 29 : int(m_tables.indexOf(step.name));
            QCOMPARE(step.gauge, expected);
        }
        QCOMPARE(seen.gauge, 29);
        QCOMPARE(LoginDDFrm->Label1->text(), loading + u"VW_LimitListMX"_s);

        expectFilesMatch(copied);
        if (!loadGoods)
            expectMarkers({u"CD_SpList"_s});

        TDMLimitList *module = TDMLimitList::find();
        QVERIFY(module);
        QCOMPARE(module->parent(), qApp);
        QVERIFY(module->VW_LimitList->FieldIndex(u"FunctionsID"_s) >= 0);
        QCOMPARE(PacketFile::read(m_cache + u"/VW_LimitList.dat"_s), module->VW_LimitList->Data());
        QCOMPARE(PacketFile::read(m_cache + u"/VW_LimitListmx.dat"_s), module->VW_LimitListMX->Data());
        QVERIFY(dialogs.calls.isEmpty());

        DestroyLoaderForm();
        QVERIFY(!LoginDDFrm);
    }

    void refreshCopiesEveryTable()
    {
        LoadSpList = false; // the refresh ignores the log-in's choice
        QVERIFY(m_shell->server.exec(u"delete from CD_LadingGG"_s));
        QWidget mainWindow;
        mainWindow.setGeometry(140, 90, 900, 620);
        mainWindow.show();
        DialogRecorder dialogs;

        const Observed seen = run(false, &mainWindow, [](const QString &name) { tryToCloseAt(u"CD_CK"_s, name); });

        QCOMPARE(seen.result, int(mrOk));
        QVERIFY(!seen.form); // freed once closed
        QCOMPARE(seen.title, u"正在更新本地临时数据，请稍后。。。"_s);
        QCOMPARE(seen.flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint
                               | Qt::WindowSystemMenuHint), Qt::WindowFlags());
        QVERIFY(seen.modal);
        QCOMPARE(seen.geometry.size(), QSize(317, 51));
        QVERIFY((seen.geometry.center() - mainWindow.frameGeometry().center()).manhattanLength() <= 1);
        QCOMPARE(seen.names(), m_tables);
        QCOMPARE(seen.gauge, 29);

        expectFilesMatch(m_tables);
        TDataSet empty;
        empty.LoadFromFile(m_cache + u"/CD_LadingGG.dat"_s);
        QVERIFY(!empty.Fields().isEmpty());
        QCOMPARE(empty.RecordCount(), 0);
        // The refresh leaves the permission lists alone.
        QVERIFY(!QFile::exists(m_cache + u"/VW_LimitList.dat"_s));
        QVERIFY(!TDMLimitList::find());
        QVERIFY(dialogs.calls.isEmpty());
    }

    void failureKeepsLaterFiles_data()
    {
        QTest::addColumn<bool>("loader");
        QTest::addColumn<bool>("stopServer"); // else the table is dropped: result code 2
        QTest::addColumn<QString>("reason");  // what the error says after the table
        const QString lost = u"灾难性故障，请立即与管理员取得联系！"_s;
        QTest::newRow("loader, server stopped") << true << true << lost;
        QTest::newRow("loader, code 2") << true << false << ResultMessage(2);
        QTest::newRow("refresh, server stopped") << false << true << lost;
        QTest::newRow("refresh, code 2") << false << false << ResultMessage(2);
    }

    // Both windows name the failing table and why in one error before they close.
    static void expectFailureShown(const DialogRecorder &dialogs, bool loader, const QString &table,
                                   const QString &reason)
    {
        const QString failed = loader ? u"基础资料加载失败："_s : u"基础资料更新失败："_s;
        QCOMPARE(dialogs.texts(), QStringList{failed + table + u'\n' + reason});
        QCOMPARE(dialogs.calls.first().type, DlgType::Error);
        QCOMPARE(dialogs.calls.first().buttons, DlgButtons::Ok);
    }

    void failureKeepsLaterFiles()
    {
        QFETCH(bool, loader);
        QFETCH(bool, stopServer);
        QFETCH(QString, reason);
        const QString failing = u"CD_KWXZ"_s;
        const qsizetype at = m_tables.indexOf(failing);
        const QStringList lists{u"VW_LimitList"_s, u"VW_LimitListmx"_s};
        CacheCheck::writeMarkers(m_cache, m_tables + lists);
        if (!stopServer)
            QVERIFY(m_shell->server.exec(u"drop table "_s + failing));
        DialogRecorder dialogs;

        const Observed seen = run(loader, nullptr, [&](const QString &name) {
            if (stopServer && name == failing)
                m_shell->server.stop();
        });

        QCOMPARE(seen.result, int(mrNo));
        QCOMPARE(seen.names().last(), failing);
        expectFilesMatch(m_tables.mid(0, at));
        expectMarkers(m_tables.mid(at) + lists);
        // Nothing half-written beside the files (the versions beside them aside).
        QStringList files = QDir(m_cache).entryList(QDir::Files);
        files.removeIf([](const QString &name) { return name.endsWith(u".ver"_s); });
        QCOMPARE(files.size(), m_tables.size() + lists.size());
        expectFailureShown(dialogs, loader, failing, reason);
    }

    void fullDiskKeepsTheFiles_data()
    {
        QTest::addColumn<bool>("loader");
        QTest::addColumn<bool>("realDisk"); // else a file-size limit
        QTest::newRow("loader, file-size limit") << true << false;
        QTest::newRow("loader, full disk") << true << true;
        QTest::newRow("refresh, file-size limit") << false << false;
        QTest::newRow("refresh, full disk") << false << true;
    }

    // A full disk stops the run, every file not written whole stays as it was, and the
    // error gives the system's reason: under a file-size limit (EFBIG) and with the cache
    // folder on a small tmpfs filled up (ENOSPC).
    void fullDiskKeepsTheFiles()
    {
        QFETCH(bool, loader);
        QFETCH(bool, realDisk);
        if (realDisk)
            SKIP_WITHOUT_SMALL_DISK();
        std::optional<SmallDiskMount> disk;
        if (realDisk) {
            disk.emplace(m_cache, 1 << 20);
            QVERIFY2(disk->mounted(), qPrintable(disk->why()));
        }
        const QStringList lists{u"VW_LimitList"_s, u"VW_LimitListmx"_s};
        CacheCheck::writeMarkers(m_cache, m_tables + lists);
        if (realDisk)
            QVERIFY2(disk->fillLeaving(4096), qPrintable(disk->why()));
        DialogRecorder dialogs;

        const Observed seen = [&] {
            std::optional<FileSizeLimit> lowered;
            if (!realDisk)
                lowered.emplace(8);
            return run(loader);
        }();

        // The run stops at the first file that does not fit: under the limit the first
        // table; on the disk, with a page free, the one that needs more. The tables before
        // it were written whole, the rest stay as they were.
        QCOMPARE(seen.result, int(mrNo));
        const QString failing = seen.names().value(seen.names().size() - 1);
        const qsizetype at = m_tables.indexOf(failing);
        QVERIFY2(at >= 0, qPrintable(failing));
        QCOMPARE(seen.names(), m_tables.mid(0, at + 1));
        if (!realDisk)
            QCOMPARE(at, 0);
        expectFilesMatch(m_tables.mid(0, at));
        expectMarkers(m_tables.mid(at) + lists);
        QStringList files = QDir(m_cache).entryList(QDir::Files | QDir::Hidden);
        files.removeIf([](const QString &name) { return name.endsWith(u".ver"_s); });
        QCOMPARE(files.size(), m_tables.size() + lists.size());
        expectFailureShown(dialogs, loader, failing,
                           u"本地缓存文件无法写入，请检查文件夹 %1\n无法写入文件“%2”：%3"_s.arg(
                               QDir::toNativeSeparators(CacheFolder()), CacheFolder() + failing + u".dat"_s,
                               realDisk ? u"磁盘空间不足"_s : u"文件超过了允许的大小"_s));
    }

    void fullDiskKeepsTheMergedFile_data()
    {
        QTest::addColumn<bool>("loader");
        QTest::addColumn<QString>("rows");     // the rows changed
        QTest::addColumn<qint64>("room");      // left on the disk
        QTest::addColumn<QString>("failing");  // the file that cannot be written
        // A few rows go to the change file beside the table's file (one page fits it); many
        // are folded into the file, written whole.
        const QString few = u"(select SPDM from CD_SpList order by SPDM limit 3)"_s;
        const QString all = u"(select SPDM from CD_SpList)"_s;
        QTest::newRow("loader, kept beside") << true << few << qint64(0) << u".chg"_s;
        QTest::newRow("refresh, kept beside") << false << few << qint64(0) << u".chg"_s;
        QTest::newRow("loader, folded") << true << all << qint64(4096) << u".dat"_s;
        QTest::newRow("refresh, folded") << false << all << qint64(4096) << u".dat"_s;
    }

    // A cache loaded before, a change on the server, then the disk fills up: the merge of the
    // changed table fails with the system's reason and every cache file stays as it was; with
    // room again the next run brings the cache up to the server.
    void fullDiskKeepsTheMergedFile()
    {
        QFETCH(bool, loader);
        QFETCH(QString, rows);
        QFETCH(qint64, room);
        QFETCH(QString, failing);
        SKIP_WITHOUT_SMALL_DISK();
        SmallDiskMount disk(m_cache, 4 << 20);
        QVERIFY2(disk.mounted(), qPrintable(disk.why()));
        DialogRecorder dialogs;
        QCOMPARE(run(true).result, int(mrOk));
        DestroyLoaderForm();
        const auto contents = [this] {
            QHash<QString, QByteArray> files;
            for (const QString &name : QDir(m_cache).entryList(QDir::Files | QDir::Hidden)) {
                QFile file(m_cache + u'/' + name);
                files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
            return files;
        };
        const QHash<QString, QByteArray> before = contents();
        const QString changed = u"CD_SpList"_s;
        QVERIFY(before.value(changed + u".dat"_s).size() > 4096);
        QVERIFY(m_shell->server.exec(u"update CD_SpList set SPMC = SPMC || '改' where SPDM in "_s + rows));
        QVERIFY2(disk.fillLeaving(room), qPrintable(disk.why()));

        const Observed seen = run(loader);

        QCOMPARE(seen.result, int(mrNo));
        QCOMPARE(seen.names().value(seen.names().size() - 1), changed);
        expectFailureShown(dialogs, loader, changed,
                           u"本地缓存文件无法写入，请检查文件夹 %1\n无法写入文件“%2”：磁盘空间不足"_s.arg(
                               QDir::toNativeSeparators(CacheFolder()), CacheFolder() + changed + failing));
        // The data files and the changes beside them, that is: a version beside one may go,
        // which costs a whole copy.
        const QHash<QString, QByteArray> after = contents();
        const auto kept = [](const QString &name) { return !name.endsWith(u".ver"_s); };
        const auto keptNames = [&](const QHash<QString, QByteArray> &files) {
            QStringList names = files.keys();
            names.removeIf(std::not_fn(kept));
            names.sort();
            return names;
        };
        QCOMPARE(keptNames(after), keptNames(before));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (kept(it.key()))
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + u" changed"_s));

        disk.drain();
        dialogs.calls.clear();
        DestroyLoaderForm();
        QCOMPARE(run(loader).result, int(mrOk));
        QVERIFY(dialogs.calls.isEmpty());
        expectFilesMatch(m_tables);
    }

    void missingCacheFolder_data() { addLoaderAndRefreshRows(); }

    void missingCacheFolder()
    {
        QFETCH(bool, loader);
        QVERIFY(QDir(m_cache).removeRecursively());
        DialogRecorder dialogs;

        const Observed seen = run(loader);

        QCOMPARE(seen.result, int(mrNo));
        QCOMPARE(seen.names(), QStringList{m_tables.first()});
        QVERIFY(!QFileInfo::exists(m_cache)); // the shell does not create it
        expectFailureShown(dialogs, loader, m_tables.first(),
                           u"本地缓存文件无法写入，请检查文件夹 %1\n无法写入文件“%2”：文件夹不存在"_s.arg(
                               QDir::toNativeSeparators(CacheFolder()),
                               CacheFolder() + m_tables.first() + u".dat"_s));
    }
};

WMS_TEST_MAIN(TestCacheLoader)
#include "tst_cacheloader.moc"
