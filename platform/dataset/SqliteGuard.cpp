#include "dataset/SqliteGuard.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

#include "dataset/SqlSupport.h"

bool sqliteFunctionRefused(const char *name)
{
    return name && (qstricmp(name, "fts3_tokenizer") == 0 || qstricmp(name, "load_extension") == 0);
}

int sqliteGuardAuthorizer(void *, int action, const char *, const char *function, const char *, const char *)
{
    return action == SQLITE_FUNCTION && sqliteFunctionRefused(function) ? SQLITE_DENY : SQLITE_OK;
}

void hardenSqlite(sqlite3 *db)
{
    if (!db) return;
    int previous = 0;
    // previous only receives each option's former setting; it is reused for every call and never
    // read.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &previous);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &previous);
#ifdef SQLITE_DBCONFIG_DEFENSIVE
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &previous);
#endif
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &previous);
#endif
    // SQLite keeps one authorizer per connection, so this replaces any that was set before.
    sqlite3_set_authorizer(db, sqliteGuardAuthorizer, nullptr);
}

void hardenSqlite(const QSqlDatabase &db)
{
    if (sqlite3 *handle = sqliteHandle(db)) hardenSqlite(handle);
}

void distrustOdbcSqliteSchema(const QSqlDatabase &db)
{
    if (!isOdbcSqlite(db)) return;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA trusted_schema = OFF"))) raiseSqlError(q.lastError());
}
