// Firebird results. Qt Sql prepares and executes the statement, so it runs
// in the transaction Qt keeps for the connection (the user's, or one of its
// own); the rows are then fetched through the client library on that
// statement's handle, into message buffers of ours, and moved from there
// into the store. Results with blob or array columns, whose values must be
// read through the transaction, are read through Qt Sql.
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <cstring>
#include <vector>

#include "clientlib/LibFbClient.h"
#include "dataset/SqlReader.h"
#include "dataset/SqlReaderEngines.h"
#include "dataset/SqlSupport.h"

namespace {

constexpr unsigned short kDialect = 3;
constexpr int kCharsetOctets = 1;
constexpr int kCharsetUnicodeFss = 3;
constexpr int kCharsetUtf8 = 4;
constexpr qint64 kJulianOfDayZero = 2400001; // 1858-11-17, where ISC_DATE counts from
constexpr qint64 kMsPerDay = 86400000;

int baseType(const XSQLVAR &v) { return v.sqltype & ~1; }

int charset(const XSQLVAR &v) { return v.sqlsubtype & 0xff; }

int bytesPerChar(const XSQLVAR &v)
{
    return charset(v) == kCharsetUtf8 ? 4 : charset(v) == kCharsetUnicodeFss ? 3 : 1;
}

// A CHAR(n) value in a multi-byte character set comes padded with spaces to
// n times the widest character; the value itself is its first n characters.
size_t fixedTextSize(const XSQLVAR &v, const char *data)
{
    const size_t size = size_t(v.sqllen);
    const int perChar = bytesPerChar(v);
    if (perChar == 1) return size;
    const size_t chars = size / size_t(perChar);
    size_t end = 0;
    for (size_t n = 0; end < size && n < chars; ++n) {
        ++end;
        while (end < size && (static_cast<unsigned char>(data[end]) & 0xc0) == 0x80) ++end;
    }
    return end;
}

TFieldDef fbDef(const XSQLVAR &v)
{
    TFieldDef def;
    def.Name = QString::fromUtf8(v.aliasname, v.aliasname_length);
    def.Required = (v.sqltype & 1) == 0;
    const int type = baseType(v);
    switch (type) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        if (v.sqlscale < 0) {
            def.Precision = type == SQL_SHORT ? 4 : type == SQL_LONG ? 9 : 18;
            def.Size = -v.sqlscale;
            def.DataType = def.Size <= 4 ? ftBCD : ftFMTBcd;
        } else {
            def.DataType = type == SQL_INT64 ? ftLargeint : ftInteger;
        }
        break;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: def.DataType = ftFloat; break;
    case SQL_TYPE_DATE: def.DataType = ftDate; break;
    case SQL_TYPE_TIME: def.DataType = ftTime; break;
    case SQL_TIMESTAMP: def.DataType = ftDateTime; break;
    case SQL_BOOLEAN: def.DataType = ftBoolean; break;
    case SQL_TEXT: case SQL_VARYING: {
        if (charset(v) == kCharsetOctets) {
            def.DataType = type == SQL_TEXT ? ftBytes : ftVarBytes;
            def.Size = v.sqllen;
            break;
        }
        def.DataType = ftWideString;
        def.Size = v.sqllen / bytesPerChar(v);
        break;
    }
    default: def.DataType = ftVariant; break;
    }
    return def;
}

QString statusText(const ISC_STATUS *status)
{
    QStringList lines;
    char line[1024];
    const ISC_STATUS *p = status;
    while (fb_interpret(line, sizeof line, &p)) lines << QString::fromUtf8(line);
    return lines.join(QLatin1Char('\n'));
}

