#include "SqlParams.h"

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

int lineOf(const QString &sql, int pos) { return int(sql.left(pos).count(QLatin1Char('\n'))) + 1; }

// What Qt's own placeholder scan would take for a placeholder: '?' or ':'
// followed by a letter, digit or '_' (and not after another ':').
bool driverWouldMisread(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('?')) return true;
        if (c == QLatin1Char(':') && i + 1 < text.size() && isNameChar(text.at(i + 1)) &&
            (i == 0 || text.at(i - 1) != QLatin1Char(':')))
            return true;
    }
    return false;
}

// How a server reads the text: which quotes take backslash escapes, which
// comments nest, which characters open a quoted run. A dialect's servers can
// be set to read it in more than one way (standard_conforming_strings,
// NO_BACKSLASH_ESCAPES, ANSI_QUOTES), so checks of a text's structure run
// over every reading that the dialect allows.
struct Reading {
    bool backslashSingle = false; // '..' takes backslash escapes
    bool backslashDouble = false; // ".." takes backslash escapes
    bool eStrings = false;        // E'..' takes backslash escapes
    bool nestedComments = false;
    bool dollarQuotes = false;
    bool hashComments = false;
    bool brackets = false; // [..] is a quoted name
};

Reading defaultReading(SqlDialect dialect)
{
    Reading r;
    switch (dialect) {
    case SqlDialect::PostgreSQL:
        r.eStrings = r.nestedComments = r.dollarQuotes = true;
        break;
    case SqlDialect::MySQL:
        r.backslashSingle = r.backslashDouble = r.hashComments = true;
        break;
    case SqlDialect::Generic:
        r.dollarQuotes = r.brackets = true;
        break;
    default:
        r.brackets = true;
        break;
    }
    return r;
}

QList<Reading> readingsOf(SqlDialect dialect)
{
    Reading r = defaultReading(dialect);
    switch (dialect) {
    case SqlDialect::PostgreSQL: {
        // standard_conforming_strings off: backslashes escape in '..' too.
        Reading off = r;
        off.backslashSingle = true;
        return {r, off};
    }
    case SqlDialect::MySQL: {
        // ANSI_QUOTES makes ".." a name; NO_BACKSLASH_ESCAPES drops escapes.
        Reading ansi = r;
        ansi.backslashDouble = false;
        Reading plain = ansi;
        plain.backslashSingle = false;
        return {r, ansi, plain};
    }
    case SqlDialect::SQLite:
    case SqlDialect::Firebird:
        return {r};
    case SqlDialect::Generic:
    case SqlDialect::Odbc:
        break;
    }
    // The database behind the text is not known: every dialect's readings.
    QList<Reading> all = readingsOf(SqlDialect::PostgreSQL) + readingsOf(SqlDialect::MySQL);
    all << defaultReading(SqlDialect::SQLite) << Reading();
    return all;
}

class Scanner {
public:
    Scanner(const QString &sql, SqlDialect dialect)
        : s(sql), n(int(sql.size())), dialect(dialect), reading(defaultReading(dialect))
    {
    }
    Scanner(const QString &sql, SqlDialect dialect, const Reading &reading)
        : s(sql), n(int(sql.size())), dialect(dialect), reading(reading)
    {
    }

    SqlParamScan run()
    {
        out.reserve(n);
        int i = 0;
        bool separated = false; // a ";" stood since the last statement text
        while (i < n && result.error.isEmpty()) {
            const int start = i;
            comment = false;
            i = step(i);
            if (comment) continue;
            if (i == start + 1 && s.at(start) == QLatin1Char(';')) {
                separated = result.semicolons = true;
                continue;
            }
            for (int k = start; k < i; ++k) {
                if (s.at(k).isSpace()) continue;
                result.empty = false;
                if (separated) result.severalStatements = true;
                break;
            }
        }
        result.positional = out;
        if (result.error.isEmpty() && !result.markers.isEmpty()) {
            if (strayQuestionMark >= 0)
                result.error = QStringLiteral("The statement uses both '?' (line %1) and :name parameters; "
                                              "use :name parameters only")
                                   .arg(lineOf(s, strayQuestionMark));
            else if (misreadBlock >= 0)
                result.error = QStringLiteral("The quoted block at line %1 holds ':' or '?', which the database "
                                              "driver would take for a parameter of this statement")
                                   .arg(lineOf(s, misreadBlock));
        }
        return result;
    }

private:
    QChar at(int i) const { return i < n ? s.at(i) : QChar(); }

