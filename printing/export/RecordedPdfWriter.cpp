#include "export/RecordedPdfWriter.h"

#include <QDateTime>

#include "export/PdfFile.h"
#include "export/PdfFont.h"
#include "export/PdfImages.h"
#include "export/PdfPageContent.h"
#include "export/PdfSyntax.h"
#include "export/PdfTextShaper.h"

RecordedPdfWriter::RecordedPdfWriter(QIODevice *device, const QString &fileName)
    : m_file(std::make_unique<PdfFile>(device, fileName)), m_images(std::make_unique<PdfImages>(*m_file)),
      m_shaper(std::make_unique<PdfTextShaper>([this] { return m_file->allocate(); }))
{
    m_pagesId = m_file->allocate();
}

RecordedPdfWriter::~RecordedPdfWriter() = default;

void RecordedPdfWriter::addPage(const PageMetafile &page, const QPageLayout &layout, const ReplayScale &scale)
{
    const QRect paper = layout.fullRectPoints();
    PdfPageContent content(*m_shaper, *m_images, scale, 72.0 / Resolution, paper.height());
    content.write(page);

    QByteArray resources("<< /ProcSet [/PDF /Text /ImageC]");
    if (!content.fonts().isEmpty()) {
        resources.append(" /Font <<");
        for (const PdfFont *font : content.fonts()) {
            resources.append(font->resourceName());
            resources.append(' ');
            pdf::appendInt(resources, font->objectId());
            resources.append("0 R ");
        }
        resources.append(">>");
    }
    if (!content.images().isEmpty()) {
        resources.append(" /XObject <<");
        for (int id : content.images()) {
            resources.append("/Im");
            pdf::appendInt(resources, id);
            pdf::appendInt(resources, id);
            resources.append("0 R ");
        }
        resources.append(">>");
    }
    resources.append(" >>");
    writePage(layout, QByteArray::fromRawData(content.content().data(), qsizetype(content.content().size())), resources);
}

void RecordedPdfWriter::addBlankPage(const QPageLayout &layout) { writePage(layout, QByteArray(), "<< >>"); }

void RecordedPdfWriter::writePage(const QPageLayout &layout, const QByteArray &content, const QByteArray &resources)
{
    const QRect paper = layout.fullRectPoints();
    const int pageId = m_file->allocate();
    const int contentId = m_file->allocate();
    m_file->writeStream(contentId, QByteArray(), content);
    QByteArray page("<< /Type /Page /Parent ");
    pdf::appendInt(page, m_pagesId);
    page.append("0 R /MediaBox [0 0 ");
    pdf::appendInt(page, paper.width());
    pdf::appendInt(page, paper.height());
    page.append("] /Contents ");
    pdf::appendInt(page, contentId);
    page.append("0 R /Resources ");
    page.append(resources);
    page.append(" >>");
    m_file->writeObject(pageId, page);
    m_pages.append(pageId);
}

void RecordedPdfWriter::finish()
{
    // A face that could not be embedded was never drawn with (its page
    // failed), but its number was handed out.
    for (const auto &font : m_shaper->fonts()) {
        if (font->isValid()) font->write(*m_file);
        else m_file->writeObject(font->objectId(), "null");
    }

    QByteArray pages("<< /Type /Pages /Kids [");
    for (int id : m_pages) {
        pdf::appendInt(pages, id);
        pages.append("0 R ");
    }
    pages.append("] /Count ");
    pdf::appendInt(pages, m_pages.size());
    pages.append(">>");
    m_file->writeObject(m_pagesId, pages);

    const int catalog = m_file->allocate();
    QByteArray root("<< /Type /Catalog /Pages ");
    pdf::appendInt(root, m_pagesId);
    root.append("0 R");
    if (!m_metadata.isEmpty()) {
        const int metadata = m_file->allocate();
        m_file->writeStream(metadata, " /Type /Metadata /Subtype /XML", m_metadata, false);
        root.append(" /Metadata ");
        pdf::appendInt(root, metadata);
        root.append("0 R");
    }
    root.append(" >>");
    m_file->writeObject(catalog, root);

    const int info = m_file->allocate();
    QByteArray infoDict("<< /Title ");
    infoDict.append(pdf::textString(m_title));
    infoDict.append(" /Creator ");
    infoDict.append(pdf::textString(m_creator));
    infoDict.append(" /Producer ");
    infoDict.append(pdf::textString(m_creator));
    infoDict.append(" /CreationDate (D:");
    infoDict.append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1());
    infoDict.append("Z) >>");
    m_file->writeObject(info, infoDict);
    m_file->finish(catalog, info);
}
