/*
 * Runs SQL statements through Qt's database layer and keeps their rows for the dataset framework.
 * TSqlDataSet opens a statement with a forward-only reader, lays the result out as fields, and
 * fills a TRecordStore in portions as InternalFetch is called. When a row-address alias is
 * selected, it is stored in one more column after the fields. Changes are written to the single
 * table named by SetUpdateTarget, finding the row by key columns, by a row address or by all of
 * its values, and the row is then read back so the store matches the database. TSqlQuery builds
 * the statement from SQL text with parameters and decides from its source table whether rows can
 * be edited; TSqlTable selects a whole table with an optional filter. A registry keyed by
 * connection name lets ConnectionClosing close every dataset still open on a connection.
 */
#include "dataset/SqlDataSet.h"

#include "dataset/SqlEngineFacts.h"
#include "dataset/SqlReader.h"
#include "dataset/SeveralStatements.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <sqlite3.h>

#include "Exceptions.h"
#include "WallClock.h"

namespace {

// Open datasets per connection name, so a closing connection can close them.
QHash<QString, QSet<TSqlDataSet *>> &registry()
{
    // A function-local static, built on first use. It holds plain pointers, so each dataset takes
    // itself out in InternalClose and in its destructor.
    static QHash<QString, QSet<TSqlDataSet *>> r;
    return r;
}

// One call runs one statement. PostgreSQL runs every statement of a text
// sent without values through the simple protocol (Qt's prepare for it, and
// its fallbacks, included); MySQL is told to refuse several.
// Returns the refusal, or an empty text when the statement may run.
QString severalStatementsRefusal(const QSqlDatabase &db, SqlDialect dialect, const QString &statement)
{
    // For PostgreSQL the text itself is scanned, because the server would run every statement in
    // it. Any statement that is not refused also passes through refuseSeveralStatements, so the
    // connection's own refusal is applied before each run, whatever the dialect.
    if (dialect == SqlDialect::PostgreSQL && sqlHoldsSeveralStatements(statement, SqlDialect::PostgreSQL))
        return severalStatementsMessage();
    refuseSeveralStatements(db);
    return {};
}

// A connection that was closed, or whose server dropped the session.
QString notOpenMessage() { return QStringLiteral("The connection to the database is closed or was lost"); }

} // namespace

// ---------------------------------------------------------------------------

struct TSqlDataSet::Private {
    std::unique_ptr<TSqlReader> reader; // the open result, read forward only
    TRecordStore store;
    // Index into the reader's result columns for each field; the row-alias column is skipped, so
    // field i may come from a later result column.
    QList<int> columns; // result column of each field
    // When this is 0 or more, the store has one more column at index FieldCount(), of type
    // ftVariant, holding the row address that rowIdCompare matches.
    int rowIdColumn = -1;
    // Starts true, and is set again on close or when the result ends, so a dataset with no reader
    // never tries to fetch.
    bool allFetched = true;
    // A read that failed after giving rows: those rows are kept and shown,
    // and the error is raised by the next read, which ends the result.
    QString fetchError;
    // Field types in field order, used to convert values read back after an insert or update.
    QList<TFieldType> types;
    QStringList selectNames; // quoted select list of the fields, for reading rows back
};

TSqlDataSet::TSqlDataSet(TComponent *owner) : TDataSet(owner), d(std::make_unique<Private>()) {}

TSqlDataSet::~TSqlDataSet()
{
    // Every connection's set is searched, not only the current name's, so no pointer to this
    // dataset is left in any of them. Empty sets stay in place.
    for (auto it = registry().begin(); it != registry().end(); ++it) it->remove(this);
}

void TSqlDataSet::SetConnectionName(const QString &connectionName)
{
    // InternalClose finds the registry entry under m_connectionName, so renaming while open would
    // leave this dataset registered under the old name.
    if (Active()) DatabaseError(QStringLiteral("Cannot change the connection of an open dataset"));
    m_connectionName = connectionName;
}

// The false argument leaves the connection as it is: a name with no connection gives an invalid
// database, which openDatabase then rejects.
QSqlDatabase TSqlDataSet::Database() const { return QSqlDatabase::database(m_connectionName, false); }

