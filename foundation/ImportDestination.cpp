#include "ImportDestination.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QDateTime>
#include <QSqlQuery>
#include "clientlib/LibMariaDb.h"
#include <sqlite3.h>
#include <vector>

#include "Conversions.h"
#include "WallClock.h"
#include "bulk/BulkCopySqlite.h"
#include "bulk/BulkInsert.h"
#include "dataset/MySqlParams.h"
#include "dataset/SqlDataSet.h"
#include "dataset/SqlEngineFacts.h"
#include "dataset/SqlSession.h"
#include "dataset/SqlSupport.h"

TImportDestination::~TImportDestination() = default;

int TImportDestination::UpsertRows(const QList<int> &, const QList<int> &, bool, const TImportValue *, int)
{
    throw EDatabaseError(QStringLiteral("Rows cannot be written by key here"));
}

void TImportDestination::InsertRows(const QList<int> &fields, const TImportValue *values, int rowCount)
{
    QVariantList row;
    for (int r = 0; r < rowCount; ++r) {
        row.clear();
        for (qsizetype f = 0; f < fields.size(); ++f) row << values[qsizetype(r) * fields.size() + f].toVariant();
        Insert(fields, row);
    }
}

namespace {
const QString SavepointName = QStringLiteral("vdx_import_row");

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)*$"));
    return plain.match(name).hasMatch();
}
} // namespace

// --- statements -------------------------------------------------------------

class TSqlImportDestination::Statement {
public:
    virtual ~Statement() = default;
    virtual void bind(int index, const QVariant &value) = 0;
    virtual void bind(int index, const TImportValue &value)
    {
        if (value.held)
            bind(index, *value.variant);
        else
            bind(index, value.toVariant());
    }
    // Runs the statement; raises the database's message.
    virtual void exec() = 0;
    virtual bool next() = 0;
    virtual QVariant value(int index) = 0;
    // Ends reading: an open statement holds locks (SQLite) and blocks COMMIT.
    virtual void finish() = 0;
    // Rows the last run changed.
    virtual int rowsAffected() = 0;
};

namespace {
class QtStatement : public TSqlImportDestination::Statement {
public:
    QtStatement(const QSqlDatabase &db, const QString &sql)
        : m_db(db), m_query(db), m_dialect(sqlDialectOfDriver(db.driverName()))
    {
        m_query.setForwardOnly(true);
        // Exact decimals (a key's value among them) come back as text.
        m_query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!m_query.prepare(sql)) throw EDatabaseError(sqlStatementError(m_query.lastError(), m_db));
        if (m_dialect != SqlDialect::Firebird) return;
        if (const QString sent = firebirdParametersAsSent(m_query, sql); sent != sql && !m_query.prepare(sent))
            throw EDatabaseError(sqlStatementError(m_query.lastError(), m_db));
    }
    using Statement::bind;
    void bind(int index, const QVariant &value) override { m_query.bindValue(index, sqlBindable(value, m_dialect)); }
    void bind(int index, const TImportValue &value) override
    {
        // To the microsecond as text where the driver takes dates as text.
        if (m_dialect == SqlDialect::PostgreSQL && !value.held && value.type != QMetaType::UnknownType)
            if (const QString text = value.dateTimeText(); !text.isEmpty()) return m_query.bindValue(index, text);
        Statement::bind(index, value);
    }
    void exec() override
    {
        if (!m_query.exec()) fail();
    }
    bool next() override
    {
        if (m_query.next()) return true;
        // A failing fetch is no end of the rows: a selectable block
        // (Firebird) runs while its rows are fetched.
        if (m_query.lastError().isValid()) fail();
        return false;
    }
    QVariant value(int index) override { return m_query.value(index); }
    void finish() override { m_query.finish(); }
    int rowsAffected() override { return m_query.numRowsAffected(); }

private:
    [[noreturn]] void fail()
    {
        const QSqlError e = m_query.lastError();
        m_query.finish();
        throw EDatabaseError(sqlStatementError(e, m_db));
    }

    QSqlDatabase m_db;
    QSqlQuery m_query;
    SqlDialect m_dialect;
};

