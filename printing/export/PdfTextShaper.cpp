#include "export/PdfTextShaper.h"

#include "core/TextSteps.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qsizetype kMaxLayoutCache = 20000;
QTextOption lineOption(bool rightToLeft)
{
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // From the start point rightwards in either direction, as the painter
    // draws a text at a point.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

// Lays text out on one line as QPainter::drawText would in the given
// direction, no wrapping.
void layOut(QTextLayout &layout, bool rightToLeft)
{
    layout.setTextOption(lineOption(rightToLeft));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

// Text that no installed font covers is shaped in a stand-in that draws
// boxes: it has no face behind it (no tables, not even a family name).
bool isBoxFace(const QRawFont &raw) { return !raw.isValid() || raw.fontTable("head").isEmpty(); }

// The characters of text in reverse order, surrogate pairs kept together.
QString reversed(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = text.size(); i > 0;) {
        const qsizetype units = i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate() ? 2 : 1;
        out += text.mid(i - units, units);
        i -= units;
    }
    return out;
}

} // namespace

struct PdfTextShaper::FontState {
    QFont font;
    std::unique_ptr<TextSteps> steps;
    PdfFont *pdf = nullptr;
    bool simpleAllowed = false;
};

PdfTextShaper::PdfTextShaper(std::function<int()> allocate) : m_allocate(std::move(allocate)) {}

PdfTextShaper::~PdfTextShaper() = default;

PdfFont *PdfTextShaper::fontFor(const QRawFont &raw, const QFont &requested, bool &ok)
{
    // The stand-in that draws boxes has nothing to embed.
    if (isBoxFace(raw)) {
        ok = false;
        return nullptr;
    }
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
        state->steps = std::make_unique<TextSteps>(font, nullptr);
        bool ok = state->steps->rawFont().isValid();
        if (ok) state->pdf = fontFor(state->steps->rawFont(), font, ok);
        state->simpleAllowed = ok;
    }
    m_last = state;
    m_lastFont = font;
    return *state;
}

bool PdfTextShaper::shapeSimple(FontState &state, const QString &text)
{
    ShapedRun run;
    std::vector<double> xs;
    double advance = 0;
    if (!state.steps->measure(text, &run.glyphs, &xs, advance)) return false;
    const quint32 glyphCount = quint32(state.pdf->glyphCount());
    for (quint32 glyph : run.glyphs)
        if (glyph >= glyphCount) return false;
    run.font = state.pdf;
    run.positions.resize(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) run.positions[i] = QPointF(xs[i], 0);
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    for (size_t i = 0; i < run.glyphs.size(); ++i) state.pdf->use(run.glyphs[i], chars[i]);
    m_result.runs.push_back(std::move(run));
    m_result.advance = advance;
    return true;
}

