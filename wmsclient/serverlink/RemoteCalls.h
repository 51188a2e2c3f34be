#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class EFileError;

class TDataSet;
class TSocketConnection;
namespace PacketFile {
class Writer;
}

// One named argument of a stored procedure.
struct TSP_Param {
    QString ParamName;
    QVariant ParamValue;
};

// The only way to the application server. Each returns the server's result code; a data
// set is replaced only on code 0. While the link is down they raise the offline error;
// any failure during a call closes the link and raises the catastrophic-failure error.
int RemoteOpenSP(TDataSet &dataSet, const QString &procName, const QList<TSP_Param> &params);
int RemoteUpdateQuery(const QString &sql);
int RemoteSelectData(TDataSet &dataSet, const QString &sql);
// The same with the statement's :name parameters bound to the values by the server.
int RemoteSelectDataBound(TDataSet &dataSet, const QString &sql, const QList<TSP_Param> &params);
// The same, with the packet written to file as it arrives instead of held; the caller
// commits the file on code 0.
int RemoteSelectDataTo(PacketFile::Writer &file, const QString &sql);
// The same, with the packet's bytes handed out whole (checked as a data set checks them).
int RemoteSelectPacket(QByteArray &packet, const QString &sql);

// The last two on a link of the caller's own (a worker thread's): no offline check, no
// repaint, and what the link raises goes on to the caller.
// A file that cannot be written raises EFileError once the answer is read, or is handed out
// through fileFailure when given.
int SelectDataToOn(TSocketConnection &link, PacketFile::Writer &file, const QString &sql,
                   std::optional<EFileError> *fileFailure = nullptr);
int SelectDataOn(TSocketConnection &link, QByteArray &packet, const QString &sql);

// The fixed message of a result code.
QString ResultMessage(int code);
