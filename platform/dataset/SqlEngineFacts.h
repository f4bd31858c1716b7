#pragma once
// What one database engine does differently when rows are written through
// Qt Sql: how a row of a table is addressed, how a change is held to one
// row, whether it has savepoints, how long a prepared statement lives, and
// how many values one statement takes. One object per engine, picked once
// from an open connection; the dataset layer and the import destination
// ask it instead of testing the driver's name.
//
// An ODBC connection gets the engine of the database the driver reports
// (SQL Server, Oracle, SQLite, ...), seen through ODBC: names quoted and
// parameters scanned in the ODBC way, and no SAVEPOINT statements.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "SqlParams.h"

class SqlEngineFacts {
public:
    virtual ~SqlEngineFacts();

    // The engine of an open connection; a generic one for unknown drivers.
    static const SqlEngineFacts &of(const QSqlDatabase &db);

    // How SQL is written to this connection (names, parameter markers).
    SqlDialect dialect() const { return m_dialect; }
    // The engine's name as messages show it.
    virtual QString name() const = 0;

    // --- row identity ---------------------------------------------------
    // The database's own address of a table's row, where it has one that a
    // statement can select and compare: SQLite's rowid, PostgreSQL's ctid,
    // Firebird's RDB$DB_KEY, Oracle's ROWID. Empty when there is none; then
    // a row of a table without primary key is named by its values, and
    // changes are held to one row (see oneRowUpdate).
    virtual QString rowId() const { return {}; }
    // The address as selected, and as compared with one bound value of
    // what was selected.
    virtual QString rowIdSelect(const QString &rowId) const { return rowId; }
    // The address as a dataset's own select reads it; the readers keep
    // every byte, so it needs no form for Qt Sql's sake.
    virtual QString rowIdRead(const QString &rowId) const { return rowIdSelect(rowId); }
    virtual QString rowIdCompare(const QString &rowId) const { return rowId + QStringLiteral(" = ?"); }
    // UPDATE and DELETE that change at most one of the rows `where` finds
    // (MySQL's LIMIT 1, SQL Server's TOP (1), Firebird's ROWS 1); empty when
    // the engine cannot limit them.
    virtual QString oneRowUpdate(const QString &table, const QString &sets, const QString &where) const;
    virtual QString oneRowDelete(const QString &table, const QString &where) const;
    // A SELECT of at most one row.
    virtual QString oneRowSelect(const QString &columns, const QString &table, const QString &where) const;

    // A column of exact decimals as a statement run through Qt Sql selects
    // it so that every digit arrives (a row read back after a change).
    virtual QString decimalSelect(const QString &column) const { return column; }

    // --- writing --------------------------------------------------------
    // SAVEPOINT name / ROLLBACK TO SAVEPOINT name / RELEASE SAVEPOINT name.
    virtual bool hasSavepoints() const { return m_dialect != SqlDialect::Odbc; }
    // A prepared statement is bound to the transaction it ran in and must
    // not be used after it ends (Qt's Firebird driver).
    virtual bool statementsEndWithTransaction() const { return false; }
    // Text is compared without regard to letter case by default (MySQL).
    virtual bool comparesTextIgnoringCase() const { return false; }
    // How many values one statement may bind; 0 when one INSERT takes one
    // row of VALUES only.
    virtual int maxBoundValues() const { return 0; }

protected:
    explicit SqlEngineFacts(SqlDialect dialect) : m_dialect(dialect) {}

private:
    SqlDialect m_dialect;
};
