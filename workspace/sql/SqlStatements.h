#pragma once
// The statements of a query run: cutting the editor's lines into statements,
// and telling a SELECT and an IMPORT statement from the other commands.
//
// Kinds are told by the words of the statement as the database reads them:
// words inside string literals ('..'), quoted identifiers ("..", `..`, [..]),
// comments (-- to the end of the line, /* .. */) and dollar-quoted blocks
// ($$..$$, $tag$..$tag$) do not count, nor does a word that is the second
// part of a qualified name (t.into).

#include <QBitArray>
#include <QList>
#include <QString>
#include <QStringList>

// The statements of the lines, in order. Lines are trimmed; a line ending
// with ";" closes the statement with the line (without the ";"); a line "GO"
// (any letter case) closes the statement before it, also an empty one; lines
// beginning with "--" are dropped. A statement's text is its lines, each
// followed by CR LF.
QStringList SplitStatements(const QStringList &lines);

// The lines of an editor text, whatever its line breaks.
QStringList TextLines(const QString &text);

// A SELECT: the first word is SELECT, and no INTO stands before the first
// FROM at the statement's own level (not inside parentheses): a SELECT ...
// INTO ... FROM creates or fills a table and runs as a command.
bool IsSelectStatement(const QString &statement);
// The first word is IMPORT.
bool IsImportStatement(const QString &statement);

// Whether every statement of an editor text is a SELECT (true when it holds
// no statement).
bool OnlySelectStatements(const QString &text);

// One word of a statement outside literals, quoted names and comments.
struct SqlWord {
    int position = 0;      // offset of the first character
    int length = 0;
    int depth = 0;         // parentheses open around it
    bool qualified = false; // follows a '.', so it is part of a qualified name
};

// The words of a statement, in order.
QList<SqlWord> SqlWords(const QString &statement);
// Per character: true where the character is plain statement text, false
// inside literals, quoted names, comments and dollar-quoted blocks.
QBitArray SqlCodeMask(const QString &statement);