    void unterminated(const char *what, int start)
    {
        result.error = QStringLiteral("Unterminated %1 starting at line %2").arg(QLatin1String(what)).arg(lineOf(s, start));
        out += QStringView(s).mid(start);
    }

    // A quoted run from start, closed by `close`; a doubled close character
    // stands for itself. backslash: a backslash escapes the next character.
    int quoted(int start, QChar close, bool backslash, const char *what)
    {
        int i = start + 1;
        while (i < n) {
            const QChar c = s.at(i);
            if (backslash && c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == close) {
                if (at(i + 1) == close) {
                    i += 2;
                    continue;
                }
                out += QStringView(s).mid(start, i + 1 - start);
                return i + 1;
            }
            ++i;
        }
        unterminated(what, start);
        return n;
    }

    // Comments may be changed freely: characters the driver would misread
    // become blanks.
    void appendComment(int start, int end)
    {
        comment = true;
        result.comments = true;
        const QStringView text = QStringView(s).mid(start, end - start);
        // Executable comments and optimizer hints are instructions, not notes.
        const bool instruction = text.startsWith(QLatin1String("/*!")) || text.startsWith(QLatin1String("/*M!")) ||
                                 text.startsWith(QLatin1String("/*+"));
        if (instruction) {
            // MySQL runs what an executable comment holds.
            if (text.contains(QLatin1Char(';'))) result.severalStatements = true;
            if (driverWouldMisread(text.toString()) && misreadBlock < 0) misreadBlock = start;
            out += text;
            return;
        }
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            out += (c == QLatin1Char('?') || c == QLatin1Char(':')) ? QLatin1Char(' ') : c;
        }
    }

    int lineComment(int start)
    {
        int end = start;
        while (end < n && s.at(end) != QLatin1Char('\n')) ++end;
        appendComment(start, end);
        return end;
    }

    int blockComment(int start)
    {
        // PostgreSQL nests block comments; the others end at the first */.
        const bool nests = reading.nestedComments;
        int depth = 1;
        int i = start + 2;
        while (i < n) {
            if (s.at(i) == QLatin1Char('*') && at(i + 1) == QLatin1Char('/')) {
                i += 2;
                if (--depth == 0) {
                    appendComment(start, i);
                    return i;
                }
                continue;
            }
            if (nests && s.at(i) == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                ++depth;
                i += 2;
                continue;
            }
            ++i;
        }
        unterminated("comment", start);
        return n;
    }

    // $tag$ ... $tag$; answers -1 when start does not open a dollar block.
    int dollarBlock(int start)
    {
        if (start > 0 && (isNameChar(s.at(start - 1)) || s.at(start - 1) == QLatin1Char('$'))) return -1;
        int i = start + 1;
        if (i < n && isNameStart(s.at(i))) {
            while (i < n && isNameChar(s.at(i))) ++i;
        }
        if (at(i) != QLatin1Char('$')) return -1;
        const QString tag = s.mid(start, i + 1 - start);
        const int bodyStart = i + 1;
        const int close = int(s.indexOf(tag, bodyStart));
        if (close < 0) {
            unterminated("dollar-quoted block", start);
            return n;
        }
        const int end = close + int(tag.size());
        if (driverWouldMisread(s.mid(bodyStart, close - bodyStart)) && misreadBlock < 0) misreadBlock = start;
        out += QStringView(s).mid(start, end - start);
        return end;
    }

    int step(int i)
    {
        const QChar c = s.at(i);
        const bool mysql = dialect == SqlDialect::MySQL;
        switch (c.unicode()) {
        case '\'': {
            // PostgreSQL's E'..' literals take backslash escapes.
            const bool eString = reading.eStrings && i > 0 &&
                                 (s.at(i - 1) == QLatin1Char('E') || s.at(i - 1) == QLatin1Char('e')) &&
                                 (i < 2 || !isNameChar(s.at(i - 2)));
            return quoted(i, c, reading.backslashSingle || eString, "string literal");
        }
        case '"':
            return quoted(i, c, reading.backslashDouble, mysql ? "string literal" : "quoted identifier");
        case '`':
            return quoted(i, c, false, "quoted identifier");
        case '[':
            if (reading.brackets) return quoted(i, QLatin1Char(']'), false, "bracketed identifier");
            break;
        case '-':
            if (at(i + 1) == QLatin1Char('-')) return lineComment(i);
            break;
        case '#':
            if (reading.hashComments) return lineComment(i);
            break;
        case '/':
            if (at(i + 1) == QLatin1Char('*')) return blockComment(i);
            break;
        case '$':
            if (reading.dollarQuotes) {
                const int end = dollarBlock(i);
                if (end >= 0) return end;
            }
            break;
        case '(':
            ++result.depth;
            break;
        case ')':
            result.lowestDepth = qMin(result.lowestDepth, --result.depth);
            break;
        case '?':
            if (strayQuestionMark < 0) strayQuestionMark = i;
            break;
        case ':':
            if (at(i + 1) == QLatin1Char(':')) {
                // A cast (::) or more colons: never a marker.
                int j = i;
                while (j < n && s.at(j) == QLatin1Char(':')) ++j;
                out += QStringView(s).mid(i, j - i);
                return j;
            }
            if (i + 1 < n && isNameStart(s.at(i + 1))) {
                int j = i + 2;
                while (j < n && isNameChar(s.at(j))) ++j;
                result.markers.append(SqlParamMarker{s.mid(i + 1, j - i - 1), i, j - i});
                out += QLatin1Char('?');
                return j;
            }
            break;
        default:
            break;
        }
        out += c;
        return i + 1;
    }

    const QString &s;
    const int n;
    const SqlDialect dialect;
    const Reading reading;
    QString out;
    SqlParamScan result;
    int strayQuestionMark = -1;
    int misreadBlock = -1;
    bool comment = false; // the last step read a comment
};

} // namespace

