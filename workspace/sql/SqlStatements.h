#pragma once
// The statements of a query run: cutting the editor's lines into statements,
// and telling the statements that return rows and IMPORT statements from the
// other commands.
//
// Kinds are told by the words of the statement as the database reads them
// (SqlWords): words in literals, quoted names and comments do not count, nor
// does a word that is the second part of a qualified name (t.into).

#include <QString>
#include <QStringList>

#include "SqlWords.h"

// The statements of the lines, in order. Lines are trimmed; a line ending
// with ";" closes the statement with the line (without the ";"); a line "GO"
// (any letter case) closes the statement before it, also an empty one; lines
// beginning with "--" are dropped. A statement's text is its lines, each
// followed by CR LF.
QStringList SplitStatements(const QStringList &lines);

// The lines of an editor text, whatever its line breaks.
QStringList TextLines(const QString &text);

// What a statement of a query run is, by its words:
//  - Query, a statement that returns rows, run into the grid:
//    SELECT, unless an INTO stands before its first FROM at the statement's
//    own level (SELECT ... INTO ... FROM creates or fills a table);
//    WITH whose main statement (the first SELECT, VALUES, INSERT, UPDATE,
//    DELETE, MERGE or REPLACE outside the parentheses of its common table
//    expressions) is such a SELECT or VALUES;
//    EXPLAIN (but not Oracle's EXPLAIN PLAN, which writes a table);
//    VALUES, SHOW, DESCRIBE and DESC;
//    PRAGMA without an assignment ("PRAGMA x = y" answers nothing);
//  - Import, a statement whose first word is IMPORT;
//  - Command, anything else (also WITH ... INSERT/UPDATE/DELETE).
enum class TStatementKind { Query, Import, Command };
TStatementKind StatementKind(const QString &statement);

// StatementKind is Query.
bool IsSelectStatement(const QString &statement);
// StatementKind is Import.
bool IsImportStatement(const QString &statement);

// A query that may change the database as it runs: a WITH holding INSERT,
// UPDATE, DELETE or MERGE; EXPLAIN ANALYZE of anything but such a query; a
// PRAGMA with an argument other than one of SQLite's listing pragmas, or one
// of those that rewrite the file or its statistics. The run shows its rows
// like any query's, but a tab never runs it unasked.
bool QueryChangesData(const QString &statement);

// Whether every statement of an editor text, cut as the run cuts it, is a
// query that changes nothing and holds nothing after a ";" (true when it
// holds no statement): only such a text runs without being asked to, when a
// tab is loaded or copied.
bool OnlySelectStatements(const QString &text);
