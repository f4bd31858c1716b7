/*
 * Parses RTF bytes into a QTextDocument in one pass over the input. Reader keeps the current
 * group's destination, character state and paragraph state in m_cur, pushes a copy on each '{' and
 * restores it on '}'. Raw bytes gather in m_bytes and decoded text in m_text; flushText turns them
 * into a run in the format in force, before any keyword changes that format. Ended paragraphs go
 * straight into the document at m_cursor or, inside a table, into cells that endRow writes out as
 * one table row.
 */
#include "editors/RtfReader.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <vector>

namespace {

// Where the bytes of the current group go: text, nowhere, the font table or the colour table.
enum class Dest { Text, Skip, FontTable, ColorTable };

struct CharState {
    int font = -1;
    // Size in half points, so the default of 24 is 12 points.
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int fg = 0, bg = 0;
    int vertical = 0; // 1 superscript, -1 subscript
};

struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;
    bool inTable = false;
};

struct Group {
    Dest dest = Dest::Text;
    CharState ch;
    ParaState para;
    int uc = 1;
};

struct Run {
    QString text;
    QTextCharFormat format;
};

struct Para {
    QTextBlockFormat format;
    std::vector<Run> runs;
};

using Cell = std::vector<Para>;

// 0x80-0x9F of Windows code page 1252; the rest is Latin-1.
const char16_t cp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// For example, 720 twips become 48 pixels.
double twipsToPixels(int twips) { return twips / 15.0; }

class Reader {
public:
    Reader(const QByteArray &in, QTextDocument &doc) : m_in(in), m_doc(doc), m_cursor(&doc) {}

    void run()
    {
        // Anything that does not begin with "{\rtf" is refused before any parsing.
        if (!IsRtfStart()) throw ERtfError(QStringLiteral("The text is not rich text (RTF)."));
        const qsizetype n = m_in.size();
        while (m_pos < n) {
            const char c = m_in.at(m_pos);
            if (c == '{') {
                flushText();
                // Bounds the stack on deeply nested input.
                if (int(m_stack.size()) >= Rtf::MaxDepth)
                    throw ERtfError(QStringLiteral("The rich text is nested too deeply."));
                // The new group starts as a copy of the enclosing one, so formatting set inside it
                // is undone at its '}'.
                m_stack.push_back(m_cur);
                ++m_pos;
                m_skip = 0;
            } else if (c == '}') {
                endGroup();
                ++m_pos;
                m_skip = 0;
                // Parsing stops when the outermost group closes, and anything after it is ignored.
                if (m_stack.empty()) break;
            } else if (c == '\\') {
                control();
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
            } else {
                ++m_pos;
                byte(quint8(c));
            }
        }
        flushText();
        finish();
    }

private:
    bool IsRtfStart() const { return m_in.startsWith("{\\rtf"); }

    void endGroup()
    {
        flushText();
        // A font entry whose name was not ended by ';' before its group closed is still stored.
        // For example, "{\f0 Arial}" maps font 0 to Arial.
        if (m_cur.dest == Dest::FontTable && m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty()) {
            m_fonts.insert(m_fontNumber, m_fontName.trimmed());
            m_fontName.clear();
        }
        // A '}' with nothing left on the stack keeps the current state.
        if (m_stack.empty()) return;
        const Dest inner = m_cur.dest;
        const ParaState para = m_cur.para;
        m_cur = m_stack.back();
        m_stack.pop_back();
        // Paragraph properties belong to the paragraph, not to the group.
        if (inner == Dest::Text && m_cur.dest == Dest::Text) m_cur.para = para;
    }

