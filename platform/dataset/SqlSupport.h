#pragma once
// What the SQL datasets and the code that writes rows through Qt Sql on its
// own (the import destination, the SQL connection kinds) share, so that a
// value is bound, a name quoted, a row found and an error worded the same
// way wherever it happens.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <vector>

#include "SqlParams.h"
#include "dataset/FieldTypes.h"

class QSqlError;
class QSqlQuery;
struct pg_conn;
struct st_mysql;
struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

// The message of a driver error: the database's own text, else Qt's.
QString sqlErrorText(const QSqlError &error);
// Raises it as EDatabaseError.
[[noreturn]] void raiseSqlError(const QSqlError &error);

// A transaction opened through Qt Sql. Qt's drivers keep their transaction
// handle to themselves, so the connection remembers here whether one is
// open: a reader that runs a statement in a transaction of its own (to reach
// values only that transaction can read) must not when the user's changes
// would be out of its sight. begin/end answer whether Qt's call succeeded.
bool beginSqlTransaction(QSqlDatabase &db);
bool endSqlTransaction(QSqlDatabase &db, bool commit);
bool sqlTransactionOpen(const QSqlDatabase &db);
// The connection was closed, and any transaction with it.
void forgetSqlTransaction(const QSqlDatabase &db);

// A value as the drivers take it: Empty and every kind of Null as an
// invalid QVariant (NULL), exact currency and exact decimals as decimal text
// with a point; anything else as it is.
QVariant sqlBindable(const QVariant &value);
// The same for a Qt driver of that dialect. PostgreSQL's driver sends a
// QDateTime as a UTC instant, which a timestamp column turns into the
// server's zone, and SQLite's writes a wall clock with a "Z": dates and
// times go to them as text instead (WallClock.h), as the native paths send.
QVariant sqlBindable(const QVariant &value, SqlDialect dialect);

// The offsets of the '?' placeholders of a statement made for the driver
// (literals, quoted names and comments skipped).
QList<int> sqlPlaceholderPositions(const QString &sql);

// A statement with '?' placeholders and its values as the driver is given
// them: on Firebird a NULL value is written into the text (its driver would
// send 0 for a parameter typed by a NOT NULL column) and left out of bound,
// and bytes go as a blob (the driver garbles bytes sent as text).
struct SqlDriverStatement {
    QString text;
    QVariantList bound;
};
SqlDriverStatement sqlDriverStatement(SqlDialect dialect, const QString &statement, const QVariantList &values);

// Firebird, on what Qt's driver made: the statement a query prepared (0 when
// there is none); a prepared statement's result, or its parameters, described
// into an XSQLDA held in buffer (raises EDatabaseError with the engine's
// message); and the engine's message for a status vector.
unsigned firebirdStatementHandle(const QSqlQuery &query);
void describeFirebirdStatement(unsigned statement, bool parameters, std::vector<char> &buffer);
QString firebirdStatusText(const intptr_t *status);

// Firebird: the text of a statement `prepared` from sql with each parameter
// that Qt's driver would garble taking a form it sends intact: byte text
// (CHARACTER SET OCTETS) a blob, as sqlDriverStatement does for bytes values,
// and an exact decimal held as a scaled 64-bit integer (NUMERIC(18,4)) text
// that the engine converts to that type; sql itself when it has none. For
// statements whose values are bound later.
QString firebirdParametersAsSent(const QSqlQuery &prepared, const QString &sql);

// Runs a statement with '?' placeholders on a query made for it, one value
// per placeholder, exact decimals read as text; answers whether it ran (the
// query then holds the result, else the error). Without values nothing is
// prepared, so the driver never scans the text for placeholders of its own.
bool execSqlStatement(QSqlQuery &query, SqlDialect dialect, const QString &statement, const QVariantList &values);

// Binds a value to parameter `index` (from 1) of an SQLite statement the way
// the SQL datasets write values, so that it reads back the same through
// them: NULL, integers and Booleans (0, 1) as integers, floating point as
// REAL, bytes as a BLOB, dates and times as text "yyyy-MM-dd",
// "HH:mm:ss[.zzz]" and "yyyy-MM-dd HH:mm:ss[.zzz]" (milliseconds only when
// there are any), everything else as UTF-8 text. SQLite copies the text,
// unless `text` is given: then the UTF-8 goes there and is bound in place,
// and the caller keeps that buffer unchanged until the statement has run.
// Answers SQLite's result code.
int sqliteBind(sqlite3_stmt *statement, int index, const QVariant &value, QByteArray *text = nullptr);

