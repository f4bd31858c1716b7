// Statements of a query run: splitting the editor's lines, telling SELECT and
// IMPORT statements from commands, and cutting the clauses of IMPORT.
#include <QRandomGenerator>
#include <QtTest>

#include "dataset/SqlSelectSource.h"
#include "sql/ImportStatement.h"
#include "sql/SqlStatements.h"

namespace {
// Line ending that SplitStatements puts after every kept line, so each expected statement below is
// built by appending it.
const QString CRLF = QStringLiteral("\r\n");

// Runs ParseImportStatement and returns the message of the Exception it throws, or an empty string
// when the statement parses. A statement that parses therefore never matches an expected error
// message in importErrors.
QString failure(const QString &statement)
{
    try {
        ParseImportStatement(statement);
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}
} // namespace

class tst_Statements : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void textLines();
    void kinds_data();
    void kinds();
    void onlyQueriesRunUnasked_data();
    void onlyQueriesRunUnasked();
    void importClauses_data();
    void importClauses();
    void importErrors_data();
    void importErrors();
    void hostileInput();
};

// Each row pairs editor lines with the statements SplitStatements must return. Kept lines are
// trimmed and end in CRLF. A line ending in a semicolon, or a line that is just GO in any letter
// case, closes a statement. Whole-line comments and blank lines are dropped.
void tst_Statements::split_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("two selects with semicolons")
        << QStringList{"SELECT 1;", "SELECT 2;"} << QStringList{"SELECT 1" + CRLF, "SELECT 2" + CRLF};
    // "SELECT 1;" closes the first statement. The GO then closes one that has no lines. That gives
    // an empty string rather than nothing.
    QTest::newRow("semicolon then GO gives an empty statement")
        << QStringList{"SELECT 1;", "GO"} << QStringList{"SELECT 1" + CRLF, ""};
    QTest::newRow("go in any letter case")
        << QStringList{"select a from t", "go", "select b from t"}
        << QStringList{"select a from t" + CRLF, "select b from t" + CRLF};
    // A line starting with "--" disappears entirely, while a "--" after text on a line stays part
    // of that line.
    QTest::newRow("comment lines dropped, trailing comments kept")
        << QStringList{"-- heading", "SELECT a -- the key", "FROM t"}
        << QStringList{"SELECT a -- the key" + CRLF + "FROM t" + CRLF};
    // Tabs count as blanks for trimming, and lines that trim to nothing are skipped.
    QTest::newRow("lines trimmed, blank lines skipped")
        << QStringList{"   SELECT a", "\t", "\t  FROM t  \t", ""} << QStringList{"SELECT a" + CRLF + "FROM t" + CRLF};
    // The lone ";" is kept as an empty line once its semicolon is taken off. The statement
    // therefore ends in two CRLFs.
    QTest::newRow("a lone semicolon closes with an empty line")
        << QStringList{"UPDATE t SET a = 1", ";"} << QStringList{"UPDATE t SET a = 1" + CRLF + CRLF};
    // Input with nothing but comment lines gives an empty list, not one empty statement.
    QTest::newRow("nothing but comments") << QStringList{"-- a", "--b"} << QStringList{};
    // Only a semicolon at the very end of a line splits. Semicolons inside a line, even before a
    // second statement, stay text of one statement.
    QTest::newRow("semicolon only at the end of a line")
        << QStringList{"SELECT ';' AS x; SELECT 2"} << QStringList{"SELECT ';' AS x; SELECT 2" + CRLF};
    // GO splits only as a whole line; as a word inside a line it is ordinary text.
    QTest::newRow("GO inside a line is text") << QStringList{"SELECT go FROM t"} << QStringList{"SELECT go FROM t" + CRLF};
}

void tst_Statements::split()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, statements);
    // Compares the whole list, so both the count and the exact text of every statement must match.
    QCOMPARE(SplitStatements(lines), statements);
}

