#pragma once
// One call to a database sends one statement. What a text that holds more
// is refused with, and how SQLite's own reading of the text tells.

#include <QString>

struct sqlite3;

QString severalStatementsMessage();

// SQLite: whether more statement text follows the first statement, from
// tail (where its prepare stopped) to end, rather than blanks, comments or
// semicolons alone; and the same for a whole text whose first statement
// prepares.
bool sqliteStatementFollows(sqlite3 *db, const char *tail, const char *end);
bool sqliteHoldsSeveralStatements(sqlite3 *db, const QString &statement);
