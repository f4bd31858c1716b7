#include "dataset/SqlEngineFacts.h"

#include <QSqlDriver>
#include <QVariant>

#include "clientlib/LibOdbc.h"

SqlEngineFacts::~SqlEngineFacts() = default;

QString SqlEngineFacts::oneRowUpdate(const QString &, const QString &, const QString &) const { return {}; }

QString SqlEngineFacts::oneRowDelete(const QString &, const QString &) const { return {}; }

QString SqlEngineFacts::oneRowSelect(const QString &columns, const QString &table, const QString &where) const
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns, table, where);
}

namespace {
// Engines that end a statement with a row limit.
class LimitEngine : public SqlEngineFacts {
public:
    LimitEngine(SqlDialect dialect, const QString &limit) : SqlEngineFacts(dialect), m_limit(limit) {}
    QString oneRowSelect(const QString &columns, const QString &table, const QString &where) const override
    {
        return SqlEngineFacts::oneRowSelect(columns, table, where) + m_limit;
    }

protected:
    QString m_limit;
};

class GenericEngine : public SqlEngineFacts {
public:
    explicit GenericEngine(SqlDialect dialect) : SqlEngineFacts(dialect) {}
    QString name() const override { return QStringLiteral("SQL"); }
};

class SqliteEngine : public LimitEngine {
public:
    explicit SqliteEngine(SqlDialect dialect) : LimitEngine(dialect, QStringLiteral(" LIMIT 1")) {}
    QString name() const override { return QStringLiteral("SQLite"); }
    // A WITHOUT ROWID table has none, and a column may hide it under one of
    // its names: findSqlRowIdentity probes which one answers.
    QString rowId() const override { return QStringLiteral("rowid"); }
    // SQLITE_MAX_VARIABLE_NUMBER of the builds since 3.32; the import
    // destination asks a connection's own limit where it has the handle.
    int maxBoundValues() const override { return dialect() == SqlDialect::SQLite ? 32766 : 0; }
};

class PostgresEngine : public LimitEngine {
public:
    PostgresEngine() : LimitEngine(SqlDialect::PostgreSQL, QStringLiteral(" LIMIT 1")) {}
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    // ctid changes with every update of the row; it travels as text.
    QString rowId() const override { return QStringLiteral("ctid"); }
    QString rowIdSelect(const QString &rowId) const override { return rowId + QStringLiteral("::text"); }
    QString rowIdCompare(const QString &rowId) const override { return rowId + QStringLiteral(" = ?::tid"); }
    // The protocol counts parameters in 16 bits.
    int maxBoundValues() const override { return 65535; }
};

class MySqlEngine : public LimitEngine {
public:
    MySqlEngine() : LimitEngine(SqlDialect::MySQL, QStringLiteral(" LIMIT 1")) {}
    QString name() const override { return QStringLiteral("MySQL"); }
    QString oneRowUpdate(const QString &table, const QString &sets, const QString &where) const override
    {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 LIMIT 1").arg(table, sets, where);
    }
    QString oneRowDelete(const QString &table, const QString &where) const override
    {
        return QStringLiteral("DELETE FROM %1 WHERE %2 LIMIT 1").arg(table, where);
    }
    bool comparesTextIgnoringCase() const override { return true; }
    // Prepared statements count placeholders in 16 bits.
    int maxBoundValues() const override { return 65535; }
};

class FirebirdEngine : public LimitEngine {
public:
    FirebirdEngine() : LimitEngine(SqlDialect::Firebird, QStringLiteral(" ROWS 1")) {}
    QString name() const override { return QStringLiteral("Firebird"); }
    // A table's key is 8 bytes; the driver would read its bytes as text
    // and lose some, so it travels as a binary string.
    QString rowId() const override { return QStringLiteral("RDB$DB_KEY"); }
    QString rowIdSelect(const QString &rowId) const override
    {
        return QStringLiteral("CAST(%1 AS BLOB SUB_TYPE 0)").arg(rowId);
    }
    // A blob made by the statement could not be read in the user's
    // transaction beside other columns the reader fetches itself.
    QString rowIdRead(const QString &rowId) const override { return rowId; }
    QString rowIdCompare(const QString &rowId) const override
    {
        return rowId + QStringLiteral(" = CAST(CAST(? AS BLOB SUB_TYPE 0) AS CHAR(8) CHARACTER SET OCTETS)");
    }
    // A view's key is longer than a table's: its rows are changed by values.
    QString oneRowUpdate(const QString &table, const QString &sets, const QString &where) const override
    {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 ROWS 1").arg(table, sets, where);
    }
    QString oneRowDelete(const QString &table, const QString &where) const override
    {
        return QStringLiteral("DELETE FROM %1 WHERE %2 ROWS 1").arg(table, where);
    }
    bool statementsEndWithTransaction() const override { return true; }
    // Qt's driver scales a NUMERIC(18,x) held as a 64-bit integer through a
    // double, which keeps 15 of its digits; as text it arrives whole.
    QString decimalSelect(const QString &column) const override
    {
        return QStringLiteral("CAST(%1 AS VARCHAR(64))").arg(column);
    }
};

class SqlServerEngine : public SqlEngineFacts {
public:
    SqlServerEngine() : SqlEngineFacts(SqlDialect::Odbc) {}
    QString name() const override { return QStringLiteral("SQL Server"); }
    QString oneRowUpdate(const QString &table, const QString &sets, const QString &where) const override
    {
        return QStringLiteral("UPDATE TOP (1) %1 SET %2 WHERE %3").arg(table, sets, where);
    }
    QString oneRowDelete(const QString &table, const QString &where) const override
    {
        return QStringLiteral("DELETE TOP (1) FROM %1 WHERE %2").arg(table, where);
    }
    QString oneRowSelect(const QString &columns, const QString &table, const QString &where) const override
    {
        return QStringLiteral("SELECT TOP (1) %1 FROM %2 WHERE %3").arg(columns, table, where);
    }
};

class OracleEngine : public SqlEngineFacts {
public:
    OracleEngine() : SqlEngineFacts(SqlDialect::Odbc) {}
    QString name() const override { return QStringLiteral("Oracle"); }
    QString rowId() const override { return QStringLiteral("ROWID"); }
    QString rowIdSelect(const QString &rowId) const override { return QStringLiteral("ROWIDTOCHAR(%1)").arg(rowId); }
    QString rowIdCompare(const QString &rowId) const override { return rowId + QStringLiteral(" = CHARTOROWID(?)"); }
    QString oneRowSelect(const QString &columns, const QString &table, const QString &where) const override
    {
        return QStringLiteral("SELECT %1 FROM %2 WHERE (%3) AND ROWNUM = 1").arg(columns, table, where);
    }
};

// The database behind an ODBC connection, as its driver names it.
QString odbcDbmsName(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver()) return {};
    const QVariant h = db.driver()->handle();
    // SQLHANDLE is void *, and the metatype goes by that name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0)) return {};
    SQLHDBC hdbc = *static_cast<const SQLHANDLE *>(h.constData());
    if (!hdbc) return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, name, SQLSMALLINT(sizeof name), &length))) return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(name), qBound<int>(0, length, int(sizeof name) - 1));
}
} // namespace

const SqlEngineFacts &SqlEngineFacts::of(const QSqlDatabase &db)
{
    static const SqliteEngine sqlite(SqlDialect::SQLite);
    static const PostgresEngine postgres;
    static const MySqlEngine mysql;
    static const FirebirdEngine firebird;
    static const GenericEngine generic(SqlDialect::Generic);
    static const SqliteEngine odbcSqlite(SqlDialect::Odbc);
    static const SqlServerEngine sqlServer;
    static const OracleEngine oracle;
    static const GenericEngine odbc(SqlDialect::Odbc);
    switch (sqlDialectOfDriver(db.driverName())) {
    case SqlDialect::SQLite: return sqlite;
    case SqlDialect::PostgreSQL: return postgres;
    case SqlDialect::MySQL: return mysql;
    case SqlDialect::Firebird: return firebird;
    case SqlDialect::Odbc: {
        const QString dbms = odbcDbmsName(db);
        if (dbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive)) return sqlServer;
        if (dbms.contains(QLatin1String("Oracle"), Qt::CaseInsensitive)) return oracle;
        if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive)) return odbcSqlite;
        return odbc;
    }
    case SqlDialect::Generic: break;
    }
    return generic;
}