// TextLines splits on CRLF, LF and CR alike. An empty string gives one empty line rather than an
// empty list.
void tst_Statements::textLines()
{
    // Mixed endings in one text: each of the three kinds splits once.
    QCOMPARE(TextLines(QStringLiteral("a\r\nb\nc\rd")), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(TextLines(QString()), QStringList{QString()});
}

// Columns say whether IsSelectStatement and IsImportStatement accept the statement. The rows check
// that keywords count only as whole words outside literals, quoted or bracketed names and
// comments. They also check that an INTO before the top-level FROM turns a SELECT into a command.
void tst_Statements::kinds_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("import");

    QTest::newRow("plain select") << "SELECT * FROM t" << true << false;
    QTest::newRow("lower case") << "select a from t" << true << false;
    QTest::newRow("leading blanks and line breaks") << "\r\n  SeLeCt 1\r\n" << true << false;
    QTest::newRow("select without from") << "SELECT 1" << true << false;
    // INTO before FROM makes a SELECT that writes a table, so it is neither a select nor an
    // import.
    QTest::newRow("select into before from is a command") << "select a into b from t" << false << false;
    QTest::newRow("into after from stays a select") << "SELECT a FROM t INTO OUTFILE 'x'" << true << false;
    QTest::newRow("column named printout") << "SELECT printout FROM t" << true << false;
    QTest::newRow("column named into_date") << "SELECT into_date FROM t" << true << false;
    QTest::newRow("into inside a literal") << "SELECT 'go into' AS a FROM t" << true << false;
    QTest::newRow("into as a quoted name") << "SELECT \"into\" FROM t" << true << false;
    QTest::newRow("into in a bracketed name") << "SELECT [into] FROM t" << true << false;
    QTest::newRow("into in a comment") << "SELECT a /* into */ FROM t" << true << false;
    QTest::newRow("into in a line comment") << "SELECT a -- into\r\nFROM t" << true << false;
    // A name qualified by a table prefix is not the INTO keyword.
    QTest::newRow("qualified column named into") << "SELECT t.into FROM t" << true << false;
    // The FROM inside the parenthesized subquery is not the top-level FROM. The INTO after it
    // therefore still comes before FROM.
    QTest::newRow("from word inside a subquery") << "SELECT (SELECT max(a) FROM u) INTO x FROM t" << false << false;
    QTest::newRow("fromage is not from") << "SELECT fromage INTO x FROM t" << false << false;
    QTest::newRow("selected is not select") << "SELECTED_ROWS" << false << false;
    QTest::newRow("comment before select") << "/* report */ SELECT 1" << true << false;
    // A keyword inside a literal at the start does not make a select.
    QTest::newRow("select inside a literal") << "'SELECT 1'" << false << false;
    QTest::newRow("update") << "UPDATE t SET a = 'SELECT'" << false << false;
    QTest::newRow("import") << "IMPORT SELECT a FROM t FROM CONNECTION c INTO t FIELDS a" << false << true;
    QTest::newRow("import lower case") << "import select 1" << false << true;
    QTest::newRow("importance is not import") << "IMPORTANCE" << false << false;
    QTest::newRow("empty") << "" << false << false;
    // Dollar-quoted text hides the INTO the way a literal does.
    QTest::newRow("dollar block") << "SELECT $$ into $$ FROM t" << true << false;
    // An unterminated literal runs to the end of the text. The INTO inside it is not seen, so the
    // statement stays a select.
    QTest::newRow("unterminated literal") << "SELECT 'into FROM t" << true << false;
    // Other statements that return rows.
    QTest::newRow("with select") << "WITH x AS (SELECT 1 AS a) SELECT a FROM x" << true << false;
    // RECURSIVE, a column list and MATERIALIZED before the body are passed over to reach the main
    // SELECT.
    QTest::newRow("recursive with, column list, materialized")
        << "with recursive c (n) as materialized (select 1 union all select n + 1 from c where n < 5)\r\n"
           "select n from c"
        << true << false;
    // A WITH is classed by its main statement here, even when a body updates rows.
    // OnlySelectStatements is stricter about such bodies.
    QTest::newRow("with whose bodies update") << "WITH u AS (UPDATE t SET a = 1 RETURNING a) SELECT * FROM u" << true
                                              << false;
    QTest::newRow("with values") << "WITH x AS (SELECT 1) VALUES (1), (2)" << true << false;
    QTest::newRow("with insert is a command")
        << "WITH x AS (SELECT 1 AS a) INSERT INTO t SELECT a FROM x" << false << false;
    QTest::newRow("with update is a command") << "WITH x AS (SELECT 1) UPDATE t SET a = (SELECT 1 FROM x)" << false
                                              << false;
    QTest::newRow("with delete is a command") << "WITH x AS (SELECT 1) DELETE FROM t" << false << false;
    QTest::newRow("with select into is a command") << "WITH x AS (SELECT 1 AS a) SELECT a INTO t FROM x" << false
                                                   << false;
    // A WITH whose bodies are never followed by a main statement returns no rows.
    QTest::newRow("with and no main statement") << "WITH x AS (SELECT 1)" << false << false;
    QTest::newRow("explain") << "EXPLAIN SELECT * FROM t" << true << false;
    QTest::newRow("explain query plan") << "explain query plan select * from t" << true << false;
    // EXPLAIN returns a plan as rows whatever statement it explains.
    QTest::newRow("explain of a delete") << "EXPLAIN (FORMAT JSON) DELETE FROM t" << true << false;
    // EXPLAIN PLAN FOR is the one EXPLAIN form in these rows that counts as a command.
    QTest::newRow("explain plan for writes a table") << "EXPLAIN PLAN FOR SELECT * FROM t" << false << false;
    QTest::newRow("values") << "VALUES (1, 'a'), (2, 'b')" << true << false;
    QTest::newRow("show") << "SHOW TABLES" << true << false;
    QTest::newRow("describe") << "DESCRIBE t" << true << false;
    QTest::newRow("desc") << "desc t" << true << false;
    QTest::newRow("pragma reads a setting") << "PRAGMA user_version" << true << false;
    QTest::newRow("pragma with an argument") << "PRAGMA main.table_info(t)" << true << false;
    QTest::newRow("pragma assignment is a command") << "PRAGMA user_version = 3" << false << false;
    QTest::newRow("pragma assignment with a schema") << "PRAGMA main.cache_size=100" << false << false;
    QTest::newRow("pragma alone") << "PRAGMA" << false << false;
    QTest::newRow("showcase is not show") << "SHOWCASE t" << false << false;
    QTest::newRow("a column named values") << "UPDATE t SET \"values\" = 1" << false << false;
}

