#include "dataset/SqlDataSet.h"

#include "dataset/SqlEngineFacts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <sqlite3.h>

#include "Exceptions.h"

namespace {

// Open datasets per connection name, so a closing connection can close them.
QHash<QString, QSet<TSqlDataSet *>> &registry()
{
    static QHash<QString, QSet<TSqlDataSet *>> r;
    return r;
}

// PostgreSQL's numeric, MySQL's DECIMAL, ODBC's NUMERIC and DECIMAL.
bool isDecimalColumn(SqlDialect dialect, const QSqlField &f)
{
    const int id = f.typeID();
    switch (dialect) {
    case SqlDialect::PostgreSQL: return id == 1700;
    case SqlDialect::MySQL: return id == 0 || id == 246;
    case SqlDialect::Odbc: return id == 2 || id == 3;
    case SqlDialect::Firebird: return f.precision() > 0;
    default: return false;
    }
}

TFieldDef defOf(SqlDialect dialect, const QSqlField &f)
{
    TFieldDef def;
    def.Name = f.name();
    def.Required = f.requiredStatus() == QSqlField::Required;
    const int length = f.length();
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        def.DataType = ftBoolean;
        break;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        def.DataType = ftSmallint;
        break;
    case QMetaType::Int:
        // SQLite's integers are 64-bit whatever the declaration says.
        def.DataType = dialect == SqlDialect::SQLite ? ftLargeint
                     : dialect == SqlDialect::PostgreSQL && f.typeID() == 21 ? ftSmallint
                     : f.isAutoValue() ? ftAutoInc : ftInteger;
        break;
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
        def.DataType = ftLargeint;
        break;
    case QMetaType::Double: case QMetaType::Float:
        if (isDecimalColumn(dialect, f)) {
            const int precision = length > 0 ? length : 0;
            const int scale = f.precision();
            def.Precision = precision;
            def.Size = scale > 0 ? scale : 0;
            // Up to 18 digits and four decimals fit the exact currency type;
            // anything else stays decimal text, so no digit is lost.
            def.DataType = precision > 0 && precision <= 18 && scale >= 0 && scale <= 4 ? ftBCD : ftFMTBcd;
        } else {
            def.DataType = ftFloat;
        }
        break;
    case QMetaType::QString:
        if (length > 0 && length < 65536) {
            def.DataType = ftWideString;
            def.Size = length;
        } else {
            def.DataType = ftWideMemo;
        }
        break;
    case QMetaType::QDate:
        def.DataType = ftDate;
        break;
    case QMetaType::QTime:
        def.DataType = ftTime;
        break;
    case QMetaType::QDateTime:
        def.DataType = ftDateTime;
        break;
    case QMetaType::QByteArray:
        def.DataType = ftBlob;
        break;
    default:
        def.DataType = ftVariant;
        break;
    }
    return def;
}

// A field type from an SQLite column declaration, after SQLite's own
// affinity rules, with the usual names for dates, times and Booleans; an
// expression column without a declaration takes the type of its first value.
TFieldDef sqliteDef(const QString &name, const char *declared, int firstType)
{
    TFieldDef def;
    def.Name = name;
    const QString decl = QString::fromUtf8(declared ? declared : "").trimmed().toUpper();
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const auto m = sizeRe.match(decl);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int scale = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    if (decl.isEmpty()) {
        switch (firstType) {
        case SQLITE_INTEGER: def.DataType = ftLargeint; break;
        case SQLITE_FLOAT: def.DataType = ftFloat; break;
        case SQLITE_TEXT: def.DataType = ftWideMemo; break;
        case SQLITE_BLOB: def.DataType = ftBlob; break;
        default: def.DataType = ftVariant; break;
        }
    } else if (decl.startsWith(QLatin1String("BOOL"))) {
        def.DataType = ftBoolean;
    } else if (decl.contains(QLatin1String("INT"))) {
        def.DataType = ftLargeint;
    } else if (decl.contains(QLatin1String("CHAR")) || decl.contains(QLatin1String("CLOB")) ||
               decl.contains(QLatin1String("TEXT"))) {
        def.DataType = size > 0 && size < 65536 ? ftWideString : ftWideMemo;
        def.Size = def.DataType == ftWideString ? size : 0;
    } else if (decl.contains(QLatin1String("BLOB"))) {
        def.DataType = ftBlob;
    } else if (decl.startsWith(QLatin1String("DATETIME")) || decl.startsWith(QLatin1String("TIMESTAMP"))) {
        def.DataType = ftDateTime;
    } else if (decl.startsWith(QLatin1String("DATE"))) {
        def.DataType = ftDate;
    } else if (decl.startsWith(QLatin1String("TIME"))) {
        def.DataType = ftTime;
    } else if ((decl.startsWith(QLatin1String("DECIMAL")) || decl.startsWith(QLatin1String("NUMERIC"))) && size > 0) {
        def.DataType = size <= 18 && scale <= 4 ? ftBCD : ftFMTBcd;
        def.Precision = size;
        def.Size = scale;
    } else {
        def.DataType = ftFloat;
    }
    return def;
}

