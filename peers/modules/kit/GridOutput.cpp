/*
 * Puts a grid or a document on paper, into a PDF or into a CSV file. A TPrintout carries its
 * contents as plain text, so painting needs no view or model. PaintPrintout settles orientation
 * and font size, Measure then fixes column widths and page count, and the pages are drawn from
 * that one layout. Preview and PDF share this painter, while PDF and CSV bytes share WriteOut,
 * which reports write errors to the operator.
 */
#include "peers/modules/kit/GridOutput.h"

#include "peers/modules/kit/CsvText.h"
#include "peers/modules/kit/FormMessages.h"
#include "peers/modules/kit/GridProxy.h"
#include "peers/modules/kit/GridView.h"
#include "peers/modules/kit/SaveDialog.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <numeric>

using namespace Qt::StringLiterals;

TPrintout ListPrintout(const QString &title, const TGridView &view)
{
    TPrintout out;
    out.title = title;
    out.header = view.ShownHeader();
    out.rows = view.ShownRows();
    const QList<int> columns = view.ShownColumns();
    const QAbstractItemModel *rows = view.proxy()->sourceModel();
    for (int i = 0; i < columns.size(); ++i) {
        // Row 0 of the source model stands for the whole column; an empty model has no row to ask,
        // so its columns stay left-aligned.
        const QVariant align = rows->rowCount() > 0
                                   ? rows->index(0, columns[i]).data(Qt::TextAlignmentRole)
                                   : QVariant();
        // Alignment combines flags, so the right bit is tested alone. The position i is stored,
        // not the model column: with shown columns 0, 3, 5 and column 3 right-aligned, the list
        // gets 1, which is how DrawRow counts.
        if (align.isValid() && (align.toInt() & Qt::AlignRight))
            out.rightAligned.append(i);
    }
    if (!view.proxy()->FindText().trimmed().isEmpty())
        out.head.append(u"查找：%1"_s.arg(view.proxy()->FindText().trimmed()));
    out.totals.append(u"共 %1 行"_s.arg(out.rows.size()));
    return out;
}

