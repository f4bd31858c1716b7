/*
 * Builds the multi-row INSERT statements of the import destination and picks the form per engine.
 * The base class joins one "(?, ...)" group per row and has no upsert and no direct write.
 * TValuesListInsert caps rows per statement by the bound-value limit and adds ON CONFLICT. For
 * chooses the SQLite, engine-specific, value-list or one-row form.
 */
#include "bulk/BulkInsert.h"

#include <sqlite3.h>

#include "Exceptions.h"
#include "dataset/SqlEngineFacts.h"

TBulkInsert::~TBulkInsert() = default;

QString TBulkInsert::Sql(const QString &table, const QStringList &quotedColumns, int rowCount) const
{
    // With two columns and rowCount 3: INSERT INTO t (a, b) VALUES (?, ?), (?, ?), (?, ?).
    const QString row =
        QLatin1Char('(') + QStringList(quotedColumns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, quotedColumns.join(QStringLiteral(", ")), QStringList(rowCount, row).join(QStringLiteral(", ")));
}

QString TBulkInsert::UpsertSql(const QString &, const QStringList &, const QStringList &, bool, int) const { return {}; }

void TBulkInsert::Write(const QString &, const QStringList &, const QList<const TFieldDef *> &, const TImportValue *, int)
{
    throw EDatabaseError(QStringLiteral("Rows cannot be written without a statement here"));
}

int TValuesListInsert::MaxRows(const QList<const TFieldDef *> &columns) const
{
    if (columns.isEmpty()) return 1;
    // A limit of 32766 values over 5 columns gives 6553, capped at 100; more columns than the
    // limit gives 0, raised to 1.
    return qBound(1, m_maxValues / int(columns.size()), 100);
}

QString TValuesListInsert::UpsertSql(const QString &table, const QStringList &quotedColumns, const QStringList &quotedKey,
                                     bool update, int rowCount) const
{
    QStringList sets;
    // Columns matching a key column's quoted text exactly stay out of SET; when every column is a
    // key, even update yields DO NOTHING.
    if (update)
        for (const QString &c : quotedColumns)
            if (!quotedKey.contains(c)) sets << QStringLiteral("%1 = excluded.%1").arg(c);
    return TBulkInsert::Sql(table, quotedColumns, rowCount) +
           QStringLiteral(" ON CONFLICT (%1) DO ").arg(quotedKey.join(QStringLiteral(", "))) +
           (sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", ")));
}

namespace {
// One row per statement: engines whose drivers take no list of rows.
class RowByRow : public TBulkInsert {
public:
    int MaxRows(const QList<const TFieldDef *> &) const override { return 1; }
};
} // namespace

std::unique_ptr<TBulkInsert> TBulkInsert::For(const QSqlDatabase &db, const SqlEngineFacts &engine, sqlite3 *sqlite)
{
    // A negative new value makes sqlite3_limit report the connection's current limit without
    // changing it.
    if (sqlite) return std::make_unique<TValuesListInsert>(sqlite3_limit(sqlite, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    switch (engine.dialect()) {
    case SqlDialect::Firebird: return makeFirebirdBulkInsert();
    case SqlDialect::PostgreSQL: return makePostgresBulkInsert(db);
    case SqlDialect::MySQL: return makeMySqlBulkInsert(engine.maxBoundValues());
    default: break;
    }
    // Without a known limit on bound values, each statement carries one row.
    if (engine.maxBoundValues() > 0) return std::make_unique<TValuesListInsert>(engine.maxBoundValues());
    return std::make_unique<RowByRow>();
}