// The SQLite connection's own statements: the driver's per-row cost is
// several times SQLite's, and large imports mostly go to SQLite files.
// Values are bound the way the dataset layer binds them, so what is written
// reads back the same through a query.
class SqliteStatement : public TSqlImportDestination::Statement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        if (sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)), &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    using Statement::bind;
    void bind(int index, const QVariant &value) override
    {
        // Text stays here, bound in place, until the next bind of the parameter.
        if (m_texts.size() <= size_t(index)) m_texts.resize(size_t(index) + 1);
        if (sqliteBind(m_stmt, index + 1, value, &m_texts[size_t(index)]) != SQLITE_OK) fail();
    }
    void bind(int index, const TImportValue &value) override
    {
        // A date or time in the store's form keeps its microseconds as text.
        if (!value.held && value.type != QMetaType::UnknownType)
            if (const QString text = value.dateTimeText(); !text.isEmpty()) return bind(index, QVariant(text));
        Statement::bind(index, value);
    }
    void exec() override
    {
        const int rc = sqlite3_step(m_stmt);
        m_row = m_pending = rc == SQLITE_ROW;
        if (rc == SQLITE_ROW) return;
        // Done or failed: ready for the next values at once.
        const QString message = rc == SQLITE_DONE ? QString() : errorMessage();
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE) throw EDatabaseError(message);
    }
    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            return true;
        }
        if (!m_row) return false;
        const int rc = sqlite3_step(m_stmt);
        m_row = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
        if (!m_row) sqlite3_reset(m_stmt);
        return m_row;
    }
    QVariant value(int index) override
    {
        switch (sqlite3_column_type(m_stmt, index)) {
        case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(m_stmt, index));
        case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, index);
        case SQLITE_NULL: return QVariant();
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, index)),
                              sqlite3_column_bytes(m_stmt, index));
        default:
            return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_text16(m_stmt, index)),
                                      sqlite3_column_bytes16(m_stmt, index) / qsizetype(sizeof(char16_t)));
        }
    }
    void finish() override
    {
        m_row = m_pending = false;
        sqlite3_reset(m_stmt);
    }
    int rowsAffected() override { return sqlite3_changes(m_db); }

private:
    QString errorMessage() const
    {
        return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
    }
    [[noreturn]] void fail() const { throw EDatabaseError(errorMessage()); }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_texts;
    bool m_row = false;
    bool m_pending = false;
};

// MariaDB's own prepared statements on the connection's handle, for the
// statements that write (they return no rows). Qt's driver spends more on
// naming each bound value than the server spends on storing it. Values are
// bound as every prepared statement of ours binds them (TMySqlParams);
// numbers and text carried from the source's store are bound in place.
class MySqlWriteStatement : public TSqlImportDestination::Statement {
public:
    MySqlWriteStatement(MYSQL *db, const QString &sql) : m_stmt(mysql_stmt_init(db))
    {
        if (!m_stmt) throw EDatabaseError(QString::fromUtf8(mysql_error(db)));
        const QByteArray utf8 = sql.toUtf8();
        if (mysql_stmt_prepare(m_stmt, utf8.constData(), utf8.size()) != 0) {
            const QString message = error();
            mysql_stmt_close(m_stmt);
            throw EDatabaseError(message);
        }
        m_params.resize(mysql_stmt_param_count(m_stmt));
    }
    ~MySqlWriteStatement() override { mysql_stmt_close(m_stmt); }

    void bind(int index, const QVariant &value) override { m_params.bind(size_t(index), value); }
    void bind(int index, const TImportValue &value) override
    {
        if (value.held) {
            m_params.bind(size_t(index), *value.variant);
            return;
        }
        switch (value.type) {
        case QMetaType::UnknownType: m_params.bindNull(size_t(index)); return;
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Bool: m_params.bindInt(size_t(index), value.i); return;
        case QMetaType::Double: m_params.bindDouble(size_t(index), value.d); return;
        case QMetaType::QString: m_params.bindText(size_t(index), value.data, value.size); return;
        case QMetaType::QByteArray: m_params.bindBytes(size_t(index), value.data, value.size); return;
        case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
            // DATETIME keeps no offset: an instant as its local time.
            m_params.bindStoredTime(size_t(index), value.type, value.instant ? LocalWallClockMicros(value.i) : value.i);
            return;
        default: m_params.bind(size_t(index), value.toVariant()); return;
        }
    }
    void exec() override
    {
        if (mysql_stmt_bind_param(m_stmt, m_params.binds()) != 0 || mysql_stmt_execute(m_stmt) != 0)
            throw EDatabaseError(error());
        m_affected = int(mysql_stmt_affected_rows(m_stmt));
    }
    bool next() override { return false; }
    QVariant value(int) override { return {}; }
    void finish() override {}
    int rowsAffected() override { return m_affected; }

private:
    QString error() const { return QString::fromUtf8(mysql_stmt_error(m_stmt)).trimmed(); }

    MYSQL_STMT *m_stmt;
    TMySqlParams m_params;
    int m_affected = 0;
};
} // namespace

// --- the destination ----------------------------------------------------------

