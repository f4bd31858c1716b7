// SQLite results through SQLite's own statement interface on the
// connection's handle (the Qt driver is built on the same system library).
#include <QRegularExpression>
#include <sqlite3.h>

#include "dataset/SqlReader.h"
#include "dataset/SqlReaderEngines.h"
#include "dataset/SqlSupport.h"
#include "dataset/SeveralStatements.h"

namespace {

// A field type from an SQLite column declaration, after SQLite's own
// affinity rules, with the usual names for dates, times and Booleans; an
// expression column without a declaration takes the type of its first value.
TFieldDef sqliteDef(const QString &name, const char *declared, int firstType)
{
    // The checks run in an order that matters. BOOL comes before INT, INT before CHAR, so "POINT"
    // becomes ftLargeint. DATETIME and TIMESTAMP come before DATE and TIME, which are also their
    // prefixes. A declaration that matches nothing, such as REAL or DOUBLE, becomes ftFloat.
    TFieldDef def;
    def.Name = name;
    const QString decl = QString::fromUtf8(declared ? declared : "").trimmed().toUpper();
    // Only the first parenthesised number pair counts: "VARCHAR( 40 )" gives size 40, scale 0;
    // "DECIMAL(10,2)" gives 10 and 2.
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
        // A missing size, or one of 65536 and above, makes a memo: "VARCHAR(40)" gives
        // ftWideString of size 40, while "TEXT" gives ftWideMemo.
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
        // Size holds the scale here. NUMERIC(18,4) gives ftBCD and NUMERIC(19,2) gives ftFMTBcd.
        // DECIMAL without a size falls through to ftFloat.
        def.DataType = size <= 18 && scale <= 4 ? ftBCD : ftFMTBcd;
        def.Precision = size;
        def.Size = scale;
    } else {
        def.DataType = ftFloat;
    }
    return def;
}

class SqliteReader final : public TSqlReader {
public:
    explicit SqliteReader(sqlite3 *handle) : m_db(handle) {}
    ~SqliteReader() override { close(); }

protected:
    void doOpen(const QString &statement, const QVariantList &values) override
    {
        // Only the first statement is prepared; tail points just past it, and anything other than
        // trailing text after it is refused.
        const QByteArray sql = statement.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, &tail) != SQLITE_OK || !m_stmt)
            raise();
        if (sqliteStatementFollows(m_db, tail, sql.constData() + sql.size()))
            throw EDatabaseError(severalStatementsMessage());
        // The counts are compared before any value is bound; the result codes of sqliteBind are
        // not checked.
        if (sqlite3_bind_parameter_count(m_stmt) != values.size())
            throw EDatabaseError(QStringLiteral("Parameter count mismatch"));
        for (int i = 0; i < values.size(); ++i) sqliteBind(m_stmt, i + 1, values.at(i));
        // The first step runs before the columns are described, so an expression column takes its
        // type from its first value. m_pendingRow keeps that row for the first doFetch.
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) raise();
        m_pendingRow = rc == SQLITE_ROW;
        const int count = sqlite3_column_count(m_stmt);
        // A statement without columns has already run in full by the step above.
        if (count == 0) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            const TFieldDef def = sqliteDef(name, sqlite3_column_decltype(m_stmt, i),
                                            m_pendingRow ? sqlite3_column_type(m_stmt, i) : SQLITE_NULL);
            QSqlField field(name, FieldStorageType(def.DataType), QString::fromUtf8(sqlite3_column_table_name(m_stmt, i)));
            addColumn(def, field);
        }
        // Without a row the statement is finalized at once, and doFetch then answers false because
        // m_stmt is null.
        if (!m_pendingRow) finalize();
    }

    // Stores up to count rows. It answers true while more may follow, and false at the end of the
    // rows or after a cancel. The storage type ids are worked out once per call.
    bool doFetch(TRecordStore &store, int count) override
    {
        if (!m_stmt) return false;
        const int columns = int(sources().size());
        QList<int> storage;
        for (TFieldType t : types()) storage << FieldStorageType(t).id();
        for (int read = 0; read < count; ++read) {
            if (!m_pendingRow) {
                const int rc = sqlite3_step(m_stmt);
                if (rc == SQLITE_DONE) return false;
                if (rc != SQLITE_ROW) raise();
            }
            m_pendingRow = false;
            store.beginRecord();
            // i is the field's position and sources().at(i) the statement column it reads, so the
            // two can differ.
            for (int i = 0; i < columns; ++i) putValue(store, i, sources().at(i), storage.at(i));
            store.endRecord();
            if (cancelled()) return false;
        }
        return true;
    }

    // sqlite3_interrupt may be called from another thread. The running step then fails with
    // SQLITE_INTERRUPT, which raise reports.
    void doCancel() override { sqlite3_interrupt(m_db); }
    void doClose() override { finalize(); }
    void doDetach() override {} // a statement outlives its connection until finalized

private:
    [[noreturn]] void raise()
    {
        // The message is copied before the statement is finalized, so it describes the failing
        // call.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        finalize();
        throw EDatabaseError(message);
    }
    void finalize()
    {
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_pendingRow = false;
    }

    // Works from the storage class of the value itself rather than the declared type, since an
    // SQLite column can hold any class. A value whose class matches the field's storage is stored
    // directly; any other goes to putOther as a QVariant. For example, the integer 5 in a
    // DECIMAL(10,2) field goes to putOther.
    void putValue(TRecordStore &store, int i, int c, int id)
    {
        const TFieldType type = types().at(i);
        QVariant raw;
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_NULL:
            store.putNull(i);
            return;
        case SQLITE_INTEGER: {
            const qint64 x = sqlite3_column_int64(m_stmt, c);
            if (id == QMetaType::LongLong) return store.putInt(i, x);
            if (id == QMetaType::Double) return store.putDouble(i, double(x));
            raw = x;
            break;
        }
        case SQLITE_FLOAT: {
            const double x = sqlite3_column_double(m_stmt, c);
            if (id == QMetaType::Double) return store.putDouble(i, x);
            raw = x;
            break;
        }
        case SQLITE_TEXT: {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
            const int n = sqlite3_column_bytes(m_stmt, c);
            // An ftFMTBcd field with string storage still goes through putOther.
            if (id == QMetaType::QString && type != ftFMTBcd) return store.putText(i, text, n);
            // Dates and times read to the microsecond, as their text holds them.
            if (id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime)
                return putText(store, i, type, text, size_t(n));
            raw = QString::fromUtf8(text, n);
            break;
        }
        // SQLITE_BLOB, the only class left.
        default: {
            const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, c));
            const int n = sqlite3_column_bytes(m_stmt, c);
            if (id == QMetaType::QByteArray) return store.putBytes(i, data, n);
            raw = QByteArray(data, n);
            break;
        }
        }
        putOther(store, i, type, raw);
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_pendingRow = false; // the statement stands on a row not stored yet
};

} // namespace

// The reader finalizes only its own statement and never closes the handle.
std::unique_ptr<TSqlReader> newSqliteReader(sqlite3 *handle) { return std::make_unique<SqliteReader>(handle); }