// Offsets of the '?' placeholders of a statement made for the driver (string
// literals and quoted names skipped; comments hold none).
QList<int> placeholderPositions(const QString &sql)
{
    QList<int> marks;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            marks << i;
        }
    }
    return marks;
}

// A connection that was closed, or whose server dropped the session.
QString notOpenMessage() { return QStringLiteral("The connection to the database is closed or was lost"); }

} // namespace

// ---------------------------------------------------------------------------

struct TSqlDataSet::Private {
    std::unique_ptr<QSqlQuery> query; // the open result, read forward only
    // SQLite results are read through SQLite's own interface.
    sqlite3 *sqlite = nullptr;
    sqlite3_stmt *stmt = nullptr;
    bool pendingRow = false; // stmt already stands on a row not stored yet
    void finalize()
    {
        if (stmt) sqlite3_finalize(stmt);
        stmt = nullptr;
        pendingRow = false;
    }
    ~Private() { finalize(); }
    TRecordStore store;
    QList<int> columns; // result column of each field
    int rowIdColumn = -1;
    bool allFetched = true;
    // A read that failed after giving rows: those rows are kept and shown,
    // and the error is raised by the next read, which ends the result.
    QString fetchError;
    QList<TFieldType> types;
    QStringList selectNames; // quoted select list of the fields, for reading rows back
};

TSqlDataSet::TSqlDataSet(TComponent *owner) : TDataSet(owner), d(std::make_unique<Private>()) {}

TSqlDataSet::~TSqlDataSet()
{
    for (auto it = registry().begin(); it != registry().end(); ++it) it->remove(this);
}

void TSqlDataSet::SetConnectionName(const QString &connectionName)
{
    if (Active()) DatabaseError(QStringLiteral("Cannot change the connection of an open dataset"));
    m_connectionName = connectionName;
}

QSqlDatabase TSqlDataSet::Database() const { return QSqlDatabase::database(m_connectionName, false); }

void TSqlDataSet::SetUniDirectional(bool value) { TDataSet::SetUniDirectional(value); }

QSqlDatabase TSqlDataSet::openDatabase() const
{
    QSqlDatabase db = Database();
    // The connection's name is the program's own: it stays out of messages.
    if (!db.isValid()) DatabaseError(QStringLiteral("The dataset has no connection"));
    if (!db.isOpen()) DatabaseError(notOpenMessage());
    return db;
}

QString TSqlDataSet::driverName() const { return Database().driverName(); }

SqlDialect TSqlDataSet::dialect() const { return sqlDialectOfDriver(driverName()); }

bool TSqlDataSet::CanModify() const
{
    return Active() && !IsUniDirectional() && !m_updateTable.isEmpty() &&
           (!m_keyFields.isEmpty() || !m_rowIdExpression.isEmpty() || m_byValues);
}

void TSqlDataSet::CheckCanModify() const
{
    if (CanModify()) return;
    if (!m_readOnlyReason.isEmpty() && Active()) DatabaseError(m_readOnlyReason);
    TDataSet::CheckCanModify();
}

QVariantList TSqlDataSet::SelectValues() const { return {}; }

void TSqlDataSet::FindUpdateTarget(const QSqlRecord &) {}

void TSqlDataSet::SetUpdateTarget(const QString &table, const QStringList &keyFields, const QString &rowIdExpression)
{
    m_updateTable = table;
    m_keyFields = keyFields;
    m_rowIdExpression = rowIdExpression;
    m_byValues = false;
}

void TSqlDataSet::SetUpdateTargetByValues(const QString &table)
{
    SetUpdateTarget(table, {}, {});
    m_byValues = true;
}

const SqlEngineFacts &TSqlDataSet::engine() const { return SqlEngineFacts::of(Database()); }

QString TSqlDataSet::quoteName(const QString &name) const { return quoteSqlName(dialect(), name); }

QString TSqlDataSet::quoteTableName(const QString &name) const
{
    QStringList parts;
    if (!splitSqlName(name, parts)) DatabaseError(QStringLiteral("Invalid table name: %1").arg(name));
    QStringList quoted;
    for (const QString &p : parts) quoted << quoteName(p);
    return quoted.join(QLatin1Char('.'));
}

std::unique_ptr<QSqlQuery> TSqlDataSet::execute(const QString &statement, const QVariantList &values,
                                                bool forwardOnly) const
{
    const QSqlDatabase db = openDatabase();
    // One call runs one statement. PostgreSQL runs every statement of a text
    // sent without values, and Qt's prepare for it is a PREPARE statement in
    // such a text too; MySQL is told to refuse several.
    if (dialect() == SqlDialect::PostgreSQL && sqlHoldsSeveralStatements(statement, SqlDialect::PostgreSQL))
        DatabaseError(QStringLiteral("Only one statement can be run at a time"));
    refuseSeveralStatements(db);
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(forwardOnly);
    // Exact decimals arrive as text rather than as rounded doubles.
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    QString text = statement;
    QVariantList bound = values;
    if (dialect() == SqlDialect::Firebird) {
        // The Firebird driver sends 0 instead of NULL to a parameter that
        // takes the type of a NOT NULL column; NULL is written into the
        // statement instead (a keyword, never a value from outside).
        const QList<int> marks = placeholderPositions(statement);
        if (marks.size() == values.size()) {
            bound.clear();
            for (int i = int(marks.size()) - 1; i >= 0; --i)
                if (varIsEmptyOrNull(values.at(i))) text.replace(marks.at(i), 1, QStringLiteral("NULL"));
            for (const QVariant &v : values)
                if (!varIsEmptyOrNull(v)) bound << v;
        }
    }
    bool ok;
    if (bound.isEmpty()) {
        // Without values nothing is prepared, so Qt's own placeholder scan
        // never sees the text.
        ok = q->exec(text);
    } else {
        ok = q->prepare(text);
        if (ok) {
            for (const QVariant &v : bound) q->addBindValue(sqlBindable(v));
            ok = q->exec();
        }
    }
    if (!ok) DatabaseError(sqlErrorText(q->lastError()));
    if (!q->isSelect()) {
        const QString lost = pendingDriverError(db);
        if (!lost.isEmpty()) DatabaseError(lost);
    }
    return q;
}