namespace {

QFont PrintFont(qreal points)
{
    QFont font;
    // A font with the Chinese characters, embedded into the PDF as drawn.
    font.setFamilies({u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s,
                      u"Droid Sans Fallback"_s});
    font.setPointSizeF(points);
    return font;
}

// Filled by Measure, then read for each page. Lengths are in device pixels; both row capacities
// count the lines below the heading, rows and totals alike.
struct Layout {
    QRectF page;
    qreal rowHeight = 0;
    QList<qreal> widths;
    int firstPageRows = 0;
    int pageRows = 0;
    int pages = 1;
};

Layout Measure(QPainter &painter, const QRectF &page, const TPrintout &out, const QFont &body,
               const QFont &titleFont)
{
    Layout layout;
    layout.page = page;
    const QFontMetricsF fm(body, painter.device());
    layout.rowHeight = fm.height() * 1.5;
    const qreal gap = fm.horizontalAdvance(u"  "_s);
    for (int c = 0; c < out.header.size(); ++c) {
        qreal width = fm.horizontalAdvance(out.header[c]);
        // Stopping after 500 rows bounds the work on long lists; wider text further down is elided
        // by DrawRow. value(c) gives an empty string for a row with too few cells.
        for (int r = 0; r < std::min<qsizetype>(out.rows.size(), 500); ++r)
            width = std::max(width, fm.horizontalAdvance(out.rows[r].value(c)));
        layout.widths.append(std::min(width, page.width() * 0.4) + gap);
    }
    const qreal total = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
    // A table too wide is squeezed in proportion: widths 210, 210 and 180 on a page of 500 sum to
    // 600 and become 175, 175 and 150.
    if (total > page.width()) {
        for (qreal &w : layout.widths)
            w *= page.width() / total;
    }
    const qreal titleHeight = QFontMetricsF(titleFont, painter.device()).height() * 1.8;
    const qreal headHeight = layout.rowHeight * qreal(out.head.size());
    const qreal footer = layout.rowHeight * 1.5; // the page number
    const qreal table = page.height() - footer - layout.rowHeight; // less the heading row
    // Title and head lines take space on the first page only. The minimum of one row holds even
    // when a long head leaves no room, and for pageRows it keeps the division below from dividing
    // by zero.
    layout.firstPageRows = std::max(1, int((table - titleHeight - headHeight) / layout.rowHeight));
    layout.pageRows = std::max(1, int(table / layout.rowHeight));
    // Totals on the last page, which may need a page of their own.
    const qsizetype lines = out.rows.size() + out.totals.size();
    // Rounds the remainder up to whole pages: 100 rows and 1 total, with 30 lines on the first
    // page and 35 on later ones, give 1 + (71 + 34) / 35 = 4, the last page holding just the
    // total.
    layout.pages = lines <= layout.firstPageRows
                       ? 1
                       : 1 + int((lines - layout.firstPageRows + layout.pageRows - 1) / layout.pageRows);
    return layout;
}

// Draws one table line in the painter's current font, which the caller must set first; text longer
// than its column ends in an ellipsis.
void DrawRow(QPainter &painter, const Layout &layout, qreal y, const QStringList &cells,
             const QList<int> &rightAligned, bool heading)
{
    qreal x = layout.page.left();
    const QFontMetricsF fm(painter.font(), painter.device());
    for (int c = 0; c < layout.widths.size(); ++c) {
        const QRectF cell(x, y, layout.widths[c], layout.rowHeight);
        const qreal pad = fm.horizontalAdvance(u' ') / 2;
        const QString text = fm.elidedText(cells.value(c), Qt::ElideRight, cell.width() - 2 * pad);
        const Qt::Alignment align =
            (!heading && rightAligned.contains(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(cell.adjusted(pad, 0, -pad, 0), int(align), text);
        x += layout.widths[c];
    }
    // After the loop x is the right edge of the last column, so the rule spans the table, not the
    // page.
    if (heading)
        painter.drawLine(QPointF(layout.page.left(), y + layout.rowHeight),
                         QPointF(x, y + layout.rowHeight));
}

// The widths the columns want at a font: the heading and the first rows, none wider than
// two fifths of the page.
qreal NaturalWidth(const QFont &font, QPaintDevice *device, const TPrintout &out, qreal pageWidth)
{
    // Has to keep the same 500 rows, cap and gap as Measure, or the orientation and font chosen
    // from it would not suit the widths laid out later.
    const QFontMetricsF fm(font, device);
    qreal total = 0;
    for (int c = 0; c < out.header.size(); ++c) {
        qreal width = fm.horizontalAdvance(out.header[c]);
        for (int r = 0; r < std::min<qsizetype>(out.rows.size(), 500); ++r)
            width = std::max(width, fm.horizontalAdvance(out.rows[r].value(c)));
        total += std::min(width, pageWidth * 0.4) + fm.horizontalAdvance(u"  "_s);
    }
    return total;
}

// The printable area moved to start at 0,0, because a painter on a paged device has its origin
// there and not at the paper's corner.
QRectF PageRect(const QPagedPaintDevice &printer)
{
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.logicalDpiX());
    return paint.translated(-paint.topLeft());
}

// The reason, when there is one, follows the file as in the platform's write errors.
void ShowWriteError(QWidget *form, const QString &fileName, const QString &reason = {})
{
    const QString file = QDir::toNativeSeparators(fileName);
    FormMessages::ShowError(form, u"无法写入文件 %1，请检查文件夹是否存在、是否有写入权限。"_s.arg(
                                      reason.isEmpty() ? file : file + u'：' + reason));
}

// Written whole: a disk that is full or goes away is an error with its reason and leaves no
// short file, never a success.
bool WriteOut(QWidget *form, const QString &fileName, const QByteArray &bytes)
{
    try {
        WriteWholeFile(fileName, bytes);
        return true;
    } catch (const EFileWriteError &error) {
        ShowWriteError(form, fileName, error.reason());
        return false;
    }
}

} // namespace

// Returns false when painting cannot start and leaves the message to the caller. Page setup comes
// before the painter, since it decides the rectangle everything is measured against.
bool PaintPrintout(QPagedPaintDevice &printer, const TPrintout &out)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    // A wide table turns the page, then takes a smaller font, before anything is cut.
    qreal points = 9;
    printer.setPageOrientation(QPageLayout::Portrait);
    if (NaturalWidth(PrintFont(points), &printer, out, PageRect(printer).width()) >
        PageRect(printer).width())
        printer.setPageOrientation(QPageLayout::Landscape);
    // Measured again because the cap of two fifths grows with the page: A4 inside 15 mm margins is
    // 180 mm wide upright and 267 mm turned, so one column may take about 107 mm instead of 72.
    const qreal natural = NaturalWidth(PrintFont(points), &printer, out, PageRect(printer).width());
    // A table 1.2 times the page width goes from 9 to 7.5 points. At 5.5 the shrinking stops, and
    // Measure squeezes the columns instead.
    if (natural > PageRect(printer).width())
        points = std::max(5.5, points * PageRect(printer).width() / natural);
    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    const QFont body = PrintFont(points);
    QFont titleFont = PrintFont(14);
    titleFont.setBold(true);
    const QRectF page = PageRect(printer);
    const Layout layout = Measure(painter, page, out, body, titleFont);