    void byte(quint8 b)
    {
        switch (m_cur.dest) {
        case Dest::Text:
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            // Bytes are kept undecoded so that a multi-byte code page can decode a whole sequence
            // at once.
            m_bytes.append(char(b));
            return;
        case Dest::FontTable:
            if (b == ';') {
                if (m_fontNumber >= 0) m_fonts.insert(m_fontNumber, m_fontName.trimmed());
                m_fontName.clear();
            } else {
                m_fontName += decodeByte(b);
            }
            return;
        case Dest::ColorTable:
            if (b == ';') {
                // A ';' ends a colour entry. An entry with no component gives an invalid colour,
                // which charFormat treats as "no colour".
                m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            return;
        case Dest::Skip: return;
        }
    }

    QString decodeByte(quint8 b) const
    {
        if (b < 0x80) return QString(QChar(b));
        if (m_codePage == 1252) return QString(QChar(b < 0xA0 ? cp1252[b - 0x80] : char16_t(b)));
        // Under any other code page a single byte, such as one in a font name, is read as Latin-1.
        return QString(QChar(b));
    }

    void decodeBytes()
    {
        if (m_bytes.isEmpty()) return;
        // Code page 0, which is unset, is treated as 1252.
        if (m_codePage == 1252 || m_codePage == 0) {
            for (char b : std::as_const(m_bytes)) m_text += decodeByte(quint8(b));
        } else {
            // The decoder is looked up by a name built from the number. For example, \ansicpg1251
            // gives "windows-1251"; if that name is unknown, the bytes are read as Latin-1.
            QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(m_codePage));
            if (decoder.isValid()) m_text += decoder.decode(m_bytes);
            else m_text += QString::fromLatin1(m_bytes);
        }
        m_bytes.clear();
    }

    void addChar(QChar ch)
    {
        if (m_cur.dest != Dest::Text) {
            if (m_cur.dest == Dest::FontTable) m_fontName += ch;
            return;
        }
        // Pending bytes are decoded first so that they stay before the new character.
        decodeBytes();
        m_text += ch;
    }