void TSqlDataSet::ConnectionClosing(const QString &connectionName)
{
    const QSet<TSqlDataSet *> open = registry().value(connectionName);
    for (TSqlDataSet *ds : open) {
        try {
            ds->Close();
        } catch (...) {
            // Closing a result cannot fail in a way worth stopping for: the
            // connection goes away regardless.
        }
    }
    registry().remove(connectionName);
}

int TSqlDataSet::OpenDataSetCount(const QString &connectionName)
{
    return int(registry().value(connectionName).size());
}

void TSqlDataSet::InternalOpen()
{
    m_updateTable.clear();
    m_keyFields.clear();
    m_rowIdExpression.clear();
    m_byValues = false;
    m_readOnlyReason.clear();
    const QString statement = SelectStatement();
    const QVariantList values = SelectValues();
    const SqlDialect dia = dialect();
    FieldDefs().Clear();
    d->columns.clear();
    d->types.clear();
    d->selectNames.clear();
    d->rowIdColumn = -1;
    d->finalize();
    QSqlRecord record;
    std::unique_ptr<QSqlQuery> q;
    auto addField = [&](int column, TFieldDef def, const QString &sourceName) {
        // Columns of the same name (a join) get a number: NAME, NAME_1, ...
        QString name = def.Name.isEmpty() ? QStringLiteral("COLUMN%1").arg(column + 1) : def.Name;
        for (int k = 1; FieldDefs().IndexOf(name) >= 0; ++k) name = def.Name + QStringLiteral("_%1").arg(k);
        TFieldDef &added = FieldDefs().Add(name, def.DataType, def.Size, def.Required);
        added.Precision = def.Precision;
        d->columns << column;
        d->types << def.DataType;
        d->selectNames << quoteName(sourceName);
    };
    if (sqlite3 *h = sqliteHandle(Database())) {
        const QByteArray sql = statement.toUtf8();
        const char *tail = nullptr;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK || !stmt) {
            if (stmt) sqlite3_finalize(stmt);
            DatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
        }
        d->stmt = stmt;
        d->sqlite = h;
        const QString rest = tail ? QString::fromUtf8(tail).trimmed() : QString();
        if (!rest.isEmpty() && !rest.startsWith(QLatin1String("--")) && !rest.startsWith(QLatin1String("/*")) &&
            rest != QLatin1String(";")) {
            d->finalize();
            DatabaseError(QStringLiteral("Only one statement can be opened at a time"));
        }
        if (sqlite3_bind_parameter_count(stmt) != values.size()) {
            d->finalize();
            DatabaseError(QStringLiteral("Parameter count mismatch"));
        }
        for (int i = 0; i < values.size(); ++i) sqliteBind(stmt, i + 1, values.at(i));
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(h));
            d->finalize();
            DatabaseError(message);
        }
        d->pendingRow = rc == SQLITE_ROW;
        const int count = sqlite3_column_count(stmt);
        if (count == 0) {
            d->finalize();
            DatabaseError(QStringLiteral("The statement returned no result set"));
        }
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
            record.append(QSqlField(name));
            if (name.compare(RowIdAlias(), Qt::CaseInsensitive) == 0) {
                d->rowIdColumn = i;
                continue;
            }
            addField(i, sqliteDef(name, sqlite3_column_decltype(stmt, i),
                                  d->pendingRow ? sqlite3_column_type(stmt, i) : SQLITE_NULL),
                     name);
        }
        if (!d->pendingRow) d->finalize();
    } else {
        q = execute(statement, values);
        if (!q->isSelect()) DatabaseError(QStringLiteral("The statement returned no result set"));
        record = q->record();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            if (f.name().compare(RowIdAlias(), Qt::CaseInsensitive) == 0) {
                d->rowIdColumn = i;
                continue;
            }
            addField(i, defOf(dia, f), f.name());
        }
    }
    QList<TFieldType> storeTypes = d->types;
    if (d->rowIdColumn >= 0) storeTypes << ftVariant;
    d->store.reset(storeTypes);
    d->query = std::move(q);
    d->allFetched = !d->query && !d->stmt;
    FindUpdateTarget(record);
    registry()[m_connectionName].insert(this);
}

