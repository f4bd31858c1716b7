// PostgreSQL results through libpq on the connection's own handle.
//
// A query (SELECT, VALUES, TABLE, or WITH without data-modifying parts) is
// described when opened and run by the first read:
// - A read of every row (a query tab showing its result) runs the statement
//   itself and takes the rows as they arrive, while the server computes the
//   next ones. The connection is busy for that one read only.
// - Any other read declares a cursor WITH HOLD and reads it in chunks with
//   FETCH, so the connection stays free for other statements between reads
//   (edits of the rows shown, an import writing back to the same database)
//   and the client never holds more than two chunks of the server's text.
//   Outside a transaction the server computes the whole result when the
//   cursor is declared; inside one it computes each chunk when it is
//   fetched, and the cursor lives on past the commit.
// Any other statement that returns rows (INSERT ... RETURNING, SHOW,
// EXPLAIN) is run when opened and read whole.
//
// Values arrive as text: numbers are parsed where they lie, text is copied
// into the store as it came, no QVariant per value.
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <algorithm>
#include "clientlib/LibPq.h"
#include <mutex>

#include "WallClock.h"
#include "dataset/SqlReader.h"
#include "dataset/SqlReaderEngines.h"
#include "dataset/SqlSupport.h"

namespace {

// Type OIDs of the built-in types read as something else than text.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kRegProc = 24, kOid = 26, kXid = 28, kCid = 29,
    kFloat4 = 700, kFloat8 = 701, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184,
    kTimeTz = 1266, kNumeric = 1700,
};

constexpr int kVarHeader = 4; // what a type modifier counts beyond the declared size

TFieldDef pgDef(const PGresult *res, int column)
{
    TFieldDef def;
    def.Name = QString::fromUtf8(PQfname(res, column));
    const int mod = PQfmod(res, column);
    switch (PQftype(res, column)) {
    case kBool: def.DataType = ftBoolean; break;
    case kInt8: def.DataType = ftLargeint; break;
    case kInt2: def.DataType = ftSmallint; break;
    case kInt4: case kOid: case kRegProc: case kXid: case kCid: def.DataType = ftInteger; break;
    case kFloat4: case kFloat8: def.DataType = ftFloat; break;
    case kNumeric:
        if (mod >= kVarHeader) {
            def.Precision = ((mod - kVarHeader) >> 16) & 0xffff;
            def.Size = (mod - kVarHeader) & 0xffff;
        }
        // Up to 18 digits and four decimals fit the exact currency type;
        // anything else stays decimal text, so no digit is lost.
        def.DataType = def.Precision > 0 && def.Precision <= 18 && def.Size <= 4 ? ftBCD : ftFMTBcd;
        break;
    case kDate: def.DataType = ftDate; break;
    // Precision: the digits of a second's fraction, where declared.
    case kTime: case kTimeTz:
        def.DataType = ftTime;
        def.Precision = qMax(0, mod);
        break;
    case kTimestamp:
        def.DataType = ftDateTime;
        def.Precision = qMax(0, mod);
        break;
    // An instant, shown in local time.
    case kTimestampTz:
        def.DataType = ftTimeStampOffset;
        def.Precision = qMax(0, mod);
        break;
    case kBytea: def.DataType = ftBlob; break;
    default: {
        // Text, and every type without a reading of its own, as text.
        const int fixed = PQfsize(res, column);
        const int length = fixed > 0 ? fixed : mod >= kVarHeader ? mod - kVarHeader : -1;
        if (length > 0 && length < 65536) {
            def.DataType = ftWideString;
            def.Size = length;
        } else {
            def.DataType = ftWideMemo;
        }
        break;
    }
    }
    return def;
}

