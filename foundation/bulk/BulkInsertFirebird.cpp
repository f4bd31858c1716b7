// Firebird takes one row per INSERT ... VALUES. An EXECUTE BLOCK runs many
// inserts in one round trip; its parameters take the types of the columns
// they go to (TYPE OF COLUMN), so each value is converted as a plain INSERT
// would convert it. A failing insert undoes the whole block.
//
// Rows written by a unique key go the same way: per row the block looks the
// key up and inserts the row where it is not there, or (OVERWRITE) first
// updates the row that has it, as the import does one row at a time, and
// answers how many rows it inserted.

#include "bulk/BulkInsert.h"


namespace {
class ExecuteBlock : public TBulkInsert {
public:
    int MaxRows(const QList<const TFieldDef *> &columns) const override
    {
        if (columns.isEmpty()) return 1;
        // The input message and the statement text are each held to 64 KB.
        int rowBytes = 0;
        for (const TFieldDef *def : columns) {
            switch (def->DataType) {
            case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftBytes: case ftVarBytes:
                rowBytes += 4 * qMax(1, def->Size) + 4; // UTF-8 takes up to 4 bytes a character
                break;
            default: rowBytes += 16; break;
            }
        }
        const int byMessage = 60000 / qMax(1, rowBytes);
        const int byText = 60000 / (int(columns.size()) * 60 + 40);
        return qBound(1, qMin(byMessage, byText), 100);
    }

    // Each row looks its key up and writes up to two statements, each a
    // context of the request (at most 255 of them).
    int MaxUpsertRows(const QList<const TFieldDef *> &columns) const override
    {
        if (columns.isEmpty()) return 1;
        const int byText = 60000 / (int(columns.size()) * 200 + 200);
        return qBound(1, qMin(MaxRows(columns), byText), 80);
    }

    QString Sql(const QString &table, const QStringList &quotedColumns, int rowCount) const override
    {
        if (rowCount == 1) return TBulkInsert::Sql(table, quotedColumns, 1);
        return block(table, quotedColumns, rowCount, [&](const QStringList &names) {
            return insert(table, quotedColumns, names) + QLatin1Char(';');
        });
    }

    QString UpsertSql(const QString &table, const QStringList &quotedColumns, const QStringList &quotedKey, bool update,
                      int rowCount) const override
    {
        QList<qsizetype> keyAt;
        for (const QString &key : quotedKey) {
            keyAt << quotedColumns.indexOf(key);
            if (keyAt.last() < 0) return {}; // the key's values are not written
        }
        return block(table, quotedColumns, rowCount, [&](const QStringList &names) {
            QStringList match;
            for (qsizetype k = 0; k < quotedKey.size(); ++k) match << quotedKey.at(k) + QStringLiteral(" = ") + names.at(keyAt.at(k));
            const QString where = match.join(QStringLiteral(" AND "));
            const QString added = QStringLiteral("BEGIN %1; N = N + 1; END").arg(insert(table, quotedColumns, names));
            if (!update)
                return QStringLiteral("IF (NOT EXISTS (SELECT 1 FROM %1 WHERE %2)) THEN %3").arg(table, where, added);
            QStringList sets;
            for (qsizetype c = 0; c < quotedColumns.size(); ++c) sets << quotedColumns.at(c) + QStringLiteral(" = ") + names.at(c);
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3; IF (ROW_COUNT = 0) THEN %4")
                .arg(table, sets.join(QStringLiteral(", ")), where, added);
        }, QStringLiteral("RETURNS (N INTEGER)"), QStringLiteral("N = 0;"), QStringLiteral(" SUSPEND;"));
    }
    bool UpsertCountIsRow() const override { return true; }

private:
    static QString insert(const QString &table, const QStringList &quotedColumns, const QStringList &names)
    {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, quotedColumns.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
    }

    // The block of rowCount rows: its parameters, one a value, typed as
    // their columns, and per row what rowStatements makes of the row's
    // parameter names.
    template <class RowStatements>
    static QString block(const QString &table, const QStringList &quotedColumns, int rowCount, RowStatements &&rowStatements,
                         const QString &returns = {}, const QString &start = {}, const QString &end = {})
    {
        QStringList params;
        QStringList statements;
        int p = 0;
        for (int r = 0; r < rowCount; ++r) {
            QStringList names;
            for (const QString &column : quotedColumns) {
                params << QStringLiteral("P%1 TYPE OF COLUMN %2.%3 = ?").arg(p).arg(table, column);
                names << QStringLiteral(":P%1").arg(p++);
            }
            statements << rowStatements(names);
        }
        return QStringLiteral("EXECUTE BLOCK (%1) %2 AS BEGIN %3 %4%5 END")
            .arg(params.join(QStringLiteral(", ")), returns, start, statements.join(QLatin1Char(' ')), end);
    }
};
} // namespace

std::unique_ptr<TBulkInsert> makeFirebirdBulkInsert() { return std::make_unique<ExecuteBlock>(); }