void TSqlDataSet::InternalClose()
{
    auto it = registry().find(m_connectionName);
    if (it != registry().end()) {
        it->remove(this);
        if (it->isEmpty()) registry().erase(it);
    }
    d->query.reset();
    d->finalize();
    d->store.clear();
    d->allFetched = true;
    d->fetchError.clear();
}

int TSqlDataSet::InternalRecordCount() const { return d->store.recordCount(); }

bool TSqlDataSet::InternalAllFetched() const { return d->allFetched; }

bool TSqlDataSet::InternalFetch(int count)
{
    if (d->allFetched || (!d->query && !d->stmt)) return false;
    if (!Database().isOpen()) {
        d->allFetched = true;
        d->query.reset();
        d->finalize();
        DatabaseError(notOpenMessage());
    }
    if (!d->fetchError.isEmpty()) {
        const QString message = d->fetchError;
        d->fetchError.clear();
        d->allFetched = true;
        d->query.reset();
        d->finalize();
        DatabaseError(message);
    }
    if (d->stmt) return fetchSqlite(count);
    QSqlQuery &q = *d->query;
    const int fields = int(d->columns.size());
    QVariantList row(fields + (d->rowIdColumn >= 0 ? 1 : 0));
    QList<QMetaType> storage;
    for (TFieldType t : d->types) storage << FieldStorageType(t);
    int read = 0;
    while (read < count) {
        if (!q.next()) {
            const QSqlError error = q.lastError();
            if (error.isValid()) return failFetch(sqlErrorText(error), read);
            d->allFetched = true;
            d->query.reset();
            break;
        }
        for (int i = 0; i < fields; ++i) {
            QVariant &v = row[i];
            v = q.value(d->columns.at(i));
            if (v.isNull()) {
                v = QVariant();
            } else if (v.metaType() == storage.at(i)) {
                if (storage.at(i).id() == QMetaType::QDateTime && v.toDateTime().timeSpec() != Qt::LocalTime)
                    v = v.toDateTime().toLocalTime();
            } else {
                try {
                    v = ConvertFieldValue(v, d->types.at(i));
                } catch (const EConvertError &) {
                    // A value that does not fit its column's type (SQLite
                    // allows that) is kept as the database gave it.
                }
            }
        }
        if (d->rowIdColumn >= 0) row[fields] = q.value(d->rowIdColumn);
        d->store.append(row);
        ++read;
    }
    return !d->allFetched;
}

bool TSqlDataSet::failFetch(const QString &message, int read)
{
    if (read > 0) {
        // The rows of this read stay; the next read raises the error.
        d->fetchError = message;
        return true;
    }
    d->allFetched = true;
    d->query.reset();
    d->finalize();
    DatabaseError(message);
}

bool TSqlDataSet::fetchSqlite(int count)
{
    sqlite3_stmt *stmt = d->stmt;
    const int fields = int(d->columns.size());
    QList<int> storage;
    for (TFieldType t : d->types) storage << FieldStorageType(t).id();
    for (int read = 0; read < count; ++read) {
        if (!d->pendingRow) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                d->allFetched = true;
                d->finalize();
                return false;
            }
            if (rc != SQLITE_ROW) return failFetch(QString::fromUtf8(sqlite3_errmsg(d->sqlite)), read);
        }
        d->pendingRow = false;
        d->store.beginRecord();
        for (int i = 0; i < fields; ++i) {
            const int c = d->columns.at(i);
            const int id = storage.at(i);
            QVariant raw;
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                d->store.putNull(i);
                continue;
            case SQLITE_INTEGER: {
                const qint64 x = sqlite3_column_int64(stmt, c);
                if (id == QMetaType::LongLong) {
                    d->store.putInt(i, x);
                    continue;
                }
                if (id == QMetaType::Double) {
                    d->store.putDouble(i, double(x));
                    continue;
                }
                raw = x;
                break;
            }
            case SQLITE_FLOAT: {
                const double x = sqlite3_column_double(stmt, c);
                if (id == QMetaType::Double) {
                    d->store.putDouble(i, x);
                    continue;
                }
                raw = x;
                break;
            }
            case SQLITE_TEXT: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                const int n = sqlite3_column_bytes(stmt, c);
                if (id == QMetaType::QString && d->types.at(i) != ftFMTBcd) {
                    d->store.putText(i, text, n);
                    continue;
                }
                raw = QString::fromUtf8(text, n);
                break;
            }
            default: {
                const char *data = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                const int n = sqlite3_column_bytes(stmt, c);
                if (id == QMetaType::QByteArray) {
                    d->store.putBytes(i, data, n);
                    continue;
                }
                raw = QByteArray(data, n);
                break;
            }
            }
            // Values of other types go through the field type's conversion;
            // what does not convert is kept as SQLite gave it.
            try {
                d->store.putValue(i, ConvertFieldValue(raw, d->types.at(i)));
            } catch (const EConvertError &) {
                d->store.putValue(i, raw);
            }
        }
        if (d->rowIdColumn >= 0) d->store.putValue(fields, QVariant(qint64(sqlite3_column_int64(stmt, d->rowIdColumn))));
        d->store.endRecord();
    }
    return true;
}

QVariant TSqlDataSet::InternalValue(int record, int fieldIndex) const { return d->store.value(record, fieldIndex); }

