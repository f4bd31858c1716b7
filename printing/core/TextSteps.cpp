#include "core/TextSteps.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>

namespace {

constexpr char16_t kCharLimit = 0x2100;
constexpr int kAsciiPairs = 128;
constexpr double kUnknown = std::numeric_limits<double>::infinity();

// Characters whose shaping is one glyph from the font's own map, with no
// marks, joining or reordering around them.
bool simpleCharacter(char16_t c)
{
    if (c < 0x20) return false;
    if (c < 0x7f) return true;
    if (c < 0xa0) return false;
    if (c == 0xad) return false; // soft hyphen, not drawn
    if (c < 0x0300) return true;
    if (c >= 0x0370 && c <= 0x03ff) return true;
    if (c >= 0x0400 && c <= 0x0482) return true;
    if (c >= 0x048a && c <= 0x04ff) return true;
    if (c >= 0x2010 && c <= 0x2027) return true;
    if (c >= 0x2030 && c <= 0x205e) return true;
    if (c >= 0x20a0 && c <= 0x20bf) return true;
    return false;
}

// One line, left to right, no wrapping: how QPainter::drawText and
// QFontMetrics lay a text out.
QList<QGlyphRun> layOut(const QString &text, const QFont &font, double *advance = nullptr)
{
    // The font is already resolved for its device.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return {};
    if (advance) *advance = line.horizontalAdvance();
    return layout.glyphRuns();
}

} // namespace

TextSteps::TextSteps(const QFont &font, const QPaintDevice *device)
    : m_font(device ? QFont(font, device) : font), m_chars(kCharLimit),
      m_asciiPairs(size_t(kAsciiPairs) * kAsciiPairs, kUnknown)
{
    // The font carries the device's resolution from here on, so the device
    // need not outlive this; the raw font is the one the layouts use.
    m_raw = QRawFont::fromFont(m_font);
    m_allowed = m_raw.isValid() && m_font.letterSpacing() == 0 && m_font.wordSpacing() == 0
        && m_font.capitalization() == QFont::MixedCase && (m_font.stretch() == 0 || m_font.stretch() == 100);
}

bool TextSteps::learnCharacter(char16_t c)
{
    Char &info = m_chars[c];
    if (info.glyph != -2) return info.glyph >= 0;
    info.glyph = -1;
    if (!simpleCharacter(c) || !m_raw.supportsCharacter(QChar(c))) return false;
    double advance = 0;
    const QList<QGlyphRun> runs = layOut(QString(QChar(c)), m_font, &advance);
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1) return false;
    const QGlyphRun &run = runs.first();
    if (run.rawFont().familyName() != m_raw.familyName() || run.rawFont().styleName() != m_raw.styleName())
        return false;
    info.glyph = qint32(run.glyphIndexes().first());
    info.advance = advance;
    return true;
}

double TextSteps::learnPair(char16_t a, char16_t b)
{
    const QChar pair[2] = {QChar(a), QChar(b)};
    const QList<QGlyphRun> runs = layOut(QString(pair, 2), m_font);
    if (runs.size() != 1) return std::nan("");
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    const QList<QPointF> positions = runs.first().positions();
    if (glyphs.size() != 2 || positions.size() != 2 || glyphs.at(0) != quint32(m_chars[a].glyph)
        || glyphs.at(1) != quint32(m_chars[b].glyph) || positions.at(0).y() != positions.at(1).y())
        return std::nan("");
    return positions.at(1).x() - positions.at(0).x();
}

double TextSteps::step(char16_t a, char16_t b)
{
    if (a < kAsciiPairs && b < kAsciiPairs) {
        double &known = m_asciiPairs[size_t(a) * kAsciiPairs + b];
        if (std::isinf(known)) known = learnPair(a, b);
        return known;
    }
    const quint32 key = (quint32(a) << 16) | b;
    auto it = m_pairs.find(key);
    if (it == m_pairs.end()) it = m_pairs.insert(key, learnPair(a, b));
    return *it;
}

bool TextSteps::measure(QStringView text, std::vector<quint32> *glyphs, std::vector<double> *xs, double &advance)
{
    if (!m_allowed || text.isEmpty()) return false;
    const qsizetype n = text.size();
    const char16_t *chars = text.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (chars[i] >= kCharLimit || !learnCharacter(chars[i])) return false;
    if (glyphs) glyphs->resize(size_t(n));
    if (xs) xs->resize(size_t(n));
    double x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (glyphs) (*glyphs)[size_t(i)] = quint32(m_chars[chars[i]].glyph);
        if (xs) (*xs)[size_t(i)] = x;
        if (i + 1 == n) {
            x += m_chars[chars[i]].advance;
            break;
        }
        const double s = step(chars[i], chars[i + 1]);
        if (std::isnan(s)) return false;
        x += s;
    }
    advance = x;
    return true;
}
