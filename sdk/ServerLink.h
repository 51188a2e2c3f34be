#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The shell's link to the application server as module forms see it: implemented by the
// shell's data module (component name "WMSDMSERVER", owned by the application object; see
// WmsServerLink() in sdk/ModuleForm.h). Calls are synchronous. A result code is the
// server's (0 success); when the call itself failed (link down, broken reply) the result
// is -1. On any non-zero result error holds the text to show. Nothing here throws.

// A value bound to a statement's :name, never written into its text.
struct WmsParam {
    QString name;
    QVariant value;
};

struct WmsRows {
    QStringList fields; // the server's spelling
    QList<QVariantList> rows;
};

class IWmsServerLink {
public:
    virtual ~IWmsServerLink() = default;
    // One read-only statement; rows are replaced only on code 0.
    virtual int SelectRows(const QString &sql, WmsRows &rows, QString &error) = 0;
    // The same with the statement's :name parameters bound to values by the server (the
    // values go beside the text, never into it). A link that cannot bind says so.
    virtual int SelectRowsBound(const QString &sql, const QList<WmsParam> &params, WmsRows &rows,
                                QString &error)
    {
        Q_UNUSED(sql);
        Q_UNUSED(params);
        Q_UNUSED(rows);
        error = QStringLiteral(u"服务器连接不支持参数查询。");
        return -1;
    }
    // One or more statements run in one transaction.
    virtual int UpdateQuery(const QString &sql, QString &error) = 0;
    // The fixed message of a result code.
    virtual QString ResultMessage(int code) const = 0;
    // A value as an SQL string literal with every single quote doubled.
    virtual QString QuotedStr(const QString &value) const = 0;
};

// The shell's own commands a module form may offer: the base-data cache refresh dialog.
class IWmsShellCommands {
public:
    virtual ~IWmsShellCommands() = default;
    virtual void RefreshBaseData() = 0;
};

// The base-data cache as the shell keeps it: the tables it copies at log-in and keeps fresh,
// read as the shell reads them (the files in CacheData/ with the changes kept beside them,
// docs/data-formats.md). Offered by the main window. Nothing here throws.
class IWmsBaseDataCache {
public:
    virtual ~IWmsBaseDataCache() = default;
    // The rows of one cached table, named as in the cache list (any letter case): 0 with
    // rows replaced; -1 with error the text to show for a table that is not cached, a cache
    // not copied yet or a damaged file.
    virtual int CachedRows(const QString &table, WmsRows &rows, QString &error) = 0;
};

#define IWmsServerLink_iid "org.orvalt.wms.IWmsServerLink/1"
#define IWmsShellCommands_iid "org.orvalt.wms.IWmsShellCommands/1"
#define IWmsBaseDataCache_iid "org.orvalt.wms.IWmsBaseDataCache/1"
Q_DECLARE_INTERFACE(IWmsServerLink, IWmsServerLink_iid)
Q_DECLARE_INTERFACE(IWmsShellCommands, IWmsShellCommands_iid)
Q_DECLARE_INTERFACE(IWmsBaseDataCache, IWmsBaseDataCache_iid)
