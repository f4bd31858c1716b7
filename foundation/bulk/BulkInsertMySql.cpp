// MySQL and MariaDB take lists of rows; their upsert is ON DUPLICATE KEY
// UPDATE, which answers a conflict with any unique key of the table. Rows
// left alone are written as an update that changes nothing, so the count of
// changed rows counts only the inserted ones (the connection does not ask
// for found rows). INSERT IGNORE is not used: it would also turn the
// errors of a bad row into warnings.

#include "bulk/BulkInsert.h"

namespace {
class MySqlInsert : public TValuesListInsert {
public:
    using TValuesListInsert::TValuesListInsert;

    QString UpsertSql(const QString &table, const QStringList &quotedColumns, const QStringList &quotedKey, bool update,
                      int rowCount) const override
    {
        QStringList sets;
        if (update)
            for (const QString &c : quotedColumns)
                if (!quotedKey.contains(c)) sets << QStringLiteral("%1 = VALUES(%1)").arg(c);
        if (sets.isEmpty()) sets << QStringLiteral("%1 = %1").arg(quotedKey.first());
        return TBulkInsert::Sql(table, quotedColumns, rowCount) + QStringLiteral(" ON DUPLICATE KEY UPDATE ") +
               sets.join(QStringLiteral(", "));
    }
    bool UpsertMeetsEveryKey() const override { return true; }
};
} // namespace

std::unique_ptr<TBulkInsert> makeMySqlBulkInsert(int maxValues) { return std::make_unique<MySqlInsert>(maxValues); }
