#pragma once
// TrueType font programs for embedding. A font is read through its tables
// (QRawFont::fontTable), never trusted: every offset and count is checked,
// and a font that fails a check, or has no TrueType outlines (glyf and loca),
// reads as invalid so the caller can leave it to another writer.

#include <QByteArray>
#include <functional>
#include <vector>

using FontTableReader = std::function<QByteArray(const char *tag)>;

struct TrueTypeFacts {
    bool valid = false;
    int unitsPerEm = 1000;
    int numGlyphs = 0;
    // Each glyph's advance in font units.
    std::vector<quint16> advances;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int ascent = 0, descent = 0;
    double italicAngle = 0;
};

TrueTypeFacts readTrueTypeFacts(const FontTableReader &table);

// A font program with only the glyphs marked in used (plus glyph 0 and the
// parts of composite glyphs): the others keep their number but lose their
// outline, so glyph ids stay valid. Empty when the font cannot be read.
QByteArray subsetTrueType(const FontTableReader &table, const std::vector<bool> &used);
