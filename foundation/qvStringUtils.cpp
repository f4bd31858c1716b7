/*
 * 1-based helpers for separator-delimited text and CSV tokens. LastPos, ItemCount,
 * GetDelimitedItem and CharAt are independent of one another. NextCsvToken is called repeatedly
 * with the same position variable, and each call advances it past one token and its separator.
 */
#include "qvStringUtils.h"

int LastPos(const QString &subStr, const QString &s, int start)
{
    const int length = int(s.size());
    // Example: s "abcabc" and subStr "abc" with start 0 give first 6, and the loop finds the match
    // at 4. With start 1, first is 0, the loop never runs and the answer is 0.
    const int first = (start > 0 && start <= length) ? start - 1 : length;
    const QStringView text(s);
    for (int p = first; p >= 1; --p)
        if (text.mid(p - 1).startsWith(subStr)) return p;
    return 0;
}

int ItemCount(const QString &s, QChar separator)
{
    if (s.isEmpty()) return 0;
    // Example: "a,b," counts the separators in "a,b", giving 2; a lone "," gives 1.
    return 1 + int(QStringView(s).left(s.size() - 1).count(separator));
}

QString GetDelimitedItem(const QString &s, QChar separator, int index)
{
    if (index < 0) return QString();
    qsizetype begin = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype sep = s.indexOf(separator, begin);
        if (sep < 0) return QString();
        begin = sep + 1;
    }
    const qsizetype end = s.indexOf(separator, begin);
    // A missing closing separator makes the length -1, so the item runs to the end of the text.
    return s.mid(begin, end < 0 ? -1 : end - begin);
}

QChar CharAt(const QString &s, int index)
{
    return (index >= 1 && index <= s.size()) ? s.at(index - 1) : QChar(0);
}

namespace {

QString unquote(QStringView token)
{
    // A token of a single character, such as a lone quote, unquotes to an empty text.
    QString inner = token.size() >= 2 ? token.mid(1, token.size() - 2).toString() : QString();
    inner.replace(QLatin1String("\"\""), QLatin1String("\""));
    return inner;
}

} // namespace

void NextCsvToken(const QString &s, QChar separator, int &position, bool quoted, QString &token)
{
    const QChar quote = QLatin1Char('"');
    const int length = int(s.size());
    if (position < 1) position = 1;
    const int start = position;
    // The fast path also covers a separator that is itself the quote, and a start past the end.
    if (start > length || !quoted || separator == quote || s.at(start - 1) != quote) {
        // A token that does not begin with a double quote simply ends at the
        // next separator: found with Qt's vectorised search, as text tables
        // read millions of tokens.
        const qsizetype end = start > length ? -1 : QStringView(s).indexOf(separator, start - 1);
        if (end >= 0) {
            token = QStringView(s).mid(start - 1, end - (start - 1)).toString();
            // end is 0-based, so end + 2 is the 1-based position just after the separator.
            position = int(end) + 2;
            return;
        }
        if (start <= length) token = QStringView(s).mid(start - 1).toString();
        else token.clear();
        position = length + 1;
        return;
    }
    bool inQuotes = false;
    bool wasQuoted = false;
    while (position <= length) {
        const QChar c = s.at(position - 1);
        if (quoted && c == quote) {
            if (position == start) {
                inQuotes = wasQuoted = true;
            } else if (position < length && s.at(position) == quote) {
                ++position; // a doubled quote stays inside the token
            } else {
                inQuotes = false;
            }
        }
        // The character is read again because a doubled quote may have moved position forward.
        if (s.at(position - 1) == separator && !inQuotes) {
            const QStringView raw = QStringView(s).mid(start - 1, position - start);
            token = wasQuoted ? unquote(raw) : raw.toString();
            ++position;
            return;
        }
        ++position;
    }
    if (start <= length) {
        const QStringView raw = QStringView(s).mid(start - 1);
        token = wasQuoted ? unquote(raw) : raw.toString();
    } else {
        token.clear();
    }
    position = length + 1;
}
