#pragma once
// One font face embedded in a PDF file as a CID font (Type0 over a
// CIDFontType2 with the Identity-H encoding): page content names glyphs by
// their ids in the face, the font program written at the end holds only the
// glyphs used, and a ToUnicode map gives text extraction the characters
// each glyph was shaped from.

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <vector>

#include "export/TrueTypeSubset.h"

class PdfFile;

class PdfFont {
public:
    // Reads the face behind raw; objectId is the Type0 font's number and
    // index the font's place in the document (its resource name).
    PdfFont(const QRawFont &raw, int objectId, int index);

    // Whether the face can be embedded (TrueType outlines, sane tables).
    bool isValid() const { return m_facts.valid; }
    int objectId() const { return m_objectId; }
    // The page resource name, "/F3".
    const QByteArray &resourceName() const { return m_resourceName; }
    int glyphCount() const { return m_facts.numGlyphs; }
    // The advance a PDF reader takes for glyph, in thousandths of the em.
    int width(quint32 glyph) const { return glyph < m_widths.size() ? m_widths[glyph] : 0; }
    // Marks glyph as used; text is what the glyph stands for, kept from the
    // first use that names any.
    void use(quint32 glyph, QStringView text);
    void use(quint32 glyph, char16_t character);

    // Writes the font's objects; the face must be valid.
    void write(PdfFile &file) const;

private:
    QByteArray toUnicode() const;
    QByteArray widthArray() const;

    QRawFont m_raw;
    TrueTypeFacts m_facts;
    int m_objectId;
    QByteArray m_resourceName;
    QByteArray m_baseName;
    std::vector<int> m_widths;
    std::vector<bool> m_used;
    std::vector<QString> m_text;
};