void TSqlDataSet::SetUniDirectional(bool value) { TDataSet::SetUniDirectional(value); }

// Every statement starts here, so a missing or closed connection is reported in the dataset's own
// words before any query is prepared.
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
    // An unidirectional dataset releases rows it has passed, so it is never editable. A table must
    // also be chosen by FindUpdateTarget, along with at least one way to find a row again.
    return Active() && !IsUniDirectional() && !m_updateTable.isEmpty() &&
           (!m_keyFields.isEmpty() || !m_rowIdExpression.isEmpty() || m_byValues);
}

void TSqlDataSet::CheckCanModify() const
{
    if (CanModify()) return;
    // The saved reason applies only to the current open result; a closed dataset gets the base
    // class's message.
    if (!m_readOnlyReason.isEmpty() && Active()) DatabaseError(m_readOnlyReason);
    TDataSet::CheckCanModify();
}

// The base statement takes no parameters; TSqlQuery supplies its values in marker order.
QVariantList TSqlDataSet::SelectValues() const { return {}; }

// Leaving the target unset here keeps the dataset read-only unless a subclass chooses a table.
void TSqlDataSet::FindUpdateTarget(const QSqlRecord &) {}

bool TSqlDataSet::SelectsRowId() const { return d->rowIdColumn >= 0; }

void TSqlDataSet::SetUpdateTarget(const QString &table, const QStringList &keyFields, const QString &rowIdExpression)
{
    m_updateTable = table;
    m_keyFields = keyFields;
    m_rowIdExpression = rowIdExpression;
    // Choosing keys or a row address always turns off matching by all values.
    m_byValues = false;
}

void TSqlDataSet::SetUpdateTargetByValues(const QString &table)
{
    SetUpdateTarget(table, {}, {});
    // Set after SetUpdateTarget, which clears it.
    m_byValues = true;
}

const SqlEngineFacts &TSqlDataSet::engine() const { return SqlEngineFacts::of(Database()); }

QString TSqlDataSet::quoteName(const QString &name) const { return quoteSqlName(dialect(), name); }

// Each dotted part is quoted on its own: "sales.orders" becomes the two quoted names joined by a
// dot. A name that splitSqlName rejects raises an error before any SQL is built.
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
    // The check comes before preparing, so a text holding several statements never reaches the
    // driver.
    if (const QString refused = severalStatementsRefusal(db, dialect(), statement); !refused.isEmpty()) DatabaseError(refused);
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(forwardOnly);
    // On SQLite, a failure is first checked for a second statement, because the driver's own error
    // text would not say so.
    if (!execSqlStatement(*q, dialect(), statement, values)) {
        // SQLite's driver refuses a second statement without a word of its own.
        if (sqlite3 *lite = sqliteHandle(db); lite && sqliteHoldsSeveralStatements(lite, statement))
            DatabaseError(severalStatementsMessage());
        DatabaseError(sqlErrorText(q->lastError()));
    }
    // A statement that returns no rows is checked for an error the driver holds apart from the
    // query, such as a dropped session, so that it is not taken as success.
    if (!q->isSelect()) {
        const QString lost = pendingDriverError(db);
        if (!lost.isEmpty()) DatabaseError(lost);
    }
    return q;
}

void TSqlDataSet::ConnectionClosing(const QString &connectionName)
{
    // The set is copied because Close removes the dataset from registry() while the loop runs.
    const QSet<TSqlDataSet *> open = registry().value(connectionName);
    for (TSqlDataSet *ds : open) {
        try {
            ds->Close();
        } catch (...) {
            // Closing a result cannot fail in a way worth stopping for: the
            // connection goes away regardless.
        }
    }
    // Removing the entry afterwards also covers datasets whose Close threw before they could take
    // themselves out.
    registry().remove(connectionName);
}

int TSqlDataSet::OpenDataSetCount(const QString &connectionName)
{
    return int(registry().value(connectionName).size());
}