TSqlImportDestination::TSqlImportDestination(const QSqlDatabase &db, const QString &TableName) : m_db(db)
{
    m_engine = &SqlEngineFacts::of(db);
    m_dialect = m_engine->dialect();
    m_sqlite = sqliteHandle(db);
    m_bulk = TBulkInsert::For(m_db, *m_engine, m_sqlite);
    const auto quoted = [this](const QString &name) { return quoteSqlName(m_dialect, name); };
    // The name as the user wrote it: a plain name stays unquoted, so that the
    // database folds its letter case as it does in the user's own SQL. The
    // IMPORT statement hands over its names in upper case, so a name that
    // lists no table as written is matched against the tables without regard
    // to letter case (MariaDB on Linux, names created quoted elsewhere).
    const QChar quote = m_dialect == SqlDialect::MySQL ? QLatin1Char('`') : QLatin1Char('"');
    const bool alreadyQuoted = TableName.size() > 1 && TableName.startsWith(quote) && TableName.endsWith(quote);
    m_table = isPlainName(TableName) || alreadyQuoted ? TableName : quoted(TableName);
    if (!alreadyQuoted) {
        const QStringList tables = m_db.tables(QSql::Tables);
        if (!tables.contains(TableName)) {
            QStringList matches;
            for (const QString &t : tables)
                if (t.compare(TableName, Qt::CaseInsensitive) == 0) matches << t;
            if (matches.size() == 1) {
                // Qt lists tables outside the default schema as schema.table.
                QStringList parts;
                for (const QString &part : matches.first().split(QLatin1Char('.'))) parts << quoted(part);
                m_table = parts.join(QLatin1Char('.'));
            }
        }
    }

    // The columns typed as the dataset layer types them, so that a value is
    // checked the way a field of a query on this table would check it.
    TSqlQuery columns;
    columns.SetConnectionName(m_db.connectionName());
    columns.SetSQL(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(m_table));
    columns.Open();
    const TFieldDefs &defs = columns.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef &def = defs[i];
        m_quotedColumns << quoted(def.Name);
        m_columnIndex.insert(def.Name.toLower(), i);
        m_fieldTypes << def.DataType;
        m_fieldDefs << def;
        switch (def.DataType) {
        case ftInteger: case ftLargeint: case ftFloat: case ftBoolean: case ftBCD: case ftString:
        case ftWideString: case ftMemo: case ftWideMemo: case ftBlob: case ftDate: case ftTime: case ftDateTime:
        case ftTimeStampOffset:
            m_storageTypes << FieldStorageType(def.DataType);
            break;
        default:
            m_storageTypes << QMetaType();
            break;
        }
        m_columnNames << def.Name;
        m_textColumns << IsTextFieldType(def.DataType);
    }
    columns.Close();
    chooseIdentity();
}

TSqlImportDestination::~TSqlImportDestination() = default;

void TSqlImportDestination::chooseIdentity()
{
    const SqlRowIdentity identity = findSqlRowIdentity(m_db, m_table);
    QStringList key;
    for (const QString &name : identity.keyColumns) {
        const int field = FieldIndex(name);
        if (field < 0) {
            key.clear();
            break;
        }
        key << column(field);
    }
    m_identity.clear();
    m_identityConditions.clear();
    // SQLite's rowid addresses one row directly, a primary key through its
    // index; elsewhere the key is the row's address where there is one.
    const bool rowIdFirst = m_engine->rowId() == QLatin1String("rowid");
    if (!identity.rowId.isEmpty() && (key.isEmpty() || rowIdFirst)) {
        m_identity << m_engine->rowIdSelect(identity.rowId);
        m_identityConditions << m_engine->rowIdCompare(identity.rowId);
        return;
    }
    // With neither, a row is the first the key finds, and changes are held
    // to one row (MySQL, SQL Server, a Firebird view).
    for (const QString &c : key) {
        m_identity << c;
        m_identityConditions << c + QStringLiteral(" = ?");
    }
}

int TSqlImportDestination::FieldIndex(const QString &name)
{
    return m_columnIndex.value(name.toLower(), -1);
}

