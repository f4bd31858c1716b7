// MariaDB and MySQL results through the client library on the connection's
// own handle, with the prepared-statement binary protocol: numbers, dates
// and times arrive binary, text as bytes, each into its own buffer and from
// there into the store. The statement runs with a read-only cursor, so the
// server keeps the result and hands it out in chunks while the connection
// stays free for other statements between them. A statement the server
// cannot prepare (some administrative ones) is left to Qt Sql.
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <cstring>
#include "clientlib/LibMariaDb.h"
#include <mutex>
#include <vector>

#include "dataset/MySqlParams.h"
#include "WallClock.h"
#include "dataset/SqlReader.h"
#include "dataset/SqlReaderEngines.h"
#include "dataset/SqlSupport.h"

namespace {

constexpr unsigned kBinaryCharset = 63;
constexpr unsigned kUnsupportedPrepare = 1295; // ER_UNSUPPORTED_PS
constexpr unsigned long kPrefetchRows = 8192;
// Bytes of a text value read in place; longer ones are read again whole.
constexpr unsigned long kInlineText = 256;

bool isTextType(enum_field_types t)
{
    switch (t) {
    case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_STRING: case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB: case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_ENUM: case MYSQL_TYPE_SET: case MYSQL_TYPE_GEOMETRY: case MYSQL_TYPE_NULL:
        return true;
    default:
        return false;
    }
}

TFieldDef myDef(const MYSQL_FIELD &f)
{
    TFieldDef def;
    def.Name = QString::fromUtf8(f.name, int(f.name_length));
    def.Required = f.flags & NOT_NULL_FLAG;
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT:
        def.DataType = ftSmallint;
        break;
    case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24: case MYSQL_TYPE_YEAR:
        def.DataType = isUnsigned && f.type == MYSQL_TYPE_LONG ? ftLargeint
                     : (f.flags & AUTO_INCREMENT_FLAG) ? ftAutoInc : ftInteger;
        break;
    case MYSQL_TYPE_LONGLONG:
        // Past the signed range an unsigned value keeps its digits as
        // decimal text.
        def.DataType = isUnsigned ? ftFMTBcd : ftLargeint;
        if (isUnsigned) def.Precision = 20;
        break;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE:
        def.DataType = ftFloat;
        break;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL: {
        // The display length counts the sign and the point.
        const int scale = int(f.decimals);
        const int precision = int(f.length) - (scale > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        def.Precision = precision;
        def.Size = scale;
        // Up to 18 digits and four decimals fit the exact currency type;
        // anything else stays decimal text, so no digit is lost.
        def.DataType = precision > 0 && precision <= 18 && scale <= 4 ? ftBCD : ftFMTBcd;
        break;
    }
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE:
        def.DataType = ftDate;
        break;
    // Precision: the digits of a second's fraction, where declared.
    case MYSQL_TYPE_TIME: case MYSQL_TYPE_TIME2:
        def.DataType = ftTime;
        if (f.decimals <= 6) def.Precision = int(f.decimals);
        break;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP: case MYSQL_TYPE_DATETIME2: case MYSQL_TYPE_TIMESTAMP2:
        def.DataType = ftDateTime;
        if (f.decimals <= 6) def.Precision = int(f.decimals);
        break;
    case MYSQL_TYPE_BIT:
        // One bit is a flag; more are a number (up to 64 bits).
        def.DataType = f.length <= 1 ? ftBoolean : ftLargeint;
        break;
    default:
        if (f.charsetnr == kBinaryCharset && f.type != MYSQL_TYPE_NULL) {
            def.DataType = ftBlob;
        } else {
            const MARIADB_CHARSET_INFO *cs = mariadb_get_charset_by_nr(f.charsetnr);
            const unsigned long chars = f.length / std::max(1u, cs ? cs->char_maxlen : 1u);
            const bool blob = f.type == MYSQL_TYPE_BLOB || f.type == MYSQL_TYPE_MEDIUM_BLOB ||
                              f.type == MYSQL_TYPE_LONG_BLOB || f.type == MYSQL_TYPE_JSON;
            if (!blob && chars > 0 && chars < 65536) {
                def.DataType = ftWideString;
                def.Size = int(chars);
            } else {
                def.DataType = ftWideMemo;
            }
        }
        break;
    }
    return def;
}

// How a result column is bound: into which buffer, as what.
struct Slot {
    enum Kind { Int, Double, Time, Text, Bits } kind = Text;
    // A TIME column: the client leaves MYSQL_TIME::time_type unset for
    // 00:00:00, so the column, not the value, says what it is.
    bool timeOfDay = false;
    qint64 i = 0;
    double d = 0;
    MYSQL_TIME t{};
    std::vector<char> text;
    unsigned long length = 0;
    my_bool null = 0;
    my_bool error = 0;
};

class MySqlReader final : public TSqlReader {
public:
    MySqlReader(MYSQL *mysql, const QSqlDatabase &db)
        : m_mysql(mysql), m_db(db), m_host(db.hostName().toUtf8()), m_user(db.userName().toUtf8()),
          m_password(db.password().toUtf8()), m_port(unsigned(std::max(0, db.port())))
    {
    }
    ~MySqlReader() override { close(); }

protected:
    void doOpen(const QString &statement, const QVariantList &values) override
    {
        m_stmt = mysql_stmt_init(m_mysql);
        if (!m_stmt) throw EDatabaseError(QString::fromUtf8(mysql_error(m_mysql)));
        const QByteArray sql = statement.toUtf8();
        if (mysql_stmt_prepare(m_stmt, sql.constData(), sql.size())) {
            if (mysql_stmt_errno(m_stmt) == kUnsupportedPrepare) {
                freeStatement();
                openThroughQt(statement, values);
                return;
            }
            raise();
        }
        if (mysql_stmt_param_count(m_stmt) != unsigned(values.size()))
            throw EDatabaseError(QStringLiteral("Parameter count mismatch"));
        bindParams(values);
        // Queries get a server cursor; other statements with rows (EXPLAIN,
        // SHOW) are read whole below.
        const QString start = statement.trimmed().left(8).toUpper();
        const bool query = start.startsWith(QLatin1String("SELECT")) || start.startsWith(QLatin1String("WITH")) ||
                           start.startsWith(QLatin1String("VALUES")) || start.startsWith(QLatin1String("TABLE")) ||
                           start.startsWith(QLatin1Char('('));
        const unsigned long cursor = query ? CURSOR_TYPE_READ_ONLY : CURSOR_TYPE_NO_CURSOR;
        const unsigned long prefetch = kPrefetchRows;
        mysql_stmt_attr_set(m_stmt, STMT_ATTR_CURSOR_TYPE, &cursor);
        mysql_stmt_attr_set(m_stmt, STMT_ATTR_PREFETCH_ROWS, &prefetch);
        {
            std::lock_guard lock(m_cancelLock);
            m_threadId = mysql_thread_id(m_mysql);
        }
        const int failed = mysql_stmt_execute(m_stmt);
        {
            std::lock_guard lock(m_cancelLock);
            m_threadId = 0;
        }
        if (failed) raise();
        MYSQL_RES *meta = mysql_stmt_result_metadata(m_stmt);
        if (!meta) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
        // Without a cursor (statements the server will not keep) the rows
        // come at once; they are read now, so the connection is free again.
        if ((!query || !(m_mysql->server_status & SERVER_STATUS_CURSOR_EXISTS)) && mysql_stmt_store_result(m_stmt)) {
            mysql_free_result(meta);
            raise();
        }
        const unsigned columns = mysql_num_fields(meta);
        const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
        m_slots.assign(columns, Slot());
        m_binds.assign(columns, MYSQL_BIND());
        for (unsigned c = 0; c < columns; ++c) {
            const MYSQL_FIELD &f = fields[c];
            const TFieldDef def = myDef(f);
            QSqlField field(def.Name, FieldStorageType(def.DataType),
                            QString::fromUtf8(f.org_table, int(f.org_table_length)));
            field.setSqlType(int(f.type));
            field.setRequiredStatus(def.Required ? QSqlField::Required : QSqlField::Optional);
            field.setAutoValue(f.flags & AUTO_INCREMENT_FLAG);
            addColumn(def, field);
            bindResult(c, f);
        }
        mysql_free_result(meta);
        if (mysql_stmt_bind_result(m_stmt, m_binds.data())) raise();
    }