void TSqlDataSet::InternalOpen()
{
    // The previous target and read-only reason are cleared first, so an open that fails leaves
    // nothing that would allow edits.
    m_updateTable.clear();
    m_keyFields.clear();
    m_rowIdExpression.clear();
    m_byValues = false;
    m_readOnlyReason.clear();
    // SelectStatement must run before SelectValues: TSqlQuery's SelectValues reads the parameter
    // scan that SelectStatement stores.
    const QString statement = SelectStatement();
    const QVariantList values = SelectValues();
    FieldDefs().Clear();
    d->columns.clear();
    d->types.clear();
    d->selectNames.clear();
    d->rowIdColumn = -1;
    // The previous result is dropped before the new one opens on the same connection.
    d->reader.reset();
    const QSqlDatabase db = openDatabase();
    if (const QString refused = severalStatementsRefusal(db, dialect(), statement); !refused.isEmpty()) DatabaseError(refused);
    auto reader = createSqlReader(db);
    reader->open(statement, values);
    const QList<TFieldDef> &defs = reader->columns();
    for (int column = 0; column < defs.size(); ++column) {
        const TFieldDef &def = defs.at(column);
        // The row-alias column becomes no field; only its position is kept, for the store's extra
        // column.
        if (def.Name.compare(RowIdAlias(), Qt::CaseInsensitive) == 0) {
            d->rowIdColumn = column;
            continue;
        }
        // Columns of the same name (a join) get a number: NAME, NAME_1, ...
        QString name = def.Name.isEmpty() ? QStringLiteral("COLUMN%1").arg(column + 1) : def.Name;
        // The suffix is always built from the result's name. For example, two columns named ID
        // become ID and ID_1, and a third becomes ID_2.
        for (int k = 1; FieldDefs().IndexOf(name) >= 0; ++k) name = def.Name + QStringLiteral("_%1").arg(k);
        TFieldDef &added = FieldDefs().Add(name, def.DataType, def.Size, def.Required);
        added.Precision = def.Precision;
        d->columns << column;
        d->types << def.DataType;
        // Decimal columns are read back through the engine's decimal select, so their value keeps
        // its digits when a changed row is read again.
        d->selectNames << (def.DataType == ftBCD || def.DataType == ftFMTBcd ? engine().decimalSelect(quoteName(def.Name))
                                                                               : quoteName(def.Name));
    }
    // The store's layout is the fields in order, then the row address if one is selected; change
    // code relies on this layout.
    QList<int> sources = d->columns;
    QList<TFieldType> storeTypes = d->types;
    if (d->rowIdColumn >= 0) {
        sources << d->rowIdColumn;
        storeTypes << ftVariant;
    }
    // The reader is told which result column feeds each store column and as what type, so fetch
    // can write straight into the store.
    reader->setTargets(sources, storeTypes);
    d->store.reset(storeTypes);
    d->reader = std::move(reader);
    d->allFetched = false;
    // Runs only once fields and store exist, because it looks fields up by name and may mark them
    // read-only.
    FindUpdateTarget(d->reader->record());
    // Registered last, so an open that throws earlier is never listed.
    registry()[m_connectionName].insert(this);
}

void TSqlDataSet::InternalClose()
{
    auto it = registry().find(m_connectionName);
    if (it != registry().end()) {
        it->remove(this);
        // An emptied set is erased, so OpenDataSetCount and the registry hold no stale names.
        if (it->isEmpty()) registry().erase(it);
    }
    // When the connection is no longer open, the reader is detached before it is destroyed.
    if (d->reader && !Database().isOpen()) d->reader->detach();
    d->reader.reset();
    d->store.clear();
    d->allFetched = true;
    d->fetchError.clear();
}

int TSqlDataSet::InternalRecordCount() const { return d->store.recordCount(); }

bool TSqlDataSet::InternalAllFetched() const { return d->allFetched; }

