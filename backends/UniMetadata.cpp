/*
 * Builds the catalogue and metadata queries of each database kind as SQL text with bound values,
 * runs them through a per-connection cache of prepared statements, and turns metadata rows into a
 * CREATE TABLE script. The query builders (tablesQuery, fieldsQuery, databasesQuery,
 * createTableQuery) only build text; tables, fields, databases and createTableScript hand their
 * result to a Statements object, whose run prepares each distinct text once, binds the values in
 * order and collects the rows. A SQL Server name may carry a schema prefix, split at the first dot
 * and then bound as its own value or quoted apart; the other kinds take the name whole.
 */
#include "UniMetadata.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include "UniErrors.h"

namespace UniMetadata {

QString unableToRetrieve() { return QStringLiteral("Unable to retrieve struct"); }

// Only the first dot splits: "dbo.Orders" gives "Orders", "a.b.c" gives "b.c", and a name without
// a dot comes back unchanged.
QString stripSchema(const QString &tableName)
{
    const qsizetype dot = tableName.indexOf(QLatin1Char('.'));
    return dot < 0 ? tableName : tableName.mid(dot + 1);
}

// The same split: "dbo.Orders" gives "dbo", "a.b.c" gives "a", and a dotless name gives an empty
// string, which the callers test to mean "no prefix".
QString schemaOf(const QString &tableName)
{
    const qsizetype dot = tableName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : tableName.left(dot);
}

namespace {

// Only the closing character is doubled inside the name, so the database reads it back literally:
// for SQL Server a]b becomes [a]]b], and for PostgreSQL a"b becomes "a""b".
QString quoted(const QString &name, QChar open, QChar close)
{
    QString s = name;
    s.replace(close, QString(2, close));
    return open + s + close;
}

// The SQL Server condition that picks a table's schema: its own prefix, or the
// caller's default schema for a bare name.
void mssqlSchemaCondition(const QString &tableName, QString &sql, QVariantList &values)
{
    const QString schema = schemaOf(tableName);
    // The text has no leading blank: fieldsQuery ends its own text with one, and createTableQuery
    // puts this on a line of its own. Its "?" follows the table-name marker, so the schema must be
    // appended to values after the table name.
    if (schema.isEmpty()) {
        sql += QStringLiteral("AND TABLE_SCHEMA = SCHEMA_NAME()");
    } else {
        sql += QStringLiteral("AND TABLE_SCHEMA = ?");
        values << schema;
    }
}

} // namespace

QString quoteName(Kind kind, const QString &name)
{
    switch (kind) {
    // Every kind but MySQL and SQL Server falls to the double quotes of the default case.
    case Kind::MySQL: return quoted(name, QLatin1Char('`'), QLatin1Char('`'));
    case Kind::MSSQL: return quoted(name, QLatin1Char('['), QLatin1Char(']'));
    default: return quoted(name, QLatin1Char('"'), QLatin1Char('"'));
    }
}

QString quoteIdentifier(Kind kind, const QString &name)
{
    // Only SQL Server splits the name: "dbo.Orders" becomes [dbo].[Orders]. A PostgreSQL "s.t"
    // stays one quoted name, and a SQL Server name without a dot is quoted whole.
    if (kind != Kind::MSSQL || schemaOf(name).isEmpty()) return quoteName(kind, name);
    return quoteName(kind, schemaOf(name)) + QLatin1Char('.') + quoteName(kind, stripSchema(name));
}

CatalogQuery tablesQuery(Kind kind)
{
    switch (kind) {
    case Kind::MSSQL:
        // Tables of the caller's default schema by their bare names, the
        // others with their schema prefix.
        return {QStringLiteral("SELECT CASE WHEN TABLE_SCHEMA = SCHEMA_NAME() THEN TABLE_NAME"
                               " ELSE TABLE_SCHEMA + '.' + TABLE_NAME END AS name"
                               " FROM INFORMATION_SCHEMA.TABLES ORDER BY 1"),
                {}};
    case Kind::PostgreSQL:
        // Only the current schema is listed; relkind keeps tables, partitioned tables, views,
        // materialized views and foreign tables and leaves out indexes and sequences.
        return {QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c"
                               " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                               " WHERE n.nspname = current_schema()"
                               " AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"
                               " ORDER BY c.relname"),
                {}};
    case Kind::MySQL:
        return {QStringLiteral("SELECT table_name FROM information_schema.tables"
                               " WHERE table_schema = DATABASE() ORDER BY table_name"),
                {}};
    case Kind::SQLite:
        // The escaped underscore matches itself rather than any one character, so only names
        // beginning with sqlite_ are left out.
        return {QStringLiteral("SELECT name FROM sqlite_master"
                               " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                               " ORDER BY name"),
                {}};
    case Kind::Oracle:
        // dropped = 'NO' leaves out tables in the recycle bin; the views are added after them and
        // the whole list is sorted by its first column.
        return {QStringLiteral("SELECT table_name FROM user_tables WHERE dropped = 'NO'"
                               " UNION ALL SELECT view_name FROM user_views ORDER BY 1"),
                {}};
    case Kind::Interbase:
        // COALESCE counts a NULL system flag as a user relation; relation names are blank-padded,
        // hence the TRIM.
        return {QStringLiteral("SELECT TRIM(TRAILING FROM rdb$relation_name) FROM rdb$relations"
                               " WHERE COALESCE(rdb$system_flag, 0) = 0 ORDER BY rdb$relation_name"),
                {}};
    }
    // Reached only by a value outside the enumeration, giving an empty query text.
    return {};
}

CatalogQuery fieldsQuery(Kind kind, const QString &tableName)
{
    CatalogQuery q;
    switch (kind) {
    case Kind::MSSQL:
        // Two values are bound in order: for "dbo.Orders" TABLE_NAME = 'Orders' and TABLE_SCHEMA =
        // 'dbo'; for "Orders" the condition takes the caller's default schema instead.
        q.sql = QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ? ");
        q.values << stripSchema(tableName);
        mssqlSchemaCondition(tableName, q.sql, q.values);
        q.sql += QStringLiteral(" ORDER BY ORDINAL_POSITION");
        break;
    case Kind::PostgreSQL:
        // The name is bound as given and must match the stored name exactly; system columns
        // (attnum not above zero) and dropped columns are left out.
        q.sql = QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a"
                               " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
                               " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                               " WHERE n.nspname = current_schema() AND c.relname = ?"
                               " AND a.attnum > 0 AND NOT a.attisdropped"
                               " ORDER BY a.attnum");
        q.values << tableName;
        break;
    case Kind::MySQL:
        q.sql = QStringLiteral("SELECT column_name FROM information_schema.columns"
                               " WHERE table_schema = DATABASE() AND table_name = ?"
                               " ORDER BY ordinal_position");
        q.values << tableName;
        break;
    case Kind::SQLite:
        q.sql = QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid");
        q.values << tableName;
        break;
    case Kind::Oracle:
        q.sql = QStringLiteral("SELECT column_name FROM user_tab_columns WHERE table_name = ? ORDER BY column_id");
        q.values << tableName;
        break;
    case Kind::Interbase:
        q.sql = QStringLiteral("SELECT TRIM(TRAILING FROM rdb$field_name) FROM rdb$relation_fields"
                               " WHERE rdb$relation_name = ? ORDER BY rdb$field_position");
        q.values << tableName;
        break;
    }
    return q;
}