void tst_Statements::kinds()
{
    QFETCH(QString, statement);
    QFETCH(bool, select);
    QFETCH(bool, import);
    QCOMPARE(IsSelectStatement(statement), select);
    // Both predicates are checked on the same text, and no row expects both to be true.
    QCOMPARE(IsImportStatement(statement), import);
}

// The rule for running a tab without being asked (at load, as a copy):
// every statement is a query, and none changes data while it reads.
void tst_Statements::onlyQueriesRunUnasked_data()
{
    // Whether OnlySelectStatements accepts the whole text, which may hold several statements.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unasked");

    QTest::newRow("selects") << "SELECT 1;\nSELECT 2" << true;
    // Text with no statement at all is still accepted.
    QTest::newRow("nothing") << "-- only a comment" << true;
    QTest::newRow("a command after a query") << "SELECT 1;\nDELETE FROM t" << false;
    QTest::newRow("with select") << "WITH x AS (SELECT 1) SELECT * FROM x" << true;
    // FOR UPDATE and FOR NO KEY UPDATE only lock rows, so they do not count as changing data.
    QTest::newRow("with select for update locks only")
        << "WITH x AS (SELECT a FROM t FOR NO KEY UPDATE) SELECT * FROM x FOR UPDATE" << true;
    // Unlike IsSelectStatement, any WITH body that deletes, inserts or updates makes the text
    // refused, even when the main statement is a SELECT.
    QTest::newRow("with delete returning, read by a select")
        << "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << false;
    QTest::newRow("with insert in a body") << "WITH n AS (\nINSERT INTO t VALUES (1) RETURNING a\n)\nSELECT * FROM n"
                                           << false;
    QTest::newRow("with main delete") << "WITH x AS (SELECT 1) DELETE FROM t" << false;
    QTest::newRow("explain") << "EXPLAIN SELECT * FROM t" << true;
    // EXPLAIN without ANALYZE only plans, so even a DELETE under it is accepted.
    QTest::newRow("explain of a delete does not run it") << "EXPLAIN DELETE FROM t" << true;
    QTest::newRow("explain analyze of a select") << "EXPLAIN ANALYZE SELECT * FROM t" << true;
    // With ANALYZE, or ANALYSE in the options list, the explained statement really runs, so a
    // writing statement is refused.
    QTest::newRow("explain analyze runs the delete") << "EXPLAIN ANALYZE DELETE FROM t" << false;
    QTest::newRow("explain with options runs the update")
        << "EXPLAIN (ANALYSE, BUFFERS) UPDATE t SET a = 1" << false;
    QTest::newRow("explain analyze of a modifying with")
        << "EXPLAIN ANALYZE WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << false;
    QTest::newRow("values, show, describe") << "VALUES (1);\nSHOW TABLES;\nDESCRIBE t;" << true;
    QTest::newRow("pragma reading") << "PRAGMA user_version;\nPRAGMA table_info(t);" << true;
    QTest::newRow("pragma setting through parentheses") << "PRAGMA journal_mode(WAL)" << false;
    QTest::newRow("pragma assignment") << "PRAGMA user_version = 7" << false;
    QTest::newRow("pragma optimize writes statistics") << "PRAGMA optimize" << false;
    QTest::newRow("import") << "IMPORT SELECT 1 FROM CONNECTION c INTO t FIELDS a" << false;
}