bool TSqlDataSet::InternalFetch(int count)
{
    // Returns whether more rows may follow; a dataset that has reached its end, or has no reader,
    // answers false without touching the connection.
    if (d->allFetched || !d->reader) return false;
    if (!Database().isOpen()) {
        d->allFetched = true;
        d->reader.reset();
        DatabaseError(notOpenMessage());
    }
    // An error saved by the previous read is raised now and ends the result.
    if (!d->fetchError.isEmpty()) {
        const QString message = d->fetchError;
        d->fetchError.clear();
        d->allFetched = true;
        d->reader.reset();
        DatabaseError(message);
    }
    const int before = d->store.recordCount();
    bool more = false;
    try {
        more = d->reader->fetch(d->store, count);
    } catch (const EDatabaseError &e) {
        // For example, a read for 100 rows that stores 40 and then fails keeps the 40, saves the
        // message and returns true. The next call raises the message.
        if (d->store.recordCount() > before) {
            // The rows of this read stay; the next read raises the error.
            d->fetchError = e.message();
            return true;
        }
        d->allFetched = true;
        d->reader.reset();
        DatabaseError(e.message());
    }
    // Once the result is exhausted the reader is dropped, so the open result no longer holds the
    // connection.
    if (!more) {
        d->allFetched = true;
        d->reader.reset();
    }
    return more;
}

QVariant TSqlDataSet::InternalValue(int record, int fieldIndex) const { return d->store.value(record, fieldIndex); }

void TSqlDataSet::InternalValues(int record, QVariant *values, int count) const
{
    d->store.values(record, values, count);
}

const TRecordStore *TSqlDataSet::InternalStore() const { return &d->store; }

// Releasing rows also releases store blocks that hold nothing else, which keeps a forward-only
// walk small.
void TSqlDataSet::InternalRelease(int firstKept) { d->store.releaseBefore(firstKept); }

// --- changes -----------------------------------------------------------------

namespace {
// A stored value as bound to find its row by its values: a time or
// date-time with a fraction finer than the QDateTime's milliseconds goes as
// its text, which keeps the microseconds the row holds.
QVariant identityValue(const TRecordStore &store, int record, int field)
{
    const TStoredValue v = store.stored(record, field);
    // A nonzero remainder means microseconds the millisecond QDateTime would lose. A time of
    // 10:00:00.123456 leaves 456 and goes as text, while 10:00:00.123000 goes as a plain value.
    // Dates are stored Plain too, but the type check below lets them through unchanged.
    if (v.form == TStoredValue::Plain && v.i % 1000 != 0) {
        const int id = FieldStorageType(store.columnType(field)).id();
        if (id == QMetaType::QTime) return TimeText(v.i);
        if (id == QMetaType::QDateTime) return WallClockText(v.i);
    }
    return store.value(record, field);
}

// Qt's drivers read a time back to the millisecond. A time sent with
// microseconds that reads back as itself to the millisecond is kept whole,
// so that the row can still be found by its values, unless its column
// declares fewer digits (and may have cut or rounded them).
QVariant keptWhole(const QVariant &sent, const QVariant &readBack, int declaredDigits)
{
    // The read-back value is kept when nothing precise was sent, when the database returned null,
    // or when the column declares 1 to 5 fractional digits.
    if (!varIsPreciseTime(sent) || varIsEmptyOrNull(readBack) || (declaredDigits > 0 && declaredDigits < 6)) return readBack;
    const PreciseTime p = sent.value<PreciseTime>();
    qint64 millis = 0, sentMillis = p.micros / 1000;
    switch (readBack.metaType().id()) {
    case QMetaType::QTime:
        if (p.form != PreciseTime::TimeOfDay) return readBack;
        millis = readBack.toTime().msecsSinceStartOfDay();
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = readBack.toDateTime();
        if (p.form == PreciseTime::TimeOfDay) return readBack;
        // An instant compares as microseconds of an instant, a wall-clock value as local
        // wall-clock microseconds, matching how each was sent.
        millis = p.form == PreciseTime::Instant ? InstantMicros(dt) / 1000 : WallClockMicros(dt) / 1000;
        break;
    }
    default: return readBack;
    }
    // Sent 12:00:00.123456 has 43200123 ms; a driver reading back 12:00:00.123 gives the same, so
    // the microseconds are kept. A 1 ms gap is allowed for a driver that rounds: .123600 read as
    // .124 still counts.
    return qAbs(millis - sentMillis) <= 1 ? sent : readBack;
}
} // namespace