CatalogQuery databasesQuery(Kind kind)
{
    switch (kind) {
    case Kind::MSSQL: return {QStringLiteral("SELECT name FROM sys.databases ORDER BY name"), {}};
    case Kind::PostgreSQL:
        return {QStringLiteral("SELECT datname FROM pg_catalog.pg_database"
                               " WHERE datallowconn AND NOT datistemplate ORDER BY datname"),
                {}};
    case Kind::MySQL:
        return {QStringLiteral("SELECT schema_name FROM information_schema.schemata ORDER BY schema_name"), {}};
    // Kinds without a server-wide list get an empty text, which databases turns into an empty list
    // without running anything.
    default: return {};
    }
}

CatalogQuery createTableQuery(Kind kind, const QString &tableName)
{
    CatalogQuery q;
    QStringList lines;
    switch (kind) {
    case Kind::MSSQL: {
        // SELECT * keeps the data_type, character_maximum_length and is_nullable columns that
        // columnType reads back by name.
        lines << QStringLiteral("SELECT *") << QStringLiteral("FROM INFORMATION_SCHEMA.COLUMNS")
              << QStringLiteral("WHERE TABLE_NAME= ?");
        q.values << stripSchema(tableName);
        QString schemaLine;
        mssqlSchemaCondition(tableName, schemaLine, q.values);
        lines << schemaLine << QStringLiteral("ORDER BY ORDINAL_POSITION");
        break;
    }
    case Kind::PostgreSQL:
        // The primary-key flag is a subquery, so that a column that leads both
        // the primary key and another index is one row.
        lines << QStringLiteral("SELECT a.attnum as num, a.attname as name, format_type(a.atttypid, a.atttypmod) as typ,"
                                " a.attnotnull as notnull, com.description as comment,"
                                " EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = pgc.oid AND i.indisprimary"
                                " AND i.indkey[0] = a.attnum) as primary_key,"
                                " pg_get_expr(def.adbin, def.adrelid) as default")
              << QStringLiteral("FROM pg_attribute a")
              << QStringLiteral("JOIN pg_class pgc ON pgc.oid = a.attrelid")
              << QStringLiteral("LEFT JOIN pg_description com on (pgc.oid = com.objoid AND a.attnum = com.objsubid"
                                " AND com.classoid = CAST('pg_catalog.pg_class' AS regclass))")
              << QStringLiteral("LEFT JOIN pg_attrdef def ON (a.attrelid = def.adrelid AND a.attnum = def.adnum)")
              << QStringLiteral("WHERE a.attnum > 0 AND pgc.oid = a.attrelid")
              << QStringLiteral("AND pg_table_is_visible(pgc.oid)")
              << QStringLiteral("AND NOT a.attisdropped")
              << QStringLiteral("AND pgc.relname = ?")
              << QStringLiteral("ORDER BY a.attnum");
        q.values << tableName;
        break;
    case Kind::MySQL:
        lines << QStringLiteral("SELECT column_name, column_type FROM information_schema.columns"
                                " WHERE table_schema = DATABASE() AND table_name = ?")
              << QStringLiteral("ORDER BY ordinal_position");
        q.values << tableName;
        break;
    case Kind::SQLite:
        // SQLite and Oracle each return the table's complete statement in a column named sql,
        // which scriptFromRows passes through unchanged.
        lines << QStringLiteral("SELECT sql FROM sqlite_master")
              << QStringLiteral("WHERE tbl_name = ? AND type = 'table'");
        q.values << tableName;
        break;
    case Kind::Oracle:
        lines << QStringLiteral("select dbms_metadata.get_ddl('TABLE', ?) as sql from dual");
        q.values << tableName;
        break;
    case Kind::Interbase:
        // The field name is not trimmed here, unlike in fieldsQuery; columnName strips its padding
        // afterwards.
        lines << QStringLiteral("select f.rdb$field_name as fname, r.rdb$field_type as ftype,"
                                " r.rdb$field_length as flength, r.rdb$character_length as clength")
              << QStringLiteral("from rdb$relation_fields f")
              << QStringLiteral("join rdb$fields r on f.rdb$field_source = r.rdb$field_name")
              << QStringLiteral("where f.rdb$relation_name = ?")
              << QStringLiteral("order by f.rdb$field_position");
        q.values << tableName;
        break;
    }
    // Joined only after the switch, so every case just appends lines and binds its values.
    q.sql = lines.join(QLatin1Char('\n'));
    return q;
}

