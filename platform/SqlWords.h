#pragma once
// The words of an SQL statement as the database reads them: words inside
// string literals ('..'), quoted identifiers ("..", `..`, [..]), comments
// (-- to the end of the line, /* .. */) and dollar-quoted blocks ($$..$$,
// $tag$..$tag$) do not count, nor, for keywords, a word that is the second
// part of a qualified name (t.into). The statement kinds of a query run and
// the analysis of a query's source table read statements through these.

#include <QBitArray>
#include <QList>
#include <QString>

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
