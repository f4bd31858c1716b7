#pragma once
// A PDF file written straight from prepared pages (PageMetafile), without
// QPainter: each page's records become page content (PdfPageContent), text
// is shaped once per distinct text and font (PdfTextShaper), fonts are
// embedded once with only the glyphs used (PdfFont), pictures once each
// (PdfImages). Positions land on the same device pixels of the same
// resolution as QPdfWriter's, so what is printed is the same.
//
// addPage fails with EPdfUnsupported for a page this writer cannot draw
// exactly; the caller then writes the document another way. Nothing here
// commits the file: the caller owns the device.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <memory>

#include "core/PageMetafile.h"
#include "core/ReplayScale.h"

class PdfFile;
class PdfImages;
class PdfTextShaper;

class RecordedPdfWriter {
public:
    // The resolution page content is written in, as QPdfWriter's default.
    static constexpr int Resolution = 1200;

    RecordedPdfWriter(QIODevice *device, const QString &fileName);
    ~RecordedPdfWriter();

    // Document information; metadata is an XMP packet, or empty for none.
    void setTitle(const QString &title) { m_title = title; }
    void setCreator(const QString &creator) { m_creator = creator; }
    void setXmpMetadata(const QByteArray &metadata) { m_metadata = metadata; }

    // One page of the given paper, the prepared page scaled onto it.
    void addPage(const PageMetafile &page, const QPageLayout &layout, const ReplayScale &scale);
    // An empty page of the given paper.
    void addBlankPage(const QPageLayout &layout);
    // Writes fonts, the page tree and the trailer.
    void finish();

private:
    void writePage(const QPageLayout &layout, const QByteArray &content, const QByteArray &resources);

    std::unique_ptr<PdfFile> m_file;
    std::unique_ptr<PdfImages> m_images;
    std::unique_ptr<PdfTextShaper> m_shaper;
    int m_pagesId = 0;
    QList<int> m_pages;
    QString m_title;
    QString m_creator;
    QByteArray m_metadata;
};
