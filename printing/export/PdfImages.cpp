#include "export/PdfImages.h"

#include "export/PdfFile.h"
#include "export/PdfSyntax.h"

namespace {

QByteArray imageDictionary(const QImage &image, const QByteArray &colourSpace)
{
    QByteArray d(" /Type /XObject /Subtype /Image /Width ");
    pdf::appendInt(d, image.width());
    d.append("/Height ");
    pdf::appendInt(d, image.height());
    d.append("/ColorSpace ");
    d.append(colourSpace);
    d.append(" /BitsPerComponent 8");
    return d;
}

} // namespace

int PdfImages::objectFor(const QImage &image, const QRectF &source)
{
    const QRect part = source.toRect();
    const QString key = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(image.cacheKey())
                            .arg(part.x())
                            .arg(part.y())
                            .arg(part.width())
                            .arg(part.height());
    if (const auto it = m_objects.constFind(key); it != m_objects.constEnd()) return *it;

    // The part Qt would draw: the source rectangle, as whole pixels.
    QImage picture = part == image.rect() || part.isEmpty() ? image : image.copy(part);
    const bool alpha = picture.hasAlphaChannel();
    picture = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray rgb, mask;
    rgb.reserve(qsizetype(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *line = picture.constScanLine(y);
        if (!alpha) {
            rgb.append(reinterpret_cast<const char *>(line), qsizetype(picture.width()) * 3);
            continue;
        }
        for (int x = 0; x < picture.width(); ++x) {
            rgb.append(reinterpret_cast<const char *>(line + 4 * x), 3);
            mask.append(char(line[4 * x + 3]));
        }
    }
    const int id = m_file.allocate();
    QByteArray dictionary = imageDictionary(picture, "/DeviceRGB");
    if (alpha) {
        const int maskId = m_file.allocate();
        m_file.writeStream(maskId, imageDictionary(picture, "/DeviceGray"), mask);
        dictionary.append(" /SMask ");
        pdf::appendInt(dictionary, maskId);
        dictionary.append("0 R");
    }
    m_file.writeStream(id, dictionary, rgb);
    m_objects.insert(key, id);
    return id;
}
