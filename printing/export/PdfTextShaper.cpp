#include "export/PdfTextShaper.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>
#include <limits>

namespace {

constexpr qsizetype kMaxLayoutCache = 20000;
constexpr int kFlatPairs = 128;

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

QTextOption lineOption()
{
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

// Lays text out on one line as QPainter::drawText would: left to right, no
// wrapping.
void layOut(QTextLayout &layout)
{
    layout.setTextOption(lineOption());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

} // namespace

struct PdfTextShaper::FontState {
    QFont font;
    QRawFont raw;
    PdfFont *pdf = nullptr;
    bool simpleAllowed = false;
    // Per character: its glyph and advance once learnt; glyph -1 not simple,
    // -2 not learnt yet.
    struct Char {
        qint32 glyph = -2;
        float advance = 0;
    };
    std::vector<Char> chars = std::vector<Char>(0x2100);
    std::vector<float> flatPairs = std::vector<float>(kFlatPairs * kFlatPairs, std::numeric_limits<float>::infinity());
    QHash<quint32, float> pairs;
};

PdfTextShaper::PdfTextShaper(std::function<int()> allocate) : m_allocate(std::move(allocate)) {}

PdfTextShaper::~PdfTextShaper() = default;

PdfFont *PdfTextShaper::fontFor(const QRawFont &raw, const QFont &requested, bool &ok)
{
    // Qt makes bold and italic up when the face has none; that drawing is
    // not this writer's.
    if ((requested.weight() >= QFont::DemiBold && raw.weight() < QFont::DemiBold)
        || (requested.style() != QFont::StyleNormal && raw.style() == QFont::StyleNormal)) {
        ok = false;
        return nullptr;
    }
    const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() + QLatin1Char('\n')
        + QString::number(raw.weight()) + QLatin1Char('\n') + QString::number(int(raw.style()));
    PdfFont *&font = m_fontByFace[key];
    if (!font) {
        m_fonts.push_back(std::make_unique<PdfFont>(raw, m_allocate(), int(m_fonts.size()) + 1));
        font = m_fonts.back().get();
    }
    if (!font->isValid()) ok = false;
    return font;
}

PdfTextShaper::FontState &PdfTextShaper::stateFor(const QFont &font)
{
    if (m_last && (m_lastFont == font)) return *m_last;
    const QString key = font.key();
    FontState *&state = m_stateByFont[key];
    if (!state) {
        m_states.push_back(std::make_unique<FontState>());
        state = m_states.back().get();
        state->font = font;
        state->raw = QRawFont::fromFont(font);
        bool ok = state->raw.isValid();
        if (ok) state->pdf = fontFor(state->raw, font, ok);
        state->simpleAllowed = ok && font.letterSpacing() == 0 && font.wordSpacing() == 0
            && font.capitalization() == QFont::MixedCase && (font.stretch() == 0 || font.stretch() == 100);
    }
    m_last = state;
    m_lastFont = font;
    return *state;
}

bool PdfTextShaper::learnCharacter(FontState &state, char16_t c)
{
    FontState::Char &info = state.chars[c];
    if (info.glyph != -2) return info.glyph >= 0;
    info.glyph = -1;
    if (!simpleCharacter(c) || !state.raw.supportsCharacter(QChar(c))) return false;
    QTextLayout layout(QString(QChar(c)), state.font);
    layOut(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1) return false;
    const QGlyphRun &run = runs.first();
    const quint32 glyph = run.glyphIndexes().first();
    if (run.rawFont() != state.raw && run.rawFont().familyName() != state.raw.familyName()) return false;
    const QList<QPointF> advances = state.raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    if (advances.size() != 1 || glyph >= quint32(state.pdf->glyphCount())) return false;
    info.glyph = qint32(glyph);
    info.advance = float(advances.first().x());
    return true;
}

float PdfTextShaper::learnPair(FontState &state, char16_t a, char16_t b)
{
    const QChar pair[2] = {QChar(a), QChar(b)};
    QTextLayout layout(QString(pair, 2), state.font);
    layOut(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) return std::numeric_limits<float>::quiet_NaN();
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    const QList<QPointF> positions = runs.first().positions();
    if (glyphs.size() != 2 || positions.size() != 2 || glyphs.at(0) != quint32(state.chars[a].glyph)
        || glyphs.at(1) != quint32(state.chars[b].glyph) || positions.at(0).y() != positions.at(1).y())
        return std::numeric_limits<float>::quiet_NaN();
    return float(positions.at(1).x() - positions.at(0).x());
}

bool PdfTextShaper::shapeSimple(FontState &state, const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < n; ++i)
        if (chars[i] >= state.chars.size() || !learnCharacter(state, chars[i])) return false;

    ShapedRun &run = m_result.runs.emplace_back();
    run.font = state.pdf;
    run.glyphs.resize(size_t(n));
    run.positions.resize(size_t(n));
    double x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i];
        run.glyphs[size_t(i)] = quint32(state.chars[c].glyph);
        run.positions[size_t(i)] = QPointF(x, 0);
        if (i + 1 == n) {
            x += state.chars[c].advance;
            break;
        }
        const char16_t next = chars[i + 1];
        float step;
        if (c < kFlatPairs && next < kFlatPairs) {
            float &known = state.flatPairs[size_t(c) * kFlatPairs + next];
            if (std::isinf(known)) known = learnPair(state, c, next);
            step = known;
        } else {
            const quint32 key = (quint32(c) << 16) | next;
            auto it = state.pairs.find(key);
            if (it == state.pairs.end()) it = state.pairs.insert(key, learnPair(state, c, next));
            step = *it;
        }
        if (std::isnan(step)) {
            m_result.runs.clear();
            return false;
        }
        x += step;
    }
    for (qsizetype i = 0; i < n; ++i) state.pdf->use(run.glyphs[size_t(i)], chars[i]);
    m_result.advance = x;
    return true;
}