    bool doFetch(TRecordStore &store, int count) override
    {
        if (m_qt) return m_qt->fetch(store, count);
        const int columns = int(sources().size());
        for (int read = 0; read < count; ++read) {
            const int rc = mysql_stmt_fetch(m_stmt);
            if (rc == MYSQL_NO_DATA) return false;
            if (rc == 1) raise();
            store.beginRecord();
            for (int i = 0; i < columns; ++i) put(store, i, unsigned(sources().at(i)));
            store.endRecord();
            if (cancelled()) return false;
        }
        return true;
    }

    void doCancel() override
    {
        unsigned long id;
        {
            std::lock_guard lock(m_cancelLock);
            id = m_threadId;
        }
        if (!id) return;
        // The statement runs on this connection: another one asks the server
        // to stop it.
        MYSQL *other = mysql_init(nullptr);
        if (!other) return;
        if (mysql_real_connect(other, m_host.constData(), m_user.constData(), m_password.constData(), nullptr, m_port,
                               nullptr, 0)) {
            const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(id));
            mysql_real_query(other, kill.constData(), kill.size());
        }
        mysql_close(other);
    }

    void doClose() override
    {
        m_qt.reset();
        freeStatement();
        m_slots.clear();
        m_binds.clear();
    }
    void doDetach() override
    {
        if (m_qt) m_qt->detach();
        m_stmt = nullptr;
    }

private:
    [[noreturn]] void raise()
    {
        const QString message = QString::fromUtf8(mysql_stmt_error(m_stmt));
        throw EDatabaseError(message.isEmpty() ? QString::fromUtf8(mysql_error(m_mysql)) : message);
    }