namespace {
QDate dayOf(qint64 wallClockMicros) { return WallClockFromMicros(wallClockMicros).date(); }

// The date a date or date-time value is written with: an instant in local
// time or, where that has no four-digit year, in UTC (InstantText). An
// invalid date for other values.
QDate writtenDate(const TImportValue &value)
{
    if (value.type == QMetaType::QDate) return QDate::fromJulianDay(value.i);
    if (value.type != QMetaType::QDateTime) return QDate();
    if (!value.instant) return dayOf(value.i);
    const QDate local = dayOf(LocalWallClockMicros(value.i));
    return InFourDigitYears(local) ? local : dayOf(value.i + kUnixJulianDay * kMicrosPerDay);
}

// A date or date-time in the form the import carries it (an instant as
// such); NULL for any other value.
TImportValue carriedDateTime(const QVariant &value)
{
    if (varIsPreciseTime(value)) {
        const PreciseTime p = value.value<PreciseTime>();
        if (p.form == PreciseTime::TimeOfDay) return TImportValue();
        return TImportValue::ofInt(QMetaType::QDateTime, p.micros, p.form == PreciseTime::Instant);
    }
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? TImportValue::ofInt(QMetaType::QDate, value.toDate().toJulianDay()) : TImportValue();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.date().isValid() || !dt.time().isValid()) return TImportValue();
        const bool instant = !IsWallClock(dt) && dt.isValid();
        return TImportValue::ofInt(QMetaType::QDateTime, instant ? InstantMicros(dt) : WallClockMicros(dt), instant);
    }
    default: return TImportValue();
    }
}

// Engines store a year outside 1..9999 wrongly (a zero date, a year
// without its century, a refused row), so such a value is refused here.
void checkYears(QDate written, const QString &column)
{
    if (!written.isValid() || InFourDigitYears(written)) return;
    throw EConvertError(QStringLiteral("'%1-%2-%3' is out of range (years 1 to 9999) for '%4'")
                            .arg(written.year())
                            .arg(written.month(), 2, 10, QLatin1Char('0'))
                            .arg(written.day(), 2, 10, QLatin1Char('0'))
                            .arg(column));
}
} // namespace

bool TSqlImportDestination::keepsOffset(int field) const
{
    // SQLite keeps every date as text, and its date functions read offsets.
    return m_textColumns.at(field) || m_fieldTypes.at(field) == ftTimeStampOffset || m_sqlite;
}

QVariant TSqlImportDestination::ConvertValue(int field, const QVariant &value)
{
    const TFieldType type = TFieldType(m_fieldTypes.at(field));
    if (type == ftVariant || type == ftUnknown) return value;
    if (const TImportValue carried = carriedDateTime(value); carried.type != QMetaType::UnknownType) {
        // An instant into a column without an offset is its local time.
        if (carried.instant && !keepsOffset(field))
            return ConvertValue(field, PreciseTimeValue(PreciseTime::WallClock, LocalWallClockMicros(carried.i)));
        checkYears(writtenDate(carried), m_columnNames.at(field));
    }
    // A date or time copied into text keeps all of itself, in the ISO
    // 8601 form, not in the user's display format.
    if (m_textColumns.at(field) && (varIsDateTime(value) || varIsPreciseTime(value))) return DateTimeValueText(value, 'T');
    const QMetaType &storage = m_storageTypes.at(field);
    if (storage.isValid() && value.metaType() == storage) return value;
    return ConvertFieldValue(value, type, m_columnNames.at(field));
}

TImportValue TSqlImportDestination::ConvertValue(int field, const TImportValue &value, TImportValueHeap &heap)
{
    if (value.held || value.type == QMetaType::UnknownType)
        return value.isNull() ? TImportValue() : heap.keep(ConvertValue(field, value.toVariant()));
    // What the QVariant form would answer, without one: the value as it is,
    // or an integer within the field's range; otherwise that form decides
    // (and names the error).
    const TFieldType type = TFieldType(m_fieldTypes.at(field));
    if (type == ftVariant || type == ftUnknown) return value;
    if (value.type == QMetaType::QDateTime && value.instant && !keepsOffset(field))
        return ConvertValue(field, TImportValue::ofInt(QMetaType::QDateTime, LocalWallClockMicros(value.i)), heap);
    checkYears(writtenDate(value), m_columnNames.at(field));
    if (m_textColumns.at(field))
        if (const QString text = value.dateTimeText('T'); !text.isEmpty()) return heap.keep(QVariant(text));
    const QMetaType &storage = m_storageTypes.at(field);
    if (storage.isValid() && value.type == storage.id()) return value;
    const bool integer = value.type == QMetaType::Int || value.type == QMetaType::LongLong || value.type == QMetaType::Bool;
    if (integer) {
        switch (type) {
        case ftInteger: case ftAutoInc:
            if (value.i >= INT_MIN && value.i <= INT_MAX) return TImportValue::ofInt(QMetaType::Int, value.i);
            break;
        case ftLargeint: return TImportValue::ofInt(QMetaType::LongLong, value.i);
        case ftFloat: return TImportValue::ofDouble(double(value.i));
        default: break;
        }
    }
    return heap.keep(ConvertValue(field, value.toVariant()));
}

std::shared_ptr<TSqlImportDestination::Statement> TSqlImportDestination::prepare(const QString &sql, bool writes)
{
    if (m_sqlite) return std::make_shared<SqliteStatement>(m_sqlite, sql);
    if (writes && m_dialect == SqlDialect::MySQL)
        if (MYSQL *mysql = mysqlHandle(m_db)) return std::make_shared<MySqlWriteStatement>(mysql, sql);
    return std::make_shared<QtStatement>(m_db, sql);
}

