#pragma once
// The engines' readers, for createSqlReader. Each answers nullptr when the
// connection's handle is not one it can use (createSqlReader then falls back
// to Qt Sql's reader).
#include <QSqlDatabase>
#include <memory>

class QSqlQuery;
class TSqlReader;
struct sqlite3;

std::unique_ptr<TSqlReader> newSqliteReader(sqlite3 *handle);
std::unique_ptr<TSqlReader> newPostgresReader(const QSqlDatabase &db);
std::unique_ptr<TSqlReader> newMySqlReader(const QSqlDatabase &db);
std::unique_ptr<TSqlReader> newFirebirdReader(const QSqlDatabase &db);
// Qt Sql's reader over a query already executed (open() then only
// describes it).
std::unique_ptr<TSqlReader> newQtSqlReaderOver(const QSqlDatabase &db, std::unique_ptr<QSqlQuery> executed);