void tst_Statements::onlyQueriesRunUnasked()
{
    QFETCH(QString, text);
    QFETCH(bool, unasked);
    // One statement that changes data anywhere in the text is enough to refuse the whole text.
    QCOMPARE(OnlySelectStatements(text), unasked);
}

void tst_Statements::importClauses_data()
{
    QTest::addColumn<QString>("statement");
    // Order of the expected list: SourceSelect, ConnectionName, TableName, Fields, KeyFields,
    // Mode. A KEY FIELDS or MODE clause that is left out comes back empty. MODE is upper-cased;
    // every other clause keeps its letter case and inner line breaks but loses the blanks around
    // it.
    QTest::addColumn<QStringList>("clauses"); // select, connection, table, fields, keys, mode

    QTest::newRow("all clauses")
        << "IMPORT SELECT id, name FROM src FROM CONNECTION Sales INTO dest FIELDS id, name KEY FIELDS id MODE skip"
        << QStringList{"SELECT id, name FROM src", "Sales", "dest", "id, name", "id", "SKIP"};
    QTest::newRow("without mode and keys appends")
        << "IMPORT SELECT * FROM a FROM CONNECTION c INTO b FIELDS x,y"
        << QStringList{"SELECT * FROM a", "c", "b", "x,y", "", ""};
    // KEY FIELDS is optional before MODE.
    QTest::newRow("fields followed directly by mode")
        << "IMPORT SELECT * FROM a FROM CONNECTION c INTO b FIELDS x MODE Overwrite"
        << QStringList{"SELECT * FROM a", "c", "b", "x", "", "OVERWRITE"};
    QTest::newRow("literal keeps its letter case")
        << "IMPORT SELECT * FROM people WHERE name = 'Smith' FROM CONNECTION Src INTO \"People\" FIELDS Id"
        << QStringList{"SELECT * FROM people WHERE name = 'Smith'", "Src", "\"People\"", "Id", "", ""};
    // Keywords match in any letter case. Line breaks inside a clause survive, while those around
    // clause boundaries are removed.
    QTest::newRow("lower-case keywords over several lines")
        << "import select a\r\nfrom t\r\nfrom connection\r\nOther\r\ninto T2\r\nfields A\r\nkey fields\r\nA\r\nmode delete"
        << QStringList{"select a\r\nfrom t", "Other", "T2", "A", "A", "DELETE"};
    // A lone LF parts FROM and CONNECTION just as a blank does.
    QTest::newRow("line feeds alone part keywords too")
        << "IMPORT SELECT 1\nFROM\nCONNECTION c\nINTO t\nFIELDS a"
        << QStringList{"SELECT 1", "c", "t", "a", "", ""};
    // Words that name clauses inside the source select list do not end the select.
    QTest::newRow("source select uses the words mode and fields")
        << "IMPORT SELECT mode, fields FROM cfg FROM CONNECTION c INTO t FIELDS m, f"
        << QStringList{"SELECT mode, fields FROM cfg", "c", "t", "m, f", "", ""};
    QTest::newRow("keywords inside literals do not count")
        << "IMPORT SELECT 'x INTO y FIELDS z MODE w' AS a FROM t FROM CONNECTION c INTO d FIELDS a"
        << QStringList{"SELECT 'x INTO y FIELDS z MODE w' AS a FROM t", "c", "d", "a", "", ""};
    // The line break after a "--" comment is kept, so the FROM on the next line is not swallowed
    // by the comment.
    QTest::newRow("a comment keeps its line break")
        << "IMPORT SELECT a -- the id\r\nFROM t FROM CONNECTION c INTO d FIELDS a"
        << QStringList{"SELECT a -- the id\r\nFROM t", "c", "d", "a", "", ""};
    // MODE values are not checked against a known set; any word is upper-cased and passed on.
    QTest::newRow("unknown mode is passed on upper-cased")
        << "IMPORT SELECT 1 FROM CONNECTION c INTO d FIELDS a MODE replace"
        << QStringList{"SELECT 1", "c", "d", "a", "", "REPLACE"};
    // A tab is not taken as a separator before MODE. "\tMODE SKIP" stays part of the fields
    // clause, and Mode stays empty.
    QTest::newRow("tab is no blank")
        << "IMPORT SELECT 1 FROM CONNECTION c INTO d FIELDS a\tMODE SKIP"
        << QStringList{"SELECT 1", "c", "d", "a\tMODE SKIP", "", ""};
}

