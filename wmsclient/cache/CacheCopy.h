#pragma once

#include <QString>
#include <functional>

// Copies one base table into folder/<table>.dat, written as the packet arrives. A non-zero
// result code raises with the code's message. The file is replaced whole or not at all.
void CopyCacheTable(const QString &folder, const QString &table);

// Runs a cache window's work once: mrOk when it completes, mrNo after any error. The error
// is not shown here; its text for the operator goes to *why when given (a file that cannot
// be written is named in Chinese, not in the file layer's words).
int RunCacheWork(const std::function<void()> &work, QString *why = nullptr);