void TSqlImportDestination::Cache::clear()
{
    statements.clear();
    lastKey.clear();
    last = nullptr;
}

template <class MakeSql>
TSqlImportDestination::Statement &TSqlImportDestination::cached(Cache &cache, const QList<int> &key, MakeSql &&sql)
{
    if (cache.last && std::equal(key.begin(), key.end(), cache.lastKey.begin(), cache.lastKey.end()))
        return *cache.last;
    auto it = cache.statements.find(key);
    if (it == cache.statements.end()) it = cache.statements.insert(key, prepare(sql(), cache.writes));
    cache.last = it->get();
    cache.lastKey.assign(key.begin(), key.end());
    return *cache.last;
}

void TSqlImportDestination::runText(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql)) throw EDatabaseError(sqlStatementError(q.lastError(), m_db));
}

namespace {
// Statements are cached by the fields they name; a key part that is NULL
// is named apart (its condition is IS NULL and binds nothing).
QList<int> withNulls(const QList<int> &keyFields, const QVariantList &keyValues)
{
    QList<int> key = keyFields;
    for (qsizetype i = 0; i < key.size(); ++i)
        if (varIsEmptyOrNull(keyValues.at(i))) key[i] = -2 - key[i];
    return key;
}
} // namespace

QString TSqlImportDestination::keyCondition(const QList<int> &keyFields, const QVariantList &keyValues) const
{
    QStringList columns;
    for (int field : keyFields) columns << column(field);
    return sqlValuesCondition(columns, keyValues);
}

int TSqlImportDestination::bindKey(Statement &q, int at, const QVariantList &keyValues)
{
    for (const QVariant &v : keyValues)
        if (!varIsEmptyOrNull(v)) q.bind(at++, v);
    return at;
}

QString TSqlImportDestination::lookupSql(const QString &condition) const
{
    const QString selected = m_identity.isEmpty() ? QStringLiteral("1") : m_identity.join(QStringLiteral(", "));
    return m_engine->oneRowSelect(selected, m_table, condition);
}

QString TSqlImportDestination::noOneRowChange() const
{
    return QStringLiteral("Table %1 has no primary key; its rows cannot be changed one by one").arg(m_table);
}

// Runs a lookup; when it finds a row, that row becomes the current one,
// addressed by its identity or else by the key values given.
bool TSqlImportDestination::found(Statement &q, const QList<int> &keyFields, const QVariantList &addressValues)
{
    q.exec();
    const bool found = q.next();
    if (found) {
        m_currentIdentity.clear();
        for (int i = 0; i < m_identity.size(); ++i) m_currentIdentity << q.value(i);
        m_currentKeyFields = keyFields;
        m_currentKeyValues = addressValues;
    }
    q.finish();
    return found;
}

bool TSqlImportDestination::lookup(const QList<int> &keyFields, const QVariantList &keyValues)
{
    Statement &q = cached(m_lookups, withNulls(keyFields, keyValues),
                          [&] { return lookupSql(keyCondition(keyFields, keyValues)); });
    bindKey(q, 0, keyValues);
    return found(q, keyFields, keyValues);
}

// The row whose text key parts are exactly `texts` (an indexed comparison)
// and equal the values in letter case the database ignores.
bool TSqlImportDestination::lookupVariant(const QList<int> &keyFields, const QVariantList &keyValues,
                                          const QStringList &texts)
{
    Statement &q = cached(m_variantLookups, withNulls(keyFields, keyValues), [&] {
        QStringList parts;
        for (int k = 0; k < keyFields.size(); ++k) {
            const int field = keyFields.at(k);
            const QString c = column(field);
            if (varIsEmptyOrNull(keyValues.at(k)))
                parts << c + QStringLiteral(" IS NULL");
            else
                parts << (m_textColumns.at(field) ? QStringLiteral("%1 = ? AND LOWER(%1) = LOWER(?)").arg(c)
                                                  : c + QStringLiteral(" = ?"));
        }
        return lookupSql(parts.join(QStringLiteral(" AND ")));
    });
    QVariantList address = keyValues;
    int i = 0;
    for (int k = 0, t = 0; k < keyFields.size(); ++k) {
        const bool text = m_textColumns.at(keyFields.at(k));
        if (varIsEmptyOrNull(keyValues.at(k))) {
            t += text ? 1 : 0;
            continue;
        }
        if (text) {
            address[k] = texts.at(t++);
            q.bind(i++, address.at(k));
        }
        q.bind(i++, keyValues.at(k));
    }
    return found(q, keyFields, address);
}