void TSqlDataSet::InternalValues(int record, QVariant *values, int count) const
{
    d->store.values(record, values, count);
}

void TSqlDataSet::InternalRelease(int firstKept) { d->store.releaseBefore(firstKept); }

// --- changes -----------------------------------------------------------------

void TSqlDataSet::InternalUpdate(int record, TRecordBuffer &buffer)
{
    CheckCanModify();
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!buffer.assigned.testBit(i)) continue;
        const QVariant old = d->store.value(record, i);
        const QVariant now = buffer.values.at(i);
        // Only what really changed is written.
        if (varIsEmptyOrNull(old) == varIsEmptyOrNull(now) && (varIsEmptyOrNull(now) || old == now)) continue;
        sets << quoteName(Fields().Fields(i)->FieldName()) + QStringLiteral(" = ?");
        values << now;
    }
    if (sets.isEmpty()) return;
    // The row is found by what it held before this change.
    QStringList where;
    QVariantList whereValues;
    auto addIdentity = [&](int rec, const TRecordBuffer *newValues) {
        where.clear();
        whereValues.clear();
        if (m_byValues) {
            // Every value the row holds, old or (read back) new.
            QStringList columns;
            QVariantList rowValues;
            for (int fi = 0; fi < FieldCount(); ++fi) {
                columns << quoteName(Fields().Fields(fi)->FieldName());
                rowValues << (newValues ? newValues->values.at(fi) : d->store.value(rec, fi));
            }
            where << sqlValuesCondition(columns, rowValues);
            whereValues = sqlValuesBound(rowValues);
        } else if (!m_keyFields.isEmpty()) {
            for (const QString &k : m_keyFields) {
                const int fi = Fields().FieldByName(k)->Index();
                const QVariant v = newValues ? newValues->values.at(fi) : d->store.value(rec, fi);
                where << quoteName(Fields().Fields(fi)->FieldName()) + QStringLiteral(" = ?");
                whereValues << v;
            }
        } else {
            where << engine().rowIdCompare(m_rowIdExpression);
            whereValues << d->store.value(rec, FieldCount());
        }
    };
    addIdentity(record, nullptr);
    if (!m_byValues)
        for (const QVariant &k : whereValues)
            if (varIsEmptyOrNull(k)) DatabaseError(QStringLiteral("The row has no key value; it cannot be changed"));
    const QString table = quoteTableName(m_updateTable);
    const QString setList = sets.join(QStringLiteral(", "));
    const QString whereText = where.join(QStringLiteral(" AND "));
    // A row named by its values may have twins: one of them changes.
    QString sql = m_byValues ? engine().oneRowUpdate(table, setList, whereText)
                             : QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, setList, whereText);
    const bool returning = dialect() == SqlDialect::PostgreSQL;
    if (returning)
        sql += QStringLiteral(" RETURNING ") +
               (m_rowIdExpression.isEmpty() ? QString() : engine().rowIdSelect(m_rowIdExpression) + QStringLiteral(", ")) +
               d->selectNames.join(QStringLiteral(", "));
    auto q = execute(sql, values + whereValues, true);
    QVariantList row;
    if (returning) {
        if (!q->next()) DatabaseError(QStringLiteral("The row was not found; another user may have changed or deleted it"));
        const int offset = m_rowIdExpression.isEmpty() ? 0 : 1;
        for (int i = 0; i < FieldCount(); ++i) row << q->value(i + offset);
        if (offset) row << q->value(0);
    } else {
        const int affected = q->numRowsAffected();
        q.reset();
        // MySQL counts rows whose values did not change as unaffected, so
        // the row is looked for before giving up.
        if (affected > 1) DatabaseError(QStringLiteral("%1 rows were changed instead of one").arg(affected));
        TRecordBuffer newKeys = buffer;
        for (int i = 0; i < FieldCount(); ++i)
            if (!buffer.assigned.testBit(i)) newKeys.values[i] = d->store.value(record, i);
        addIdentity(record, m_keyFields.isEmpty() && !m_byValues ? nullptr : &newKeys);
        auto r = execute(QStringLiteral("SELECT %1%2 FROM %3 WHERE %4")
                             .arg(d->selectNames.join(QStringLiteral(", ")),
                                  m_rowIdExpression.isEmpty() ? QString()
                                                              : QStringLiteral(", ") + engine().rowIdSelect(m_rowIdExpression),
                                  table, where.join(QStringLiteral(" AND "))),
                         whereValues, true);
        if (!r->next() || (affected == 0 && dialect() != SqlDialect::MySQL))
            DatabaseError(QStringLiteral("The row was not found; another user may have changed or deleted it"));
        for (int i = 0; i <= FieldCount() - (m_rowIdExpression.isEmpty() ? 1 : 0); ++i) row << r->value(i);
    }
    for (int i = 0; i < FieldCount(); ++i) {
        QVariant v = row.at(i);
        if (!varIsEmptyOrNull(v)) {
            try {
                v = ConvertFieldValue(v, d->types.at(i));
            } catch (const EConvertError &) {
            }
        }
        d->store.setValue(record, i, varIsEmptyOrNull(v) ? QVariant() : v);
    }
    if (!m_rowIdExpression.isEmpty() && row.size() > FieldCount()) d->store.setValue(record, FieldCount(), row.at(FieldCount()));
}

