#include "export/PreviewExport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "AtomicFile.h"
#include "Rounding.h"
#include "UiServices.h"
#include "core/qvEMFParser.h"
#include "core/qvPrinter.h"
#include "export/PdfPageContent.h"
#include "export/RecordedPdfWriter.h"

void forEachSelectedPage(TPrintRangeKind kind, const QString &pagesText, int currentPage, int pageCount,
                         const std::function<void(int page)> &visit)
{
    switch (kind) {
    case prAllPages:
        for (int p = 1; p <= pageCount; ++p) visit(p);
        return;
    case prSelection:
        visit(currentPage);
        return;
    case prPageNums: {
        const TPagesToPrint ranges(pagesText);
        for (int i = 0; i < ranges.Count(); ++i) {
            const TPrintRange range = ranges.GetItem(i);
            // Numbers past INT_MAX are past the last page: the printer refuses
            // the first of them.
            for (quint64 p = range.FromPage; p <= range.ToPage; ++p) visit(int(qMin<quint64>(p, quint64(INT_MAX))));
        }
        return;
    }
    }
}

QPageSize pdfPageSize(const TqvPageSettings &settings)
{
    switch (settings.PageSize()) {
    case psA4: return QPageSize(QPageSize::A4);
    case psA5: return QPageSize(QPageSize::A5);
    case psA3: return QPageSize(QPageSize::A3);
    case psLetter: return QPageSize(QPageSize::Letter);
    case psLegal: return QPageSize(QPageSize::Legal);
    case psFanfold210x12in:
    case psCustom: break;
    }
    return QPageSize(QSizeF(settings.PageWidth() / 10.0, settings.PageHeight() / 10.0), QPageSize::Millimeter,
                     QString(), QPageSize::ExactMatch);
}

namespace {

QString xmlEscaped(const QString &text) { return text.toHtmlEscaped(); }

// Qt writes the title into the document information; subject and keywords go
// into the document's metadata stream with it.
QByteArray documentMetadata(const TqvPrinter &printer)
{
    return QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
                          " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>"
                          "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
                          "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%2</rdf:li></rdf:Alt></dc:description>"
                          "<pdf:Keywords>%3</pdf:Keywords>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
        .arg(xmlEscaped(printer.Title()), xmlEscaped(printer.Subject()), xmlEscaped(printer.Keywords()))
        .toUtf8();
}

} // namespace