namespace {
// The form in which texts equal without regard to letter case (as the
// databases' LOWER or a coarser folding has it) and to trailing blanks
// (which CHAR columns add) are the same.
QString foldedKeyText(const QString &text)
{
    QString folded = text.toLower().toCaseFolded();
    qsizetype n = folded.size();
    while (n > 0 && folded.at(n - 1) == QLatin1Char(' ')) --n;
    folded.truncate(n);
    return folded;
}

size_t foldedKeyHash(const QStringList &texts)
{
    size_t seed = 0;
    for (const QString &t : texts) seed = qHash(foldedKeyText(t), seed) ^ (seed << 1);
    return seed;
}
} // namespace

void TSqlImportDestination::CaseIndex::add(const QStringList &texts)
{
    const size_t hash = foldedKeyHash(texts);
    for (auto it = variants.constFind(hash); it != variants.cend() && it.key() == hash; ++it)
        if (*it == texts) return;
    variants.insert(hash, texts);
}

TSqlImportDestination::CaseIndex &TSqlImportDestination::caseIndex(const QList<int> &keyFields)
{
    if (m_caseIndex && m_caseIndex->keyFields == keyFields) return *m_caseIndex;
    auto index = std::make_unique<CaseIndex>();
    index->keyFields = keyFields;
    QStringList columns;
    for (int k = 0; k < keyFields.size(); ++k) {
        if (!m_textColumns.at(keyFields.at(k))) continue;
        index->textParts << k;
        columns << column(keyFields.at(k));
    }
    // One pass over the key columns only.
    std::shared_ptr<Statement> q =
        prepare(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), m_table));
    q->exec();
    QStringList texts;
    while (q->next()) {
        texts.clear();
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q->value(i);
            // A NULL part is matched by IS NULL; its text stays null here.
            texts << (varIsEmptyOrNull(v) ? QString() : v.toString());
        }
        index->add(texts);
    }
    q->finish();
    m_caseIndex = std::move(index);
    return *m_caseIndex;
}

bool TSqlImportDestination::Locate(const QList<int> &keyFields, const QVariantList &keyValues)
{
    m_hasCurrent = false;
    // The key as it is written is found through the key's index. Letter case
    // matters only for text with letters, and MySQL ignores it already.
    if (lookup(keyFields, keyValues)) return m_hasCurrent = true;
    if (m_engine->comparesTextIgnoringCase()) return false;
    bool caseMatters = false;
    for (int i = 0; i < keyFields.size(); ++i) {
        if (!m_textColumns.at(keyFields.at(i))) continue;
        const QString s = keyValues.at(i).toString();
        if (s.toLower() != s.toUpper()) caseMatters = true;
    }
    if (!caseMatters) return false;
    // Comparing without regard to case cannot use an index: the texts the
    // key has in the table are read once, and each candidate is confirmed
    // through the index.
    const CaseIndex &index = caseIndex(keyFields);
    QStringList texts;
    for (int k : index.textParts) texts << keyValues.at(k).toString();
    const size_t hash = foldedKeyHash(texts);
    QList<QStringList> candidates;
    for (auto it = index.variants.constFind(hash); it != index.variants.cend() && it.key() == hash; ++it)
        if (*it != texts) candidates << *it; // as written it was not found
    for (const QStringList &candidate : candidates)
        if (lookupVariant(keyFields, keyValues, candidate)) return m_hasCurrent = true;
    return false;
}

void TSqlImportDestination::Insert(const QList<int> &fields, const QVariantList &values)
{
    std::vector<TImportValue> row;
    row.reserve(size_t(values.size()));
    for (const QVariant &v : values) row.push_back(TImportValue::of(v));
    InsertRows(fields, row.data(), 1);
}

int TSqlImportDestination::MaxInsertRows(const QList<int> &fields) const
{
    // One statement of many rows costs much less than the same rows one
    // statement each: a round trip each on a server, a statement run each
    // in SQLite.
    if (fields.isEmpty()) return 1;
    return m_bulk->MaxRows(fieldDefs(fields));
}

int TSqlImportDestination::MaxUpsertRows(const QList<int> &fields) const
{
    if (fields.isEmpty()) return 1;
    return m_bulk->MaxUpsertRows(fieldDefs(fields));
}

QList<const TFieldDef *> TSqlImportDestination::fieldDefs(const QList<int> &fields) const
{
    QList<const TFieldDef *> defs;
    for (int field : fields) defs << &m_fieldDefs.at(field);
    return defs;
}

