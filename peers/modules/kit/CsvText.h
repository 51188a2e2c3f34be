#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// A table as CSV for spreadsheet programs: UTF-8 with a byte-order mark (so that Chinese
// shows without an import dialog), CRLF line ends, fields quoted where needed. Text that a
// spreadsheet would take for a formula gets a leading apostrophe.
QByteArray CsvText(const QStringList &header, const QList<QStringList> &rows);