void TSqlDataSet::InternalUpdate(int record, TRecordBuffer &buffer)
{
    // Runs before any SQL is built, so a read-only result fails with its saved reason.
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
    // With nothing changed no statement runs, and the stored row is left as it was.
    if (sets.isEmpty()) return;
    // The row is found by what it held before this change.
    QStringList where;
    QVariantList whereValues;
    // Builds the WHERE from stored values, or from newValues when given. It clears its lists first
    // so it can run again for the read-back.
    auto addIdentity = [&](int rec, const TRecordBuffer *newValues) {
        where.clear();
        whereValues.clear();
        if (m_byValues) {
            // Every value the row holds, old or (read back) new.
            QStringList columns;
            QVariantList rowValues;
            for (int fi = 0; fi < FieldCount(); ++fi) {
                columns << quoteName(Fields().Fields(fi)->FieldName());
                rowValues << (newValues ? newValues->values.at(fi) : identityValue(d->store, rec, fi));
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
            // The row address lives in the store's extra column after the fields.
            whereValues << d->store.value(rec, FieldCount());
        }
    };
    addIdentity(record, nullptr);
    // A null key would make "= ?" match no row, so the change is refused before any statement
    // runs.
    if (!m_byValues)
        for (const QVariant &k : whereValues)
            if (varIsEmptyOrNull(k)) DatabaseError(QStringLiteral("The row has no key value; it cannot be changed"));
    const QString table = quoteTableName(m_updateTable);
    const QString setList = sets.join(QStringLiteral(", "));
    const QString whereText = where.join(QStringLiteral(" AND "));
    // A row named by its values may have twins: one of them changes.
    QString sql = m_byValues ? engine().oneRowUpdate(table, setList, whereText)
                             : QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, setList, whereText);
    // PostgreSQL returns the changed row from the UPDATE itself. The row address, when used, comes
    // first, hence the offset below.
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
        // The row address goes last, matching the store's layout.
        if (offset) row << q->value(0);
    } else {
        // The count is read before the query is released, and the release comes before the next
        // statement runs.
        const int affected = q->numRowsAffected();
        q.reset();
        // MySQL counts rows whose values did not change as unaffected, so
        // the row is looked for before giving up.
        if (affected > 1) DatabaseError(QStringLiteral("%1 rows were changed instead of one").arg(affected));
        // The identity after the change: assigned fields take their new values, and the rest take
        // their stored identity values. A row found by its address passes nullptr, because the
        // address does not change.
        TRecordBuffer newKeys = buffer;
        for (int i = 0; i < FieldCount(); ++i)
            if (!buffer.assigned.testBit(i)) newKeys.values[i] = identityValue(d->store, record, i);
        addIdentity(record, m_keyFields.isEmpty() && !m_byValues ? nullptr : &newKeys);
        auto r = execute(QStringLiteral("SELECT %1%2 FROM %3 WHERE %4")
                             .arg(d->selectNames.join(QStringLiteral(", ")),
                                  m_rowIdExpression.isEmpty() ? QString()
                                                              : QStringLiteral(", ") + engine().rowIdSelect(m_rowIdExpression),
                                  table, where.join(QStringLiteral(" AND "))),
                         whereValues, true);
        // Apart from MySQL, an affected count of zero means no row matched, even if a row with the
        // new values exists.
        if (!r->next() || (affected == 0 && dialect() != SqlDialect::MySQL))
            DatabaseError(QStringLiteral("The row was not found; another user may have changed or deleted it"));
        // The loop reads FieldCount() values, plus one more when a row address is selected. With 3
        // fields and an address it reads indexes 0 to 3, the address last.
        for (int i = 0; i <= FieldCount() - (m_rowIdExpression.isEmpty() ? 1 : 0); ++i) row << r->value(i);
    }
    for (int i = 0; i < FieldCount(); ++i) {
        QVariant v = row.at(i);
        if (!varIsEmptyOrNull(v)) {
            try {
                // A value that cannot be converted is stored as the driver gave it.
                v = ConvertFieldValue(v, d->types.at(i));
            } catch (const EConvertError &) {
            }
        }
        // Only fields this change assigned can keep the microseconds they were sent with.
        if (buffer.assigned.testBit(i)) v = keptWhole(buffer.values.at(i), v, Fields().Fields(i)->Precision());
        d->store.setValue(record, i, varIsEmptyOrNull(v) ? QVariant() : v);
    }
    // Stores the row address read back, which may have changed.
    if (!m_rowIdExpression.isEmpty() && row.size() > FieldCount()) d->store.setValue(record, FieldCount(), row.at(FieldCount()));
}

