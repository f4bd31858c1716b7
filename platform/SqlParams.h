#pragma once
// Finding the :name parameters of an SQL statement and rewriting it for the
// Qt Sql drivers.
//
// A marker is ':' followed by a letter or '_' and then letters, digits or
// '_', outside string literals ('..'), quoted identifiers ("..", `..`, [..]),
// comments (-- to the end of the line, /* .. */) and PostgreSQL dollar-quoted
// blocks ($$..$$, $tag$..$tag$); '::' (a cast) and ':=' are no markers.
//
// Qt 6.4 cannot list a statement's parameters and, when it prepares a
// statement, takes ':name' and '?' inside comments and dollar blocks for
// placeholders too. So the driver gets the statement with every marker
// replaced by '?' and the values are bound by position, one per marker in
// `names` order (a name used twice is bound twice). Comments that would
// mislead the driver's own scan are blanked in that text; a dollar block or
// a quoted identifier it would misread makes the scan fail with an error
// instead of sending a statement that means something else.

#include <QList>
#include <QString>
#include <QStringList>

enum class SqlDialect {
    Generic,
    PostgreSQL, // dollar-quoted blocks; [..] is an array subscript, not a name
    MySQL,      // backslash escapes in literals; # starts a line comment
    SQLite,
    Firebird,
    Odbc,
};

// The dialect of a Qt Sql driver name (QPSQL, QMYSQL, QMARIADB, QSQLITE,
// QIBASE, QODBC); Generic for others.
SqlDialect sqlDialectOfDriver(const QString &driverName);

struct SqlParamMarker {
    QString name;     // without the colon, as written
    int position = 0; // offset of the colon in the statement
    int length = 0;   // colon and name
};

struct SqlParamScan {
    // Markers in order of appearance, repeats kept.
    QList<SqlParamMarker> markers;
    // The statement for the driver: markers replaced by '?'.
    QString positional;
    // Empty when the statement can be used. Otherwise what is wrong: an
    // unterminated literal, identifier, comment or dollar block (the markers
    // before it are still listed), or a text the driver would misread.
    QString error;
    // True when the text holds nothing but blanks, comments and semicolons:
    // no statement at all, which the drivers report in ways of their own.
    bool empty = true;
    // The text's structure outside literals, quoted names and comments:
    // a ";" followed by more statement text (or one inside an executable
    // comment), any ";" at all, any comment, and the nesting of parentheses
    // at the end and at its lowest (below 0: a ")" closes a parenthesis
    // opened before the text).
    bool severalStatements = false;
    bool semicolons = false;
    bool comments = false;
    int depth = 0;
    int lowestDepth = 0;

    bool ok() const { return error.isEmpty(); }
    // Names in order of appearance, repeats kept.
    QStringList names() const;
    // Names in order of first appearance, each once (exact comparison).
    QStringList distinctNames() const;
};

SqlParamScan scanSqlParams(const QString &sql, SqlDialect dialect = SqlDialect::Generic);

// What is sent as one query must be one statement. A server can be set to
// read quotes in more than one way (PostgreSQL's standard_conforming_strings,
// MySQL's NO_BACKSLASH_ESCAPES and ANSI_QUOTES), so these checks hold on
// every reading the dialect allows; Generic and Odbc stand for any dialect.
//
// Whether the text holds more than one statement on some reading: a ";"
// outside literals, names and comments followed by more statement text.
bool sqlHoldsSeveralStatements(const QString &sql, SqlDialect dialect);
// Why the text cannot be placed inside "WHERE (" and ")" as one condition
// (a ")" that closes the outer parenthesis, one left open, a ";", a comment,
// an unterminated literal); empty when it can.
QString sqlConditionError(const QString &condition, SqlDialect dialect);
