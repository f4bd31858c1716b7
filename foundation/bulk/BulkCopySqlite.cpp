#include "bulk/BulkCopySqlite.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <vector>

#include "dataset/SqlSupport.h"
#include "dataset/SqliteGuard.h"

namespace {
// SQLite keeps memory statistics (nothing here reads them) under one lock
// that every allocation of every connection takes; a check pass running
// beside a copy would spend its time waiting for it. Set before the
// library starts, which is before the first connection opens.
const bool memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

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

// The table and the columns of a query that reads a table whole:
// SELECT * FROM t, or SELECT a, b FROM t, with plain or quoted names and
// nothing else (no condition, order, comment or parameter). False for any
// other query.
bool wholeTableSelect(const QString &sql, QString &table, QStringList &columns)
{
    static const QString name = QStringLiteral(R"re((?:[A-Za-z_][A-Za-z0-9_$]*|"(?:[^"]|"")+"|\[[^\]]+\]|`(?:[^`]|``)+`))re");
    static const QRegularExpression form(
        QStringLiteral(R"re(^\s*SELECT\s+(\*|%1(?:\s*,\s*%1)*)\s+FROM\s+(%1)[\s;]*$)re").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression comma(QStringLiteral(R"re(\s*,\s*)re"));
    const QRegularExpressionMatch m = form.match(sql);
    if (!m.hasMatch()) return false;
    QStringList parts;
    if (!splitSqlName(m.captured(2), parts) || parts.size() != 1) return false;
    table = parts.first();
    columns.clear();
    if (m.captured(1) == QLatin1String("*")) return true;
    for (const QString &column : m.captured(1).split(comma)) {
        if (!splitSqlName(column, parts) || parts.size() != 1) return false;
        columns << parts.first();
    }
    return true;
}

struct TableColumns {
    QStringList names;
    QStringList types;   // as declared
    int rowIdAlias = -1; // the INTEGER PRIMARY KEY column: its values are the rows' integer addresses
};

// The columns of a table of that schema, in order; none when there is no such table.
TableColumns tableColumns(sqlite3 *db, const QString &schema, const QString &table)
{
    TableColumns columns;
    int keyParts = 0, key = -1;
    bool keyIndex = false;
    const QByteArray t = table.toUtf8(), s = schema.toUtf8();
    for (const char *sql : {"SELECT name, type, pk FROM pragma_table_info(?, ?)",
                            "SELECT 1 FROM pragma_index_list(?, ?) WHERE origin = 'pk'"}) {
        sqlite3_stmt *info = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &info, nullptr) != SQLITE_OK) return {};
        sqlite3_bind_text(info, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(info, 2, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(info) == SQLITE_ROW) {
            if (sqlite3_column_count(info) == 1) {
                keyIndex = true; // a WITHOUT ROWID table, or a key that is no alias of the rowid
                continue;
            }
            const auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, c))); };
            if (sqlite3_column_int(info, 2) > 0) {
                ++keyParts;
                if (text(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) key = int(columns.names.size());
            }
            columns.names << text(0);
            columns.types << text(1).toUpper();
        }
        sqlite3_finalize(info);
    }
    if (keyParts == 1 && !keyIndex) columns.rowIdAlias = key;
    return columns;
}

bool sameNames(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).compare(b.at(i), Qt::CaseInsensitive) != 0) return false;
    return true;
}

// SQLite's column affinity from the declared type.
enum class Affinity { Integer, Text, Blob, Real, Numeric };
Affinity affinityOf(const QString &declared)
{
    if (declared.contains(QLatin1String("INT"))) return Affinity::Integer;
    if (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("CLOB")) ||
        declared.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (declared.isEmpty() || declared.contains(QLatin1String("BLOB"))) return Affinity::Blob;
    if (declared.contains(QLatin1String("REAL")) || declared.contains(QLatin1String("FLOA")) ||
        declared.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// True for the values of column c that keep their storage class through
// the loop's conversion into a field of that type, and for NULL unless
// notNull; NULL or true for NULL otherwise. Comparisons tell the classes
// apart (every number sorts before every text, every text before every
// blob), which costs much less on every row than typeof. The column's
// affinity narrows what it can hold: an INTEGER column holds a real only
// when it has a fraction (or is out of range), a TEXT column no number.
QString fitsCheck(TFieldType type, Affinity affinity, const QString &c, bool notNull)
{
    QString check;
    const QString integer = affinity == Affinity::Integer ? QStringLiteral("%1 BETWEEN %2 AND %3 AND CAST(%1 AS INTEGER) = %1")
                                                          : QStringLiteral("typeof(%1) IN ('integer', 'null') AND %1 BETWEEN %2 AND %3");
    switch (type) {
    case ftLargeint: check = integer.arg(c, QStringLiteral("-9223372036854775808"), QStringLiteral("9223372036854775807")); break;
    case ftInteger: case ftAutoInc: check = integer.arg(c, QStringLiteral("-2147483648"), QStringLiteral("2147483647")); break;
    case ftFloat: check = QStringLiteral("%1 BETWEEN -9e999 AND 9e999").arg(c); break;
    case ftBlob: case ftBytes: case ftVarBytes: check = QStringLiteral("%1 >= x''").arg(c); break;
    default: // text (storageClass said so)
        check = affinity == Affinity::Text ? QStringLiteral("%1 < x''").arg(c) : QStringLiteral("%1 >= '' AND %1 < x''").arg(c);
        break;
    }
    return notNull ? QStringLiteral("%1 IS NOT NULL AND %2").arg(c, check) : check;
}

bool containsName(const QStringList &names, const QString &name) { return names.contains(name, Qt::CaseInsensitive); }

enum class WholeCopy { Copied, NotApplicable, Failed };

// True when the check query finds no row that fails it.
bool checkPasses(sqlite3 *db, const QByteArray &check)
{
    sqlite3_stmt *stmt = nullptr;
    const bool fit = sqlite3_prepare_v2(db, check.constData(), int(check.size()), &stmt, nullptr) == SQLITE_OK &&
                     sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return fit;
}

// Takes the connection's read lock on its main file for the transaction.
bool holdReadLock(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_master LIMIT 1", -1, &stmt, nullptr) == SQLITE_OK
                       ? sqlite3_step(stmt)
                       : SQLITE_ERROR;
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// The check pass over the source on a read-only connection of its own, in
// a thread beside the copy, which it interrupts when a row fails. Both
// read the same state of the file: this connection takes its read lock
// before the copy takes its own and keeps it until the check is done, and
// in rollback-journal mode no writer can commit while a read lock is held.
// Not for a file in WAL mode, where a reader keeps no writer out, nor where
// the copy writes into the source file itself (its writes would wait for
// this lock).
class SideCheck {
public:
    ~SideCheck()
    {
        if (m_thread.joinable()) m_thread.join();
        Close();
    }

    // Opens the connection on the copy's source file and takes the read
    // lock; false when that cannot be done and the check must run first.
    bool Start(sqlite3 *copying, const QByteArray &check)
    {
        const QString file = fileOf(copying);
        sqlite3 *raw = nullptr;
        const int opened = sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        m_db.reset(raw);
        hardenSqlite(raw);
        if (opened != SQLITE_OK || !run(m_db.get(), "BEGIN") || !holdReadLock(m_db.get())) return false;
        sqlite3_stmt *mode = nullptr;
        bool rollbackJournal = false;
        if (sqlite3_prepare_v2(m_db.get(), "PRAGMA main.journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
            sqlite3_step(mode) == SQLITE_ROW)
            rollbackJournal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)), "wal") != 0;
        sqlite3_finalize(mode);
        if (rollbackJournal && sqlite3_prepare_v2(m_db.get(), check.constData(), int(check.size()), &m_stmt, nullptr) == SQLITE_OK)
            return true;
        Close();
        return false;
    }

    // Runs the check; a failing row interrupts the copying connection.
    void Run(sqlite3 *copying)
    {
        m_thread = std::thread([this, copying] {
            m_passed = sqlite3_step(m_stmt) == SQLITE_DONE;
            if (!m_passed) sqlite3_interrupt(copying);
        });
    }

    // Waits for the check.
    bool Passed()
    {
        m_thread.join();
        Close();
        return m_passed;
    }

private:
    // Ends the read and with it the lock.
    void Close()
    {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_db.reset();
    }

    Connection m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::thread m_thread;
    bool m_passed = false;
};

// A source query that reads a whole table into every column of the
// destination table, in the same order: INSERT INTO dest SELECT * FROM
// source, which SQLite runs by copying the records as they are stored when
// the two tables are alike, or the same with ON CONFLICT by a key. A pass
// over the source first makes sure that every value keeps its storage class
// and that no NULL would take a default or stand in a key. A NULL that is
// written leaves a found row's value as it was (OVERWRITE). (Where the
// destination has no INTEGER PRIMARY KEY, appended rows may keep the
// source's rowids instead of new ones: addresses, not values of the rows.)
WholeCopy copyWholeTable(sqlite3 *db, const QString &schema, const TSqliteCopy &copy, const QHash<QString, QString> &defaults,
                         qint64 &inserted)
{
    QString table;
    QStringList selected;
    if (!copy.sourceValues.isEmpty() || !wholeTableSelect(copy.sourceSql, table, selected)) return WholeCopy::NotApplicable;
    const TableColumns source = tableColumns(db, QStringLiteral("main"), table);
    if (source.names.isEmpty() || (!selected.isEmpty() && !sameNames(selected, source.names)) ||
        source.names.size() != copy.destNames.size() || copy.sourceTypes.size() != copy.destNames.size())
        return WholeCopy::NotApplicable;
    QStringList destParts;
    if (!splitSqlName(copy.destTable, destParts) || destParts.size() != 1 ||
        !sameNames(tableColumns(db, schema, destParts.first()).names, copy.destNames))
        return WholeCopy::NotApplicable;

    QStringList fits, sets, key;
    for (qsizetype i = 0; i < source.names.size(); ++i) {
        const TFieldType type = copy.destTypes.at(i);
        const QString &name = copy.destNames.at(i);
        const QString destColumn = copy.destQuoted.at(i);
        const bool isKey = containsName(copy.keyNames, name);
        if (isKey)
            key << destColumn;
        else
            sets << QStringLiteral("%1 = COALESCE(excluded.%1, %1)").arg(destColumn);
        // The rowid's alias holds integers and no NULL.
        if (i == source.rowIdAlias && type == ftLargeint) continue;
        const bool notNull = isKey || defaults.contains(name.toLower());
        fits << QStringLiteral("(%1)").arg(fitsCheck(type, affinityOf(source.types.at(i)),
                                                      quoteSqlName(SqlDialect::SQLite, source.names.at(i)), notNull));
    }
    // OVERWRITE by a key that is every column: the loop counts the rows it
    // found, which DO NOTHING would not.
    if (key.size() != copy.keyNames.size() || (copy.overwrite && sets.isEmpty())) return WholeCopy::NotApplicable;
    const QString from = QStringLiteral("main.") + quoteSqlName(SqlDialect::SQLite, table);
    const QByteArray check = QStringLiteral("SELECT 1 FROM %1 WHERE NOT (%2) LIMIT 1")
                                 .arg(from, fits.isEmpty() ? QStringLiteral("1") : fits.join(QStringLiteral(" AND ")))
                                 .toUtf8();
    QString insert = QStringLiteral("INSERT INTO %1.%2 SELECT * FROM %3").arg(schema, copy.destTable, from);
    if (!key.isEmpty()) {
        // WHERE true keeps ON from being read as a join's.
        insert += QStringLiteral(" WHERE true ON CONFLICT (%1) DO ").arg(key.join(QStringLiteral(", ")));
        insert += copy.overwrite ? QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", ")) : QStringLiteral("NOTHING");
    }
    // The check runs beside the copy where it can; the copy is kept only
    // when the check passes.
    SideCheck side;
    const bool beside = schema != QLatin1String("main") && side.Start(db, check);
    if (!run(db, "BEGIN")) return WholeCopy::Failed;
    if (beside) {
        if (!holdReadLock(db)) {
            run(db, "ROLLBACK");
            return WholeCopy::NotApplicable;
        }
        side.Run(db);
    } else if (!checkPasses(db, check)) {
        run(db, "ROLLBACK");
        return WholeCopy::NotApplicable;
    }
    const QByteArray sql = insert.toUtf8();
    const bool copied = run(db, sql.constData());
    if (beside && !side.Passed()) {
        run(db, "ROLLBACK"); // the copy may have been interrupted and rolled back already
        return WholeCopy::NotApplicable;
    }
    if (copied) {
        // Every row is inserted or found; SKIP leaves those found alone,
        // uncounted.
        inserted = sqlite3_changes64(db);
        const bool whole = key.isEmpty() || copy.overwrite ? inserted == copy.rows : inserted <= copy.rows;
        if (whole && run(db, "COMMIT")) return WholeCopy::Copied;
    }
    run(db, "ROLLBACK");
    return WholeCopy::Failed;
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
    // The source query runs here on the user's file, as on the user's own handle.
    hardenSqlite(raw);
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

    qint64 inserted = 0;
    switch (copyWholeTable(db.get(), schema, copy, defaults, inserted)) {
    case WholeCopy::Copied: return inserted;
    case WholeCopy::Failed: return -1; // refused by the table: the loop gives each row its error
    case WholeCopy::NotApplicable:
        if (!copy.keyNames.isEmpty()) return -1;
        break;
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
