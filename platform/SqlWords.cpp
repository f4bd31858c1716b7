/*
 * Finds the words of an SQL statement and which characters are plain code, in one left-to-right
 * pass by SqlWalker. Its step method looks at each character: quoted runs, comments and dollar
 * blocks are cleared in the mask and skipped whole, parentheses change the depth, and each run of
 * word characters becomes a word with its depth and a flag for a preceding '.'. SqlWords and
 * SqlCodeMask each run a fresh walker and return one of its two results.
 */
#include "SqlWords.h"

namespace {

// '$' counts as a word character, so "a$b" is one word, and a '$' right after a word never opens a
// dollar block.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Walks a statement and marks what is plain text; words and parentheses are
// reported as they are met.
class SqlWalker {
public:
    explicit SqlWalker(const QString &s) : s(s), n(int(s.size())), mask(n, true) {}

    void run()
    {
        int i = 0;
        while (i < n) i = step(i);
    }

    const QString &s;
    const int n;
    QBitArray mask;
    QList<SqlWord> words;

private:
    QChar at(int i) const { return i < n ? s.at(i) : QChar(); }

    // Returns where scanning goes on: the end of the hidden run, clamped to the text's length.
    int hide(int start, int end)
    {
        end = qMin(end, n);
        for (int i = start; i < end; ++i) mask.clearBit(i);
        return end;
    }

    // A quoted run closed by `close`; a doubled close character stands for
    // itself. An unterminated run hides the rest of the text.
    int quoted(int start, QChar close)
    {
        int i = start + 1;
        while (i < n) {
            if (s.at(i) == close) {
                // A doubled close stands for itself: in 'a''b' the pair at offsets 2 and 3 is
                // skipped, the run closes at 5 and offsets 0 to 5 are hidden.
                if (at(i + 1) == close) {
                    i += 2;
                    continue;
                }
                return hide(start, i + 1);
            }
            ++i;
        }
        return hide(start, n);
    }

    int dollarBlock(int start)
    {
        // "x$1" is a word, not a block; -1 lets step treat the '$' as a word character.
        if (start > 0 && isWordChar(s.at(start - 1))) return -1;
        int i = start + 1;
        // The tag is optional: "$$" gives the tag "$$". For "$ab$x$ab$" i stops at 3, the tag is
        // "$ab$", the close is found at 5 and offsets 0 to 8 are hidden.
        if (i < n && (s.at(i).isLetter() || s.at(i) == QLatin1Char('_')))
            while (i < n && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('_'))) ++i;
        if (at(i) != QLatin1Char('$')) return -1;
        const QString tag = s.mid(start, i + 1 - start);
        const int close = int(s.indexOf(tag, i + 1));
        return hide(start, close < 0 ? n : close + int(tag.size()));
    }

    int step(int i)
    {
        const QChar c = s.at(i);
        switch (c.unicode()) {
        case '\'':
        case '"':
        case '`':
            return quoted(i, c);
        case '[':
            return quoted(i, QLatin1Char(']'));
        case '-':
            if (at(i + 1) == QLatin1Char('-')) {
                // The line feed itself is not hidden; the comment ends just before it.
                int end = i;
                while (end < n && s.at(end) != QLatin1Char('\n')) ++end;
                return hide(i, end);
            }
            break;
        case '/':
            if (at(i + 1) == QLatin1Char('*')) {
                const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
                return hide(i, close < 0 ? n : close + 2);
            }
            break;
        case '$': {
            const int end = dollarBlock(i);
            if (end >= 0) return end;
            break;
        }
        case '(':
            ++depth;
            return i + 1;
        case ')':
            // Depth never goes below zero: an unmatched ')' is ignored.
            if (depth > 0) --depth;
            return i + 1;
        default:
            break;
        }
        if (isWordChar(c)) {
            int end = i;
            while (end < n && isWordChar(s.at(end))) ++end;
            SqlWord w;
            w.position = i;
            w.length = end - i;
            w.depth = depth;
            int before = i - 1;
            while (before >= 0 && s.at(before).isSpace()) --before;
            w.qualified = before >= 0 && s.at(before) == QLatin1Char('.');
            words.append(w);
            return end;
        }
        return i + 1;
    }

    int depth = 0;
};

} // namespace

QList<SqlWord> SqlWords(const QString &statement)
{
    SqlWalker walker(statement);
    walker.run();
    return walker.words;
}

QBitArray SqlCodeMask(const QString &statement)
{
    SqlWalker walker(statement);
    walker.run();
    return walker.mask;
}
