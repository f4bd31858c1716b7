#pragma once
// The hardening every SQLite handle this program owns gets before it runs a
// statement that the program did not write: the user's SQL, stored queries
// and the schema of a file someone else made are all outside input.
//
// - fts3_tokenizer is refused: its two-argument form installs a tokenizer
//   from a raw pointer (a crafted statement then calls through any address)
//   and its one-argument form hands out a code address. Debian's library is
//   built with the two-argument form always on.
// - load_extension is refused, and extension loading is switched off.
// - Defensive mode is on (no writable schema, no direct writes to shadow
//   tables) and the schema is not trusted (functions with side effects do
//   not run from views, triggers, defaults or generated columns).
// A refused function fails at prepare time with SQLite's "not authorized".

struct sqlite3;
class QSqlDatabase;

// True for the SQL functions no statement may call on a handle of ours.
bool sqliteFunctionRefused(const char *name);

// The authorizer that refuses those functions and allows everything else;
// a handle that needs an authorizer of its own calls sqliteFunctionRefused
// from it instead.
int sqliteGuardAuthorizer(void *, int action, const char *, const char *function, const char *, const char *);

// Switches on the settings above and installs sqliteGuardAuthorizer.
void hardenSqlite(sqlite3 *db);

// The same for an open QSQLITE connection; other connections are left alone.
void hardenSqlite(const QSqlDatabase &db);

// An open ODBC connection whose driver reaches an SQLite database (the
// SQLite ODBC drivers) stops trusting the database's schema: those drivers
// register functions that write and read files (blob_export, blob_import)
// and switch extension loading on themselves, and a view or trigger of a
// file from elsewhere could call them. Statements the user types still may.
// Other connections are left alone. Raises the driver's error when the
// setting is refused.
void distrustOdbcSqliteSchema(const QSqlDatabase &db);
