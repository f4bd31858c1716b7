#include "export/TrueTypeSubset.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <map>

namespace {

quint16 u16(const QByteArray &t, qsizetype at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(t.constData()) + at);
}
qint16 s16(const QByteArray &t, qsizetype at) { return qint16(u16(t, at)); }
quint32 u32(const QByteArray &t, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(t.constData()) + at);
}
void put16(QByteArray &t, quint16 v)
{
    const uchar b[2] = {uchar(v >> 8), uchar(v)};
    t.append(reinterpret_cast<const char *>(b), 2);
}
void put32(QByteArray &t, quint32 v)
{
    const uchar b[4] = {uchar(v >> 24), uchar(v >> 16), uchar(v >> 8), uchar(v)};
    t.append(reinterpret_cast<const char *>(b), 4);
}
void set16(QByteArray &t, qsizetype at, quint16 v)
{
    t[at] = char(v >> 8);
    t[at + 1] = char(v);
}
void set32(QByteArray &t, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i) t[at + i] = char(v >> (24 - 8 * i));
}

quint32 checksum(const QByteArray &t)
{
    quint32 sum = 0;
    QByteArray padded = t;
    while (padded.size() % 4) padded.append('\0');
    for (qsizetype i = 0; i < padded.size(); i += 4) sum += u32(padded, i);
    return sum;
}

// The glyph outlines with their offsets, checked against each other.
struct Glyphs {
    QByteArray glyf;
    std::vector<quint32> offsets; // numGlyphs + 1
};

bool readGlyphs(const FontTableReader &table, const QByteArray &head, int numGlyphs, Glyphs &out)
{
    const QByteArray loca = table("loca");
    out.glyf = table("glyf");
    if (loca.isEmpty() || out.glyf.isEmpty() || head.size() < 54) return false;
    const int format = s16(head, 50);
    const qsizetype entry = format == 0 ? 2 : format == 1 ? 4 : 0;
    if (entry == 0 || loca.size() < entry * (qsizetype(numGlyphs) + 1)) return false;
    out.offsets.resize(size_t(numGlyphs) + 1);
    for (int i = 0; i <= numGlyphs; ++i) {
        const quint32 offset = format == 0 ? quint32(u16(loca, 2 * i)) * 2 : u32(loca, 4 * i);
        if (offset > quint32(out.glyf.size()) || (i > 0 && offset < out.offsets[size_t(i) - 1])) return false;
        out.offsets[size_t(i)] = offset;
    }
    return true;
}

// Adds the glyphs a composite glyph is made of to used (and to the work list).
void addComponents(const Glyphs &g, quint32 glyph, std::vector<bool> &used, std::vector<quint32> &work)
{
    const quint32 begin = g.offsets[glyph], end = g.offsets[glyph + 1];
    if (end - begin < 10 || s16(g.glyf, begin) >= 0) return;
    qsizetype at = begin + 10;
    for (;;) {
        if (at + 4 > qsizetype(end)) return;
        const quint16 flags = u16(g.glyf, at);
        const quint16 component = u16(g.glyf, at + 2);
        if (component < used.size() && !used[component]) {
            used[component] = true;
            work.push_back(component);
        }
        at += 4 + ((flags & 0x0001) ? 4 : 2);
        if (flags & 0x0008) at += 2;
        else if (flags & 0x0040) at += 4;
        else if (flags & 0x0080) at += 8;
        if (!(flags & 0x0020)) return;
    }
}

} // namespace

TrueTypeFacts readTrueTypeFacts(const FontTableReader &table)
{
    TrueTypeFacts facts;
    const QByteArray head = table("head"), hhea = table("hhea"), maxp = table("maxp"), hmtx = table("hmtx");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || table("glyf").isEmpty()
        || table("loca").isEmpty())
        return facts;
    facts.unitsPerEm = u16(head, 18);
    if (facts.unitsPerEm < 16 || facts.unitsPerEm > 16384) return facts;
    facts.numGlyphs = u16(maxp, 4);
    const int metrics = u16(hhea, 34);
    if (facts.numGlyphs == 0 || metrics == 0 || hmtx.size() < qsizetype(metrics) * 4) return facts;
    facts.advances.resize(size_t(facts.numGlyphs));
    for (int i = 0; i < facts.numGlyphs; ++i) facts.advances[size_t(i)] = u16(hmtx, 4 * qMin(i, metrics - 1));
    facts.xMin = s16(head, 36);
    facts.yMin = s16(head, 38);
    facts.xMax = s16(head, 40);
    facts.yMax = s16(head, 42);
    facts.ascent = s16(hhea, 4);
    facts.descent = s16(hhea, 6);
    const QByteArray post = table("post");
    if (post.size() >= 8) facts.italicAngle = qint32(u32(post, 4)) / 65536.0;
    facts.valid = true;
    return facts;
}

QByteArray subsetTrueType(const FontTableReader &table, const std::vector<bool> &usedGlyphs)
{
    QByteArray head = table("head");
    const QByteArray maxp = table("maxp"), hhea = table("hhea"), hmtx = table("hmtx");
    if (head.size() < 54 || maxp.size() < 6 || hhea.size() < 36 || hmtx.isEmpty()) return QByteArray();
    const int numGlyphs = u16(maxp, 4);
    Glyphs g;
    if (numGlyphs == 0 || !readGlyphs(table, head, numGlyphs, g)) return QByteArray();

    std::vector<bool> used(size_t(numGlyphs), false);
    std::vector<quint32> work;
    used[0] = true;
    work.push_back(0);
    for (size_t i = 0; i < usedGlyphs.size() && i < used.size(); ++i)
        if (usedGlyphs[i] && !used[i]) {
            used[i] = true;
            work.push_back(quint32(i));
        }
    while (!work.empty()) {
        const quint32 glyph = work.back();
        work.pop_back();
        addComponents(g, glyph, used, work);
    }

    QByteArray glyf, loca;
    for (int i = 0; i < numGlyphs; ++i) {
        put32(loca, quint32(glyf.size()));
        if (!used[size_t(i)]) continue;
        glyf.append(g.glyf.constData() + g.offsets[size_t(i)], g.offsets[size_t(i) + 1] - g.offsets[size_t(i)]);
        while (glyf.size() % 4) glyf.append('\0');
    }
    put32(loca, quint32(glyf.size()));
    set32(head, 8, 0);  // checkSumAdjustment, set below
    set16(head, 50, 1); // long offsets

    std::map<QByteArray, QByteArray> tables{{"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                            {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    for (const char *optional : {"cvt ", "fpgm", "prep", "OS/2", "name"}) {
        const QByteArray t = table(optional);
        if (!t.isEmpty()) tables.emplace(QByteArray(optional, 4), t);
    }

    QByteArray font;
    const quint16 count = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    put32(font, 0x00010000);
    put16(font, count);
    put16(font, quint16(power * 16));
    put16(font, log2);
    put16(font, quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * quint32(count);
    qsizetype headOffset = 0;
    for (const auto &[tag, data] : tables) {
        font.append(tag);
        put32(font, checksum(data));
        put32(font, offset);
        put32(font, quint32(data.size()));
        if (tag == "head") headOffset = offset;
        offset += quint32((data.size() + 3) & ~qsizetype(3));
    }
    for (const auto &[tag, data] : tables) {
        font.append(data);
        while (font.size() % 4) font.append('\0');
    }
    set32(font, headOffset + 8, 0xB1B0AFBA - checksum(font));
    return font;
}