// Returns the store index of the new record.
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
    // With no field assigned, MySQL needs its empty column list form, while the other dialects
    // take DEFAULT VALUES.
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
            // Firebird returns the new row's DB_KEY, and the row is then found by it. With no
            // returned row, newId stays invalid and the lookup below is skipped.
            sql += QStringLiteral(" RETURNING ") + engine().rowIdSelect(QStringLiteral("RDB$DB_KEY"));
            auto q = execute(sql, values, true);
            if (q->next()) newId = q->value(0);
            findWhere = engine().rowIdCompare(QStringLiteral("RDB$DB_KEY"));
            findValues << newId;
        } else {
            auto q = execute(sql, values, true);
            newId = q->lastInsertId();
            // SQLite's last insert id is the new row's rowid, which finds the row even without a
            // key.
            if (dia == SqlDialect::SQLite && newId.isValid()) {
                findWhere = QStringLiteral("rowid = ?");
                findValues << newId;
            }
        }
        // Other dialects, or SQLite without an id, find the row by its key columns.
        if (findWhere.isEmpty() && !m_keyFields.isEmpty()) {
            // The key as assigned, or the generated value of a single key.
            QStringList parts;
            for (const QString &k : m_keyFields) {
                const int fi = Fields().FieldByName(k)->Index();
                QVariant v = buffer.values.at(fi);
                // For example, an unassigned single key ID with a generated id of 42 gives "ID =
                // ?" with 42. A key of several columns cannot take one generated value.
                if (varIsEmptyOrNull(v) && m_keyFields.size() == 1) v = newId;
                parts << quoteName(Fields().Fields(fi)->FieldName()) + QStringLiteral(" = ?");
                findValues << v;
            }
            findWhere = parts.join(QStringLiteral(" AND "));
        }
        bool found = false;
        // A null in any lookup value would match no row, so the SELECT is skipped and the sent
        // values are kept.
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
        // QList::value gives an invalid QVariant past the end, so a short row stores nulls.
        QVariant v = row.value(i);
        if (!varIsEmptyOrNull(v)) {
            try {
                v = ConvertFieldValue(v, d->types.at(i));
            } catch (const EConvertError &) {
            }
        }
        if (buffer.assigned.testBit(i)) v = keptWhole(buffer.values.at(i), v, Fields().Fields(i)->Precision());
        stored << (varIsEmptyOrNull(v) ? QVariant() : v);
    }
    // Added only when the store has the extra column, so the record matches the layout set at
    // open.
    if (d->rowIdColumn >= 0) stored << row.value(FieldCount());
    // New rows go where they were inserted; rows still to be read follow.
    d->store.insert(before, stored);
    // For an append, before equals the old count, and after the insert min gives before back.
    return std::min(before, d->store.recordCount() - 1);
}

