#include "dataset/SqlSupport.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <sqlite3.h>

QString sqlErrorText(const QSqlError &error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

void raiseSqlError(const QSqlError &error) { throw EDatabaseError(sqlErrorText(error)); }

QVariant sqlBindable(const QVariant &value)
{
    if (varIsEmptyOrNull(value)) return QVariant();
    if (!varIsCurrency(value)) return value;
    // Not VariantAsString: that writes the user's decimal separator.
    const Currency c = value.value<Currency>();
    const qint64 whole = c.value / 10000;
    const qint64 frac = c.value < 0 ? -(c.value % 10000) : c.value % 10000;
    QString s = QString::number(whole) + QLatin1Char('.') + QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
    if (c.value < 0 && whole == 0) s.prepend(QLatin1Char('-'));
    return s;
}

int sqliteBind(sqlite3_stmt *statement, int index, const QVariant &raw, QByteArray *text)
{
    if (varIsEmptyOrNull(raw)) return sqlite3_bind_null(statement, index);
    switch (raw.metaType().id()) {
    case QMetaType::LongLong: return sqlite3_bind_int64(statement, index, raw.toLongLong());
    case QMetaType::Bool: return sqlite3_bind_int64(statement, index, raw.toBool() ? 1 : 0);
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long:
        return sqlite3_bind_int64(statement, index, raw.toLongLong());
    case QMetaType::Double: case QMetaType::Float: return sqlite3_bind_double(statement, index, raw.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = raw.toByteArray();
        return sqlite3_bind_blob64(statement, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default: break;
    }
    QString s;
    const QString *t = &s;
    switch (raw.metaType().id()) {
    case QMetaType::QString: t = static_cast<const QString *>(raw.constData()); break;
    case QMetaType::QDate: s = raw.toDate().toString(QStringLiteral("yyyy-MM-dd")); break;
    case QMetaType::QTime: {
        const QTime time = raw.toTime();
        s = time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = raw.toDateTime();
        s = dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    }
    default: s = sqlBindable(raw).toString(); break;
    }
    // Qt converts to UTF-8 faster than SQLite converts from UTF-16; into
    // the caller's buffer, no allocation is needed once it is large enough.
    if (text) {
        QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text->resize(utf8.requiredSpace(t->size()));
        const char *end = utf8.appendToBuffer(text->data(), *t);
        return sqlite3_bind_text64(statement, index, text->constData(), sqlite3_uint64(end - text->constData()),
                                   SQLITE_STATIC, SQLITE_UTF8);
    }
    const QByteArray utf8 = t->toUtf8();
    return sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE") || !db.isOpen() || !db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

QString quoteSqlName(SqlDialect dialect, const QString &name)
{
    const QChar quote = dialect == SqlDialect::MySQL ? QLatin1Char('`') : QLatin1Char('"');
    return quote + QString(name).replace(quote, QString(2, quote)) + quote;
}

bool splitSqlName(const QString &name, QStringList &parts, QList<bool> *quoted)
{
    parts.clear();
    if (quoted) quoted->clear();
    int i = 0;
    const int n = int(name.size());
    while (true) {
        QString part;
        const bool isQuoted =
            i < n && (name.at(i) == QLatin1Char('"') || name.at(i) == QLatin1Char('`') || name.at(i) == QLatin1Char('['));
        if (isQuoted) {
            const QChar close = name.at(i) == QLatin1Char('[') ? QLatin1Char(']') : name.at(i);
            ++i;
            bool closed = false;
            while (i < n) {
                if (name.at(i) == close) {
                    if (i + 1 < n && name.at(i + 1) == close) {
                        part += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                part += name.at(i++);
            }
            if (!closed) return false;
        } else {
            while (i < n && name.at(i) != QLatin1Char('.')) part += name.at(i++);
            part = part.trimmed();
        }
        if (part.isEmpty()) return false;
        parts << part;
        if (quoted) *quoted << isQuoted;
        if (i == n) return true;
        if (name.at(i) != QLatin1Char('.')) return false;
        ++i;
    }
}

namespace {
std::unique_ptr<QSqlQuery> run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    bool ok = q->prepare(sql);
    for (const QVariant &v : values) q->addBindValue(v);
    ok = ok && q->exec();
    if (!ok) raiseSqlError(q->lastError());
    return q;
}
} // namespace

SqlRowIdentity findSqlRowIdentity(const QSqlDatabase &db, const QString &tableName)
{
    const SqlDialect dialect = sqlDialectOfDriver(db.driverName());
    QStringList parts;
    QList<bool> quoted;
    if (!splitSqlName(tableName, parts, &quoted)) throw EDatabaseError(QStringLiteral("Invalid table name: %1").arg(tableName));
    // The name written again: quoted parts quoted for this database, the
    // others left for it to fold.
    QStringList written;
    for (int i = 0; i < parts.size(); ++i) written << (quoted.at(i) ? quoteSqlName(dialect, parts.at(i)) : parts.at(i));
    const QString table = written.join(QLatin1Char('.'));

    SqlRowIdentity identity;
    switch (dialect) {
    case SqlDialect::PostgreSQL: {
        auto q = run(db,
                     QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                                    "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = ?::regclass AND i.indisprimary "
                                    "ORDER BY array_position(i.indkey, a.attnum)"),
                     {table});
        while (q->next()) identity.keyColumns << q->value(0).toString();
        identity.rowId = QStringLiteral("ctid");
        break;
    }
    case SqlDialect::Firebird: {
        // Firebird stores unquoted names in upper case.
        const QString relation = quoted.last() ? parts.last() : parts.last().toUpper();
        auto q = run(db,
                     QStringLiteral("SELECT s.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$INDEX_SEGMENTS s "
                                    "ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME WHERE c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                    "AND c.RDB$RELATION_NAME = ? ORDER BY s.RDB$FIELD_POSITION"),
                     {relation});
        while (q->next()) identity.keyColumns << q->value(0).toString().trimmed();
        identity.rowId = QStringLiteral("RDB$DB_KEY");
        break;
    }
    default: {
        const QSqlIndex index = db.primaryIndex(parts.join(QLatin1Char('.')));
        for (int i = 0; i < index.count(); ++i) identity.keyColumns << index.fieldName(i);
        if (dialect != SqlDialect::SQLite) break;
        // A column of the same name hides the rowid under that name; a
        // WITHOUT ROWID table has none at all.
        const QSqlRecord columns = run(db, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table))->record();
        for (const char *alias : {"rowid", "_rowid_", "oid"}) {
            if (columns.indexOf(QLatin1String(alias)) >= 0) continue;
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 1=0").arg(QLatin1String(alias), table)))
                identity.rowId = QLatin1String(alias);
            break;
        }
        break;
    }
    }
    return identity;
}

QString sqlRowIdSelect(SqlDialect dialect, const QString &rowId)
{
    if (dialect == SqlDialect::PostgreSQL) return rowId + QStringLiteral("::text");
    if (dialect == SqlDialect::Firebird) return QStringLiteral("CAST(%1 AS BLOB SUB_TYPE 0)").arg(rowId);
    return rowId;
}

QString sqlRowIdCompare(SqlDialect dialect, const QString &rowId)
{
    if (dialect == SqlDialect::PostgreSQL) return rowId + QStringLiteral(" = ?::tid");
    if (dialect == SqlDialect::Firebird)
        return rowId + QStringLiteral(" = CAST(CAST(? AS BLOB SUB_TYPE 0) AS CHAR(8) CHARACTER SET OCTETS)");
    return rowId + QStringLiteral(" = ?");
}
