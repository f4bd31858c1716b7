/*
 * Shows a field's image bytes in a label inside a scroll area and keeps apart the bytes that OK
 * would store. ReadField decodes the field and clears m_newBytes; LoadFile and Paste set both the
 * image and m_newBytes, so Changed and WriteField depend on m_newBytes alone. Relayout redraws the
 * label after each of these and after SetFit, scaling to the viewport while fitting. Print and the
 * fit choice shared by every editor window are kept beside the class.
 */
#include "editors/PictureValueEditor.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include "AtomicFile.h"
#include "Rounding.h"
#include "core/CanvasHelpers.h"
#include "text/qvPrinterUtils.h"
#include "dataset/DataSet.h"

namespace {

// A function-local static, set to true on first use and shared by every picture editor until the
// program ends.
bool &keptFit()
{
    static bool fit = true;
    return fit;
}

// Builds a filter from image format names. For example, formats png and jpg with the caption "All
// graphics" give "All graphics|*.png;*.jpg|PNG files (*.png)|*.png|JPG files (*.jpg)|*.jpg". An
// empty caption leaves out the combined entry.
QString filterOf(const QList<QByteArray> &formats, const QString &allCaption)
{
    QStringList patterns, entries;
    for (const QByteArray &format : formats) {
        const QString f = QString::fromLatin1(format).toLower();
        patterns << QStringLiteral("*.") + f;
        entries << QStringLiteral("%1 files (*.%2)|*.%2").arg(f.toUpper(), f);
    }
    QString filter;
    if (!allCaption.isEmpty()) filter = allCaption + QLatin1Char('|') + patterns.join(QLatin1Char(';')) + QLatin1Char('|');
    return filter + entries.join(QLatin1Char('|'));
}

} // namespace

bool KeptFitImage() { return keptFit(); }

void SetKeptFitImage(bool Fit) { keptFit() = Fit; }

// The fit choice starts from the kept value, so a new window opens the way the last one was left.
TPictureValueEditor::TPictureValueEditor(QWidget *Parent)
    : m_scroll(new QScrollArea(Parent)), m_label(new QLabel), m_fit(KeptFitImage())
{
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    m_label->setObjectName(QStringLiteral("Image1"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setWidget(m_label);
    // The label is not resized with the scroll area; Relayout sizes it to the pixmap, so a picture
    // larger than the viewport scrolls.
    m_scroll->setWidgetResizable(false);
}

TPictureValueEditor::~TPictureValueEditor() = default;

QWidget *TPictureValueEditor::Widget() { return m_scroll; }

// The format is taken from the bytes, not from a name. An empty or unreadable field gives a null
// image, which shows nothing.
void TPictureValueEditor::ReadField(TField *Field)
{
    QByteArray bytes = Field->AsBytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    m_image = reader.read();
    // Clearing the pending bytes makes Changed false, so OK leaves the field's bytes as they were.
    m_newBytes.reset();
    Relayout();
}

void TPictureValueEditor::WriteField(TField *Field)
{
    if (m_newBytes) Field->SetAsBytes(*m_newBytes);
}

QString TPictureValueEditor::OpenFilter() const
{
    return filterOf(QImageReader::supportedImageFormats(), QStringLiteral("All graphics")) + QStringLiteral("|All Files (*.*)|*.*");
}

QString TPictureValueEditor::SaveFilter() const { return filterOf(QImageWriter::supportedImageFormats(), QString()); }

// The image and pending bytes change only after the bytes decode, so a failed load keeps the
// earlier picture and any earlier pending change.
void TPictureValueEditor::LoadFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw EFileError(QStringLiteral("File \"%1\" holds no picture that can be read. %2").arg(FileName, reader.errorString()));
    m_image = image;
    // The file's own bytes are stored, not a re-encoding of the decoded image.
    m_newBytes = bytes;
    Relayout();
}

void TPictureValueEditor::Paste(const QImage &Picture)
{
    // A null image from the clipboard is ignored and nothing changes.
    if (Picture.isNull()) return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Encoding happens before any state changes, so a failed write leaves the shown picture and
    // pending bytes untouched.
    if (!writer.write(Picture)) throw Exception(QStringLiteral("The pasted picture cannot be stored. %1").arg(writer.errorString()));
    m_image = Picture;
    m_newBytes = png;
    Relayout();
}

// Saves the shown image re-encoded into the format named by the extension, not the field's stored
// bytes.
void TPictureValueEditor::SaveFile(const QString &FileName, TField *)
{
    if (m_image.isNull()) throw Exception(QStringLiteral("There is no picture to save."));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(FileName).suffix().toLower().toLatin1();
    QImageWriter writer(&buffer, format);
    // The picture is encoded into memory first; the file is written only after encoding has
    // succeeded.
    if (!writer.write(m_image))
        throw EFileError(QStringLiteral("Cannot write the picture to \"%1\". %2").arg(FileName, writer.errorString()));
    writeFileAtomically(FileName, bytes);
}

void TPictureValueEditor::SetFit(bool Fit)
{
    m_fit = Fit;
    // Also stores the choice for the next editor that opens.
    SetKeptFitImage(Fit);
    Relayout();
}

void TPictureValueEditor::Relayout()
{
    // With no image the label is emptied and shrunk to nothing, so no old picture or scroll range
    // is left.
    if (m_image.isNull()) {
        m_label->setPixmap(QPixmap());
        m_label->resize(0, 0);
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(m_image);
    if (m_fit) {
        const QSize room = m_scroll->viewport()->size();
        // A viewport with no size, such as one not yet laid out, leaves the picture at its own
        // size. Otherwise it is scaled to fit inside the viewport with its proportions kept.
        if (room.width() > 0 && room.height() > 0)
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_label->setPixmap(pixmap);
    m_label->resize(pixmap.size());
}

QSize PrintedPictureSize(QSize pictureSize, int width, int height)
{
    // An empty picture size gives an empty size and avoids dividing by zero.
    if (pictureSize.isEmpty()) return QSize();
    // For example, a 400x300 picture in 1900 by 2770 gives a fitted height of 1425, which fits, so
    // the result is 1900x1425. A 300x600 picture gives 3800, which is too high, so the width
    // becomes 2770*300/600 = 1385 and the result is 1385x2770.
    const int fittedHeight = int(roundHalfEven(double(width) * pictureSize.height() / pictureSize.width()));
    if (fittedHeight <= height) return QSize(width, fittedHeight);
    return QSize(int(roundHalfEven(double(height) * pictureSize.width() / pictureSize.height())), height);
}

void TPictureValueEditor::Print(TqvPrinterEx &Printer)
{
    if (m_image.isNull()) return;
    const TqvPageSettings *settings = Printer.PageSettings();
    const TqvMargins *margins = settings->Margins();
    // The picture's top-left corner is placed at the page margins, converted to printer pixels.
    const int x = Printer.MMToPixH(margins->Left());
    const int y = Printer.MMToPixV(margins->Top());
    QSize pixels = m_image.size();
    if (m_fit) {
        const QSize size = PrintedPictureSize(m_image.size(), settings->PrintableWidth(), settings->PrintableHeight());
        // Both the far edges are converted and the near corner is subtracted, so the width and
        // height in pixels are the distance between two converted positions.
        pixels = QSize(Printer.MMToPixH(margins->Left() + size.width()) - x,
                       Printer.MMToPixV(margins->Top() + size.height()) - y);
    }
    canvas::stretchDraw(Printer.Canvas(), QRect(QPoint(x, y), pixels), m_image);
}