int TSqlDataSet::InternalInsert(int before, TRecordBuffer &buffer)
{
    CheckCanModify();
    const SqlDialect dia = dialect();
    QStringList names, marks;
    QVariantList values;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!buffer.assigned.testBit(i)) continue;
        names << quoteName(Fields().Fields(i)->FieldName());
        marks << QStringLiteral("?");
        values << buffer.values.at(i);
    }
    const QString table = quoteTableName(m_updateTable);
    QString sql;
    if (names.isEmpty())
        sql = dia == SqlDialect::MySQL ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(table)
                                       : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    else
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // How the new row is found again, to read what the database filled in.
    QString findWhere;
    QVariantList findValues;
    QVariantList row;
    const QString selectList = d->selectNames.join(QStringLiteral(", "));
    if (dia == SqlDialect::PostgreSQL) {
        sql += QStringLiteral(" RETURNING ") +
               (m_rowIdExpression.isEmpty() ? QString() : engine().rowIdSelect(m_rowIdExpression) + QStringLiteral(", ")) +
               selectList;
        auto q = execute(sql, values, true);
        if (!q->next()) DatabaseError(QStringLiteral("The new row could not be read back"));
        const int offset = m_rowIdExpression.isEmpty() ? 0 : 1;
        for (int i = 0; i < FieldCount(); ++i) row << q->value(i + offset);
        if (offset) row << q->value(0);
    } else {
        QVariant newId;
        if (dia == SqlDialect::Firebird) {
            sql += QStringLiteral(" RETURNING ") + engine().rowIdSelect(QStringLiteral("RDB$DB_KEY"));
            auto q = execute(sql, values, true);
            if (q->next()) newId = q->value(0);
            findWhere = engine().rowIdCompare(QStringLiteral("RDB$DB_KEY"));
            findValues << newId;
        } else {
            auto q = execute(sql, values, true);
            newId = q->lastInsertId();
            if (dia == SqlDialect::SQLite && newId.isValid()) {
                findWhere = QStringLiteral("rowid = ?");
                findValues << newId;
            }
        }
        if (findWhere.isEmpty() && !m_keyFields.isEmpty()) {
            // The key as assigned, or the generated value of a single key.
            QStringList parts;
            for (const QString &k : m_keyFields) {
                const int fi = Fields().FieldByName(k)->Index();
                QVariant v = buffer.values.at(fi);
                if (varIsEmptyOrNull(v) && m_keyFields.size() == 1) v = newId;
                parts << quoteName(Fields().Fields(fi)->FieldName()) + QStringLiteral(" = ?");
                findValues << v;
            }
            findWhere = parts.join(QStringLiteral(" AND "));
        }
        bool found = false;
        if (!findWhere.isEmpty() && std::none_of(findValues.begin(), findValues.end(), varIsEmptyOrNull)) {
            auto r = execute(QStringLiteral("SELECT %1%2 FROM %3 WHERE %4")
                                 .arg(selectList,
                                      m_rowIdExpression.isEmpty() ? QString()
                                                                  : QStringLiteral(", ") + engine().rowIdSelect(m_rowIdExpression),
                                      table, findWhere),
                             findValues, true);
            if (r->next()) {
                found = true;
                for (int i = 0; i < FieldCount() + (m_rowIdExpression.isEmpty() ? 0 : 1); ++i) row << r->value(i);
            }
        }
        if (!found) {
            // Keep what was sent; the row can be read again with Refresh.
            row = buffer.values;
            if (!m_rowIdExpression.isEmpty()) row << QVariant();
        }
    }
    QVariantList stored;
    for (int i = 0; i < FieldCount(); ++i) {
        QVariant v = row.value(i);
        if (!varIsEmptyOrNull(v)) {
            try {
                v = ConvertFieldValue(v, d->types.at(i));
            } catch (const EConvertError &) {
            }
        }
        stored << (varIsEmptyOrNull(v) ? QVariant() : v);
    }
    if (d->rowIdColumn >= 0) stored << row.value(FieldCount());
    // New rows go where they were inserted; rows still to be read follow.
    d->store.insert(before, stored);
    return std::min(before, d->store.recordCount() - 1);
}

void TSqlDataSet::InternalDelete(int record)
{
    CheckCanModify();
    QStringList where;
    QVariantList values;
    if (m_byValues) {
        QStringList columns;
        QVariantList rowValues;
        for (int fi = 0; fi < FieldCount(); ++fi) {
            columns << quoteName(Fields().Fields(fi)->FieldName());
            rowValues << d->store.value(record, fi);
        }
        where << sqlValuesCondition(columns, rowValues);
        values = sqlValuesBound(rowValues);
    } else if (!m_keyFields.isEmpty()) {
        for (const QString &k : m_keyFields) {
            const int fi = Fields().FieldByName(k)->Index();
            where << quoteName(Fields().Fields(fi)->FieldName()) + QStringLiteral(" = ?");
            values << d->store.value(record, fi);
        }
    } else {
        where << engine().rowIdCompare(m_rowIdExpression);
        values << d->store.value(record, FieldCount());
    }
    if (!m_byValues)
        for (const QVariant &k : values)
            if (varIsEmptyOrNull(k)) DatabaseError(QStringLiteral("The row has no key value; it cannot be deleted"));
    const QString table = quoteTableName(m_updateTable);
    const QString whereText = where.join(QStringLiteral(" AND "));
    auto q = execute(m_byValues ? engine().oneRowDelete(table, whereText)
                                : QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, whereText),
                     values, true);
    const int affected = q->numRowsAffected();
    if (affected == 0) DatabaseError(QStringLiteral("The row was not found; another user may have changed or deleted it"));
    if (affected > 1) DatabaseError(QStringLiteral("%1 rows were deleted instead of one").arg(affected));
    d->store.remove(record);
}