SqlDialect sqlDialectOfDriver(const QString &driverName)
{
    const QString d = driverName.toUpper();
    if (d == QLatin1String("QPSQL")) return SqlDialect::PostgreSQL;
    if (d == QLatin1String("QMYSQL") || d == QLatin1String("QMARIADB")) return SqlDialect::MySQL;
    if (d == QLatin1String("QSQLITE")) return SqlDialect::SQLite;
    if (d == QLatin1String("QIBASE")) return SqlDialect::Firebird;
    if (d == QLatin1String("QODBC")) return SqlDialect::Odbc;
    return SqlDialect::Generic;
}

QStringList SqlParamScan::names() const
{
    QStringList list;
    for (const SqlParamMarker &m : markers) list << m.name;
    return list;
}

QStringList SqlParamScan::distinctNames() const
{
    QStringList list;
    for (const SqlParamMarker &m : markers)
        if (!list.contains(m.name)) list << m.name;
    return list;
}

SqlParamScan scanSqlParams(const QString &sql, SqlDialect dialect) { return Scanner(sql, dialect).run(); }

bool sqlHoldsSeveralStatements(const QString &sql, SqlDialect dialect)
{
    for (const Reading &reading : readingsOf(dialect))
        if (Scanner(sql, dialect, reading).run().severalStatements) return true;
    return false;
}

QString sqlConditionError(const QString &condition, SqlDialect dialect)
{
    const QList<Reading> readings = readingsOf(dialect);
    for (int i = 0; i < readings.size(); ++i) {
        const SqlParamScan scan = Scanner(condition, dialect, readings.at(i)).run();
        // What the text does before it ends, on any reading: a ")" that
        // closes the WHERE's parenthesis, a ";" or a comment could let the
        // rest of the text act outside the condition.
        if (scan.lowestDepth < 0) return QStringLiteral("The condition closes a parenthesis it did not open");
        if (scan.semicolons) return QStringLiteral("A condition cannot hold \";\"");
        if (scan.comments) return QStringLiteral("A condition cannot hold comments");
        // An unterminated literal or a parenthesis left open on another
        // reading takes the closing parenthesis in with it: a syntax error
        // there, nothing more. On the dialect's own reading it is reported.
        if (i > 0) continue;
        if (!scan.ok()) return scan.error;
        if (scan.depth > 0) return QStringLiteral("The condition leaves a parenthesis open");
    }
    return QString();
}