void TSqlDataSet::InternalDelete(int record)
{
    CheckCanModify();
    QStringList where;
    QVariantList values;
    // The identity is chosen the same way as in InternalUpdate.
    if (m_byValues) {
        QStringList columns;
        QVariantList rowValues;
        for (int fi = 0; fi < FieldCount(); ++fi) {
            columns << quoteName(Fields().Fields(fi)->FieldName());
            rowValues << identityValue(d->store, record, fi);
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
    // For values, the engine's one-row delete removes only one of several identical rows.
    auto q = execute(m_byValues ? engine().oneRowDelete(table, whereText)
                                : QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, whereText),
                     values, true);
    const int affected = q->numRowsAffected();
    // Each unexpected count raises before the store is touched, so the stored row stays in place.
    if (affected == 0) DatabaseError(QStringLiteral("The row was not found; another user may have changed or deleted it"));
    if (affected > 1) DatabaseError(QStringLiteral("%1 rows were deleted instead of one").arg(affected));
    // The record leaves the store only after exactly one row was deleted.
    d->store.remove(record);
}

// ---------------------------------------------------------------------------
// TSqlQuery

TSqlQuery::TSqlQuery(TComponent *owner) : TSqlDataSet(owner) {}

// Closing here takes the dataset out of the registry before the base part is destroyed.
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
    // Scanned again at every run, since the connection, and so the dialect, may differ from when
    // SetSQL ran. SelectValues reads this result.
    m_scan = scanSqlParams(m_sql, dialect());
    if (!m_scan.ok()) DatabaseError(m_scan.error);
    // The drivers answer this with an empty or a cryptic message, or none.
    if (m_scan.empty) DatabaseError(QStringLiteral("The statement is empty"));
    // With markers, the positional form replaces the text, so every marker becomes a plain
    // positional one in order.
    QString statement = m_scan.markers.isEmpty() ? m_sql : m_scan.positional;
    // Only for a single-table source with no key but a known row address. The address read, under
    // RowIdAlias(), goes first in the select list, so InternalOpen picks it up as the extra store
    // column.
    if (m_selectRowId && m_source.isOneTable() && m_identity.keyColumns.isEmpty() && !m_identity.rowId.isEmpty()) {
        const int at = sqlSelectListStart(statement, dialect());
        if (at >= 0)
            statement.insert(at, QLatin1Char(' ') + engine().rowIdRead(m_identity.rowId) + QStringLiteral(" AS ") +
                                     quoteName(RowIdAlias()) + QLatin1Char(','));
    }
    return statement;
}

