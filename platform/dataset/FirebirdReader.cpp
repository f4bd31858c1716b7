// Firebird results. Qt Sql prepares and executes the statement, so it runs
// in the transaction Qt keeps for the connection (the user's, or one of its
// own); the rows are then fetched through the client library on that
// statement's handle, into message buffers of ours, and moved from there
// into the store.
//
// A blob is read through a transaction, and Qt keeps its transaction handle
// to itself. So a SELECT with blob columns outside a user's transaction is
// prepared and run here, in a transaction of our own that ends with the
// result, as Qt's own would. Inside the user's transaction Qt still runs
// it: where Qt reads every column right (no fixed-width or byte text), the
// rows come through Qt Sql; otherwise they are fetched here and each blob is
// read through a read-only transaction of ours, which sees stored blobs
// (even those of the user's uncommitted rows) but not the ones a statement
// computes. Array columns always come through Qt Sql.
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <charconv>
#include <cstring>
#include <vector>

#include "clientlib/LibFbClient.h"
#include "WallClock.h"
#include "dataset/SqlReader.h"
#include "dataset/SqlReaderEngines.h"
#include "dataset/SqlSupport.h"

namespace {

constexpr unsigned short kDialect = 3;
constexpr int kCharsetOctets = 1;
constexpr int kCharsetUnicodeFss = 3;
constexpr int kCharsetUtf8 = 4;
constexpr qint64 kJulianOfDayZero = 2400001; // 1858-11-17, where ISC_DATE counts from

int baseType(const XSQLVAR &v) { return v.sqltype & ~1; }

int charset(const XSQLVAR &v) { return v.sqlsubtype & 0xff; }

int bytesPerChar(const XSQLVAR &v)
{
    return charset(v) == kCharsetUtf8 ? 4 : charset(v) == kCharsetUnicodeFss ? 3 : 1;
}

// A CHAR(n) value in a multi-byte character set comes padded with spaces to
// n times the widest character; the value itself is its first n characters
// (of the size bytes at data).
size_t fixedTextSize(const XSQLVAR &v, const char *data, size_t size)
{
    const int perChar = bytesPerChar(v);
    if (perChar == 1) return size;
    const size_t chars = size_t(v.sqllen) / size_t(perChar);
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
    case SQL_BLOB:
        // A text blob's character set is in sqlscale.
        def.DataType = v.sqlsubtype == isc_blob_text && v.sqlscale != kCharsetOctets ? ftWideMemo : ftBlob;
        break;
    default: def.DataType = ftVariant; break;
    }
    return def;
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
        SqlDriverStatement s = sqlDriverStatement(SqlDialect::Firebird, statement, values);
        if (!query->prepare(s.text)) raiseSqlError(query->lastError());
        if (!s.bound.isEmpty())
            if (QString sent = firebirdParametersAsSent(*query, s.text); sent != s.text) {
                if (!query->prepare(sent)) raiseSqlError(query->lastError());
                s.text = std::move(sent);
            }
        m_stmt = firebirdStatementHandle(*query);
        if (!m_stmt) return openThroughQt(std::move(query), s);
        describeFirebirdStatement(m_stmt, false, m_sqlda);
        bool blobs = false, arrays = false, bytes = false;
        for (int c = 0; c < sqlda()->sqld; ++c) {
            const XSQLVAR &v = sqlda()->sqlvar[c];
            blobs |= baseType(v) == SQL_BLOB;
            arrays |= baseType(v) == SQL_ARRAY;
            // Qt reads bytes as UTF-8 text: some are lost.
            bytes |= (baseType(v) == SQL_TEXT || baseType(v) == SQL_VARYING) && charset(v) == kCharsetOctets;
        }
        if (arrays) return openThroughQt(std::move(query), s);
        if (blobs) {
            if (!sqlTransactionOpen(m_db) && isSelect()) {
                m_stmt = 0;
                query.reset(); // Qt's statement and the transaction it began for it
                return openInOwnTransaction(s);
            }
            if (!bytes) return openThroughQt(std::move(query), s);
            static const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_nowait};
            m_blobTransaction = startTransaction(readOnly, sizeof readOnly);
            m_blobTransactionOurs = true;
        }
        for (const QVariant &v : s.bound) query->addBindValue(sqlBindable(v));
        if (!query->exec()) raiseSqlError(query->lastError());
        if (!query->isSelect()) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
        prepareMessage();
        m_query = std::move(query);
    }

    bool doFetch(TRecordStore &store, int count) override
    {
        if (m_qt) {
            m_qt->setTargets(sources(), types());
            const int first = store.recordCount();
            const bool more = m_qt->fetch(store, count);
            cutFixedText(store, first);
            return more;
        }
        planMoves();
        XSQLDA *da = sqlda();
        ISC_STATUS_ARRAY status;
        for (int read = 0; read < count; ++read) {
            const ISC_STATUS rc = isc_dsql_fetch(status, &m_stmt, kDialect, da);
            if (rc == 100) return false;
            if (rc) throw EDatabaseError(firebirdStatusText(status));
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
        m_query.reset(); // frees Qt's statement, ends Qt's own transaction
        ISC_STATUS_ARRAY status;
        if (m_ownStatement) isc_dsql_free_statement(status, &m_ownStatement, DSQL_drop);
        // Our transactions end as Qt's own does when its result is done:
        // committed (the one for blobs only ever read).
        if (m_ownTransaction && isc_commit_transaction(status, &m_ownTransaction))
            isc_rollback_transaction(status, &m_ownTransaction);
        if (m_blobTransactionOurs && m_blobTransaction) isc_commit_transaction(status, &m_blobTransaction);
        forgetHandles();
    }
    void doDetach() override
    {
        if (m_qt) m_qt->detach();
        forgetHandles();
    }

private:
    // How one store column gets its values from the message: straight into
    // the store where the engine's type is what the store column holds (the
    // usual case), through put() otherwise.
    enum class Move : unsigned char { Short, Long, Int64, Float, Double, Date, Time, Timestamp, Text, Varying, Blob, Other };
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
        case SQL_BLOB: return Move::Blob;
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
        case Move::Time: return store.putInt(i, microsOf(data));
        case Move::Timestamp: return store.putInt(i, timestampOf(data));
        case Move::Text: return store.putText(i, data, int(fixedTextSize(v, data, size_t(v.sqllen))));
        case Move::Varying:
            return store.putText(i, data + 2, *reinterpret_cast<const unsigned short *>(data));
        case Move::Blob:
            readBlob(*reinterpret_cast<const ISC_QUAD *>(data));
            if (v.sqlsubtype == isc_blob_text && v.sqlscale != kCharsetOctets)
                return putText(store, i, types().at(i), m_blobData.data(), m_blobData.size());
            return putBinary(store, i, m_blobData.data(), m_blobData.size());
        case Move::Other: break;
        }
        put(store, i, v);
    }

    // The store's forms of the engine's dates and times.
    static qint64 dayOf(const char *data) { return *reinterpret_cast<const ISC_DATE *>(data) + kJulianOfDayZero; }
    // The engine counts times in tenths of milliseconds.
    static qint64 microsOf(const char *data) { return qint64(*reinterpret_cast<const ISC_TIME *>(data)) * 100; }
    static qint64 timestampOf(const char *data)
    {
        const ISC_TIMESTAMP &ts = *reinterpret_cast<const ISC_TIMESTAMP *>(data);
        return WallClockMicros(QDate::fromJulianDay(ts.timestamp_date + kJulianOfDayZero), qint64(ts.timestamp_time) * 100);
    }

    bool isSelect()
    {
        static const char item[] = {isc_info_sql_stmt_type};
        char answer[16] = {};
        ISC_STATUS_ARRAY status;
        if (isc_dsql_sql_info(status, &m_stmt, sizeof item, item, sizeof answer, answer)) return false;
        if (answer[0] != isc_info_sql_stmt_type) return false;
        const int length = int(isc_vax_integer(answer + 1, 2));
        const int type = int(isc_vax_integer(answer + 3, short(length)));
        return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    }

    isc_tr_handle startTransaction(const char *tpb, unsigned short size)
    {
        isc_tr_handle tr = 0;
        isc_db_handle db = m_handle;
        ISC_STATUS_ARRAY status;
        if (isc_start_transaction(status, &tr, 1, &db, size, tpb)) throw EDatabaseError(firebirdStatusText(status));
        return tr;
    }

    // Prepares and runs the statement in a transaction of ours, which its
    // blobs are then read through. Begun with Qt's defaults (snapshot,
    // read-write, waiting) and committed with the result, like the one Qt
    // would have begun.
    void openInOwnTransaction(const SqlDriverStatement &s)
    {
        m_ownTransaction = startTransaction(nullptr, 0);
        m_blobTransaction = m_ownTransaction;
        isc_db_handle db = m_handle;
        ISC_STATUS_ARRAY status;
        if (isc_dsql_allocate_statement(status, &db, &m_ownStatement)) throw EDatabaseError(firebirdStatusText(status));
        m_stmt = m_ownStatement;
        const QByteArray text = s.text.toUtf8();
        if (isc_dsql_prepare(status, &m_ownTransaction, &m_ownStatement, 0, text.constData(), kDialect, nullptr))
            throw EDatabaseError(firebirdStatusText(status));
        describeFirebirdStatement(m_stmt, false, m_sqlda);
        std::vector<char> in;
        describeFirebirdStatement(m_stmt, true, in);
        XSQLDA *params = reinterpret_cast<XSQLDA *>(in.data());
        if (params->sqld != s.bound.size())
            throw EDatabaseError(QStringLiteral("The statement takes %1 parameters; %2 values were given")
                                     .arg(params->sqld)
                                     .arg(s.bound.size()));
        std::vector<QByteArray> data(size_t(params->sqld));
        std::vector<short> nulls(size_t(params->sqld), 0);
        for (int p = 0; p < params->sqld; ++p)
            bindParameter(params->sqlvar[p], sqlBindable(s.bound.at(p)), data[size_t(p)], nulls[size_t(p)]);
        if (isc_dsql_execute(status, &m_ownTransaction, &m_ownStatement, kDialect, params->sqld ? params : nullptr))
            throw EDatabaseError(firebirdStatusText(status));
        prepareMessage();
    }

    // A parameter as the engine converts it: a blob parameter gets a blob
    // of ours holding the value's bytes; any other gets the value's text
    // (its bytes, for bytes), which the engine reads as the parameter's type.
    void bindParameter(XSQLVAR &v, const QVariant &value, QByteArray &data, short &null)
    {
        v.sqlind = &null;
        if (!value.isValid() || value.isNull()) {
            null = -1;
            v.sqltype |= 1;
            data = QByteArray(qsizetype(std::max<short>(v.sqllen, 8)) + 2, '\0');
            v.sqldata = data.data();
            return;
        }
        const bool bytes = value.metaType().id() == QMetaType::QByteArray;
        const QByteArray text = bytes ? value.toByteArray() : parameterText(value);
        if (baseType(v) == SQL_BLOB) {
            data = QByteArray(sizeof(ISC_QUAD), '\0');
            *reinterpret_cast<ISC_QUAD *>(data.data()) = createBlob(text);
            v.sqltype = SQL_BLOB | 1;
            v.sqldata = data.data();
            return;
        }
        if (text.size() > 32765)
            throw EDatabaseError(QStringLiteral("A parameter value of %1 bytes is longer than the 32765 the engine takes")
                                     .arg(text.size()));
        data = QByteArray(2, '\0') + text;
        *reinterpret_cast<unsigned short *>(data.data()) = static_cast<unsigned short>(text.size());
        v.sqltype = SQL_VARYING | 1;
        v.sqlsubtype = short(bytes ? kCharsetOctets : kCharsetUtf8);
        v.sqlscale = 0;
        v.sqllen = short(text.size());
        v.sqldata = data.data();
    }

    static QByteArray parameterText(const QVariant &value)
    {
        switch (value.metaType().id()) {
        case QMetaType::Bool: return value.toBool() ? "TRUE" : "FALSE";
        case QMetaType::Double: case QMetaType::Float: {
            char text[32];
            const auto r = std::to_chars(text, text + sizeof text, value.toDouble());
            return QByteArray(text, r.ptr - text);
        }
        case QMetaType::QDate: return DateTimeValueText(value).toLatin1();
        case QMetaType::QTime: case QMetaType::QDateTime: {
            // The engine keeps no offset: the time as shown (an instant's
            // in local time); it takes four digits of a fraction at most.
            QByteArray text = (value.metaType().id() == QMetaType::QTime
                                   ? TimeText(TimeMicros(value.toTime()))
                                   : WallClockText(WallClockMicros(value.toDateTime())))
                                  .toLatin1();
            const qsizetype dot = text.lastIndexOf('.');
            if (dot >= 0 && text.size() - dot > 5) text.truncate(dot + 5);
            return text;
        }
        default:
            if (varIsPreciseTime(value)) {
                const PreciseTime p = value.value<PreciseTime>();
                QByteArray text = (p.form == PreciseTime::TimeOfDay
                                       ? TimeText(p.micros)
                                       : WallClockText(PreciseTimeForm(p, QMetaType::QDateTime)))
                                      .toLatin1();
                const qsizetype dot = text.lastIndexOf('.');
                if (dot >= 0 && text.size() - dot > 5) text.truncate(dot + 5);
                return text;
            }
            return value.toString().toUtf8();
        }
    }

    ISC_QUAD createBlob(const QByteArray &bytes)
    {
        isc_db_handle db = m_handle;
        isc_blob_handle blob = 0;
        ISC_QUAD id{};
        ISC_STATUS_ARRAY status;
        if (isc_create_blob2(status, &db, &m_ownTransaction, &blob, &id, 0, nullptr))
            throw EDatabaseError(firebirdStatusText(status));
        for (qsizetype at = 0; at < bytes.size();) {
            const auto n = static_cast<unsigned short>(std::min<qsizetype>(bytes.size() - at, 32768));
            if (isc_put_segment(status, &blob, n, bytes.constData() + at)) {
                ISC_STATUS_ARRAY ignored;
                isc_cancel_blob(ignored, &blob);
                throw EDatabaseError(firebirdStatusText(status));
            }
            at += n;
        }
        if (isc_close_blob(status, &blob)) throw EDatabaseError(firebirdStatusText(status));
        return id;
    }

    // The whole blob into m_blobData.
    void readBlob(ISC_QUAD id)
    {
        isc_db_handle db = m_handle;
        isc_blob_handle blob = 0;
        ISC_STATUS_ARRAY status;
        m_blobData.clear();
        if (isc_open_blob2(status, &db, &m_blobTransaction, &blob, &id, 0, nullptr)) {
            QString message = firebirdStatusText(status);
            if (m_ownTransaction == 0)
                message += QStringLiteral("\nA blob the statement computes can be read only outside a transaction "
                                          "when the result also has fixed-width or byte text columns.");
            throw EDatabaseError(message);
        }
        char segment[32768];
        for (;;) {
            unsigned short length = 0;
            const ISC_STATUS rc = isc_get_segment(status, &blob, &length, sizeof segment, segment);
            if (rc && rc != isc_segment) {
                if (rc == isc_segstr_eof) break;
                ISC_STATUS_ARRAY ignored;
                isc_close_blob(ignored, &blob);
                throw EDatabaseError(firebirdStatusText(status));
            }
            m_blobData.insert(m_blobData.end(), segment, segment + length);
        }
        isc_close_blob(status, &blob);
    }

    // Qt Sql keeps the engine's padding of fixed-width text to the widest
    // characters; the value is its first n characters, as read here.
    void cutFixedText(TRecordStore &store, int first)
    {
        if (!m_sqlda.size()) return;
        const XSQLDA *da = sqlda();
        for (int i = 0; i < sources().size(); ++i) {
            const int source = sources().at(i);
            if (source >= da->sqld || FieldStorageType(types().at(i)).id() != QMetaType::QString) continue;
            const XSQLVAR &v = da->sqlvar[source];
            if (baseType(v) != SQL_TEXT || bytesPerChar(v) == 1) continue;
            for (int r = first; r < store.recordCount(); ++r) {
                if (store.isNull(r, i)) continue;
                const QByteArray text = store.value(r, i).toString().toUtf8();
                const size_t size = fixedTextSize(v, text.constData(), size_t(text.size()));
                if (size < size_t(text.size())) store.setValue(r, i, QString::fromUtf8(text.constData(), qsizetype(size)));
            }
        }
    }

    // Message buffers for the described result, and its columns.
    void prepareMessage()
    {
        XSQLDA *da = sqlda();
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
    }

    void forgetHandles()
    {
        m_stmt = 0;
        m_ownStatement = 0;
        m_ownTransaction = 0;
        m_blobTransaction = 0;
        m_blobTransactionOurs = false;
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
            const qint64 micros = microsOf(data);
            if (id == QMetaType::QTime) return store.putInt(i, micros);
            return putOther(store, i, type, TimeFromMicros(micros));
        }
        case SQL_TIMESTAMP: {
            const qint64 value = timestampOf(data);
            if (id == QMetaType::QDateTime) return store.putInt(i, value);
            return putOther(store, i, type, WallClockFromMicros(value));
        }
        case SQL_TEXT:
            if (charset(v) == kCharsetOctets) return putBinary(store, i, data, size_t(v.sqllen));
            return putText(store, i, type, data, fixedTextSize(v, data, size_t(v.sqllen)));
        case SQL_VARYING: {
            const auto n = *reinterpret_cast<const unsigned short *>(data);
            if (charset(v) == kCharsetOctets) return putBinary(store, i, data + 2, n);
            return putText(store, i, type, data + 2, n);
        }
        default:
            break;
        }
        store.putNull(i);
    }

    // Bytes stay bytes in a column of any type but text (a row's key kept
    // as a variant, say); text reads them as UTF-8, as before.
    void putBinary(TRecordStore &store, int i, const char *data, size_t size)
    {
        const TFieldType type = types().at(i);
        const int id = FieldStorageType(type).id();
        if (id == QMetaType::QByteArray) return store.putBytes(i, data, int(size));
        if (id == QMetaType::QString) return putText(store, i, type, data, size);
        putOther(store, i, type, QByteArray(data, qsizetype(size)));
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
    isc_stmt_handle m_stmt = 0;         // Qt's statement, or m_ownStatement
    isc_stmt_handle m_ownStatement = 0; // a statement run in m_ownTransaction
    isc_tr_handle m_ownTransaction = 0;
    isc_tr_handle m_blobTransaction = 0; // what blobs are read through
    bool m_blobTransactionOurs = false;  // a read-only one begun for them
    std::vector<char> m_blobData;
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
