#include "sql/SqlStatements.h"

#include "SqlParams.h"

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

bool wordIs(const QString &s, const SqlWord &w, QLatin1String keyword)
{
    return QStringView(s).mid(w.position, w.length).compare(keyword, Qt::CaseInsensitive) == 0;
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

namespace {

// A statement's words, read once, with the questions the kind rules ask.
struct StatementWords {
    explicit StatementWords(const QString &statement) : s(statement), words(SqlWords(statement)) {}

    const QString &s;
    const QList<SqlWord> words;

    int count() const { return int(words.size()); }
    bool is(int i, QLatin1String keyword) const { return i >= 0 && i < count() && wordIs(s, words.at(i), keyword); }
    bool isAny(int i, std::initializer_list<QLatin1String> keywords) const
    {
        for (QLatin1String k : keywords)
            if (is(i, k)) return true;
        return false;
    }
    // A word at the statement's own level, not part of a qualified name.
    bool topLevel(int i) const { return words.at(i).depth == 0 && !words.at(i).qualified; }
    // The first top-level word from `from` on that is one of the keywords; -1.
    int findTopLevel(int from, std::initializer_list<QLatin1String> keywords) const
    {
        for (int i = from; i < count(); ++i)
            if (topLevel(i) && isAny(i, keywords)) return i;
        return -1;
    }
    // The SELECT at word i reads rows: no INTO stands before its first FROM.
    bool selectReads(int i) const
    {
        for (int j = i + 1; j < count(); ++j) {
            if (!topLevel(j)) continue;
            if (is(j, QLatin1String("FROM"))) return true;
            if (is(j, QLatin1String("INTO"))) return false;
        }
        return true;
    }
    // The main statement of a WITH: the first statement word outside the
    // common table expressions (their bodies stand in parentheses).
    int withMain() const
    {
        return findTopLevel(1, {QLatin1String("SELECT"), QLatin1String("VALUES"), QLatin1String("INSERT"),
                                QLatin1String("UPDATE"), QLatin1String("DELETE"), QLatin1String("MERGE"),
                                QLatin1String("REPLACE")});
    }
    // The statement EXPLAIN explains: its first statement word.
    int explained() const
    {
        return findTopLevel(1, {QLatin1String("SELECT"), QLatin1String("WITH"), QLatin1String("VALUES"),
                                QLatin1String("TABLE"), QLatin1String("INSERT"), QLatin1String("UPDATE"),
                                QLatin1String("DELETE"), QLatin1String("MERGE"), QLatin1String("REPLACE"),
                                QLatin1String("CREATE"), QLatin1String("EXECUTE"), QLatin1String("DECLARE")});
    }
    // Where a PRAGMA's name ends: past "schema." when there is one.
    int pragmaName() const { return count() > 2 && words.at(2).qualified ? 2 : 1; }
    // The first character of plain text after word i that is not a blank.
    QChar codeAfter(int i) const
    {
        const QBitArray mask = SqlCodeMask(s);
        for (int k = words.at(i).position + words.at(i).length; k < s.size(); ++k)
            if (mask.testBit(k) && !s.at(k).isSpace()) return s.at(k);
        return QChar();
    }
};

} // namespace

TStatementKind StatementKind(const QString &statement)
{
    const StatementWords w(statement);
    if (w.count() == 0 || !w.topLevel(0)) return TStatementKind::Command;
    if (w.is(0, QLatin1String("IMPORT"))) return TStatementKind::Import;
    bool query = false;
    if (w.is(0, QLatin1String("SELECT"))) {
        query = w.selectReads(0);
    } else if (w.is(0, QLatin1String("WITH"))) {
        const int main = w.withMain();
        query = w.is(main, QLatin1String("VALUES")) || (w.is(main, QLatin1String("SELECT")) && w.selectReads(main));
    } else if (w.is(0, QLatin1String("EXPLAIN"))) {
        query = !w.is(1, QLatin1String("PLAN"));
    } else if (w.is(0, QLatin1String("PRAGMA"))) {
        query = w.count() > 1 && w.codeAfter(w.pragmaName()) != QLatin1Char('=');
    } else {
        query = w.isAny(0, {QLatin1String("VALUES"), QLatin1String("SHOW"), QLatin1String("DESCRIBE"),
                            QLatin1String("DESC")});
    }
    return query ? TStatementKind::Query : TStatementKind::Command;
}

bool IsSelectStatement(const QString &statement) { return StatementKind(statement) == TStatementKind::Query; }

bool IsImportStatement(const QString &statement) { return StatementKind(statement) == TStatementKind::Import; }

bool QueryChangesData(const QString &statement)
{
    const StatementWords w(statement);
    if (w.count() == 0) return false;
    if (w.is(0, QLatin1String("WITH"))) {
        // Also inside the parentheses: PostgreSQL runs a data-modifying
        // common table expression whatever the main statement reads.
        for (int i = 1; i < w.count(); ++i) {
            if (w.words.at(i).qualified) continue;
            if (w.isAny(i, {QLatin1String("INSERT"), QLatin1String("DELETE"), QLatin1String("MERGE")})) return true;
            // FOR UPDATE and FOR NO KEY UPDATE only lock rows.
            if (w.is(i, QLatin1String("UPDATE")) && !w.isAny(i - 1, {QLatin1String("FOR"), QLatin1String("KEY")}))
                return true;
        }
        return false;
    }
    if (w.is(0, QLatin1String("EXPLAIN"))) {
        // EXPLAIN ANALYZE runs the statement it explains.
        const int target = w.explained();
        bool analyze = false;
        for (int i = 1; i < (target < 0 ? w.count() : target); ++i)
            analyze = analyze || w.isAny(i, {QLatin1String("ANALYZE"), QLatin1String("ANALYSE")});
        if (!analyze) return false;
        if (target < 0) return true;
        const QString inner = statement.mid(w.words.at(target).position);
        return StatementKind(inner) != TStatementKind::Query || QueryChangesData(inner);
    }
    if (w.is(0, QLatin1String("PRAGMA")) && w.count() > 1) {
        const int name = w.pragmaName();
        // These answer what is in the file and change nothing, with an
        // argument or without.
        if (w.isAny(name, {QLatin1String("table_info"), QLatin1String("table_xinfo"), QLatin1String("table_list"),
                           QLatin1String("index_info"), QLatin1String("index_xinfo"), QLatin1String("index_list"),
                           QLatin1String("foreign_key_list"), QLatin1String("foreign_key_check"),
                           QLatin1String("integrity_check"), QLatin1String("quick_check"),
                           QLatin1String("database_list"), QLatin1String("collation_list"),
                           QLatin1String("function_list"), QLatin1String("module_list"),
                           QLatin1String("pragma_list"), QLatin1String("compile_options")}))
            return false;
        // Without an argument a pragma reads its setting, but these work on
        // the file.
        if (w.isAny(name, {QLatin1String("optimize"), QLatin1String("incremental_vacuum"),
                           QLatin1String("shrink_memory"), QLatin1String("wal_checkpoint")}))
            return true;
        return !w.codeAfter(name).isNull();
    }
    return false;
}

bool OnlySelectStatements(const QString &text)
{
    // Each piece as the run sends it. A piece with a second statement after
    // a ";" on its line is no query, whatever its first word; the database
    // is not known here, so every dialect's way of reading quotes counts.
    for (const QString &statement : SplitStatements(TextLines(text)))
        if (!IsSelectStatement(statement) || QueryChangesData(statement) ||
            sqlHoldsSeveralStatements(statement, SqlDialect::Generic))
            return false;
    return true;
}
