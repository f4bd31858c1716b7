// Results through Qt Sql, for engines without a reader of their own (ODBC)
// and for statements a native reader leaves to the driver.
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>

#include "clientlib/LibOdbc.h"
#include "dataset/SqlReader.h"
#include "dataset/SqlReaderEngines.h"
#include "dataset/SqlSupport.h"

namespace {

// The ODBC statement behind an executed query; null for other drivers.
SQLHSTMT odbcStatement(const QSqlQuery &q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    // SQLHANDLE is void *, and the metatype goes by that name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0)) return nullptr;
    return *static_cast<const SQLHANDLE *>(h.constData());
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

class QtSqlReader final : public TSqlReader {
public:
    explicit QtSqlReader(const QSqlDatabase &db, std::unique_ptr<QSqlQuery> executed = nullptr)
        : m_db(db), m_query(std::move(executed))
    {
    }
    ~QtSqlReader() override { close(); }

protected:
    void doOpen(const QString &statement, const QVariantList &values) override
    {
        const SqlDialect dialect = sqlDialectOfDriver(m_db.driverName());
        if (!m_query) {
            m_query = std::make_unique<QSqlQuery>(m_db);
            m_query->setForwardOnly(true);
            if (!execSqlStatement(*m_query, dialect, statement, values)) raiseSqlError(m_query->lastError());
        }
        if (!m_query->isSelect()) throw EDatabaseError(QStringLiteral("The statement returned no result set"));
        const QSqlRecord record = m_query->record();
        for (int i = 0; i < record.count(); ++i) addColumn(defOf(dialect, record.field(i)), record.field(i));
        if (dialect == SqlDialect::Odbc) m_odbc = odbcStatement(*m_query);
    }

    bool doFetch(TRecordStore &store, int count) override
    {
        QSqlQuery &q = *m_query;
        const int columns = int(sources().size());
        QList<QMetaType> storage;
        for (TFieldType t : types()) storage << FieldStorageType(t);
        // ODBC's time structure stops at the second and Qt's driver reads a
        // timestamp to the millisecond: such columns are read as the
        // driver's text, which keeps the whole fraction. Each is read in
        // column order, before the driver is asked for a later column (it
        // then asks for this one again, which drivers answer with nothing
        // or the same value, and keeps that apart).
        QList<bool> asText;
        int last = -1;
        for (int i = 0; i < columns; ++i) {
            const int source = sources().at(i);
            const int id = record().field(source).metaType().id();
            asText << (m_odbc && source > last && (id == QMetaType::QTime || id == QMetaType::QDateTime) &&
                       (storage.at(i).id() == QMetaType::QTime || storage.at(i).id() == QMetaType::QDateTime));
            last = qMax(last, source);
        }
        for (int read = 0; read < count; ++read) {
            if (!q.next()) {
                if (q.lastError().isValid()) raiseSqlError(q.lastError());
                return false;
            }
            store.beginRecord();
            for (int i = 0; i < columns; ++i) {
                if (asText.at(i)) {
                    putOdbcText(store, i);
                    continue;
                }
                const QVariant v = q.value(sources().at(i));
                if (v.isNull()) {
                    store.putNull(i);
                } else if (v.metaType() == storage.at(i)) {
                    if (storage.at(i).id() == QMetaType::QDateTime && v.toDateTime().timeSpec() != Qt::LocalTime)
                        store.putValue(i, v.toDateTime().toLocalTime());
                    else
                        store.putValue(i, v);
                } else {
                    putOther(store, i, types().at(i), v);
                }
            }
            store.endRecord();
            if (cancelled()) return false;
        }
        return true;
    }

    void doClose() override
    {
        m_odbc = nullptr;
        m_query.reset();
    }
    void doDetach() override {}

private:
    void putOdbcText(TRecordStore &store, int i)
    {
        char text[64];
        SQLLEN length = 0;
        const SQLRETURN r = SQLGetData(m_odbc, SQLUSMALLINT(sources().at(i) + 1), SQL_C_CHAR, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(r)) throw EDatabaseError(QStringLiteral("Column '%1' could not be read").arg(record().field(sources().at(i)).name()));
        if (length == SQL_NULL_DATA) return store.putNull(i);
        putText(store, i, types().at(i), text, size_t(qBound<SQLLEN>(0, length, SQLLEN(sizeof text - 1))));
    }

    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_query;
    SQLHSTMT m_odbc = nullptr; // the statement, when the driver is ODBC's
};

} // namespace

std::unique_ptr<TSqlReader> createQtSqlReader(const QSqlDatabase &db) { return std::make_unique<QtSqlReader>(db); }

std::unique_ptr<TSqlReader> newQtSqlReaderOver(const QSqlDatabase &db, std::unique_ptr<QSqlQuery> executed)
{
    return std::make_unique<QtSqlReader>(db, std::move(executed));
}