class FirebirdReader final : public TSqlReader {
public:
    FirebirdReader(const QSqlDatabase &db, isc_db_handle handle) : m_db(db), m_handle(handle) {}
    ~FirebirdReader() override { close(); }

protected:
    void doOpen(const QString &statement, const QVariantList &values) override
    {
        auto query = std::make_unique<QSqlQuery>(m_db);
        query->setForwardOnly(true);
        query->setNumericalPrecisionPolicy(QSql::HighPrecision);
        const SqlDriverStatement s = sqlDriverStatement(SqlDialect::Firebird, statement, values);
        if (!query->prepare(s.text)) raiseSqlError(query->lastError());
        const QVariant h = query->result() ? query->result()->handle() : QVariant();
        if (!h.isValid() || h.metaType() != QMetaType::fromType<isc_stmt_handle>())
            return openThroughQt(std::move(query), s);
        m_stmt = *static_cast<const isc_stmt_handle *>(h.constData());
        // The result's description, into buffers of ours.
        m_sqlda.assign(XSQLDA_LENGTH(1), 0);
        XSQLDA *da = sqlda();
        da->version = SQLDA_VERSION1;
        da->sqln = 1;
        ISC_STATUS_ARRAY status;
        if (isc_dsql_describe(status, &m_stmt, kDialect, da)) throw EDatabaseError(statusText(status));
        if (da->sqld > da->sqln) {
            const int n = da->sqld;
            m_sqlda.assign(XSQLDA_LENGTH(n), 0);
            da = sqlda();
            da->version = SQLDA_VERSION1;
            da->sqln = short(n);
            if (isc_dsql_describe(status, &m_stmt, kDialect, da)) throw EDatabaseError(statusText(status));
        }
        for (int c = 0; c < da->sqld; ++c) {
            const int type = baseType(da->sqlvar[c]);
            if (type == SQL_BLOB || type == SQL_ARRAY) return openThroughQt(std::move(query), s);
        }
        for (const QVariant &v : s.bound) query->addBindValue(sqlBindable(v));
        if (!query->exec()) raiseSqlError(query->lastError());
        if (!query->isSelect()) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
        size_t offset = 0;
        std::vector<size_t> offsets;
        for (int c = 0; c < da->sqld; ++c) {
            XSQLVAR &v = da->sqlvar[c];
            offset = (offset + 7) & ~size_t(7);
            offsets.push_back(offset);
            offset += size_t(v.sqllen) + (baseType(v) == SQL_VARYING ? 2 : 0);
        }
        m_buffer.assign(offset + 8, 0);
        m_nulls.assign(size_t(da->sqld), 0);
        for (int c = 0; c < da->sqld; ++c) {
            XSQLVAR &v = da->sqlvar[c];
            v.sqldata = m_buffer.data() + offsets[size_t(c)];
            v.sqlind = &m_nulls[size_t(c)];
            v.sqltype |= 1; // always give the null indicator
            const TFieldDef def = fbDef(v);
            QSqlField field(def.Name, FieldStorageType(def.DataType), QString::fromUtf8(v.relname, v.relname_length));
            field.setSqlType(baseType(v));
            field.setRequiredStatus(def.Required ? QSqlField::Required : QSqlField::Optional);
            addColumn(def, field);
        }
        m_query = std::move(query);
    }

    bool doFetch(TRecordStore &store, int count) override
    {
        if (m_qt) {
            m_qt->setTargets(sources(), types());
            return m_qt->fetch(store, count);
        }
        planMoves();
        XSQLDA *da = sqlda();
        ISC_STATUS_ARRAY status;
        for (int read = 0; read < count; ++read) {
            const ISC_STATUS rc = isc_dsql_fetch(status, &m_stmt, kDialect, da);
            if (rc == 100) return false;
            if (rc) throw EDatabaseError(statusText(status));
            store.beginRecord();
            for (const ColumnMove &m : m_moves) move(store, m);
            store.endRecord();
            if (cancelled()) return false;
        }
        return true;
    }

    void doCancel() override
    {
        // Stops a fetch the engine is working on, from any thread.
        isc_db_handle db = m_handle;
        ISC_STATUS_ARRAY status;
        fb_cancel_operation(status, &db, fb_cancel_raise);
    }

    void doClose() override
    {
        if (m_qt) m_qt->close();
        m_qt.reset();
        m_query.reset(); // frees the statement, ends Qt's own transaction
        m_stmt = 0;
    }
    void doDetach() override
    {
        if (m_qt) m_qt->detach();
    }

private:
    // How one store column gets its values from the message: straight into
    // the store where the engine's type is what the store column holds (the
    // usual case), through put() otherwise.
    enum class Move : unsigned char { Short, Long, Int64, Float, Double, Date, Time, Timestamp, Text, Varying, Other };
    struct ColumnMove {
        const XSQLVAR *var;
        int column;
        Move move;
    };

    XSQLDA *sqlda() { return reinterpret_cast<XSQLDA *>(m_sqlda.data()); }

