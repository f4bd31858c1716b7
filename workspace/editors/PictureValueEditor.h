#pragma once
// The picture editor of the field value editor (etPicture): the field's
// bytes shown as a picture in any format the installed image plugins read,
// at its own size in a scroll box or fitted into it ("Fit image", kept while
// the program runs).
//
// The field changes only when a picture was loaded from a file (its bytes as
// they are in the file) or pasted (stored as PNG, which loses nothing); OK on
// a picture that was only looked at leaves the field's bytes as they were.

#include <QByteArray>
#include <QImage>
#include <optional>

#include "editors/FieldValueEditor.h"

class QLabel;
class QScrollArea;

class TPictureValueEditor final : public TFieldValueEditor {
public:
    explicit TPictureValueEditor(QWidget *Parent);
    ~TPictureValueEditor() override;
    QWidget *Widget() override;
    QScrollArea *ScrollBox() const { return m_scroll; }
    QLabel *ImageLabel() const { return m_label; }
    const QImage &Image() const { return m_image; }

    void ReadField(TField *Field) override;
    void WriteField(TField *Field) override;
    QString OpenFilter() const override;
    QString SaveFilter() const override;
    QString DefaultExtension() const override { return QStringLiteral("png"); }
    // Raises when the file holds no picture the plugins can read.
    void LoadFile(const QString &FileName) override;
    // In the format of the file name's extension.
    void SaveFile(const QString &FileName, TField *Field) override;
    // A picture from the clipboard replaces the shown one.
    void Paste(const QImage &Picture);
    bool Changed() const override { return m_newBytes.has_value(); }

    // At the top-left margin corner: fitted into the printable area with its
    // proportions kept when "Fit image" is set, else at its own size in
    // printer pixels.
    void Print(TqvPrinterEx &Printer) override;
    bool PrintsLandscape() const override { return m_image.width() > m_image.height(); }

    void SetFit(bool Fit);
    bool Fit() const { return m_fit; }
    // Lays the picture out again for the scroll box's size.
    void Relayout();

private:
    QScrollArea *m_scroll;
    QLabel *m_label;
    QImage m_image;
    std::optional<QByteArray> m_newBytes;
    bool m_fit = true;
};

// The size, in tenths of a millimetre, of a picture of pictureSize fitted
// into width by height with its proportions kept: as wide as width unless
// that makes it higher than height.
QSize PrintedPictureSize(QSize pictureSize, int width, int height);

// The "Fit image" choice kept while the program runs (true at start).
bool KeptFitImage();
void SetKeptFitImage(bool Fit);