QVariantList TSqlQuery::SelectValues() const
{
    QVariantList values;
    // Values follow the markers in order, so a name used twice gives its value twice.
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
    m_tableColumns.clear();
    m_source = findSqlSelectSource(m_sql, dialect());
    if (m_source.isOneTable()) {
        QStringList written;
        for (int i = 0; i < m_source.tableParts.size(); ++i)
            written << (m_source.tablePartQuoted.at(i) ? quoteName(m_source.tableParts.at(i))
                                                       : m_source.tableParts.at(i));
        try {
            const QString table = written.join(QLatin1Char('.'));
            // Identity failures are saved in m_identityError instead of being thrown, so the query
            // still opens, read-only, with the reason shown.
            m_identity = findSqlRowIdentity(openDatabase(), table);
            if (!m_identity.skipped.isEmpty()) {
                m_identityError = m_identity.skipped;
            } else if (m_identity.keyColumns.isEmpty() && m_identity.rowId.isEmpty()) {
                // "WHERE 1=0" returns the table's columns without rows; they are needed only to
                // match rows by all values.
                const QSqlRecord columns = execute(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table), {})->record();
                for (int i = 0; i < columns.count(); ++i) m_tableColumns << columns.fieldName(i);
            }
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
    for (int i = 0; i < columns.count(); ++i)
        if (columns.fieldName(i).compare(RowIdAlias(), Qt::CaseInsensitive) != 0) names << columns.fieldName(i);
    // A count that differs means fields and result columns cannot be paired one to one.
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
        // A renamed field differs from its result column. Two columns named ID make the second
        // field ID_1, which refuses editing.
        if (name.compare(names.at(i), Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("column %1 is shown twice.").arg(names.at(i)));
    }
    // The table's name as the database stores it, so that quoting keeps it.
    QStringList parts;
    for (int i = 0; i < m_source.tableParts.size(); ++i) {
        QString part = m_source.tableParts.at(i);
        if (!m_source.tablePartQuoted.at(i)) {
            // Unquoted names are folded the way each engine stores them, PostgreSQL to lower case
            // and Firebird to upper case, so quoting them names the same table: orders becomes
            // ORDERS on Firebird.
            if (dialect() == SqlDialect::PostgreSQL) part = part.toLower();
            else if (dialect() == SqlDialect::Firebird) part = part.toUpper();
        }
        parts << quoteName(part);
    }
    const QString updateTable = parts.join(QLatin1Char('.'));
    // A key is usable only if each of its columns is a field of the result.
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
    // The address was selected under the alias, so rows are found by it.
    if (!m_identity.rowId.isEmpty() && SelectsRowId()) {
        SetUpdateTarget(updateTable, {}, m_identity.rowId);
        return;
    }
    // On SQLite or PostgreSQL, a row address shown as an ordinary column serves as a key. It is
    // made read-only, because changing it would lose the row.
    if (!m_identity.rowId.isEmpty() && plainRowId) {
        const int i = FieldDefs().IndexOf(m_identity.rowId);
        if (i < 0)
            return refuse(QStringLiteral("table %1 has no primary key; select its %2 with the rows to edit them.")
                              .arg(table, m_identity.rowId));
        FieldDefs().Items(i).ReadOnly = true;
        SetUpdateTarget(updateTable, {FieldDefs().Items(i).Name}, QString());
        return;
    }
    // A row named by all its values, each change held to one of its twins.
    if (m_identity.rowId.isEmpty() && !engine().oneRowDelete(updateTable, QStringLiteral("1=1")).isEmpty()) {
        for (const QString &c : m_tableColumns)
            if (FieldDefs().IndexOf(c) < 0)
                return refuse(QStringLiteral("table %1 has no primary key, and column %2 of it is not shown.").arg(table, c));
        SetUpdateTargetByValues(updateTable);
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
    // SQLite's count (what its Qt driver answers) is that of the last
    // statement that changed rows: a statement that changed none, such as a
    // DROP TABLE after an UPDATE, must not report it again.
    sqlite3 *lite = sqliteHandle(openDatabase());
    // For example, an UPDATE of 3 rows followed by DROP TABLE leaves the total unchanged, so 0 is
    // reported instead of 3.
    const sqlite3_int64 before = lite ? sqlite3_total_changes64(lite) : 0;
    auto q = execute(statement, SelectValues(), true);
    // When the total rose, the driver's count for this statement is used.
    m_rowsAffected = lite && sqlite3_total_changes64(lite) == before ? 0 : q->numRowsAffected();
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
    // Runs at every open: the row identity and statement are built again for the current table.
    if (m_tableName.trimmed().isEmpty()) DatabaseError(QStringLiteral("No table name given"));
    m_quotedTable = quoteTableName(m_tableName);
    // The primary key, else the database's own row address.
    const SqlRowIdentity identity = findSqlRowIdentity(openDatabase(), m_quotedTable);
    m_primaryKey = identity.keyColumns;
    // A row address is used only when the table has no primary key; FindUpdateTarget reads both
    // during the same open.
    m_rowIdExpression = m_primaryKey.isEmpty() ? identity.rowId : QString();
    QString sql = QStringLiteral("SELECT ");
    if (!m_rowIdExpression.isEmpty()) {
        // The address comes first under RowIdAlias(), followed by the table's own columns.
        sql += engine().rowIdRead(m_rowIdExpression) + QStringLiteral(" AS ") + quoteName(RowIdAlias()) + QStringLiteral(", ") + m_quotedTable +
               QStringLiteral(".*");
    } else {
        sql += QLatin1Char('*');
    }
    // The filter, when on, is added as a WHERE on the table.
    return sql + QStringLiteral(" FROM ") + m_quotedTable + FilterWhere();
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
        // The unquoted name is passed, because the change methods quote the target with
        // quoteTableName.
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

QString TSqlDataSet::FilterWhere() const
{
    // Returns an empty text when filtering is off or the filter is blank, so nothing is added.
    if (!Filtered() || Filter().trimmed().isEmpty()) return QString();
    // The filter stays one condition inside its parentheses.
    const QString error = sqlConditionError(Filter(), dialect());
    if (!error.isEmpty()) DatabaseError(QStringLiteral("Invalid filter: ") + error);
    // For example, "a = 1 OR b = 2" becomes " WHERE (a = 1 OR b = 2)".
    return QStringLiteral(" WHERE (") + Filter() + QLatin1Char(')');
}

void TSqlDataSet::SetStatementFilter(const QString &filter)
{
    if (filter == Filter()) return;
    TDataSet::SetFilter(filter);
    // The filter text matters only while filtering is on, so only then is the open result read
    // again.
    if (Active() && Filtered()) Refresh();
}

void TSqlDataSet::SetStatementFiltered(bool filtered)
{
    if (filtered == Filtered()) return;
    TDataSet::SetFiltered(filtered);
    // Switching filtering changes the statement only when a filter text exists.
    if (Active() && !Filter().trimmed().isEmpty()) Refresh();
}