    void freeStatement()
    {
        if (m_stmt) mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
    }

    void openThroughQt(const QString &statement, const QVariantList &values)
    {
        m_qt = createQtSqlReader(m_db);
        m_qt->open(statement, values);
        for (int i = 0; i < m_qt->columns().size(); ++i) addColumn(m_qt->columns().at(i), m_qt->record().field(i));
    }

    void bindParams(const QVariantList &values)
    {
        m_params.resize(size_t(values.size()));
        for (int k = 0; k < values.size(); ++k) m_params.bind(size_t(k), values.at(k));
        if (!values.isEmpty() && mysql_stmt_bind_param(m_stmt, m_params.binds())) raise();
    }

    void bindResult(unsigned c, const MYSQL_FIELD &f)
    {
        Slot &s = m_slots[c];
        MYSQL_BIND &b = m_binds[c];
        b.is_null = &s.null;
        b.length = &s.length;
        b.error = &s.error;
        const bool unsigned64 = f.type == MYSQL_TYPE_LONGLONG && (f.flags & UNSIGNED_FLAG);
        switch (unsigned64 ? MYSQL_TYPE_NEWDECIMAL : f.type) {
        case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_YEAR:
            s.kind = Slot::Int;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &s.i;
            b.is_unsigned = f.type != MYSQL_TYPE_LONGLONG && (f.flags & UNSIGNED_FLAG);
            return;
        case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE:
            s.kind = Slot::Double;
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &s.d;
            return;
        case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: case MYSQL_TYPE_TIME: case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP: case MYSQL_TYPE_TIME2: case MYSQL_TYPE_DATETIME2: case MYSQL_TYPE_TIMESTAMP2:
            s.kind = Slot::Time;
            s.timeOfDay = f.type == MYSQL_TYPE_TIME || f.type == MYSQL_TYPE_TIME2;
            b.buffer_type = f.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : f.type;
            b.buffer = &s.t;
            return;
        case MYSQL_TYPE_BIT:
            // The bits arrive as bytes, most significant first.
            s.kind = Slot::Bits;
            s.text.resize(8);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = s.text.data();
            b.buffer_length = (unsigned long)s.text.size();
            return;
        default:
            s.kind = Slot::Text;
            s.text.resize(isTextType(f.type) ? kInlineText : 128);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = s.text.data();
            b.buffer_length = (unsigned long)s.text.size();
            return;
        }
    }