namespace {

// The page format of page: the document's paper in the page's own
// orientation. An unknown page keeps the settings' orientation and fails
// when it is prepared.
QPageLayout pdfPageLayout(TqvPrinter &printer, const QPageSize &size, int page)
{
    TPaperOrientation orientation = printer.PageSettings()->Orientation();
    if (page >= 1 && page <= printer.NumberOfPages()) orientation = printer.Pages()->GetItem(page - 1)->Orientation();
    return QPageLayout(size, orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Writes the pages straight from their records. Answers false, with nothing
// committed, when a page holds something only the painted export draws.
bool exportPdfDirect(TqvPrinter &printer, const QString &fileName, const QString &pagesText, TPrintRangeKind kind,
                     int currentPage)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    RecordedPdfWriter writer(&file, fileName);
    writer.setTitle(printer.Title());
    writer.setCreator(QStringLiteral("Vandrel Database Explorer"));
    if (!printer.Subject().isEmpty() || !printer.Keywords().isEmpty()) writer.setXmpMetadata(documentMetadata(printer));
    const int resolution = RecordedPdfWriter::Resolution;
    ReplayScale scale;
    scale.fx = printer.PixelsPerInchX() > 0 ? double(resolution) / printer.PixelsPerInchX() : 1.0;
    scale.fy = printer.PixelsPerInchY() > 0 ? double(resolution) / printer.PixelsPerInchY() : 1.0;
    printer.SetPrintBackground(true);

    const QPageSize size = pdfPageSize(*printer.PageSettings());
    bool any = false;
    try {
        forEachSelectedPage(kind, pagesText, currentPage, printer.NumberOfPages(), [&](int page) {
            const QPageLayout layout = pdfPageLayout(printer, size, page);
            any = true;
            // An aborted print leaves the rest of the pages empty, as the
            // painted export does.
            if (printer.Aborted()) {
                writer.addBlankPage(layout);
                return;
            }
            writer.addPage(printer.PreparePage(nullptr, page), layout, scale);
        });
    } catch (const EPdfUnsupported &) {
        file.cancelWriting();
        return false;
    }
    // No page selected: a document with one empty page.
    if (!any) writer.addBlankPage(pdfPageLayout(printer, size, 0));
    writer.finish();
    if (!file.commit()) throw EFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    return true;
}

// Paints the pages onto QPdfWriter: the way for pages the direct writer
// cannot draw exactly.
void exportPdfPainted(TqvPrinter &printer, const QString &fileName, const QString &pagesText, TPrintRangeKind kind,
                      int currentPage)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    QPdfWriter writer(&file);
    writer.setTitle(printer.Title());
    writer.setCreator(QStringLiteral("Vandrel Database Explorer"));
    if (!printer.Subject().isEmpty() || !printer.Keywords().isEmpty())
        writer.setDocumentXmpMetadata(documentMetadata(printer));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const int resolution = writer.resolution();
    const double cx = printer.PixelsPerInchX() > 0 ? double(resolution) / printer.PixelsPerInchX() : 1.0;
    const double cy = printer.PixelsPerInchY() > 0 ? double(resolution) / printer.PixelsPerInchY() : 1.0;
    printer.SetPrintBackground(true);

    const QPageSize size = pdfPageSize(*printer.PageSettings());
    QPainter painter;
    forEachSelectedPage(kind, pagesText, currentPage, printer.NumberOfPages(), [&](int page) {
        // The format of a page is set before the page begins.
        writer.setPageSize(size);
        writer.setPageOrientation(pdfPageLayout(printer, size, page).orientation());
        if (!painter.isActive()) {
            if (!painter.begin(&writer)) throw EFileError(QStringLiteral("Cannot write %1").arg(fileName));
        } else if (!writer.newPage()) {
            throw EFileError(QStringLiteral("Cannot write %1").arg(fileName));
        }
        printer.PrintPage(&writer, &painter, page, 0, 0, cx, cy, false);
    });
    if (!painter.isActive()) {
        // No page selected: a document without drawn pages.
        writer.setPageSize(size);
        if (!painter.begin(&writer)) throw EFileError(QStringLiteral("Cannot write %1").arg(fileName));
    }
    painter.end();
    if (!file.commit()) throw EFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

} // namespace

void exportPdf(TqvPrinter &printer, const QString &fileName, const QString &pagesText, TPrintRangeKind kind,
               int currentPage, PdfExportWay way)
{
    CursorGuard busy;
    if (way != PdfExportWay::Painted && exportPdfDirect(printer, fileName, pagesText, kind, currentPage)) return;
    if (way == PdfExportWay::Direct) throw EPdfUnsupported(QStringLiteral("The PDF writer cannot draw these pages"));
    exportPdfPainted(printer, fileName, pagesText, kind, currentPage);
}

int mmToJpegPix(int tenthsOfMm) { return mmToPix(tenthsOfMm, JpegDpi); }

QSize jpegPageSize(const TqvPage &page) { return QSize(mmToJpegPix(page.PaperWidth()), mmToJpegPix(page.PaperHeight())); }

QString jpegPageFileName(const QString &fileName, int page)
{
    if (page == 1) return fileName;
    // The file-name part starts after the last folder separator.
    const qsizetype slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype start = slash + 1;
    qsizetype dot = fileName.indexOf(QLatin1Char('.'), start);
    if (dot < 0) dot = fileName.size();
    return fileName.left(dot) + QStringLiteral("%1").arg(page, 3, 10, QLatin1Char('0')) + fileName.mid(dot);
}

QStringList exportJpegPages(TqvPrinter &printer, const QString &fileName, const QString &pagesText,
                            TPrintRangeKind kind, int currentPage)
{
    CursorGuard busy;
    QStringList names;
    forEachSelectedPage(kind, pagesText, currentPage, printer.NumberOfPages(), [&](int page) {
        const PageMetafile prepared = printer.PreparePage(nullptr, page);
        const QSize size = jpegPageSize(*printer.Pages()->GetItem(page - 1));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        const int dotsPerMeter = int(roundHalfEven(JpegDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        {
            QPainter painter(&image);
            stretchMetafile(&painter, prepared, QRect(QPoint(0, 0), size));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(JpegQuality);
        const QString name = jpegPageFileName(fileName, page);
        if (!writer.write(image))
            throw EFileError(QStringLiteral("Cannot write %1: %2").arg(name, writer.errorString()));
        writeFileAtomically(name, bytes);
        names << name;
    });
    return names;
}