void TSqlImportDestination::InsertRows(const QList<int> &fields, const TImportValue *values, int rowCount)
{
    if (rowCount < 1) return;
    if (rowCount > MaxInsertRows(fields))
        throw EDatabaseError(QStringLiteral("Too many rows for one statement: %1").arg(rowCount));
    if (m_bulk->Writes(rowCount)) {
        QStringList columns;
        for (int field : fields) columns << column(field);
        m_bulk->Write(m_table, columns, fieldDefs(fields), values, rowCount);
    } else {
        QList<int> key = fields;
        if (rowCount > 1) key << -1 << rowCount;
        Statement &q = cached(m_inserts, key, [&] {
            if (fields.isEmpty())
                return m_dialect == SqlDialect::MySQL ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(m_table)
                                                      : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table);
            QStringList columns;
            for (int field : fields) columns << column(field);
            return m_bulk->Sql(m_table, columns, rowCount);
        });
        const int count = rowCount * int(fields.size());
        for (int i = 0; i < count; ++i) q.bind(i, values[i]);
        q.exec();
    }
    if (!m_caseIndex) return;
    QStringList texts;
    for (int r = 0; r < rowCount; ++r) {
        texts.clear();
        for (int k : m_caseIndex->textParts) {
            const qsizetype at = fields.indexOf(m_caseIndex->keyFields.at(k));
            if (at < 0) {
                // The key takes the column's default, which is not known here.
                m_caseIndex.reset();
                return;
            }
            texts << values[qsizetype(r) * fields.size() + at].toVariant().toString();
        }
        m_caseIndex->add(texts);
    }
}

qint64 TSqlImportDestination::CopyRows(TDataSet *source, const QList<int> &fields, qint64 rows,
                                       const QList<int> &keyFields, bool overwrite)
{
    auto *query = qobject_cast<TSqlQuery *>(source);
    if (!m_sqlite || !query || !query->Active()) return -1;
    TSqliteCopy copy;
    copy.source = sqliteHandle(query->Database());
    if (!copy.source) return -1;
    copy.sourceSql = query->SentStatement();
    copy.sourceValues = query->SentValues();
    for (int i = 0; i < query->FieldDefs().Count(); ++i) copy.sourceTypes << query->FieldDefs()[i].DataType;
    copy.dest = m_sqlite;
    copy.destTable = m_table;
    for (int field : fields) {
        copy.destNames << m_columnNames.at(field);
        copy.destQuoted << column(field);
        copy.destTypes << TFieldType(m_fieldTypes.at(field));
    }
    for (int field : keyFields) copy.keyNames << m_columnNames.at(field);
    copy.overwrite = overwrite;
    copy.rows = rows;
    return sqliteInsertSelect(copy);
}

bool TSqlImportDestination::CanUpsert(const QList<int> &keyFields)
{
    if (keyFields.isEmpty() || m_bulk->UpsertSql(m_table, {column(keyFields.first())}, {column(keyFields.first())}, false, 1).isEmpty())
        return false;
    // Locate finds text in another letter case where the database tells
    // case apart; a unique key does not.
    for (int field : keyFields)
        if (m_textColumns.at(field) && !m_engine->comparesTextIgnoringCase()) return false;
    if (!m_uniqueKeys) {
        QList<QStringList> keys = findSqlUniqueKeys(m_db, m_table);
        for (QStringList &key : keys) {
            for (QString &c : key) c = c.toLower();
            key.sort();
        }
        m_uniqueKeys = keys;
    }
    QStringList names;
    for (int field : keyFields) names << m_columnNames.at(field).toLower();
    names.sort();
    names.removeDuplicates();
    if (!m_uniqueKeys->contains(names)) return false;
    return !m_bulk->UpsertMeetsEveryKey() || m_uniqueKeys->size() == 1;
}

int TSqlImportDestination::UpsertRows(const QList<int> &fields, const QList<int> &keyFields, bool overwrite,
                                      const TImportValue *values, int rowCount)
{
    if (rowCount < 1) return 0;
    if (rowCount > MaxUpsertRows(fields))
        throw EDatabaseError(QStringLiteral("Too many rows for one statement: %1").arg(rowCount));
    QList<int> key = fields;
    key << -1 << rowCount << -1 << (overwrite ? 1 : 0) << keyFields;
    Statement &q = cached(m_upserts, key, [&] {
        QStringList columns, keyColumns;
        for (int field : fields) columns << column(field);
        for (int field : keyFields) keyColumns << column(field);
        return m_bulk->UpsertSql(m_table, columns, keyColumns, overwrite, rowCount);
    });
    const int count = rowCount * int(fields.size());
    for (int i = 0; i < count; ++i) q.bind(i, values[i]);
    q.exec();
    if (!m_bulk->UpsertCountIsRow()) return q.rowsAffected();
    const int inserted = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return inserted;
}

