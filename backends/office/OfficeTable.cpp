#include "OfficeTable.h"

#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

#include "Exceptions.h"
#include "dataset/SqlSupport.h"

namespace OfficeFiles {

void fail(const QString &fileName, const QString &why)
{
    throw EDatabaseError(QStringLiteral("Cannot read %1: %2").arg(fileName, why));
}

void takeHeader(TOfficeTable &table)
{
    size_t width = 0;
    for (const auto &row : table.rows) width = std::max(width, row.size());
    QStringList names;
    QSet<QString> seen;
    const std::vector<TOfficeCell> header = table.rows.empty() ? std::vector<TOfficeCell>() : table.rows.front();
    for (size_t c = 0; c < width; ++c) {
        QString name;
        if (c < header.size()) {
            const TOfficeCell &cell = header[c];
            switch (cell.kind) {
            case TOfficeCell::Integer: name = QString::number(cell.integer); break;
            case TOfficeCell::Real: name = QString::number(cell.real); break;
            case TOfficeCell::Null: break;
            default: name = cell.text.trimmed(); break;
            }
        }
        if (name.isEmpty()) name = QStringLiteral("F%1").arg(c + 1);
        const QString base = name;
        for (int n = 1; seen.contains(name.toLower()); ++n) name = base + QString::number(n);
        seen.insert(name.toLower());
        names << name;
    }
    if (!table.rows.empty()) table.rows.erase(table.rows.begin());
    table.columns = names;
}

namespace {

// The declared type of a sheet's column, told from its values: all whole
// numbers INTEGER, all numbers FLOAT, all dates DATE or DATETIME, else TEXT.
QString typeOf(const TOfficeTable &table, int column)
{
    bool any = false, integer = true, number = true, date = true, dateTime = true;
    for (const auto &row : table.rows) {
        if (size_t(column) >= row.size() || row[column].kind == TOfficeCell::Null) continue;
        any = true;
        const auto kind = row[column].kind;
        integer = integer && kind == TOfficeCell::Integer;
        number = number && (kind == TOfficeCell::Integer || kind == TOfficeCell::Real);
        date = date && kind == TOfficeCell::Date;
        dateTime = dateTime && (kind == TOfficeCell::Date || kind == TOfficeCell::DateTime);
    }
    if (!any) return QStringLiteral("TEXT");
    if (integer) return QStringLiteral("INTEGER");
    if (number) return QStringLiteral("FLOAT");
    if (date) return QStringLiteral("DATE");
    if (dateTime) return QStringLiteral("DATETIME");
    return QStringLiteral("TEXT");
}

void check(sqlite3 *db, int rc, const QString &what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw EDatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

void store(sqlite3 *db, const TOfficeTable &table)
{
    QStringList defs;
    for (int c = 0; c < table.columns.size(); ++c) {
        const QString type = c < table.types.size() && !table.types[c].isEmpty() ? table.types[c] : typeOf(table, c);
        defs << quoteSqlName(SqlDialect::SQLite, table.columns[c]) + QLatin1Char(' ') + type;
    }
    if (defs.isEmpty()) defs << QStringLiteral("F1 TEXT");
    const QString name = quoteSqlName(SqlDialect::SQLite, table.name);
    check(db, sqlite3_exec(db, (QStringLiteral("CREATE TABLE ") + name + QLatin1Char('(') + defs.join(QStringLiteral(", ")) + QLatin1Char(')')).toUtf8().constData(), nullptr, nullptr, nullptr),
          QStringLiteral("Table %1").arg(table.name));
    if (table.rows.empty()) return;
    QString markers = QStringLiteral("?");
    for (int c = 1; c < defs.size(); ++c) markers += QStringLiteral(", ?");
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, (QStringLiteral("INSERT INTO ") + name + QStringLiteral(" VALUES(") + markers + QLatin1Char(')')).toUtf8().constData(), -1, &stmt, nullptr),
          QStringLiteral("Table %1").arg(table.name));
    const int width = defs.size();
    try {
        for (const auto &row : table.rows) {
            for (int c = 0; c < width; ++c) {
                if (size_t(c) >= row.size()) {
                    sqlite3_bind_null(stmt, c + 1);
                    continue;
                }
                const TOfficeCell &cell = row[c];
                switch (cell.kind) {
                case TOfficeCell::Null: sqlite3_bind_null(stmt, c + 1); break;
                case TOfficeCell::Integer: sqlite3_bind_int64(stmt, c + 1, cell.integer); break;
                case TOfficeCell::Real: sqlite3_bind_double(stmt, c + 1, cell.real); break;
                default: {
                    const QByteArray text = cell.text.toUtf8();
                    sqlite3_bind_text(stmt, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            check(db, sqlite3_step(stmt), QStringLiteral("Table %1").arg(table.name));
            sqlite3_reset(stmt);
        }
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    sqlite3_finalize(stmt);
}

void load(sqlite3 *db, const QString &fileName)
{
    if (!QFileInfo(fileName).isFile()) fail(fileName, QStringLiteral("the file does not exist."));
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    std::vector<TOfficeTable> tables;
    if (suffix == QLatin1String("xlsx"))
        tables = readXlsx(fileName);
    else if (suffix == QLatin1String("xls"))
        tables = readXls(fileName);
    else if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb"))
        tables = readMdb(fileName);
    else
        fail(fileName, QStringLiteral("only Excel (.xls, .xlsx) and Access (.mdb, .accdb) files can be opened."));
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), fileName);
    try {
        for (TOfficeTable &table : tables) store(db, table);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), fileName);
}

} // namespace OfficeFiles