void PdfTextShaper::shapeLayout(const QFont &font, const QString &text, ShapedText &out)
{
    QTextLayout layout(text, font);
    layOut(layout);
    if (layout.lineCount() == 0) return;
    const QTextLine line = layout.lineAt(0);
    const double baseline = line.ascent();
    out.advance = line.horizontalAdvance();
    for (const QGlyphRun &glyphRun : layout.glyphRuns()) {
        ShapedRun run;
        run.font = fontFor(glyphRun.rawFont(), font, out.ok);
        if (!out.ok) return;
        const QList<quint32> glyphs = glyphRun.glyphIndexes();
        const QList<QPointF> positions = glyphRun.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            if (glyphs.at(i) >= quint32(run.font->glyphCount())) {
                out.ok = false;
                return;
            }
            run.font->use(glyphs.at(i), QStringView());
            run.glyphs.push_back(glyphs.at(i));
            run.positions.push_back(QPointF(positions.at(i).x(), positions.at(i).y() - baseline));
        }
        out.runs.push_back(std::move(run));
    }
    // Which characters each glyph stands for: the glyphs of each character
    // (or surrogate pair) on its own; a glyph several characters share (a
    // ligature) stands for all of them.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, units);
        for (const QGlyphRun &glyphRun : layout.glyphRuns(int(i), int(units))) {
            bool ok = true;
            PdfFont *pdfFont = fontFor(glyphRun.rawFont(), font, ok);
            if (!ok) continue;
            const QList<quint32> glyphs = glyphRun.glyphIndexes();
            if (glyphs.isEmpty()) continue;
            // Continue a ligature: later characters of the same glyph.
            qsizetype end = i + units;
            while (end < text.size()) {
                const QList<QGlyphRun> next = layout.glyphRuns(int(end), 1);
                if (next.size() != 1 || next.first().glyphIndexes() != glyphs
                    || next.first().positions() != glyphRun.positions())
                    break;
                ++end;
            }
            pdfFont->use(glyphs.first(), QStringView(text).mid(i, end - i));
        }
        i += units;
    }
}

const ShapedText &PdfTextShaper::shape(const QFont &font, const QString &text)
{
    m_result.runs.clear();
    m_result.ok = true;
    m_result.advance = 0;
    FontState &state = stateFor(font);
    if (state.simpleAllowed && shapeSimple(state, text)) return m_result;
    m_result.runs.clear();

    const QString key = font.key() + QLatin1Char('\n') + text;
    auto it = m_layoutCache.constFind(key);
    if (it == m_layoutCache.constEnd()) {
        if (m_layoutCache.size() >= kMaxLayoutCache) m_layoutCache.clear();
        ShapedText shaped;
        shapeLayout(font, text, shaped);
        it = m_layoutCache.insert(key, shaped);
    }
    m_result = *it;
    return m_result;
}