    QTextCharFormat charFormat() const
    {
        QTextCharFormat f;
        const CharState &s = m_cur.ch;
        // A font number missing from the font table, or one with an empty name, keeps the default
        // family.
        if (s.font >= 0) {
            const auto it = m_fonts.constFind(s.font);
            if (it != m_fonts.constEnd() && !it->isEmpty()) f.setFontFamilies({*it});
        }
        f.setFontPointSize(s.halfPoints / 2.0);
        if (s.bold) f.setFontWeight(QFont::Bold);
        if (s.italic) f.setFontItalic(true);
        if (s.underline) f.setFontUnderline(true);
        if (s.strike) f.setFontStrikeOut(true);
        // Colour index 0, indexes outside the table and invalid entries all leave the default
        // colour.
        if (s.fg > 0 && s.fg < int(m_colors.size()) && m_colors[s.fg].isValid()) f.setForeground(m_colors[s.fg]);
        if (s.bg > 0 && s.bg < int(m_colors.size()) && m_colors[s.bg].isValid()) f.setBackground(m_colors[s.bg]);
        if (s.vertical > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (s.vertical < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        return f;
    }

    QTextBlockFormat blockFormat() const
    {
        QTextBlockFormat f;
        const ParaState &p = m_cur.para;
        f.setAlignment(p.align);
        if (p.li) f.setLeftMargin(twipsToPixels(p.li));
        if (p.ri) f.setRightMargin(twipsToPixels(p.ri));
        if (p.fi) f.setTextIndent(twipsToPixels(p.fi));
        if (p.sb) f.setTopMargin(twipsToPixels(p.sb));
        if (p.sa) f.setBottomMargin(twipsToPixels(p.sa));
        return f;
    }

    // Text collected so far goes into the paragraph with the format it was
    // written in; called before anything changes the format.
    void flushText()
    {
        // Raw bytes are decoded first so that they become part of this run.
        decodeBytes();
        if (m_text.isEmpty()) return;
        const QTextCharFormat format = charFormat();
        // Adjacent text in equal formats joins one run. For example, "{\b A}{\b B}" gives a single
        // bold run "AB".
        if (!m_para.runs.empty() && m_para.runs.back().format == format) m_para.runs.back().text += m_text;
        else m_para.runs.push_back({m_text, format});
        m_text.clear();
    }

    void endParagraph()
    {
        flushText();
        // The block format is taken when the paragraph ends, so paragraph keywords anywhere in it
        // apply to the whole paragraph.
        m_para.format = blockFormat();
        if (m_cur.para.inTable) {
            m_cell.push_back(std::move(m_para));
        } else {
            emitBody(m_para);
        }
        m_para = Para();
    }

    void fill(QTextCursor &cursor, const Para &para, bool reuseBlock)
    {
        // Reusing a block sets the format of the empty block already under the cursor, instead of
        // inserting a new one. This avoids an empty first paragraph in the document and in each
        // cell.
        if (reuseBlock) cursor.setBlockFormat(para.format);
        else cursor.insertBlock(para.format);
        for (const Run &run : para.runs) cursor.insertText(run.text, run.format);
    }

    void emitBody(const Para &para)
    {
        fill(m_cursor, para, m_blockFree);
        m_blockFree = false;
        // Any body paragraph ends the current table, so a later row builds a new table.
        m_table = nullptr;
    }

    // The text since the last paragraph end becomes the cell's final paragraph, even when it is
    // empty. The cell then joins the row.
    void endCell()
    {
        flushText();
        m_para.format = blockFormat();
        m_cell.push_back(std::move(m_para));
        m_para = Para();
        m_cells.push_back(std::move(m_cell));
        m_cell.clear();
    }

    void endRow()
    {
        flushText();
        // Text after the last \cell without a \cell of its own becomes one more cell.
        if (!m_para.runs.empty()) endCell();
        if (m_cells.empty()) return;
        const int columns = int(m_cells.size());
        if (!m_table) {
            QTextTableFormat format;
            format.setCellPadding(2);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            QList<QTextLength> widths;
            int left = 0;
            for (int x : std::as_const(m_cellx)) {
                // The \cellx values are right edges, so each width is the difference from the
                // previous edge. For example, 2000 and 5000 give 2000 and 3000 twips, which are
                // about 133 and 200 pixels.
                widths << QTextLength(QTextLength::FixedLength, twipsToPixels(qMax(0, x - left)));
                left = x;
            }
            // The widths are applied only when there is one \cellx per cell.
            if (widths.size() == columns) format.setColumnWidthConstraints(widths);
            m_table = m_cursor.insertTable(1, columns, format);
        } else {
            m_table->appendRows(1);
            // A row with more cells widens the table; a row with fewer leaves the remaining cells
            // empty.
            if (m_table->columns() < columns) m_table->appendColumns(columns - m_table->columns());
        }
        const int row = m_table->rows() - 1;
        for (int c = 0; c < columns; ++c) {
            QTextCursor cell = m_table->cellAt(row, c).firstCursorPosition();
            bool first = true;
            for (const Para &para : m_cells[c]) {
                fill(cell, para, first);
                first = false;
            }
        }
        m_cells.clear();
        // The cursor moves past the table, and the next body paragraph reuses the block there.
        m_cursor.setPosition(m_table->lastPosition() + 1);
        m_blockFree = true;
    }

    void finish()
    {
        // An unfinished row is still written out at the end of input.
        if (!m_cell.empty() || !m_cells.empty()) endRow();
        // Trailing text with no \par still becomes a paragraph, or a last cell and row when it is
        // in a table.
        if (!m_para.runs.empty()) {
            m_para.format = blockFormat();
            if (m_cur.para.inTable) {
                endCell();
                endRow();
            } else {
                emitBody(m_para);
            }
        }
    }

    void control()
    {
        ++m_pos; // the backslash
        // A backslash at the very end of the input is ignored.
        if (m_pos >= m_in.size()) return;
        const char c = m_in.at(m_pos);
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}': symbol(QChar(QLatin1Char(c))); return;
            case '~': symbol(QChar(0x00A0)); return;
            case '_': symbol(QChar(0x2011)); return;
            // An optional hyphen is dropped.
            case '-': return;
            // The whole group is dropped, whatever keyword follows, because keywords do nothing in
            // a Skip group.
            case '*': flushText(); m_cur.dest = Dest::Skip; return;
            case '\r':
            case '\n':
                // A backslash before a line break ends the paragraph, as \par does.
                if (m_cur.dest == Dest::Text) endParagraph();
                return;
            case '\'': {
                int value = 0, digits = 0;
                // Reads at most two hex digits. For example, \'e9 gives the byte 0xE9, which goes
                // through byte() like literal text.
                while (digits < 2 && m_pos < m_in.size() && std::isxdigit(uchar(m_in.at(m_pos)))) {
                    value = value * 16 + QByteArray(1, m_in.at(m_pos)).toInt(nullptr, 16);
                    ++m_pos;
                    ++digits;
                }
                byte(quint8(value));
                return;
            }
            default: return;
            }
        }
        // A keyword is at most 32 letters, with an optional '-' and digits after it. Digits past
        // the tenth are read but not added, and the value is clamped into int. For example, "\fs24
        // " gives "fs" with 24 and consumes the space.
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(uchar(m_in.at(m_pos))) && m_pos - start < 32) ++m_pos;
        const QByteArray word = m_in.mid(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_pos < m_in.size() && m_in.at(m_pos) == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && std::isdigit(uchar(m_in.at(m_pos)))) {
            if (digits < 10) param = param * 10 + (m_in.at(m_pos) - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative) param = -param;
        // One space only delimits the keyword and is not text.
        if (m_pos < m_in.size() && m_in.at(m_pos) == ' ') ++m_pos;
        const int p = int(qBound(qint64(INT_MIN), param, qint64(INT_MAX)));
        keyword(word, hasParam, p);
    }

    void symbol(QChar ch)
    {
        if (m_cur.dest == Dest::Text && m_skip > 0) {
            --m_skip;
            return;
        }
        addChar(ch);
    }

    void keyword(const QByteArray &w, bool hasParam, int p)
    {
        // Built once on first use.
        static const QHash<QByteArray, int> skipped = [] {
            QHash<QByteArray, int> h;
            for (const char *name : {"stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
                                     "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "object",
                                     "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
                                     "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl",
                                     "revtbl", "nonshppict", "template", "annotation", "atnid", "atnauthor"})
                h.insert(name, 1);
            return h;
        }();
        // \bin skips its count of raw bytes, limited to the end of input; a negative count skips
        // nothing.
        if (w == "bin") {
            m_pos = qMin(m_in.size(), m_pos + qMax(0, p));
            return;
        }
        // The groups of these destinations are dropped whole, including any text in them.
        if (skipped.contains(w)) {
            flushText();
            m_cur.dest = Dest::Skip;
            return;
        }
        if (m_cur.dest == Dest::Skip) return;
        if (w == "fonttbl") {
            flushText();
            m_cur.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            flushText();
            m_cur.dest = Dest::ColorTable;
            // A new colour table replaces any earlier one.
            m_colors.clear();
            return;
        }
        if (m_cur.dest == Dest::ColorTable) {
            // Inside the colour table only the three components count, each clamped to 0-255. For
            // example, "\red255\green0\blue0;" adds pure red.
            if (w == "red") m_red = qBound(0, p, 255), m_colorSet = true;
            else if (w == "green") m_green = qBound(0, p, 255), m_colorSet = true;
            else if (w == "blue") m_blue = qBound(0, p, 255), m_colorSet = true;
            return;
        }
        if (m_cur.dest == Dest::FontTable) {
            // \fN starts a new font entry, and the name that follows goes under N.
            if (w == "f") {
                m_fontNumber = p;
                m_fontName.clear();
            }
            return;
        }
        if (w == "ansicpg") {
            m_codePage = p;
            return;
        }
        if (w == "u") {
            addChar(QChar(char16_t(p < 0 ? p + 0x10000 : p)));
            m_skip = m_cur.uc;
            return;
        }
        if (w == "uc") {
            // Clamped to 0-8 and kept in the group, so it is restored when the group ends.
            m_cur.uc = qBound(0, p, 8);
            return;
        }
        // A switch with no parameter or a nonzero one turns on. For example, \b and \b1 set bold
        // and \b0 clears it.
        const bool on = !hasParam || p != 0;
        CharState &ch = m_cur.ch;
        ParaState &para = m_cur.para;
        // Text already gathered is flushed before the change, so it keeps the format it was
        // written in.
        auto format = [&](auto apply) {
            flushText();
            apply();
        };
        // \sect and \page end a paragraph as \par does. Every underline variant beginning with
        // "ul" sets underline, except "ulnone" and the colour keyword "ulc". \fs is clamped to
        // 2-3200 half points, and \fs without a number resets to 24. \pard resets all paragraph
        // properties, the table flag included.
        if (w == "par" || w == "sect" || w == "page") endParagraph();
        else if (w == "line") addChar(QChar(QChar::LineSeparator));
        else if (w == "tab") addChar(QLatin1Char('\t'));
        else if (w == "emdash") addChar(QChar(0x2014));
        else if (w == "endash") addChar(QChar(0x2013));
        else if (w == "bullet") addChar(QChar(0x2022));
        else if (w == "lquote") addChar(QChar(0x2018));
        else if (w == "rquote") addChar(QChar(0x2019));
        else if (w == "ldblquote") addChar(QChar(0x201C));
        else if (w == "rdblquote") addChar(QChar(0x201D));
        else if (w == "emspace") addChar(QChar(0x2003));
        else if (w == "enspace") addChar(QChar(0x2002));
        else if (w == "plain") format([&] { ch = CharState(); });
        else if (w == "b") format([&] { ch.bold = on; });
        else if (w == "i") format([&] { ch.italic = on; });
        else if (w == "ul") format([&] { ch.underline = on; });
        else if (w == "ulnone") format([&] { ch.underline = false; });
        else if (w.startsWith("ul") && w != "ulc") format([&] { ch.underline = on; });
        else if (w == "strike") format([&] { ch.strike = on; });
        else if (w == "f") format([&] { ch.font = p; });
        else if (w == "fs") format([&] { ch.halfPoints = qBound(2, hasParam ? p : 24, 3200); });
        else if (w == "cf") format([&] { ch.fg = p; });
        else if (w == "cb" || w == "highlight" || w == "chcbpat") format([&] { ch.bg = p; });
        else if (w == "super") format([&] { ch.vertical = on ? 1 : 0; });
        else if (w == "sub") format([&] { ch.vertical = on ? -1 : 0; });
        else if (w == "nosupersub") format([&] { ch.vertical = 0; });
        else if (w == "pard") format([&] { para = ParaState(); });
        else if (w == "ql") format([&] { para.align = Qt::AlignLeft; });
        else if (w == "qr") format([&] { para.align = Qt::AlignRight; });
        else if (w == "qc") format([&] { para.align = Qt::AlignHCenter; });
        else if (w == "qj") format([&] { para.align = Qt::AlignJustify; });
        else if (w == "li") format([&] { para.li = p; });
        else if (w == "ri") format([&] { para.ri = p; });
        else if (w == "fi") format([&] { para.fi = p; });
        else if (w == "sb") format([&] { para.sb = p; });
        else if (w == "sa") format([&] { para.sa = p; });
        else if (w == "intbl") format([&] { para.inTable = true; });
        else if (w == "cell") endCell();
        else if (w == "row") endRow();
        else if (w == "trowd") {
            // Text before a table without its \par is still a paragraph of
            // its own.
            if (!para.inTable && m_cells.empty() && m_cell.empty()) {
                flushText();
                if (!m_para.runs.empty()) endParagraph();
            }
            // \trowd starts a new row definition, so earlier cell edges are cleared.
            m_cellx.clear();
        }
        else if (w == "cellx") m_cellx << p;
    }

    // A reference to the caller's bytes, which must outlive the Reader.
    const QByteArray &m_in;
    qsizetype m_pos = 0;
    QTextDocument &m_doc;
    QTextCursor m_cursor;
    // Saved states of the enclosing groups, one per '{' not yet closed.
    std::vector<Group> m_stack;
    Group m_cur;
    int m_skip = 0;
    // The code page starts at 1252 until \ansicpg changes it.
    int m_codePage = 1252;
    // Bytes gathered but not yet decoded.
    QByteArray m_bytes;
    // Decoded text not yet in a run.
    QString m_text;
    Para m_para;
    // Paragraphs of the cell in progress.
    Cell m_cell;
    // Cells of the row in progress.
    std::vector<Cell> m_cells;
    // Right cell edges in twips for the current row.
    QList<int> m_cellx;
    // The table rows are being added to, or null outside a table.
    QTextTable *m_table = nullptr;
    // Whether the block under m_cursor is empty and can be reused. It is true at the start and
    // after each table.
    bool m_blockFree = true;
    QHash<int, QString> m_fonts;
    // The font number of the entry being read, or -1 before any \f in the table.
    int m_fontNumber = -1;
    QString m_fontName;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Whether any component was given for the colour entry in progress.
    bool m_colorSet = false;
};

} // namespace

void ReadRtf(const QByteArray &rtf, QTextDocument &document)
{
    // The document is cleared first, so a raise for input that is not RTF or is nested too deeply
    // leaves it empty or partly filled.
    document.clear();
    Reader(rtf, document).run();
}