    // Works the moves out once per read (the targets may change between
    // reads), not once per value.
    void planMoves()
    {
        const XSQLDA *da = sqlda();
        m_moves.clear();
        for (int i = 0; i < sources().size(); ++i) {
            const XSQLVAR &v = da->sqlvar[sources().at(i)];
            m_moves.push_back({&v, i, directMove(v, FieldStorageType(types().at(i)).id())});
        }
    }

    static Move directMove(const XSQLVAR &v, int id)
    {
        // Integers without a scale; 16 and 32 bits fit an int column too.
        const bool integer = v.sqlscale == 0 && (id == QMetaType::LongLong || id == QMetaType::Int);
        switch (baseType(v)) {
        case SQL_SHORT: return integer ? Move::Short : Move::Other;
        case SQL_LONG: return integer ? Move::Long : Move::Other;
        case SQL_INT64: return v.sqlscale == 0 && id == QMetaType::LongLong ? Move::Int64 : Move::Other;
        case SQL_FLOAT: return id == QMetaType::Double ? Move::Float : Move::Other;
        case SQL_DOUBLE: case SQL_D_FLOAT: return id == QMetaType::Double ? Move::Double : Move::Other;
        case SQL_TYPE_DATE: return id == QMetaType::QDate ? Move::Date : Move::Other;
        case SQL_TYPE_TIME: return id == QMetaType::QTime ? Move::Time : Move::Other;
        case SQL_TIMESTAMP: return id == QMetaType::QDateTime ? Move::Timestamp : Move::Other;
        case SQL_TEXT: return id == QMetaType::QString ? Move::Text : Move::Other;
        case SQL_VARYING: return id == QMetaType::QString ? Move::Varying : Move::Other;
        default: return Move::Other;
        }
    }

    void move(TRecordStore &store, const ColumnMove &m)
    {
        const XSQLVAR &v = *m.var;
        const int i = m.column;
        if (*v.sqlind < 0) return store.putNull(i);
        const char *data = v.sqldata;
        switch (m.move) {
        case Move::Short: return store.putInt(i, *reinterpret_cast<const ISC_SHORT *>(data));
        case Move::Long: return store.putInt(i, *reinterpret_cast<const ISC_LONG *>(data));
        case Move::Int64: return store.putInt(i, *reinterpret_cast<const ISC_INT64 *>(data));
        case Move::Float: return store.putDouble(i, *reinterpret_cast<const float *>(data));
        case Move::Double: return store.putDouble(i, *reinterpret_cast<const double *>(data));
        case Move::Date: return store.putInt(i, dayOf(data));
        case Move::Time: return store.putInt(i, msOf(data));
        case Move::Timestamp: return store.putInt(i, timestampOf(data));
        case Move::Text: return store.putText(i, data, int(fixedTextSize(v, data)));
        case Move::Varying:
            return store.putText(i, data + 2, *reinterpret_cast<const unsigned short *>(data));
        case Move::Other: break;
        }
        put(store, i, v);
    }

    // The store's forms of the engine's dates and times.
    static qint64 dayOf(const char *data) { return *reinterpret_cast<const ISC_DATE *>(data) + kJulianOfDayZero; }
    static qint64 msOf(const char *data) { return *reinterpret_cast<const ISC_TIME *>(data) / 10; }
    static qint64 timestampOf(const char *data)
    {
        const ISC_TIMESTAMP &ts = *reinterpret_cast<const ISC_TIMESTAMP *>(data);
        return (ts.timestamp_date + kJulianOfDayZero) * kMsPerDay + ts.timestamp_time / 10;
    }

    void openThroughQt(std::unique_ptr<QSqlQuery> query, const SqlDriverStatement &s)
    {
        for (const QVariant &v : s.bound) query->addBindValue(sqlBindable(v));
        if (!query->exec()) raiseSqlError(query->lastError());
        if (!query->isSelect()) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
        m_qt = newQtSqlReaderOver(m_db, std::move(query));
        m_qt->open(QString(), {});
        for (int i = 0; i < m_qt->columns().size(); ++i) addColumn(m_qt->columns().at(i), m_qt->record().field(i));
    }

