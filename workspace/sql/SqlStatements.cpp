#include "sql/SqlStatements.h"

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Blanks and control characters, as the editor's trimming removes them.
bool isTrimmed(QChar c) { return c.unicode() <= 32; }

QString trimLine(const QString &line)
{
    int start = 0;
    int end = int(line.size());
    while (start < end && isTrimmed(line.at(start))) ++start;
    while (end > start && isTrimmed(line.at(end - 1))) --end;
    return line.mid(start, end - start);
}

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
        if (start > 0 && isWordChar(s.at(start - 1))) return -1;
        int i = start + 1;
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

bool wordIs(const QString &s, const SqlWord &w, QLatin1String keyword)
{
    return QStringView(s).mid(w.position, w.length).compare(keyword, Qt::CaseInsensitive) == 0;
}

bool firstWordIs(const QString &statement, const QList<SqlWord> &words, QLatin1String keyword)
{
    return !words.isEmpty() && words.first().depth == 0 && !words.first().qualified &&
           wordIs(statement, words.first(), keyword);
}

} // namespace

QStringList TextLines(const QString &text)
{
    QString normalized = text;
    normalized.replace(kLineBreak, QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.split(QLatin1Char('\n'));
}

QStringList SplitStatements(const QStringList &lines)
{
    QStringList statements;
    QString buffer;
    bool buffered = false;
    auto close = [&] {
        statements << buffer;
        buffer.clear();
        buffered = false;
    };
    for (const QString &raw : lines) {
        const QString line = trimLine(raw);
        if (line.isEmpty()) continue;
        if (line.endsWith(QLatin1Char(';'))) {
            buffer += line.left(line.size() - 1) + kLineBreak;
            close();
        } else if (line.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
            close();
        } else if (!line.startsWith(QLatin1String("--"))) {
            buffer += line + kLineBreak;
            buffered = true;
        }
    }
    if (buffered) close();
    return statements;
}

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

bool IsSelectStatement(const QString &statement)
{
    const QList<SqlWord> words = SqlWords(statement);
    if (!firstWordIs(statement, words, QLatin1String("SELECT"))) return false;
    for (int i = 1; i < words.size(); ++i) {
        const SqlWord &w = words.at(i);
        if (w.depth != 0 || w.qualified) continue;
        if (wordIs(statement, w, QLatin1String("FROM"))) return true;
        if (wordIs(statement, w, QLatin1String("INTO"))) return false;
    }
    return true;
}

bool IsImportStatement(const QString &statement)
{
    return firstWordIs(statement, SqlWords(statement), QLatin1String("IMPORT"));
}

bool OnlySelectStatements(const QString &text)
{
    for (const QString &statement : SplitStatements(TextLines(text)))
        if (!IsSelectStatement(statement)) return false;
    return true;
}