// ---------------------------------------------------------------------------
// TSqlQuery

TSqlQuery::TSqlQuery(TComponent *owner) : TSqlDataSet(owner) {}

TSqlQuery::~TSqlQuery() { Close(); }

void TSqlQuery::SetSQL(const QString &sql)
{
    if (Active()) DatabaseError(QStringLiteral("Cannot change the statement of an open dataset"));
    m_sql = sql;
    // The dialect is known only with the connection; the generic scan finds
    // the names, and the scan is repeated for the driver when the statement runs.
    Params().SetNames(scanSqlParams(sql, dialect()).distinctNames());
}

QString TSqlQuery::SelectStatement()
{
    m_scan = scanSqlParams(m_sql, dialect());
    if (!m_scan.ok()) DatabaseError(m_scan.error);
    // The drivers answer this with an empty or a cryptic message, or none.
    if (m_scan.empty) DatabaseError(QStringLiteral("The statement is empty"));
    return m_scan.markers.isEmpty() ? m_sql : m_scan.positional;
}

QVariantList TSqlQuery::SelectValues() const
{
    QVariantList values;
    for (const SqlParamMarker &m : m_scan.markers) {
        const TParam *p = Params().FindParam(m.name);
        if (!p || !p->Bound()) DatabaseError(QStringLiteral("No value for parameter '%1'").arg(m.name));
        values << (p->IsNull() ? QVariant() : p->Value());
    }
    return values;
}

void TSqlQuery::InternalOpen()
{
    // Where the rows come from is asked before they are read: reading them
    // may hold the connection.
    m_identity = SqlRowIdentity();
    m_identityError.clear();
    m_source = findSqlSelectSource(m_sql, dialect());
    if (m_source.isOneTable()) {
        QStringList written;
        for (int i = 0; i < m_source.tableParts.size(); ++i)
            written << (m_source.tablePartQuoted.at(i) ? quoteName(m_source.tableParts.at(i))
                                                       : m_source.tableParts.at(i));
        try {
            m_identity = findSqlRowIdentity(openDatabase(), written.join(QLatin1Char('.')));
        } catch (const std::exception &e) {
            m_identityError = exceptionMessage(e);
        }
    }
    TSqlDataSet::InternalOpen();
}

void TSqlQuery::FindUpdateTarget(const QSqlRecord &columns)
{
    auto refuse = [this](const QString &why) {
        SetReadOnlyReason(QStringLiteral("The result cannot be edited: ") + why);
    };
    if (!m_source.isOneTable()) return refuse(QStringLiteral("it does not come from one table alone."));
    const QString table = m_source.table;
    if (!m_identityError.isEmpty()) return refuse(m_identityError);
    QStringList names;
    for (int i = 0; i < columns.count(); ++i) names << columns.fieldName(i);
    if (names.size() != FieldDefs().Count())
        return refuse(QStringLiteral("its columns cannot be told apart from those of table %1.").arg(table));
    const QStringList shown = sqlSelectColumns(m_source, names);
    if (shown.size() != names.size())
        return refuse(QStringLiteral("its columns cannot be told apart from those of table %1.").arg(table));
    // Changes are written under the fields' names, which the database gave
    // the columns: each must be a column of the table, and only once.
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const QString &name = FieldDefs().Items(i).Name;
        if (shown.at(i).isEmpty())
            return refuse(QStringLiteral("column %1 is not a column of table %2 as it stands.").arg(name, table));
        if (name.compare(names.at(i), Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("column %1 is shown twice.").arg(names.at(i)));
    }
    // The table's name as the database stores it, so that quoting keeps it.
    QStringList parts;
    for (int i = 0; i < m_source.tableParts.size(); ++i) {
        QString part = m_source.tableParts.at(i);
        if (!m_source.tablePartQuoted.at(i)) {
            if (dialect() == SqlDialect::PostgreSQL) part = part.toLower();
            else if (dialect() == SqlDialect::Firebird) part = part.toUpper();
        }
        parts << quoteName(part);
    }
    const QString updateTable = parts.join(QLatin1Char('.'));
    if (!m_identity.keyColumns.isEmpty()) {
        QStringList keys;
        for (const QString &k : m_identity.keyColumns) {
            const int i = FieldDefs().IndexOf(k);
            if (i < 0)
                return refuse(QStringLiteral("it does not hold the key of table %1 (%2).")
                                  .arg(table, m_identity.keyColumns.join(QStringLiteral(", "))));
            keys << FieldDefs().Items(i).Name;
        }
        SetUpdateTarget(updateTable, keys, QString());
        return;
    }
    // SQLite's rowid and PostgreSQL's ctid compare as they were read.
    const bool plainRowId = dialect() == SqlDialect::SQLite || dialect() == SqlDialect::PostgreSQL;
    if (!m_identity.rowId.isEmpty() && plainRowId) {
        const int i = FieldDefs().IndexOf(m_identity.rowId);
        if (i < 0)
            return refuse(QStringLiteral("table %1 has no primary key; select its %2 with the rows to edit them.")
                              .arg(table, m_identity.rowId));
        FieldDefs().Items(i).ReadOnly = true;
        SetUpdateTarget(updateTable, {FieldDefs().Items(i).Name}, QString());
        return;
    }
    refuse(QStringLiteral("table %1 has no primary key.").arg(table));
}

