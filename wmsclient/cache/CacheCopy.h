#pragma once

#include <QString>
#include <functional>

class TDataSet;

// Copies one base table into folder/<table>.dat through temp. A non-zero result code raises
// with the code's message: temp then still holds the previous table, which must never be
// written under this table's name. The file is replaced whole or not at all.
void CopyCacheTable(TDataSet &temp, const QString &folder, const QString &table);

// Runs a cache window's work once: mrOk when it completes, mrNo after any error. The error
// is not shown here; its text for the operator goes to *why when given (a file that cannot
// be written is named in Chinese, not in the file layer's words).
int RunCacheWork(const std::function<void()> &work, QString *why = nullptr);
