#pragma once
// Export of recorded pages: one PDF file with a page per exported page, or one
// JPEG file per page. Both take the pages a range kind selects (all pages, the
// current page, or the ranges of a page-range text in text order, repetitions
// kept) and prepare each page as the printer would (background, header,
// footer, special objects).
//
// The PDF file appears only when every page was written: a failing page (a
// number past the last page, a range piece that is not a number) leaves no
// file and an existing file untouched. JPEG files are written one by one, each
// complete; those written before a failing page stay.

#include <QPageSize>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/qvPageSettings.h"
#include "preview/FPrintFromPreview.h"

class TqvPage;
class TqvPrinter;

// Calls visit for each page number the kind selects, in export order; fails
// with the range text's conversion error when a piece is not a number, only
// when that piece is reached.
void forEachSelectedPage(TPrintRangeKind kind, const QString &pagesText, int currentPage, int pageCount,
                         const std::function<void(int page)> &visit);

// The PDF page size for the page settings: the named size of A4, A5, A3,
// Letter and Legal, and the exact paper for fanfold and custom sizes.
QPageSize pdfPageSize(const TqvPageSettings &settings);

// How exportPdf writes the pages: straight from their records
// (RecordedPdfWriter), falling back to painting them onto QPdfWriter for a
// document with anything the direct writer cannot draw exactly (Auto); or
// only one of the two ways (tests compare them).
enum class PdfExportWay { Auto, Direct, Painted };

// Writes the selected pages of the printer's finished document into one PDF.
// Each PDF page gets the paper size and the orientation of its recorded page.
// Document information: the printer's Title, Subject and Keywords. With
// PdfExportWay::Direct, pages the direct writer cannot draw fail with
// EPdfUnsupported and leave no file.
void exportPdf(TqvPrinter &printer, const QString &fileName, const QString &pagesText, TPrintRangeKind kind,
               int currentPage, PdfExportWay way = PdfExportWay::Auto);

// JPEG pages: 120 pixels per inch, quality 90.
constexpr int JpegDpi = 120;
constexpr int JpegQuality = 90;
int mmToJpegPix(int tenthsOfMm);
// A page's image size, in the page's own orientation.
QSize jpegPageSize(const TqvPage &page);
// Page 1 keeps the chosen name; page n > 1 numbers the file name's base (the
// text before its first ".", or the whole name when it has no ".") with at
// least three digits: report.jpg, report002.jpg; report, report002.
QString jpegPageFileName(const QString &fileName, int page);
// Writes the selected pages, one file each, and answers the names written in
// export order.
QStringList exportJpegPages(TqvPrinter &printer, const QString &fileName, const QString &pagesText,
                            TPrintRangeKind kind, int currentPage);