int TSqlQuery::CountRecords()
{
    CheckActive();
    // Rows kept out by a filter are counted only by reading them.
    if ((InternalAllFetched() && !IsUniDirectional()) || (Filtered() && !Filter().trimmed().isEmpty()))
        return TDataSet::CountRecords();
    QString statement = SelectStatement().trimmed();
    while (statement.endsWith(QLatin1Char(';'))) statement = statement.chopped(1).trimmed();
    try {
        // The statement may end in a line comment.
        auto q = execute(QStringLiteral("SELECT COUNT(*) FROM (%1\n) vdx_count").arg(statement), SelectValues(), true);
        if (q->next()) return q->value(0).toInt();
    } catch (const EDatabaseError &) {
        // Not a statement that can be a derived table (PRAGMA, SHOW, ...).
    }
    return TDataSet::CountRecords();
}

int TSqlQuery::ExecSQL()
{
    if (Active()) Close();
    const QString statement = SelectStatement();
    auto q = execute(statement, SelectValues(), true);
    m_rowsAffected = q->numRowsAffected();
    return m_rowsAffected;
}

// ---------------------------------------------------------------------------
// TSqlTable

TSqlTable::TSqlTable(TComponent *owner) : TSqlDataSet(owner) {}

TSqlTable::~TSqlTable() { Close(); }

void TSqlTable::SetTableName(const QString &name)
{
    if (Active()) DatabaseError(QStringLiteral("Cannot change the table of an open dataset"));
    m_tableName = name;
}

QString TSqlTable::SelectStatement()
{
    if (m_tableName.trimmed().isEmpty()) DatabaseError(QStringLiteral("No table name given"));
    m_quotedTable = quoteTableName(m_tableName);
    // The primary key, else the database's own row address.
    const SqlRowIdentity identity = findSqlRowIdentity(openDatabase(), m_quotedTable);
    m_primaryKey = identity.keyColumns;
    m_rowIdExpression = m_primaryKey.isEmpty() ? identity.rowId : QString();
    QString sql = QStringLiteral("SELECT ");
    if (!m_rowIdExpression.isEmpty()) {
        sql += engine().rowIdSelect(m_rowIdExpression) + QStringLiteral(" AS ") + quoteName(RowIdAlias()) + QStringLiteral(", ") + m_quotedTable +
               QStringLiteral(".*");
    } else {
        sql += QLatin1Char('*');
    }
    sql += QStringLiteral(" FROM ") + m_quotedTable;
    if (Filtered() && !Filter().trimmed().isEmpty()) {
        // The filter stays one condition inside its parentheses.
        const QString error = sqlConditionError(Filter(), dialect());
        if (!error.isEmpty()) DatabaseError(QStringLiteral("Invalid filter: ") + error);
        sql += QStringLiteral(" WHERE (") + Filter() + QLatin1Char(')');
    }
    return sql;
}

void TSqlTable::FindUpdateTarget(const QSqlRecord &)
{
    if (!m_primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString &k : m_primaryKey) {
            const int i = FieldDefs().IndexOf(k);
            if (i < 0) {
                SetReadOnlyReason(QStringLiteral("The key column '%1' of table %2 is not in the result").arg(k, m_tableName));
                return;
            }
            keys << FieldDefs().Items(i).Name;
        }
        SetUpdateTarget(m_tableName, keys, QString());
    } else if (!m_rowIdExpression.isEmpty()) {
        SetUpdateTarget(m_tableName, {}, m_rowIdExpression);
    } else if (!engine().oneRowDelete(m_quotedTable, QStringLiteral("1=1")).isEmpty()) {
        SetUpdateTargetByValues(m_tableName);
    } else {
        SetReadOnlyReason(QStringLiteral("Table %1 has no primary key, so its rows cannot be changed one by one")
                              .arg(m_tableName));
    }
}

void TSqlTable::SetFilter(const QString &filter)
{
    if (filter == Filter()) return;
    TDataSet::SetFilter(filter);
    if (Active() && Filtered()) Refresh();
}

void TSqlTable::SetFiltered(bool filtered)
{
    if (filtered == Filtered()) return;
    TDataSet::SetFiltered(filtered);
    if (Active() && !Filter().trimmed().isEmpty()) Refresh();
}
