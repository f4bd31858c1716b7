#pragma once
// Plain text in one font measured without shaping it: each character's glyph
// and advance, and the step from a character to the next one, are learnt
// once per font from Qt's own layout of that character and that pair, so a
// text's glyph positions and width are sums of known steps. Kerning comes
// with the pair steps.
//
// Only text from the simple scripts (Latin, Greek, Cyrillic and common
// punctuation) in the font's own glyphs goes this way; a text with any other
// character, or with a pair that the shaping joins or changes (a ligature),
// answers false and is left to a whole layout. Positions and widths are
// multiples of 1/64 pixel, as Qt's are, so the sums are exact.

#include <QFont>
#include <QHash>
#include <QPaintDevice>
#include <QRawFont>
#include <QStringView>
#include <limits>
#include <vector>

class TextSteps {
public:
    // The font as it is measured on device (nullptr: as it stands); the
    // device is not kept.
    TextSteps(const QFont &font, const QPaintDevice *device);

    // The face of the font's own glyphs; invalid when there is none.
    const QRawFont &rawFont() const { return m_raw; }

    // The glyphs of text, each glyph's x on the baseline from the text's
    // start, and the text's advance; false when text is not simple here.
    // glyphs and xs may be null.
    bool measure(QStringView text, std::vector<quint32> *glyphs, std::vector<double> *xs, double &advance);

private:
    struct Char {
        qint32 glyph = -2; // -1: not simple, -2: not learnt yet
        double advance = 0;
    };
    bool learnCharacter(char16_t c);
    double learnPair(char16_t a, char16_t b);
    double step(char16_t a, char16_t b);

    QFont m_font;
    QRawFont m_raw;
    bool m_allowed = false;
    std::vector<Char> m_chars;
    std::vector<double> m_asciiPairs;
    QHash<quint32, double> m_pairs;
};