void TSqlImportDestination::Update(const QList<int> &fields, const QVariantList &values)
{
    if (!m_hasCurrent) throw EDatabaseError(QStringLiteral("No current row to change"));
    if (fields.isEmpty()) return;
    // The row condition differs with the key when the row is found by key.
    QList<int> key = fields;
    if (m_identity.isEmpty()) key << -1 << withNulls(m_currentKeyFields, m_currentKeyValues);
    Statement &q = cached(m_updates, key, [&] {
        QStringList sets;
        for (int field : fields) sets << column(field) + QStringLiteral(" = ?");
        const QString setList = sets.join(QStringLiteral(", "));
        if (!m_identity.isEmpty())
            return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_table, setList, m_identityConditions.join(QStringLiteral(" AND ")));
        const QString sql = m_engine->oneRowUpdate(m_table, setList, keyCondition(m_currentKeyFields, m_currentKeyValues));
        if (sql.isEmpty()) throw EDatabaseError(noOneRowChange());
        return sql;
    });
    int i = 0;
    for (; i < values.size(); ++i) q.bind(i, values.at(i));
    if (m_identity.isEmpty())
        bindKey(q, i, m_currentKeyValues);
    else
        for (const QVariant &v : m_currentIdentity) q.bind(i++, v);
    q.exec();
    if (m_caseIndex) {
        if (m_caseIndex->keyFields != m_currentKeyFields) {
            m_caseIndex.reset();
            return;
        }
        // The row's key as it is now.
        QStringList texts;
        for (int k : m_caseIndex->textParts) {
            const qsizetype at = fields.indexOf(m_currentKeyFields.at(k));
            texts << (at < 0 ? m_currentKeyValues.at(k) : values.at(at)).toString();
        }
        m_caseIndex->add(texts);
    }
}

void TSqlImportDestination::Delete()
{
    if (!m_hasCurrent) throw EDatabaseError(QStringLiteral("No current row to delete"));
    QList<int> key;
    if (m_identity.isEmpty()) key << withNulls(m_currentKeyFields, m_currentKeyValues);
    Statement &q = cached(m_deletes, key, [&] {
        if (!m_identity.isEmpty())
            return QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, m_identityConditions.join(QStringLiteral(" AND ")));
        const QString sql = m_engine->oneRowDelete(m_table, keyCondition(m_currentKeyFields, m_currentKeyValues));
        if (sql.isEmpty()) throw EDatabaseError(noOneRowChange());
        return sql;
    });
    if (m_identity.isEmpty()) {
        bindKey(q, 0, m_currentKeyValues);
    } else {
        int i = 0;
        for (const QVariant &v : m_currentIdentity) q.bind(i++, v);
    }
    q.exec();
    m_hasCurrent = false;
}

void TSqlImportDestination::endOfTransaction()
{
    // Firebird's driver binds a prepared statement to the transaction it was
    // prepared or first run in: none may outlive it.
    if (!m_engine->statementsEndWithTransaction()) return;
    for (Cache *cache : {&m_upserts, &m_inserts, &m_updates, &m_deletes, &m_lookups, &m_variantLookups}) cache->clear();
}

bool TSqlImportDestination::BeginBatch()
{
    endOfTransaction();
    return m_db.driver()->hasFeature(QSqlDriver::Transactions) && beginSqlTransaction(m_db);
}

void TSqlImportDestination::CommitBatch()
{
    endOfTransaction();
    if (!endSqlTransaction(m_db, true)) {
        const QSqlError e = m_db.lastError();
        endSqlTransaction(m_db, false);
        throw EDatabaseError(sqlStatementError(e, m_db));
    }
}

void TSqlImportDestination::RollbackBatch()
{
    endOfTransaction();
    endSqlTransaction(m_db, false);
}

// The ODBC kinds (SQL Server, Oracle) have no SAVEPOINT ... RELEASE
// SAVEPOINT pair: SQL Server saves with SAVE TRANSACTION, Oracle cannot
// release. Both undo a failing statement alone and keep the transaction, and a
// row writes one statement, so there each row stands alone without one.
void TSqlImportDestination::BeginRow()
{
    if (!m_engine->hasSavepoints()) return;
    runText(QStringLiteral("SAVEPOINT ") + SavepointName);
}

void TSqlImportDestination::EndRow(bool keep)
{
    if (!m_engine->hasSavepoints()) return;
    if (!keep) runText(QStringLiteral("ROLLBACK TO SAVEPOINT ") + SavepointName);
    runText(QStringLiteral("RELEASE SAVEPOINT ") + SavepointName);
}

bool TSqlImportDestination::ConnectionLost() { return sqlSessionLost(m_db); }