    void put(TRecordStore &store, int i, unsigned c)
    {
        Slot &s = m_slots[c];
        if (s.null) return store.putNull(i);
        const TFieldType type = types().at(i);
        const int id = FieldStorageType(type).id();
        switch (s.kind) {
        case Slot::Int:
            if (id == QMetaType::LongLong || (id == QMetaType::Int && s.i == qint64(int(s.i))) || id == QMetaType::Bool)
                return store.putInt(i, s.i);
            return putOther(store, i, type, s.i);
        case Slot::Double:
            if (id == QMetaType::Double) return store.putDouble(i, s.d);
            return putOther(store, i, type, s.d);
        case Slot::Time:
            return putTime(store, i, type, s.t, s.timeOfDay);
        case Slot::Bits: {
            quint64 bits = 0;
            for (unsigned long k = 0; k < qMin<unsigned long>(s.length, 8); ++k)
                bits = bits << 8 | static_cast<unsigned char>(s.text[k]);
            if (id == QMetaType::Bool) return store.putInt(i, bits != 0);
            if (id == QMetaType::LongLong) return store.putInt(i, qint64(bits));
            return putOther(store, i, type, qint64(bits));
        }
        case Slot::Text:
            if (s.length > s.text.size()) {
                // Longer than the buffer: read whole into a larger one, kept
                // for the next rows.
                s.text.resize(s.length);
                MYSQL_BIND &b = m_binds[c];
                b.buffer = s.text.data();
                b.buffer_length = s.length;
                if (mysql_stmt_fetch_column(m_stmt, &b, c, 0)) raise();
                mysql_stmt_bind_result(m_stmt, m_binds.data());
            }
            return putText(store, i, type, s.text.data(), s.length);
        }
    }

    void putTime(TRecordStore &store, int i, TFieldType type, const MYSQL_TIME &t, bool timeOfDay)
    {
        const int id = FieldStorageType(type).id();
        const qint64 micros = ((qint64(t.hour) * 60 + t.minute) * 60 + t.second) * 1000000 + t.second_part;
        if (timeOfDay || t.time_type == MYSQL_TIMESTAMP_TIME) {
            if (id == QMetaType::QTime && !t.neg && t.hour < 24) return store.putInt(i, micros);
            // Durations past a day or below zero, as the server writes them.
            const QString text = QStringLiteral("%1%2:%3:%4")
                                     .arg(t.neg ? QStringLiteral("-") : QString())
                                     .arg(t.hour, 2, 10, QLatin1Char('0'))
                                     .arg(t.minute, 2, 10, QLatin1Char('0'))
                                     .arg(t.second, 2, 10, QLatin1Char('0'));
            return putOther(store, i, type, text);
        }
        const QDate date(int(t.year), int(t.month), int(t.day));
        if (!date.isValid()) return store.putNull(i); // the zero date
        if (id == QMetaType::QDate) return store.putInt(i, date.toJulianDay());
        if (id == QMetaType::QDateTime) return store.putInt(i, WallClockMicros(date, micros));
        putOther(store, i, type, WallClockFromMicros(WallClockMicros(date, micros)));
    }

    MYSQL *m_mysql;
    QSqlDatabase m_db;
    // Where a second connection goes to cancel the statement.
    QByteArray m_host, m_user, m_password;
    unsigned m_port;
    MYSQL_STMT *m_stmt = nullptr;
    std::unique_ptr<TSqlReader> m_qt; // statements the server cannot prepare
    std::vector<Slot> m_slots;
    std::vector<MYSQL_BIND> m_binds;
    TMySqlParams m_params;
    std::mutex m_cancelLock;
    unsigned long m_threadId = 0; // while the statement executes
};

} // namespace

std::unique_ptr<TSqlReader> newMySqlReader(const QSqlDatabase &db)
{
    const QVariant h = db.driver()->handle();
    // Qt names the handle's type by its struct.
    if (!h.isValid() || (qstrcmp(h.typeName(), "st_mysql*") != 0 && qstrcmp(h.typeName(), "MYSQL*") != 0)) return nullptr;
    MYSQL *mysql = *static_cast<MYSQL *const *>(h.constData());
    if (!mysql) return nullptr;
    return std::make_unique<MySqlReader>(mysql, db);
}
