#pragma once
// How the import destination writes many appended rows at once, one form per
// engine: the generic INSERT ... VALUES (...), (...) that SQLite, PostgreSQL
// and MariaDB take, Firebird's EXECUTE BLOCK, and PostgreSQL's COPY. The
// destination asks how many rows fit, then either prepares the statement
// text and binds the values row after row, or hands the rows over to be
// written (COPY). Either way all the rows are written or none: on a failure
// the import loop writes them again in smaller groups and finally one by
// one, so each row keeps its own error.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "ImportValue.h"
#include "dataset/DataSet.h"

class SqlEngineFacts;
struct sqlite3;

class TBulkInsert {
public:
    virtual ~TBulkInsert();

    // The form for the connection's engine; sqlite is its handle when it has one.
    static std::unique_ptr<TBulkInsert> For(const QSqlDatabase &db, const SqlEngineFacts &engine, sqlite3 *sqlite);

    // How many rows one call takes with these columns (1: one row each).
    virtual int MaxRows(const QList<const TFieldDef *> &columns) const = 0;
    // The same for UpsertSql.
    virtual int MaxUpsertRows(const QList<const TFieldDef *> &columns) const { return MaxRows(columns); }
    // The statement inserting rowCount rows into those columns of the table,
    // one '?' per value, row after row. quotedColumns are the columns as
    // named in SQL.
    virtual QString Sql(const QString &table, const QStringList &quotedColumns, int rowCount) const;

    // The INSERT of rowCount rows (as Sql) that leaves alone a row whose
    // key is already there, or with `update` sets its other columns to the
    // row's values; its count of changed rows counts one per inserted row
    // and none per row left alone. Empty when the engine has none.
    // quotedKey names a unique key of the table.
    virtual QString UpsertSql(const QString &table, const QStringList &quotedColumns, const QStringList &quotedKey,
                              bool update, int rowCount) const;
    // An upsert acts on a conflict with any unique key of the table, not
    // only the one named (MySQL).
    virtual bool UpsertMeetsEveryKey() const { return false; }
    // The upsert answers its count of inserted rows as a row of one value
    // instead of as its count of changed rows (Firebird).
    virtual bool UpsertCountIsRow() const { return false; }

    // True when Write, not a statement, takes rowCount rows now.
    virtual bool Writes(int rowCount) const
    {
        Q_UNUSED(rowCount);
        return false;
    }
    // Writes the rows (values as the fields hold them); raises the database's message when they could not all be
    // written, and then nothing is written.
    virtual void Write(const QString &table, const QStringList &quotedColumns, const QList<const TFieldDef *> &columns,
                       const TImportValue *values, int rowCount);
};

// The forms of the engines with their own (one file each).
std::unique_ptr<TBulkInsert> makeFirebirdBulkInsert();
std::unique_ptr<TBulkInsert> makePostgresBulkInsert(const QSqlDatabase &db);
std::unique_ptr<TBulkInsert> makeMySqlBulkInsert(int maxValues);

// INSERT ... VALUES with many rows: up to 100, within a limit of bound
// values. Beyond 100 rows a statement saves little and a failing one costs
// more to redo.
class TValuesListInsert : public TBulkInsert {
public:
    explicit TValuesListInsert(int maxValues) : m_maxValues(maxValues) {}
    int MaxRows(const QList<const TFieldDef *> &columns) const override;
    // INSERT ... ON CONFLICT (key) DO NOTHING / DO UPDATE (SQLite, PostgreSQL).
    QString UpsertSql(const QString &table, const QStringList &quotedColumns, const QStringList &quotedKey, bool update,
                      int rowCount) const override;

private:
    int m_maxValues;
};
