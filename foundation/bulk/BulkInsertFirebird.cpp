// Firebird takes one row per INSERT ... VALUES. An EXECUTE BLOCK runs many
// inserts in one round trip; its parameters take the types of the columns
// they go to (TYPE OF COLUMN), so each value is converted as a plain INSERT
// would convert it. A failing insert undoes the whole block.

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

    QString Sql(const QString &table, const QStringList &quotedColumns, int rowCount) const override
    {
        if (rowCount == 1) return TBulkInsert::Sql(table, quotedColumns, 1);
        QStringList params;
        QStringList inserts;
        const QString columnList = quotedColumns.join(QStringLiteral(", "));
        int p = 0;
        for (int r = 0; r < rowCount; ++r) {
            QStringList names;
            for (const QString &column : quotedColumns) {
                params << QStringLiteral("P%1 TYPE OF COLUMN %2.%3 = ?").arg(p).arg(table, column);
                names << QStringLiteral(":P%1").arg(p++);
            }
            inserts << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(table, columnList, names.join(QStringLiteral(", ")));
        }
        return QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN %2 END")
            .arg(params.join(QStringLiteral(", ")), inserts.join(QLatin1Char(' ')));
    }
};
} // namespace

std::unique_ptr<TBulkInsert> makeFirebirdBulkInsert() { return std::make_unique<ExecuteBlock>(); }