    void put(TRecordStore &store, int i, const XSQLVAR &v)
    {
        if (*v.sqlind < 0) return store.putNull(i);
        const TFieldType type = types().at(i);
        const int id = FieldStorageType(type).id();
        const char *data = v.sqldata;
        switch (baseType(v)) {
        case SQL_SHORT: return putScaled(store, i, type, *reinterpret_cast<const ISC_SHORT *>(data), v.sqlscale);
        case SQL_LONG: return putScaled(store, i, type, *reinterpret_cast<const ISC_LONG *>(data), v.sqlscale);
        case SQL_INT64: return putScaled(store, i, type, *reinterpret_cast<const ISC_INT64 *>(data), v.sqlscale);
        case SQL_FLOAT: {
            const double d = *reinterpret_cast<const float *>(data);
            return id == QMetaType::Double ? store.putDouble(i, d) : putOther(store, i, type, d);
        }
        case SQL_DOUBLE: case SQL_D_FLOAT: {
            const double d = *reinterpret_cast<const double *>(data);
            return id == QMetaType::Double ? store.putDouble(i, d) : putOther(store, i, type, d);
        }
        case SQL_BOOLEAN: {
            const bool b = *reinterpret_cast<const FB_BOOLEAN *>(data) != 0;
            return id == QMetaType::Bool ? store.putInt(i, b) : putOther(store, i, type, b);
        }
        case SQL_TYPE_DATE: {
            const qint64 day = dayOf(data);
            if (id == QMetaType::QDate) return store.putInt(i, day);
            return putOther(store, i, type, QDate::fromJulianDay(day));
        }
        case SQL_TYPE_TIME: {
            const qint64 ms = msOf(data);
            if (id == QMetaType::QTime) return store.putInt(i, ms);
            return putOther(store, i, type, QTime::fromMSecsSinceStartOfDay(int(ms)));
        }
        case SQL_TIMESTAMP: {
            const qint64 value = timestampOf(data);
            if (id == QMetaType::QDateTime) return store.putInt(i, value);
            return putOther(store, i, type,
                            QDateTime(QDate::fromJulianDay(value / kMsPerDay),
                                      QTime::fromMSecsSinceStartOfDay(int(value % kMsPerDay))));
        }
        case SQL_TEXT:
            return putText(store, i, type, data, fixedTextSize(v, data));
        case SQL_VARYING: {
            const auto n = *reinterpret_cast<const unsigned short *>(data);
            return putText(store, i, type, data + 2, n);
        }
        default:
            break;
        }
        store.putNull(i);
    }

    void putScaled(TRecordStore &store, int i, TFieldType type, qint64 x, int scale)
    {
        const int id = FieldStorageType(type).id();
        if (scale == 0) {
            if (id == QMetaType::LongLong || (id == QMetaType::Int && x == qint64(int(x)))) return store.putInt(i, x);
            return putOther(store, i, type, x);
        }
        // An exact decimal: -scale digits after the point.
        const int digits = -scale;
        if (type == ftBCD && digits <= 4) {
            static const qint64 tens[] = {10000, 1000, 100, 10, 1};
            qint64 v;
            if (!__builtin_mul_overflow(x, tens[digits], &v)) return store.putInt(i, v);
        }
        char text[32];
        char *end = text + sizeof text;
        char *p = end;
        const bool negative = x < 0;
        quint64 u = negative ? quint64(0) - quint64(x) : quint64(x);
        for (int k = 0; k < digits; ++k, u /= 10) *--p = char('0' + u % 10);
        *--p = '.';
        do {
            *--p = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative) *--p = '-';
        putText(store, i, type, p, size_t(end - p));
    }

    QSqlDatabase m_db;
    isc_db_handle m_handle;
    std::unique_ptr<QSqlQuery> m_query; // owns the statement and its transaction
    std::unique_ptr<TSqlReader> m_qt;   // results with blobs
    isc_stmt_handle m_stmt = 0;
    std::vector<char> m_sqlda; // XSQLDA and its XSQLVARs
    std::vector<char> m_buffer;
    std::vector<short> m_nulls;
    std::vector<ColumnMove> m_moves;
};

} // namespace

std::unique_ptr<TSqlReader> newFirebirdReader(const QSqlDatabase &db)
{
    // The handle types are plain integers to the metatype system.
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || h.metaType() != QMetaType::fromType<isc_db_handle>()) return nullptr;
    return std::make_unique<FirebirdReader>(db, *static_cast<const isc_db_handle *>(h.constData()));
}
