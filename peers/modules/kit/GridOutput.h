#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QWidget;
class TGridView;

// What a list or a document puts on paper: a title, lines of head fields, the table, lines
// of totals.
struct TPrintout {
    QString title;
    QStringList head;
    QStringList header;
    QList<QStringList> rows;
    QList<int> rightAligned; // columns of numbers
    QStringList totals;
    QString fileName; // the PDF file's suggested name, the title when empty
};

// A list as its grid shows it (filter, order, visible columns).
TPrintout ListPrintout(const QString &title, const TGridView &view);

// The printout on A4 with a Chinese font, the table's heading on every page and "第 n 页，
// 共 m 页" under each, on a printer or into a PDF. False when the device cannot start.
bool PaintPrintout(QPagedPaintDevice &printer, const TPrintout &printout);

// "打印": the preview of the system's printer; where there is none, a PDF file the
// operator names (dialog "dlgPrint"), after which the form says where it went.
void PrintWithPreview(QWidget *form, const TPrintout &printout);
void PrintToPdf(QWidget *form, const TPrintout &printout, const QString &fileName);

// "导出CSV": the shown rows of a list into a CSV file the operator names (dialog
// "dlgExport"), after which the form says how many rows went where.
void ExportCsv(QWidget *form, const QString &title, const TGridView &view);
void ExportCsvTo(QWidget *form, const QString &title, const QStringList &header,
                 const QList<QStringList> &rows, const QString &fileName);
