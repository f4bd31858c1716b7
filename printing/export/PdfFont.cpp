#include "export/PdfFont.h"

#include <cmath>

#include "export/PdfFile.h"
#include "export/PdfSyntax.h"

namespace {

FontTableReader tablesOf(const QRawFont &raw)
{
    return [raw](const char *tag) { return raw.fontTable(tag); };
}

// The six capitals a subset's name starts with, different for each font of
// the document.
QByteArray subsetTag(int index)
{
    QByteArray tag(6, 'A');
    for (int i = 5; i >= 0 && index > 0; --i, index /= 26) tag[i] = char('A' + index % 26);
    return tag;
}

} // namespace

PdfFont::PdfFont(const QRawFont &raw, int objectId, int index)
    : m_raw(raw), m_facts(readTrueTypeFacts(tablesOf(raw))), m_objectId(objectId)
{
    m_resourceName = "/F" + QByteArray::number(index);
    m_baseName = subsetTag(index) + '+'
        + pdf::fontName(raw.familyName() + QLatin1Char('-') + raw.styleName());
    // A face whose glyph table does not hold together cannot be embedded.
    if (m_facts.valid && subsetTrueType(tablesOf(raw), {}).isEmpty()) m_facts.valid = false;
    if (!m_facts.valid) return;
    m_widths.resize(m_facts.advances.size());
    for (size_t g = 0; g < m_widths.size(); ++g)
        m_widths[g] = int(std::lround(m_facts.advances[g] * 1000.0 / m_facts.unitsPerEm));
    m_used.assign(size_t(m_facts.numGlyphs), false);
    m_text.resize(size_t(m_facts.numGlyphs));
}

void PdfFont::use(quint32 glyph, QStringView text)
{
    if (glyph >= m_used.size()) return;
    m_used[glyph] = true;
    // The missing-glyph box stands for no character in particular.
    if (glyph == 0) return;
    if (m_text[glyph].isEmpty()) m_text[glyph] = text.toString();
}

void PdfFont::use(quint32 glyph, char16_t character)
{
    if (glyph >= m_used.size() || (m_used[glyph] && !m_text[glyph].isEmpty())) return;
    m_used[glyph] = true;
    m_text[glyph] = QString(QChar(character));
}

QByteArray PdfFont::toUnicode() const
{
    QByteArray map("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                   "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                   "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<quint32> mapped;
    for (size_t g = 0; g < m_text.size(); ++g)
        if (m_used[g] && !m_text[g].isEmpty()) mapped.push_back(quint32(g));
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = qMin<size_t>(100, mapped.size() - i);
        pdf::appendInt(map, qint64(n));
        map.append("beginbfchar\n");
        for (size_t k = i; k < i + n; ++k) {
            map.append('<');
            pdf::appendHex4(map, mapped[k]);
            map.append("> <");
            for (QChar c : m_text[mapped[k]]) pdf::appendHex4(map, c.unicode());
            map.append(">\n");
        }
        map.append("endbfchar\n");
    }
    map.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return map;
}

QByteArray PdfFont::widthArray() const
{
    QByteArray w("[");
    size_t g = 0;
    while (g < m_used.size()) {
        if (!m_used[g]) {
            ++g;
            continue;
        }
        pdf::appendInt(w, qint64(g));
        w.append('[');
        while (g < m_used.size() && m_used[g]) pdf::appendInt(w, m_widths[g++]);
        w.append(']');
    }
    w.append(']');
    return w;
}

void PdfFont::write(PdfFile &file) const
{
    const int cidFont = file.allocate(), descriptor = file.allocate(), program = file.allocate(),
              unicode = file.allocate();
    const auto scaled = [this](int v) { return qint64(std::lround(v * 1000.0 / m_facts.unitsPerEm)); };

    QByteArray type0("<< /Type /Font /Subtype /Type0 /BaseFont /");
    type0.append(m_baseName);
    type0.append(" /Encoding /Identity-H /DescendantFonts [");
    pdf::appendInt(type0, cidFont);
    type0.append("0 R] /ToUnicode ");
    pdf::appendInt(type0, unicode);
    type0.append("0 R >>");
    file.writeObject(m_objectId, type0);

    QByteArray cid("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /");
    cid.append(m_baseName);
    cid.append(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
    pdf::appendInt(cid, descriptor);
    cid.append("0 R /CIDToGIDMap /Identity /DW 1000 /W ");
    cid.append(widthArray());
    cid.append(" >>");
    file.writeObject(cidFont, cid);

    QByteArray desc("<< /Type /FontDescriptor /FontName /");
    desc.append(m_baseName);
    desc.append(" /Flags 4 /FontBBox [");
    for (int v : {m_facts.xMin, m_facts.yMin, m_facts.xMax, m_facts.yMax}) pdf::appendInt(desc, scaled(v));
    desc.append("] /ItalicAngle ");
    pdf::appendNumber(desc, m_facts.italicAngle);
    desc.append("/Ascent ");
    pdf::appendInt(desc, scaled(m_facts.ascent));
    desc.append("/Descent ");
    pdf::appendInt(desc, scaled(m_facts.descent));
    desc.append("/CapHeight ");
    pdf::appendInt(desc, scaled(m_facts.ascent));
    desc.append("/StemV 80 /FontFile2 ");
    pdf::appendInt(desc, program);
    desc.append("0 R >>");
    file.writeObject(descriptor, desc);

    const QByteArray subset = subsetTrueType(tablesOf(m_raw), m_used);
    QByteArray programDict(" /Length1 ");
    pdf::appendInt(programDict, subset.size());
    file.writeStream(program, programDict, subset);
    file.writeStream(unicode, QByteArray(), toUnicode());
}