QString interbaseTypeName(int fieldType)
{
    switch (fieldType) {
    case 7: return QStringLiteral("smallint");
    case 8: return QStringLiteral("integer");
    case 9: return QStringLiteral("quad");
    case 10: return QStringLiteral("float");
    case 11: return QStringLiteral("d_float");
    case 12: return QStringLiteral("date");
    case 13: return QStringLiteral("time");
    case 14: return QStringLiteral("char");
    case 16: return QStringLiteral("int64");
    case 17: // InterBase
    case 23: // Firebird 3
        return QStringLiteral("boolean");
    case 27: return QStringLiteral("double");
    case 35: return QStringLiteral("timestamp");
    case 37: return QStringLiteral("varchar");
    case 40: return QStringLiteral("cstring");
    case 45: return QStringLiteral("blob_id");
    case 261: return QStringLiteral("blob");
    // A code not listed still gives a type word, so the script keeps the column.
    default: return QStringLiteral("unknown");
    }
}

namespace {

// Only char (14), varchar (37) and cstring (40) get a length in parentheses.
bool interbaseHasLength(int fieldType) { return fieldType == 14 || fieldType == 37 || fieldType == 40; }

// Removes leading and trailing blanks and control characters.
QString trimControls(const QString &s)
{
    // Every character up to code 32, the blank included, is cut from both ends; an all-blank
    // string yields an empty one.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

// A column the row lacks gives an invalid value and so an empty string.
QString text(const QSqlRecord &row, const char *field) { return row.value(QLatin1String(field)).toString(); }

// The type text and its additions of one metadata row.
QString columnType(Kind kind, const QSqlRecord &row)
{
    switch (kind) {
    case Kind::MSSQL: {
        QString type = text(row, "data_type");
        bool ok = false;
        const qlonglong length = row.value(QStringLiteral("character_maximum_length")).toLongLong(&ok);
        // Only a positive length adds parentheses: nvarchar with 50 gives "nvarchar(50)". Any
        // is_nullable other than YES, in any case, adds NOT NULL.
        if (ok && length > 0) type += QLatin1Char('(') + QString::number(length) + QLatin1Char(')');
        if (text(row, "is_nullable").compare(QLatin1String("YES"), Qt::CaseInsensitive) != 0)
            type += QStringLiteral(" NOT NULL");
        return type;
    }
    case Kind::PostgreSQL: return text(row, "typ");
    case Kind::MySQL: return text(row, "column_type");
    case Kind::Interbase: {
        const int fieldType = row.value(QStringLiteral("ftype")).toInt();
        QString type = interbaseTypeName(fieldType);
        if (interbaseHasLength(fieldType)) {
            // The stored length counts bytes; a multi-byte character set keeps
            // the declared length in characters apart.
            const QVariant chars = row.value(QStringLiteral("clength"));
            // For a varchar with clength 20 and flength 80 the type is "varchar(20)"; with clength
            // NULL it would be "varchar(80)".
            const QVariant length = chars.isNull() ? row.value(QStringLiteral("flength")) : chars;
            type += QLatin1Char('(') + QString::number(length.toLongLong()) + QLatin1Char(')');
        }
        return type;
    }
    // SQLite and Oracle never arrive here, since scriptFromRows returns their sql column first.
    default: return QString();
    }
}

QString columnName(Kind kind, const QSqlRecord &row)
{
    switch (kind) {
    case Kind::MSSQL: return text(row, "Column_Name");
    case Kind::PostgreSQL: return text(row, "name");
    case Kind::MySQL: return text(row, "column_name");
    // The fname padding left by createTableQuery is removed here.
    case Kind::Interbase: return trimControls(text(row, "fname"));
    default: return QString();
    }
}

} // namespace

QString scriptFromRows(Kind kind, const QString &tableName, const QList<QSqlRecord> &rows)
{
    // An empty result, e.g. a table that does not exist, still yields a script text rather than an
    // error.
    if (rows.isEmpty()) return unableToRetrieve();
    if (kind == Kind::SQLite || kind == Kind::Oracle) return text(rows.first(), "sql");

    // For MySQL columns id int and name varchar(20) the result is "CREATE TABLE t(\r\n id int,\r\n
    // name varchar(20)\r\n)", with names and table written by nameForSql and tableNameForSql.
    QString script = QStringLiteral("CREATE TABLE ") + tableNameForSql(kind, tableName) + QLatin1Char('(');
    for (const QSqlRecord &row : rows)
        script += QStringLiteral("\r\n ") + nameForSql(kind, columnName(kind, row)) + QLatin1Char(' ')
                  + columnType(kind, row) + QLatin1Char(',');
    // Every row ends with a comma and there is at least one row, so this removes the last comma
    // and never the "(".
    script.chop(1);
    script += QStringLiteral("\r\n)");
    return script;
}

Statements::Statements() = default;
Statements::~Statements() = default;

void Statements::clear() { m_prepared.clear(); }

QList<QSqlRecord> Statements::run(const QSqlDatabase &db, const CatalogQuery &query)
{
    // The index operator inserts an empty pointer for a text not seen yet; statements are keyed by
    // text alone, so equal texts share one statement and only the bound values differ.
    std::shared_ptr<QSqlQuery> &q = m_prepared[query.sql];
    if (!q) {
        auto prepared = std::make_shared<QSqlQuery>(db);
        prepared->setForwardOnly(true);
        if (!prepared->prepare(query.sql)) {
            const QSqlError error = prepared->lastError();
            // The empty entry is dropped before the error is raised, so the next call prepares
            // again instead of finding a null pointer.
            m_prepared.remove(query.sql);
            raiseSqlError(error);
        }
        q = prepared;
    }
    // A copy of the pointer serves the rest: a change to the hash, such as the removal below,
    // would leave the reference dangling, and the copy keeps the query alive until the function
    // returns.
    const std::shared_ptr<QSqlQuery> keep = q;
    // Values are bound by position, in the order of the "?" markers.
    for (int i = 0; i < query.values.size(); ++i) keep->bindValue(i, query.values.at(i));
    if (!keep->exec()) raiseSqlError(keep->lastError());
    QList<QSqlRecord> rows;
    while (keep->next()) rows << keep->record();
    // next() also returns false on a fetch error, so the error is checked after the loop.
    if (keep->lastError().isValid()) raiseSqlError(keep->lastError());
    // Ends the active result so the kept statement can run again on the next call.
    keep->finish();
    // Firebird's driver runs a kept statement in a read transaction of its
    // own that stays open, which would hide later changes: there, each
    // statement serves once.
    if (db.driverName() == QLatin1String("QIBASE")) m_prepared.remove(query.sql);
    return rows;
}

QStringList Statements::names(const QSqlDatabase &db, const CatalogQuery &query)
{
    QStringList names;
    // Only the first column of each row is read, whatever it is named.
    for (const QSqlRecord &row : run(db, query)) names << row.value(0).toString();
    return names;
}

QStringList tables(Statements &statements, const QSqlDatabase &db, Kind kind)
{
    return statements.names(db, tablesQuery(kind));
}

QStringList fields(Statements &statements, const QSqlDatabase &db, Kind kind, const QString &tableName)
{
    const QStringList names = statements.names(db, fieldsQuery(kind, tableName));
    if (names.isEmpty()) {
        // No columns: either a table without any, or one the database does
        // not know. Asking the database itself gives its own error for the
        // second.
        QSqlQuery probe(db);
        // WHERE 1 = -1 returns no rows, so only a missing table makes the statement fail; the
        // quoted name is read as given.
        if (!probe.exec(QStringLiteral("SELECT * FROM ") + quoteIdentifier(kind, tableName)
                        + QStringLiteral(" WHERE 1 = -1")))
            raiseSqlError(probe.lastError());
    }
    return names;
}

QStringList databases(Statements &statements, const QSqlDatabase &db, Kind kind)
{
    const CatalogQuery q = databasesQuery(kind);
    return q.sql.isEmpty() ? QStringList() : statements.names(db, q);
}

QString createTableScript(Statements &statements, const QSqlDatabase &db, Kind kind, const QString &tableName)
{
    // The metadata rows go straight into scriptFromRows; no rows give its unableToRetrieve() text.
    return scriptFromRows(kind, tableName, statements.run(db, createTableQuery(kind, tableName)));
}

} // namespace UniMetadata