    // Runs on across pages, through the rows and then the totals: with 100 rows, 99 is the last
    // row and 100 the first total.
    qsizetype next = 0;
    for (int p = 1; p <= layout.pages; ++p) {
        if (p > 1)
            printer.newPage();
        qreal y = page.top();
        if (p == 1) {
            painter.setFont(titleFont);
            const qreal h = QFontMetricsF(titleFont, painter.device()).height() * 1.8;
            painter.drawText(QRectF(page.left(), y, page.width(), h), Qt::AlignHCenter | Qt::AlignVCenter,
                             out.title);
            y += h;
            painter.setFont(body);
            for (const QString &line : out.head) {
                painter.drawText(QRectF(page.left(), y, page.width(), layout.rowHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, line);
                y += layout.rowHeight;
            }
        }
        painter.setFont(body);
        QFont bold = body;
        bold.setBold(true);
        painter.setFont(bold);
        DrawRow(painter, layout, y, out.header, out.rightAligned, true);
        painter.setFont(body);
        y += layout.rowHeight;
        const int capacity = p == 1 ? layout.firstPageRows : layout.pageRows;
        for (int i = 0; i < capacity && next < out.rows.size() + out.totals.size(); ++i, ++next) {
            if (next < out.rows.size())
                DrawRow(painter, layout, y, out.rows[next], out.rightAligned, false);
            else
                painter.drawText(QRectF(page.left(), y, page.width(), layout.rowHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, out.totals[next - out.rows.size()]);
            y += layout.rowHeight;
        }
        painter.drawText(QRectF(page.left(), page.bottom() - layout.rowHeight, page.width(),
                                layout.rowHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         u"第 %1 页，共 %2 页"_s.arg(p).arg(layout.pages));
    }
    return true;
}

void PrintToPdf(QWidget *form, const TPrintout &printout, const QString &fileName)
{
    // Made in memory, then written as the CSV is.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    bool painted = false;
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(printout.title);
        painted = PaintPrintout(writer, printout);
    }
    // Painting failed before the file was touched, so one already there stays as it was.
    if (!painted) {
        ShowWriteError(form, fileName);
        return;
    }
    if (!WriteOut(form, fileName, pdf))
        return;
    // Both texts go in with one arg call, so a %2 inside the title is not taken for a placeholder.
    FormMessages::ShowInfo(form, u"已将“%1”打印到 %2。"_s.arg(printout.title,
                                                              QDir::toNativeSeparators(fileName)));
}

void PrintWithPreview(QWidget *form, const TPrintout &printout)
{
    // Without a printer the same printout goes into a PDF the operator names; the callback holds
    // its own copy and so does not depend on the caller's.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        AskForSaveFile(form, u"dlgPrint"_s, u"打印到PDF文件"_s,
                       (printout.fileName.isEmpty() ? printout.title : printout.fileName) + u".pdf"_s,
                       u"PDF文件 (*.pdf)"_s, u"pdf"_s,
                       [form, printout](const QString &file) { PrintToPdf(form, printout, file); });
        return;
    }
    auto *printer = new QPrinter(QPrinter::HighResolution);
    auto *preview = new QPrintPreviewDialog(printer, form);
    preview->setObjectName(u"dlgPrintPreview"_s);
    preview->setWindowTitle(u"打印预览"_s);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog does not own a printer handed to it. destroyed comes from the QObject base, after
    // the dialog's own destructor has run, so the printer outlives its last use there.
    QObject::connect(preview, &QObject::destroyed, [printer] { delete printer; });
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, form,
                     [form, printout](QPrinter *target) {
                         target->setDocName(printout.title);
                         if (!PaintPrintout(*target, printout))
                             FormMessages::ShowError(form, u"无法开始打印，请检查打印机。"_s);
                     });
    preview->open();
}

void ExportCsv(QWidget *form, const QString &title, const TGridView &view)
{
    // Header and rows are taken before the file is asked for, so the export holds what the grid
    // showed at that moment and the callback needs no view.
    const QStringList header = view.ShownHeader();
    const QList<QStringList> rows = view.ShownRows();
    AskForSaveFile(form, u"dlgExport"_s, u"导出CSV"_s, title + u".csv"_s, u"CSV文件 (*.csv)"_s,
                   u"csv"_s, [form, title, header, rows](const QString &file) {
                       ExportCsvTo(form, title, header, rows, file);
                   });
}

void ExportCsvTo(QWidget *form, const QString &title, const QStringList &header,
                 const QList<QStringList> &rows, const QString &fileName)
{
    // WriteOut has already shown the write error, so nothing more is said here.
    if (!WriteOut(form, fileName, CsvText(header, rows)))
        return;
    FormMessages::ShowInfo(form, u"已将“%1”的 %2 行导出到 %3。"_s.arg(
                                     title, QString::number(rows.size()),
                                     QDir::toNativeSeparators(fileName)));
}