// A value as the result of an SQLite function or virtual-table column, in
// the same forms as sqliteBind.
void sqliteResult(sqlite3_context *context, const QVariant &value);
// An SQLite value as a QVariant: NULL as an invalid QVariant, integers as
// qint64, reals as double, text as QString, blobs as QByteArray.
QVariant sqliteValue(sqlite3_value *value);

// The SQLite handle of an open QSQLITE connection; nullptr for others.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// The libpq handle (PGconn) of an open QPSQL connection; nullptr for others.
pg_conn *postgresHandle(const QSqlDatabase &db);
// The client handle (MYSQL) of an open QMYSQL/QMARIADB connection; nullptr for others.
st_mysql *mysqlHandle(const QSqlDatabase &db);

// Qt's MySQL driver always connects with multi-statements on, so one query
// could run several statements. This turns them off on the server side for
// an open QMYSQL/QMARIADB connection (once per server connection; anything
// else is left alone). Raises EDatabaseError when the server refuses.
void refuseSeveralStatements(const QSqlDatabase &db);
// The error the client library still holds for the connection after Qt
// reported success; empty when none. Qt's MySQL driver takes a result whose
// transfer broke off (the connection was lost or killed) for a statement
// without a result, and says nothing.
QString pendingDriverError(const QSqlDatabase &db);

// An identifier quoted for the dialect (`..` on MySQL, ".." elsewhere), quote
// characters inside it doubled.
QString quoteSqlName(SqlDialect dialect, const QString &name);

// Splits a name that may be qualified ("a.b", "\"a.b\".c", "[x].[y]",
// "`s`.`t`") into its parts, quotes removed; `quoted`, when given, tells per
// part whether it was quoted. False when the text is no such name.
bool splitSqlName(const QString &name, QStringList &parts, QList<bool> *quoted = nullptr);

// How one row of a table is addressed (SqlEngineFacts says how its address is
// selected and compared, and how a change is held to one row).
struct SqlRowIdentity {
    // The columns of the primary key as the catalogue names them; empty when
    // the table has none.
    QStringList keyColumns;
    // The database's own row address where it has one: SQLite's rowid (or
    // _rowid_, oid, when a column hides it; none in a WITHOUT ROWID table),
    // PostgreSQL's ctid, a Firebird table's RDB$DB_KEY, Oracle's ROWID.
    // ctid changes with every update of the row.
    QString rowId;
    // Why the catalogue was not read for the table, when it was not (a view
    // or a virtual table through the SQLite ODBC driver, see
    // readOdbcSqliteTable); its rows are then not edited.
    QString skipped;
};
// tableName as it stands in a statement: parts in quotes are taken exactly,
// the others as the database folds them. Raises the driver's error when the
// catalogue cannot be read.
SqlRowIdentity findSqlRowIdentity(const QSqlDatabase &db, const QString &tableName);

// An open ODBC connection whose driver reaches an SQLite database.
bool isOdbcSqlite(const QSqlDatabase &db);

// A table of an SQLite database as the program reads it through an SQLite
// ODBC driver. That driver's catalogue functions take a table name as a LIKE
// pattern and read the columns of every table it matches (t_1 reaches tax),
// and reading the columns of a virtual table, or of a view, connects the
// module behind it: with a tokenizer that a statement installed from a raw
// pointer (the driver's SQLite allows fts3_tokenizer) that calls through any
// address. So the program reads the schema entry of the one table named and,
// only when it makes an ordinary table, that table's columns.
struct OdbcSqliteTable {
    bool ordinary = false;   // an ordinary table; the rest is empty when not
    QStringList columns;     // in column order
    QStringList keyColumns;  // the primary key, in key order
};
// schema empty: found as SQLite finds an unqualified name among temp and
// main (a table only an attached database holds counts as not ordinary).
// Raises the driver's error when the schema cannot be read.
OdbcSqliteTable readOdbcSqliteTable(const QSqlDatabase &db, const QString &schema, const QString &name);

// The column sets of a table's primary key and of its other unique keys
// that hold for every row (no partial or expression index), as the
// catalogue names the columns: the keys an INSERT ... ON CONFLICT can name.
// A MySQL key over a prefix of a column names that column as "".
// SQLite, PostgreSQL, MySQL and Firebird; none elsewhere. Raises the driver's error
// when the catalogue cannot be read.
QList<QStringList> findSqlUniqueKeys(const QSqlDatabase &db, const QString &tableName);

// The condition that finds rows by the values of some columns, each
// "column = ?" and, for a NULL value, "column IS NULL" (which binds
// nothing): NULL equals NULL here. quotedColumns and values pair up.
QString sqlValuesCondition(const QStringList &quotedColumns, const QVariantList &values);
// The values that condition binds, in order: those that are not NULL.
QVariantList sqlValuesBound(const QVariantList &values);
