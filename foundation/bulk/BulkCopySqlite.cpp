#include "bulk/BulkCopySqlite.h"

#include <QHash>
#include <memory>
#include <sqlite3.h>
#include <vector>

#include "dataset/SqlSupport.h"

namespace {
// The storage class a field's values keep unchanged through the loop's
// conversion, with the check SQL makes of it; empty when the field's values
// are changed on the way (dates, Booleans, exact decimals, ...).
QString storageCheck(TFieldType type, const QString &value)
{
    switch (type) {
    case ftLargeint: return QStringLiteral("typeof(%1) = 'integer'").arg(value);
    case ftInteger: case ftAutoInc:
        return QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647").arg(value);
    case ftFloat: return QStringLiteral("typeof(%1) IN ('real', 'integer')").arg(value);
    case ftBlob: case ftBytes: case ftVarBytes: return QStringLiteral("typeof(%1) = 'blob'").arg(value);
    default:
        if (IsTextFieldType(type) && type != ftGuid) return QStringLiteral("typeof(%1) = 'text'").arg(value);
        return {};
    }
}

// The class a field type asks for, to compare source and destination.
int storageClass(TFieldType type)
{
    const QString check = storageCheck(type, QStringLiteral("x"));
    if (check.isEmpty()) return -1;
    if (check.contains(QLatin1String("'blob'"))) return SQLITE_BLOB;
    if (check.contains(QLatin1String("'text'"))) return SQLITE_TEXT;
    if (check.contains(QLatin1String("'real'"))) return SQLITE_FLOAT;
    return type == ftLargeint ? SQLITE_INTEGER : SQLITE_INTEGER + 100; // 32-bit
}

struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

bool run(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

QString fileOf(sqlite3 *db)
{
    const char *name = sqlite3_db_filename(db, "main");
    return name ? QString::fromUtf8(name) : QString();
}
} // namespace

qint64 sqliteInsertSelect(const TSqliteCopy &copy)
{
    if (!copy.source || !copy.dest || copy.rows <= 0 || copy.destTable.contains(QLatin1Char('.'))) return -1;
    if (copy.destNames.isEmpty() || copy.destNames.size() > copy.sourceTypes.size()) return -1;
    for (qsizetype i = 0; i < copy.destNames.size(); ++i) {
        const int kind = storageClass(copy.destTypes.at(i));
        if (kind < 0 || kind != storageClass(copy.sourceTypes.at(i))) return -1;
    }
    // Files only (a memory database is its connection's alone), and a
    // connection of its own: the user's connections keep their state, and
    // the source query's names mean what they mean on its own file.
    const QString sourceFile = fileOf(copy.source);
    const QString destFile = fileOf(copy.dest);
    if (sourceFile.isEmpty() || destFile.isEmpty() || sqlite3_db_readonly(copy.dest, "main") != 0) return -1;
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(sourceFile.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (opened != SQLITE_OK) return -1;
    QString schema = QStringLiteral("main");
    if (destFile != sourceFile) {
        sqlite3_stmt *attach = nullptr;
        if (sqlite3_prepare_v2(db.get(), "ATTACH ? AS vdx_import_dest", -1, &attach, nullptr) != SQLITE_OK) return -1;
        const QByteArray path = destFile.toUtf8();
        sqlite3_bind_text(attach, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE) return -1;
        schema = QStringLiteral("vdx_import_dest");
    }
    // Foreign keys are checked as on the destination's connection.
    sqlite3_stmt *pragma = nullptr;
    if (sqlite3_prepare_v2(copy.dest, "PRAGMA foreign_keys", -1, &pragma, nullptr) == SQLITE_OK && sqlite3_step(pragma) == SQLITE_ROW &&
        sqlite3_column_int(pragma, 0) != 0)
        run(db.get(), "PRAGMA foreign_keys = ON");
    sqlite3_finalize(pragma);

    // The columns' defaults, which a NULL gets.
    QHash<QString, QString> defaults;
    {
        sqlite3_stmt *info = nullptr;
        const QByteArray sql = QStringLiteral("SELECT name, dflt_value FROM pragma_table_info(?, '%1')").arg(schema).toUtf8();
        if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &info, nullptr) != SQLITE_OK) return -1;
        QString table = copy.destTable;
        QStringList parts;
        if (!splitSqlName(table, parts)) {
            sqlite3_finalize(info);
            return -1;
        }
        const QByteArray name = parts.first().toUtf8();
        sqlite3_bind_text(info, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(info) == SQLITE_ROW) {
            ++rows;
            const auto text = [&](int c) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, c)));
            };
            if (sqlite3_column_type(info, 1) != SQLITE_NULL) defaults.insert(text(0).toLower(), text(1));
        }
        sqlite3_finalize(info);
        if (rows == 0) return -1;
    }

    QStringList names, values, checks;
    for (qsizetype i = 0; i < copy.sourceTypes.size(); ++i) names << QStringLiteral("c%1").arg(i);
    for (qsizetype i = 0; i < copy.destNames.size(); ++i) {
        const QString c = names.at(i);
        const QString dflt = defaults.value(copy.destNames.at(i).toLower());
        values << (dflt.isEmpty() ? c : QStringLiteral("COALESCE(%1, (%2))").arg(c, dflt));
        checks << QStringLiteral("(%1 IS NULL OR (%2))").arg(c, storageCheck(copy.destTypes.at(i), c));
    }
    QString select = copy.sourceSql.trimmed();
    while (select.endsWith(QLatin1Char(';'))) select = select.chopped(1).trimmed();
    const QString sql = QStringLiteral("WITH vdx_rows(%1) AS (%2\n) INSERT INTO %3.%4 (%5) SELECT %6 FROM vdx_rows WHERE %7")
                            .arg(names.join(QStringLiteral(", ")), select, schema, copy.destTable,
                                 copy.destQuoted.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                                 checks.join(QStringLiteral(" AND ")));
    sqlite3_stmt *insert = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db.get(), utf8.constData(), int(utf8.size()), &insert, nullptr) != SQLITE_OK) return -1;
    std::vector<QByteArray> texts(size_t(copy.sourceValues.size()));
    bool bound = sqlite3_bind_parameter_count(insert) == copy.sourceValues.size();
    for (qsizetype i = 0; bound && i < copy.sourceValues.size(); ++i)
        bound = sqliteBind(insert, int(i) + 1, copy.sourceValues.at(i), &texts[size_t(i)]) == SQLITE_OK;
    qint64 copied = -1;
    // A deferred transaction: the source file is only read, and a reserved
    // lock on it would keep the commit waiting for the source query that
    // the user's connection still has open there.
    if (bound && run(db.get(), "BEGIN")) {
        const int rc = sqlite3_step(insert);
        if (rc == SQLITE_DONE && sqlite3_changes64(db.get()) == copy.rows && run(db.get(), "COMMIT"))
            copied = copy.rows;
        else
            run(db.get(), "ROLLBACK");
    }
    sqlite3_finalize(insert);
    return copied;
}
