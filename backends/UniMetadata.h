#pragma once
// Catalogue access for the six SQL database kinds: the queries that list the
// tables, fields and databases of the current database or schema, the
// metadata queries behind the CREATE scripts, and the pure functions that turn
// metadata rows into a script.
//
// Qt's QSqlDatabase::tables() is not used: it misses tables on some drivers
// and adds those of other schemas on others. Every name that goes into a
// catalogue query is a bound value, never pasted into the text.

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <memory>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlDatabase;
class QSqlQuery;

namespace UniMetadata {

enum class Kind { MSSQL, PostgreSQL, MySQL, SQLite, Oracle, Interbase };

// One catalogue query: the text with "?" markers and the values bound to them
// in order.
struct CatalogQuery {
    QString sql;
    QVariantList values;
};

// The text of a CREATE script whose metadata query found nothing.
QString unableToRetrieve();

CatalogQuery tablesQuery(Kind kind);
CatalogQuery fieldsQuery(Kind kind, const QString &tableName);
// The databases a server offers (SQL Server, PostgreSQL, MySQL).
CatalogQuery databasesQuery(Kind kind);
// The metadata query of a table's CREATE script. The text is a list of lines
// joined with "\n".
CatalogQuery createTableQuery(Kind kind, const QString &tableName);

// The CREATE script built from the rows of createTableQuery; the fields are
// read by name, without regard to letter case. No rows give
// unableToRetrieve().
QString scriptFromRows(Kind kind, const QString &tableName, const QList<QSqlRecord> &rows);

// The type text of a Firebird/InterBase field type code.
QString interbaseTypeName(int fieldType);
// The part of a SQL Server name after its schema prefix (everything after the
// first "."), and the prefix itself (empty when there is none).
QString stripSchema(const QString &tableName);
QString schemaOf(const QString &tableName);
// A name quoted as an identifier of the kind, so that the database reads it
// as given: one name (quoteName), or a table name whose SQL Server schema
// prefix is quoted apart (quoteIdentifier).
QString quoteName(Kind kind, const QString &name);
QString quoteIdentifier(Kind kind, const QString &name);
// A name as the SQL the program writes has it: unchanged where the database
// reads it unquoted as written (a plain identifier of that database, no
// reserved word, in the letter case it folds unquoted names to), else
// quoted (quoteName). A table name likewise, a SQL Server schema prefix
// apart.
QString nameForSql(Kind kind, const QString &name);
QString tableNameForSql(Kind kind, const QString &tableName);
// A column name of a table the program creates from another database's
// fields: a plain identifier in any letter case goes in unquoted, so that
// the database folds it as it folds the names the user types later (an
// IMPORT's FIELDS, a query); a reserved word is quoted in that folded case;
// any other name is quoted as given.
QString newColumnNameForSql(Kind kind, const QString &name);

// The catalogue statements of one connection, prepared once and kept while
// the connection is open, so that asking again costs one round trip. Clear
// before the connection closes.
class Statements {
public:
    Statements();
    ~Statements();
    // Runs the query forward-only and returns its rows. A failure raises the
    // driver's own message.
    QList<QSqlRecord> run(const QSqlDatabase &db, const CatalogQuery &query);
    // The first column of every row.
    QStringList names(const QSqlDatabase &db, const CatalogQuery &query);
    void clear();

private:
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
};

QStringList tables(Statements &statements, const QSqlDatabase &db, Kind kind);
// The field names of a table in field order. A table the database does not
// know raises the database's own error.
QStringList fields(Statements &statements, const QSqlDatabase &db, Kind kind, const QString &tableName);
QStringList databases(Statements &statements, const QSqlDatabase &db, Kind kind);
QString createTableScript(Statements &statements, const QSqlDatabase &db, Kind kind, const QString &tableName);

} // namespace UniMetadata