// Whether the statement can be declared as a cursor: a query, judged by its
// first word; a WITH holding a data-modifying statement cannot.
bool isCursorQuery(const QString &sql)
{
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? n : close + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql.at(j).isLetter()) ++j;
    const QString word = sql.mid(i, j - i).toUpper();
    if (word == QLatin1String("SELECT") || word == QLatin1String("VALUES") || word == QLatin1String("TABLE"))
        return true;
    if (word != QLatin1String("WITH")) return false;
    // Literals and quoted names blanked, then the words looked for.
    QString bare = sql.mid(j);
    for (int k = 0; k < bare.size(); ++k) {
        const QChar q = bare.at(k);
        if (q != QLatin1Char('\'') && q != QLatin1Char('"')) continue;
        int e = k + 1;
        while (e < bare.size() && bare.at(e) != q) ++e;
        for (int m = k; m < e && m < bare.size(); ++m) bare[m] = QLatin1Char(' ');
        k = e;
    }
    static const QRegularExpression dml(QStringLiteral("\\b(INSERT|UPDATE|DELETE|MERGE)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return !dml.match(bare).hasMatch();
}

// '?' placeholders numbered $1, $2, ... for libpq.
QByteArray numbered(const QString &sql, int values)
{
    if (values == 0) return sql.toUtf8();
    const QList<int> marks = sqlPlaceholderPositions(sql);
    if (marks.size() != values) throw EDatabaseError(QStringLiteral("Parameter count mismatch"));
    QString out;
    int from = 0;
    for (int k = 0; k < marks.size(); ++k) {
        out += QStringView(sql).mid(from, marks.at(k) - from);
        out += QLatin1Char('$') + QString::number(k + 1);
        from = marks.at(k) + 1;
    }
    out += QStringView(sql).mid(from);
    return out.toUtf8();
}

// A value as libpq takes it: text in the server's input syntax, bytes in
// binary, NULL as no value at all.
struct PgParam {
    QByteArray data;
    bool null = false;
    bool binary = false;
};

PgParam pgParam(const QVariant &raw)
{
    PgParam p;
    const QVariant v = sqlBindable(raw);
    if (!v.isValid() || v.isNull()) {
        p.null = true;
        return p;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool: p.data = v.toBool() ? "t" : "f"; break;
    case QMetaType::Double: case QMetaType::Float: p.data = QByteArray::number(v.toDouble(), 'g', 17); break;
    case QMetaType::QByteArray:
        p.data = v.toByteArray();
        p.binary = true;
        break;
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
        // A wall-clock value goes without an offset (a timestamptz column
        // reads it in the session's zone), an instant with its own.
        p.data = DateTimeValueText(v).toLatin1();
        break;
    default: p.data = v.toString().toUtf8(); break;
    }
    return p;
}

QString pgError(const PGresult *res, PGconn *conn)
{
    const char *text = res ? PQresultErrorMessage(res) : nullptr;
    if (!text || !*text) text = PQerrorMessage(conn);
    return QString::fromUtf8(text).trimmed();
}

struct ResultGuard {
    PGresult *res;
    ~ResultGuard() { PQclear(res); }
};

class PostgresReader final : public TSqlReader {
public:
    explicit PostgresReader(PGconn *conn) : m_conn(conn) {}
    ~PostgresReader() override { close(); }

protected:
    void doOpen(const QString &statement, const QVariantList &values) override
    {
        {
            std::lock_guard lock(m_cancelLock);
            m_cancel = PQgetCancel(m_conn);
        }
        m_sql = numbered(statement, int(values.size()));
        for (const QVariant &v : values) m_params.push_back(pgParam(v));
        if (isCursorQuery(statement)) {
            // Described now and run by the first read, which picks the way:
            // every row at once, or chunks through a cursor. Extended
            // protocol: the server takes exactly one statement.
            ResultGuard prepared{PQprepare(m_conn, "", m_sql.constData(), int(m_params.size()), nullptr)};
            if (PQresultStatus(prepared.res) != PGRES_COMMAND_OK) throw EDatabaseError(pgError(prepared.res, m_conn));
            m_shape = PQdescribePrepared(m_conn, "");
            if (PQresultStatus(m_shape) != PGRES_COMMAND_OK) throw EDatabaseError(pgError(m_shape, m_conn));
            m_mode = Mode::Unread;
        } else {
            m_chunk = execute(m_sql);
            const ExecStatusType status = PQresultStatus(m_chunk);
            if (status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY)
                throw EDatabaseError(QStringLiteral("The statement returned no result set"));
            if (status != PGRES_TUPLES_OK) throw EDatabaseError(pgError(m_chunk, m_conn));
            m_rows = PQntuples(m_chunk);
            m_lastChunk = true;
            m_mode = Mode::Whole;
        }
        describe(m_shape ? m_shape : m_chunk);
    }

    bool doFetch(TRecordStore &store, int count) override
    {
        const int columns = int(sources().size());
        std::vector<int> kinds(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) kinds[size_t(i)] = kindOf(i);
        if (m_mode == Mode::Unread) {
            if (count == TDataSet::kFetchAll) startStream();
            else declareCursor();
        }
        if (m_mode == Mode::Stream) return streamRows(store, kinds);
        int read = 0;
        while (read < count) {
            if (m_row >= m_rows) {
                if (m_lastChunk || cancelled()) return false;
                takeChunk();
                if (m_rows == 0) return false;
            }
            const int take = std::min(count - read, m_rows - m_row);
            // When this call needs more rows than the chunk holds, the next
            // chunk is asked for now: the server reads and sends it while
            // this one is stored. Only then, so a call never waits for rows
            // it does not need, and every chunk asked for is taken before
            // the call returns: the connection is free between calls.
            if (!m_pending && !m_lastChunk && count - read > m_rows - m_row) sendFetch();
            for (int r = m_row; r < m_row + take; ++r) {
                if (m_pending && (r & (kDrainRows - 1)) == 0) drainSocket();
                storeRow(store, m_chunk, r, kinds);
            }
            m_row += take;
            read += take;
        }
        return m_row < m_rows || !m_lastChunk;
    }

    void doDetach() override
    {
        m_conn = nullptr;
        m_pending = false;
        m_mode = Mode::Closed;
        m_cursor.clear();
    }

    void doCancel() override
    {
        std::lock_guard lock(m_cancelLock);
        char message[256];
        if (m_cancel) PQcancel(m_cancel, message, sizeof message);
    }

    void doClose() override
    {
        // A stream left early (a failure while storing) is read to its end:
        // cancelling it would fail the user's transaction.
        if (m_mode == Mode::Stream && m_conn)
            while (PGresult *res = PQgetResult(m_conn)) PQclear(res);
        m_mode = Mode::Closed;
        discardPending();
        PQclear(m_chunk);
        m_chunk = nullptr;
        PQclear(m_shape);
        m_shape = nullptr;
        m_sql.clear();
        m_params.clear();
        m_rows = m_row = 0;
        if (!m_cursor.isEmpty()) closeCursor();
        m_cursor.clear();
        m_lastChunk = false;
        m_chunkRows = kFirstChunkRows;
        std::lock_guard lock(m_cancelLock);
        if (m_cancel) PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }

private:
    enum { kText, kBytes, kParsed };
    static constexpr int kFirstChunkRows = 1024;
    static constexpr int kChunkRows = 8192;
    static constexpr int kDrainRows = 1024; // a power of two
    int kindOf(int i) const
    {
        const TFieldType type = types().at(i);
        const Oid oid = PQftype(m_shape ? m_shape : m_chunk, sources().at(i));
        if (oid == kBytea) return FieldStorageType(type).id() == QMetaType::QByteArray ? kBytes : kParsed;
        if (IsTextFieldType(type) || (type == ftFMTBcd && oid == kNumeric)) return kText;
        return kParsed;
    }

    void putBytea(TRecordStore &store, int column, const char *v, int len)
    {
        // The server's hex form: \x followed by two digits per byte.
        if (len >= 2 && v[0] == '\\' && v[1] == 'x') {
            const QByteArray bytes = QByteArray::fromHex(QByteArray::fromRawData(v + 2, len - 2));
            store.putBytes(column, bytes.constData(), int(bytes.size()));
            return;
        }
        size_t n = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
        store.putBytes(column, reinterpret_cast<const char *>(bytes), int(n));
        PQfreemem(bytes);
    }

    // The values as libpq's arrays take them (pointing into m_params).
    struct Bound {
        std::vector<const char *> data;
        std::vector<int> lengths, formats;
    };
    Bound bound() const
    {
        Bound b;
        for (const PgParam &p : m_params) {
            b.data.push_back(p.null ? nullptr : p.data.constData());
            b.lengths.push_back(int(p.data.size()));
            b.formats.push_back(p.binary ? 1 : 0);
        }
        return b;
    }

    // The statement run with its values, read whole.
    PGresult *execute(const QByteArray &sql)
    {
        const Bound b = bound();
        return PQexecParams(m_conn, sql.constData(), int(m_params.size()), nullptr, b.data.data(), b.lengths.data(),
                            b.formats.data(), 0);
    }

    // Some rows now, more later: a cursor held past the end of the
    // transaction, read in chunks. Outside a transaction the server computes
    // the whole result here; inside one, each chunk when it is fetched.
    void declareCursor()
    {
        static int serial = 0;
        const QByteArray cursor = "vdx_cursor_" + QByteArray::number(++serial);
        ResultGuard res{execute("DECLARE " + cursor + " NO SCROLL CURSOR WITH HOLD FOR " + m_sql)};
        if (PQresultStatus(res.res) != PGRES_COMMAND_OK) throw EDatabaseError(pgError(res.res, m_conn));
        m_cursor = cursor;
        m_mode = Mode::Cursor;
        takeChunk();
    }

    // Every row now: the statement itself, its rows taken as they arrive
    // while the server computes the next ones; nothing is stored on the
    // server. The connection is busy until the last row, which this same
    // read takes.
    void startStream()
    {
        const Bound b = bound();
        if (!PQsendQueryParams(m_conn, m_sql.constData(), int(m_params.size()), nullptr, b.data.data(),
                               b.lengths.data(), b.formats.data(), 0))
            throw EDatabaseError(pgError(nullptr, m_conn));
        m_mode = Mode::Stream;
        PQsetSingleRowMode(m_conn);
    }

    bool streamRows(TRecordStore &store, const std::vector<int> &kinds)
    {
        while (PGresult *res = PQgetResult(m_conn)) {
            const ExecStatusType status = PQresultStatus(res);
            if (status == PGRES_SINGLE_TUPLE) {
                storeRow(store, res, 0, kinds);
            } else if (status != PGRES_TUPLES_OK) {
                // The rows before the error stay; the rest of the answer is
                // taken, so the connection is free again.
                const QString message = pgError(res, m_conn);
                PQclear(res);
                while (PGresult *rest = PQgetResult(m_conn)) PQclear(rest);
                m_mode = Mode::Closed;
                throw EDatabaseError(message);
            }
            PQclear(res);
        }
        m_mode = Mode::Closed;
        return false;
    }

    void storeRow(TRecordStore &store, const PGresult *res, int r, const std::vector<int> &kinds)
    {
        store.beginRecord();
        const int columns = int(kinds.size());
        for (int i = 0; i < columns; ++i) {
            const int c = sources().at(i);
            if (PQgetisnull(res, r, c)) {
                store.putNull(i);
                continue;
            }
            const char *v = PQgetvalue(res, r, c);
            const int len = PQgetlength(res, r, c);
            switch (kinds[size_t(i)]) {
            case kText: store.putText(i, v, len); break;
            case kBytes: putBytea(store, i, v, len); break;
            default: putText(store, i, types().at(i), v, size_t(len)); break;
            }
        }
        store.endRecord();
    }

    // Asks for the next chunk without waiting for it. Small first, so the
    // first rows show at once; then larger.
    void sendFetch()
    {
        const QByteArray sql = "FETCH FORWARD " + QByteArray::number(m_chunkRows) + " FROM " + m_cursor;
        if (!PQsendQuery(m_conn, sql.constData())) throw EDatabaseError(pgError(nullptr, m_conn));
        m_pending = true;
        m_pendingRows = m_chunkRows;
        m_chunkRows = std::min(m_chunkRows * 8, kChunkRows);
    }

    // The chunk asked for (asked for now if it was not yet) replaces the one
    // in hand.
    void takeChunk()
    {
        PQclear(m_chunk);
        m_chunk = nullptr;
        m_rows = m_row = 0;
        if (!m_pending) sendFetch();
        PGresult *res = PQgetResult(m_conn);
        discardPending();
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            const QString message = pgError(res, m_conn);
            PQclear(res);
            throw EDatabaseError(message);
        }
        m_chunk = res;
        m_rows = PQntuples(m_chunk);
        m_lastChunk = m_rows < m_pendingRows;
    }

    // Reads what has arrived of the chunk asked for into libpq's result, so
    // the server is never held up by a full socket while a chunk is stored.
    void drainSocket()
    {
        if (PQconsumeInput(m_conn)) PQisBusy(m_conn);
    }

    // Waits for the rest of what was asked for and drops it: the connection
    // is then free for the next statement.
    void discardPending()
    {
        if (!m_pending) return;
        m_pending = false;
        if (!m_conn) return;
        while (PGresult *res = PQgetResult(m_conn)) PQclear(res);
    }

    void closeCursor()
    {
        // The cursor goes with a rolled-back transaction; closing one that is
        // gone would fail the transaction the user has open now.
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) return;
        const PGTransactionStatusType state = PQtransactionStatus(m_conn);
        if (state == PQTRANS_ACTIVE || state == PQTRANS_INERROR) return;
        const QByteArray sql = "CLOSE " + m_cursor;
        if (state == PQTRANS_INTRANS) {
            const char *name = m_cursor.constData();
            ResultGuard found{PQexecParams(m_conn, "SELECT 1 FROM pg_cursors WHERE name = $1", 1, nullptr, &name,
                                           nullptr, nullptr, 0)};
            if (PQresultStatus(found.res) != PGRES_TUPLES_OK || PQntuples(found.res) == 0) return;
        }
        PQclear(PQexec(m_conn, sql.constData()));
    }

    void describe(const PGresult *shape)
    {
        const int columns = PQnfields(shape);
        // Names of the tables the columns come from, in one look-up.
        QList<Oid> tables;
        for (int i = 0; i < columns; ++i)
            if (const Oid t = PQftable(shape, i); t != InvalidOid && !tables.contains(t)) tables << t;
        QHash<Oid, QString> tableNames;
        if (!tables.isEmpty()) {
            QByteArray list = "{";
            for (Oid t : tables) list += QByteArray::number(t) + ',';
            list.back() = '}';
            const char *param = list.constData();
            ResultGuard res{PQexecParams(m_conn, "SELECT oid, relname FROM pg_class WHERE oid = ANY($1::oid[])", 1,
                                         nullptr, &param, nullptr, nullptr, 0)};
            if (PQresultStatus(res.res) == PGRES_TUPLES_OK)
                for (int r = 0; r < PQntuples(res.res); ++r)
                    tableNames.insert(Oid(QByteArray(PQgetvalue(res.res, r, 0)).toUInt()),
                                      QString::fromUtf8(PQgetvalue(res.res, r, 1)));
        }
        for (int i = 0; i < columns; ++i) {
            const TFieldDef def = pgDef(shape, i);
            QSqlField field(def.Name, FieldStorageType(def.DataType), tableNames.value(PQftable(shape, i)));
            field.setSqlType(int(PQftype(shape, i)));
            addColumn(def, field);
        }
    }

    enum class Mode {
        Closed, // nothing to read
        Unread, // described, not run yet
        Whole,  // run at open, every row in m_chunk
        Cursor, // read through m_cursor in chunks
        Stream, // run by a read of every row, rows arriving one by one
    };
    PGconn *m_conn;
    Mode m_mode = Mode::Closed;
    QByteArray m_sql;             // the statement, $1, $2, ... for its values
    std::vector<PgParam> m_params;
    PGresult *m_shape = nullptr;  // the query's description, until it runs
    QByteArray m_cursor;          // the cursor's name, in Cursor mode
    PGresult *m_chunk = nullptr;
    int m_rows = 0;      // rows in the chunk
    int m_row = 0;       // next row of the chunk to store
    int m_chunkRows = kFirstChunkRows; // rows of the next FETCH
    int m_pendingRows = 0;             // rows of the FETCH sent last
    bool m_pending = false;            // a FETCH sent, its result not yet taken
    bool m_lastChunk = false;
    std::mutex m_cancelLock;
    PGcancel *m_cancel = nullptr;
};

} // namespace

std::unique_ptr<TSqlReader> newPostgresReader(const QSqlDatabase &db)
{
    PGconn *conn = postgresHandle(db);
    if (!conn) return nullptr;
    return std::make_unique<PostgresReader>(conn);
}