void PdfTextShaper::shapeLayout(const QFont &font, PdfFont *textFont, const QString &text, bool rightToLeft,
                                ShapedText &out)
{
    QTextLayout layout(text, font);
    layOut(layout, rightToLeft);
    if (layout.lineCount() == 0) return;
    const QTextLine line = layout.lineAt(0);
    const double baseline = line.ascent();
    out.advance = line.horizontalAdvance();
    for (const QGlyphRun &glyphRun : layout.glyphRuns()) {
        ShapedRun run;
        if (isBoxFace(glyphRun.rawFont())) {
            // The stand-in's boxes are as large as the font's pixel size.
            run.boxEm = font.pixelSize();
            run.font = textFont;
            for (const QPointF &p : glyphRun.positions()) {
                run.glyphs.push_back(0);
                run.positions.push_back(QPointF(p.x(), p.y() - baseline));
            }
            if (textFont) textFont->use(0, QStringView());
            out.runs.push_back(std::move(run));
            continue;
        }
        run.font = fontFor(glyphRun.rawFont(), font, out.ok);
        if (!out.ok) return;
        const QList<quint32> glyphs = glyphRun.glyphIndexes();
        const QList<QPointF> positions = glyphRun.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            if (glyphs.at(i) >= quint32(run.font->glyphCount())) {
                out.ok = false;
                return;
            }
            // Glyphs 0, the face's box for characters it lacks (a script
            // that Qt found no font for), go in runs of their own, which
            // the characters they stand for are given below.
            if (!run.glyphs.empty() && (run.glyphs.back() == 0) != (glyphs.at(i) == 0)) {
                PdfFont *face = run.font;
                out.runs.push_back(std::move(run));
                run = ShapedRun();
                run.font = face;
            }
            run.font->use(glyphs.at(i), QStringView());
            run.glyphs.push_back(glyphs.at(i));
            run.positions.push_back(QPointF(positions.at(i).x(), positions.at(i).y() - baseline));
        }
        if (!run.glyphs.empty()) out.runs.push_back(std::move(run));
    }
    // Which characters each glyph stands for: the glyphs of each character
    // (or surrogate pair) on its own; a glyph several characters share (a
    // ligature) stands for all of them.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, units);
        for (const QGlyphRun &glyphRun : layout.glyphRuns(int(i), int(units))) {
            if (isBoxFace(glyphRun.rawFont())) {
                // Characters in logical order, to the run of boxes they
                // are drawn in.
                if (glyphRun.positions().isEmpty()) continue;
                const QPointF at(glyphRun.positions().first().x(), glyphRun.positions().first().y() - baseline);
                for (ShapedRun &run : out.runs)
                    if (run.boxEm > 0 && std::find(run.positions.begin(), run.positions.end(), at) != run.positions.end()) {
                        run.text += piece;
                        break;
                    }
                continue;
            }
            bool ok = true;
            PdfFont *pdfFont = fontFor(glyphRun.rawFont(), font, ok);
            if (!ok) continue;
            const QList<quint32> glyphs = glyphRun.glyphIndexes();
            if (glyphs.isEmpty()) continue;
            if (glyphs.first() == 0) {
                // Glyph 0 stands for no character in the face's map: the
                // run of such glyphs carries the characters instead.
                const QPointF at(glyphRun.positions().first().x(), glyphRun.positions().first().y() - baseline);
                for (ShapedRun &run : out.runs)
                    if (run.boxEm == 0 && run.font == pdfFont && run.glyphs.front() == 0
                        && std::find(run.positions.begin(), run.positions.end(), at) != run.positions.end()) {
                        run.text += piece;
                        break;
                    }
                continue;
            }
            // Continue a ligature: later characters of the same glyph.
            qsizetype end = i + units;
            while (end < text.size()) {
                const QList<QGlyphRun> next = layout.glyphRuns(int(end), 1);
                if (next.size() != 1 || next.first().glyphIndexes() != glyphs
                    || next.first().positions() != glyphRun.positions())
                    break;
                ++end;
            }
            // Readers spread a glyph's characters left to right over its
            // width and read a right-to-left run from its right end, so a
            // ligature there (lam-alef) is written in the order it is seen.
            const QStringView stands = QStringView(text).mid(i, end - i);
            if (glyphRun.isRightToLeft() && stands.size() > 1) pdfFont->use(glyphs.first(), reversed(stands));
            else pdfFont->use(glyphs.first(), stands);
        }
        i += units;
    }
}

const ShapedText &PdfTextShaper::shape(const QFont &font, const QString &text, bool rightToLeft)
{
    m_result.runs.clear();
    m_result.ok = true;
    m_result.advance = 0;
    FontState &state = stateFor(font);
    if (!rightToLeft && state.simpleAllowed && shapeSimple(state, text)) return m_result;
    m_result.runs.clear();

    const QString key = font.key() + (rightToLeft ? QLatin1String("\nR\n") : QLatin1String("\nL\n")) + text;
    auto it = m_layoutCache.constFind(key);
    if (it == m_layoutCache.constEnd()) {
        if (m_layoutCache.size() >= kMaxLayoutCache) m_layoutCache.clear();
        ShapedText shaped;
        shapeLayout(font, state.simpleAllowed ? state.pdf : nullptr, text, rightToLeft, shaped);
        it = m_layoutCache.insert(key, shaped);
    }
    m_result = *it;
    return m_result;
}
