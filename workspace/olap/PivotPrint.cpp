/*
 * Maps page settings between TPivotPage and the printer, and prints the pivot sheet as a grid of
 * pages. RecordPivot measures column widths with the bold font, splits the value columns into
 * column pages that fit beside the repeated header columns, and splits the data rows into row
 * pages. Each row page repeats the sheet's header rows. Pages are drawn column page by column
 * page, each with every row page. BeginDoc runs before any measuring or drawing, and the number of
 * pages drawn is returned.
 */
#include "olap/PivotPrint.h"

#include <QPainter>
#include <algorithm>

#include "core/qvPrinter.h"
#include "olap/PivotLayout.h"
#include "olap/PivotSheet.h"

namespace {

// Rows measured for the column widths; past them the widths stay.
constexpr int MeasuredRows = 5000;
// Inner margin of each page, tenths of a millimetre.
constexpr int PageMargin = 100;

} // namespace

void ApplyPageSettings(const TPivotPage &page, TqvPageSettings &settings)
{
    switch (page.PaperIndex) {
    case 1: settings.SetPageSize(psLetter); break;
    case 5: settings.SetPageSize(psLegal); break;
    case 8: settings.SetPageSize(psA3); break;
    case 11: settings.SetPageSize(psA5); break;
    // Any index not listed here falls back to A4.
    case 40: settings.SetPageSize(psFanfold210x12in); break;
    case 256:
        // The page's units are millimetres: tenths are ten times them.
        settings.SetPageSize(psCustom);
        settings.SetPageWidth(page.Width * 10);
        settings.SetPageHeight(page.Height * 10);
        break;
    default: settings.SetPageSize(psA4); break;
    }
    settings.SetOrientation(page.Portrait ? poPortrait : poLandscape);
}

TPivotPage PivotPageOf(const TqvPrinter &printer, int paperIndex)
{
    const TqvPageSettings *s = printer.PageSettings();
    TPivotPage page;
    page.PaperIndex = paperIndex;
    page.Portrait = s->Orientation() == poPortrait;
    // This is the inverse of the scaling in ApplyPageSettings, with integer division, so 2105
    // becomes 210.
    page.Width = s->PrintableWidth() / 10;
    page.Height = s->PrintableHeight() / 10;
    return page;
}

int RecordPivot(const TPivotLayout &layout, TqvPrinter &printer)
{
    const TPivotSheet sheet(layout);
    printer.SetTitle(QStringLiteral("OLAP"));
    const QFont regular = printer.Font();
    QFont bold = regular;
    bold.setBold(true);
    printer.BeginDoc();
    const TqvPageSettings *s = printer.PageSettings();
    const int pageW = printer.MMToPixH(s->PaperWidth());
    const int pageH = printer.MMToPixV(s->PaperHeight());
    const int marginX = printer.MMToPixH(PageMargin), marginY = printer.MMToPixV(PageMargin);
    const int pad = std::max(1, printer.MMToPixH(10));

    // Column widths from the widest text (bold, to be safe) of the header
    // rows and the first rows.
    printer.SetFont(bold);
    const QFontMetrics fm = printer.Canvas()->fontMetrics();
    const int rowH = fm.height() + 2 * std::max(1, printer.MMToPixV(5));
    const int usableW = std::max(1, pageW - 2 * marginX);
    // Only the header rows and up to MeasuredRows data rows are measured, which bounds the cost on
    // large pivots.
    const int measured = std::min(sheet.RowCount(), sheet.HeaderRows() + MeasuredRows);
    std::vector<int> widths(size_t(sheet.ColumnCount()), 0);
    for (int c = 0; c < sheet.ColumnCount(); ++c) {
        int w = 0;
        for (int r = 0; r < measured; ++r) w = std::max(w, fm.horizontalAdvance(sheet.Text(r, c)));
        // Header columns together take at most half the page, any column at most the rest.
        const int cap = c < sheet.HeaderColumns() ? usableW / (2 * sheet.HeaderColumns()) : usableW / 2;
        // Widths lie between 4 pads and the cap; the max keeps the upper bound at least the lower
        // one, as clamp requires. For example, text 50 with pad 2 gives 54 under a cap of 200.
        widths[size_t(c)] = std::clamp(w + 2 * pad, 4 * pad, std::max(4 * pad, cap));
    }
    int headerW = 0;
    for (int c = 0; c < sheet.HeaderColumns(); ++c) headerW += widths[size_t(c)];

    // Column pages: as many value columns as fit beside the header columns.
    std::vector<std::pair<int, int>> columnPages;
    for (int c = sheet.HeaderColumns(); c < sheet.ColumnCount();) {
        int w = headerW, end = c;
        while (end < sheet.ColumnCount() && (end == c || w + widths[size_t(end)] <= usableW)) w += widths[size_t(end++)];
        columnPages.emplace_back(c, end);
        c = end;
    }
    // Header rows repeat on every page, so they are subtracted from the rows that fit; at least
    // one data row is kept per page.
    const int rowsPerPage = std::max(1, (pageH - 2 * marginY) / rowH - sheet.HeaderRows());
    const int dataRows = sheet.RowCount() - sheet.HeaderRows();
    // Ceiling division. With no data rows there is still one row page, holding only the header
    // rows.
    const int rowPages = std::max(1, (dataRows + rowsPerPage - 1) / rowsPerPage);

    const QColor headerFill(232, 232, 232);
    const QPen gridPen(QColor(160, 160, 160), 0);
    auto drawCell = [&](QPainter *p, const QRect &rect, int r, int c) {
        const bool header = sheet.IsHeader(r, c);
        if (header) p->fillRect(rect, headerFill);
        p->setPen(gridPen);
        p->drawRect(rect);
        const QString text = sheet.Text(r, c);
        if (text.isEmpty()) return;
        const bool strong = header || sheet.IsTotal(r, c);
        // The font is set through the printer for each cell, because headers, totals and plain
        // values alternate within a row.
        printer.SetFont(strong ? bold : regular);
        p->setPen(Qt::black);
        p->drawText(rect.adjusted(pad, 0, -pad, 0),
                    Qt::AlignVCenter | (header ? Qt::AlignLeft : Qt::AlignRight) | Qt::TextSingleLine, text);
    };

    int pages = 0;
    // When the sheet has no value columns, there are no column pages, nothing is drawn and 0 is
    // returned.
    for (const auto &[first, end] : columnPages) {
        for (int rp = 0; rp < rowPages; ++rp) {
            // A new page is started before every page except the first, since BeginDoc already
            // opened one.
            if (pages++ > 0) printer.NewPage();
            QPainter *p = printer.Canvas();
            const int firstRow = sheet.HeaderRows() + rp * rowsPerPage;
            const int lastRow = std::min(sheet.RowCount(), firstRow + rowsPerPage);
            int y = marginY;
            auto drawRow = [&](int r) {
                int x = marginX;
                for (int c = 0; c < sheet.HeaderColumns(); ++c) {
                    drawCell(p, QRect(x, y, widths[size_t(c)], rowH), r, c);
                    x += widths[size_t(c)];
                }
                for (int c = first; c < end; ++c) {
                    drawCell(p, QRect(x, y, widths[size_t(c)], rowH), r, c);
                    x += widths[size_t(c)];
                }
                y += rowH;
            };
            for (int r = 0; r < sheet.HeaderRows(); ++r) drawRow(r);
            for (int r = firstRow; r < lastRow; ++r) drawRow(r);
        }
    }
    // The printer's regular font is restored, because drawCell may have left it bold.
    printer.SetFont(regular);
    printer.EndDoc();
    return pages;
}
