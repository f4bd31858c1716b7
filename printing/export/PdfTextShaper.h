#pragma once
// Glyphs and positions of a text drawn with QPainter::drawText(position,
// text) in a font, for the PDF writer: the glyphs Qt's shaping picks,
// fallback fonts included, at the positions it gives them.
//
// Left-to-right text in a font's own glyphs from the simple scripts is put
// together from steps learnt once per font (TextSteps); any other text is
// laid out whole with QTextLayout, and remembered.
//
// The shaper owns the document's embedded fonts (PdfFont), one per face.

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "export/PdfFont.h"

// Glyphs of one face; positions are relative to the text's start on its
// baseline, in device pixels.
//
// Characters that no installed font draws come as a run of boxes (boxEm
// above 0: each glyph a box of that em at its position, as the screen draws
// it). There font, when set, is the requested face, whose glyph 0 carries
// the characters the boxes stand for (text) as invisible text.
//
// Characters a face was asked to draw but lacks come as a run of that face's
// glyph 0 (boxEm 0, every glyph 0), drawn as the face draws it; text holds
// the characters the run stands for, which no map of the face can give.
struct ShapedRun {
    PdfFont *font = nullptr;
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    double boxEm = 0;
    QString text;
};

struct ShapedText {
    // False when a face of the text cannot be embedded or Qt would draw it
    // in a way this writer does not (synthesized bold or italic).
    bool ok = true;
    std::vector<ShapedRun> runs;
    // The whole text's advance.
    double advance = 0;
};

class PdfTextShaper {
public:
    // allocate hands out an object number for each new font.
    explicit PdfTextShaper(std::function<int()> allocate);
    ~PdfTextShaper();

    // font must have a pixel size; rightToLeft lays the text out from right
    // to left, as the painter draws a run recorded so. The result stays valid
    // until the next call.
    const ShapedText &shape(const QFont &font, const QString &text, bool rightToLeft = false);

    const std::vector<std::unique_ptr<PdfFont>> &fonts() const { return m_fonts; }

private:
    struct FontState;
    FontState &stateFor(const QFont &font);
    PdfFont *fontFor(const QRawFont &raw, const QFont &requested, bool &ok);
    bool shapeSimple(FontState &state, const QString &text);
    void shapeLayout(const QFont &font, PdfFont *textFont, const QString &text, bool rightToLeft, ShapedText &out);

    std::function<int()> m_allocate;
    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    QHash<QString, PdfFont *> m_fontByFace;
    std::vector<std::unique_ptr<FontState>> m_states;
    QHash<QString, FontState *> m_stateByFont;
    FontState *m_last = nullptr;
    QFont m_lastFont;
    ShapedText m_result;
    // Texts laid out the long way, by font key and text.
    QHash<QString, ShapedText> m_layoutCache;
};