void tst_Statements::importClauses()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, clauses);
    const TImportStatement s = ParseImportStatement(statement);
    QCOMPARE((QStringList{s.SourceSelect, s.ConnectionName, s.TableName, s.Fields, s.KeyFields, s.Mode}), clauses);
}

void tst_Statements::importErrors_data()
{
    QTest::addColumn<QString>("statement");
    // The exact message the parse throws for each missing or malformed clause.
    QTest::addColumn<QString>("message");

    QTest::newRow("no connection clause")
        << "IMPORT SELECT 1 INTO d FIELDS a" << "Can't find FROM CONNECTION keyword.";
    // FROM and CONNECTION must be parted by exactly one blank or line break. With two blanks the
    // phrase is not found.
    QTest::newRow("two blanks between FROM and CONNECTION")
        << "IMPORT SELECT 1 FROM  CONNECTION c INTO d FIELDS a" << "Can't find FROM CONNECTION keyword.";
    QTest::newRow("no INTO") << "IMPORT SELECT 1 FROM CONNECTION c FIELDS a" << "Can't find INTO keyword.";
    QTest::newRow("no FIELDS") << "IMPORT SELECT 1 FROM CONNECTION c INTO d" << "Can't find FIELDS keyword.";
    // KEY FIELDS without a following MODE is refused.
    QTest::newRow("key fields without mode")
        << "IMPORT SELECT 1 FROM CONNECTION c INTO d FIELDS a KEY FIELDS a" << "Can't find MODE keyword.";
    QTest::newRow("no IMPORT") << "SELECT 1 FROM CONNECTION c INTO d FIELDS a" << "Can't find IMPORT keyword.";
    // A keyword glued to the next word is not found.
    QTest::newRow("keyword glued to text") << "IMPORT SELECT 1 FROM CONNECTION c INTO d FIELDSa" << "Can't find FIELDS keyword.";
    // The clauses sit inside a literal that never closes, so none of them counts.
    QTest::newRow("connection clause only in a literal")
        << "IMPORT SELECT ' FROM CONNECTION c INTO d FIELDS a'" << "Can't find FROM CONNECTION keyword.";
}

void tst_Statements::importErrors()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QCOMPARE(failure(statement), message);
}

// Random texts built from the statements' own pieces: every one either
// parses or fails with a message, never crashes or hangs.
void tst_Statements::hostileInput()
{
    // Pieces include keywords, every quote and comment opener and closer, each line ending, a NUL
    // and a non-ASCII letter. Random joins therefore hit unterminated quotes, comments and dollar
    // blocks.
    const QStringList pieces{"IMPORT", "FROM", "WITH", "*", ",", "AS", "t", "#", "\\", "EXPLAIN", "ANALYZE", "PRAGMA", "=", ".", "CONNECTION", "INTO", "FIELDS", "KEY", "MODE", "SELECT", " ", " ",
                             "\r\n", "\r", "\n", "'", "\"", "[", "]", "`", "--", "/*", "*/", "$$", "$a$", "(", ")",
                             ";", "GO", "x", "\t", QString(QChar(0)), QStringLiteral("\u00e9")};
    // The fixed seed builds the same 3000 texts on every run, so a failure repeats.
    QRandomGenerator rng(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // bounded(1, 40) gives 1 to 39 pieces per text.
        const int count = int(rng.bounded(1, 40));
        for (int i = 0; i < count; ++i) text += pieces.at(int(rng.bounded(int(pieces.size()))));
        try {
            ParseImportStatement(text);
        } catch (const Exception &e) {
            // Any message thrown must be one of the "Can't find" forms. An exception of another
            // type is not caught here and fails the test.
            QVERIFY(e.message().startsWith(QLatin1String("Can't find ")));
        }
        // Results are ignored; each call only has to return.
        IsSelectStatement(text);
        IsImportStatement(text);
        QueryChangesData(text);
        // The select-source finder runs under each of three dialects, and its result is fed to
        // sqlSelectColumns with two column names.
        for (SqlDialect dialect : {SqlDialect::Generic, SqlDialect::PostgreSQL, SqlDialect::MySQL}) {
            const SqlSelectSource source = findSqlSelectSource(text, dialect);
            sqlSelectColumns(source, {"a", "b"});
        }
        // Splitting runs on the same text cut into lines, as the editor's lines would be.
        SplitStatements(TextLines(text));
    }
}

QTEST_MAIN(tst_Statements)
#include "tst_statements.moc"
