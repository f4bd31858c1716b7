#pragma once
// Readers of query results, one per database engine, picked once from the
// connection's driver. A reader runs one statement and moves its rows from
// the engine's own client library straight into a TRecordStore, value by
// value, without a QVariant per value:
//
//   SQLite      SQLite's statement interface on the connection's handle
//   PostgreSQL  libpq on the connection's handle; a SELECT is read through a
//               cursor in chunks, so the connection stays free between them,
//               or, when every row is read at once, as the rows arrive
//   MySQL       the prepared-statement binary protocol with a read-only
//               cursor, fetched in chunks
//   Firebird    the statement Qt executed (in Qt's transaction), its rows
//               fetched into our own message buffers; a SELECT with blobs
//               outside the user's transaction runs in one of the reader's
//   any other   Qt Sql (QSqlQuery), value by value
//
// Qt Sql stays in charge of connecting, transactions and every other
// statement. A reader never sends more than the one statement it is given.
//
// Errors are EDatabaseError with the database's own text. A result that
// fails after some rows were read (the server reports an error, or dies)
// keeps those rows in the store; fetch raises, and the reader is at its end.

#include <QList>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>

#include "dataset/DataSet.h"
#include "dataset/RecordStore.h"

class TSqlReader {
public:
    virtual ~TSqlReader();

    // Runs the statement ('?' placeholders, one value each, in order) and
    // describes its result. Raises when it fails or returns no result set.
    void open(const QString &statement, const QVariantList &values);
    // The result's columns: definitions in the engine's types, and the same
    // as Qt Sql fields (with the table each column comes from, where the
    // engine says).
    const QList<TFieldDef> &columns() const { return m_columns; }
    const QSqlRecord &record() const { return m_record; }

    // Store column i of each record is result column sources[i], held as
    // types[i] (the store's column types). Set after open, before fetch.
    void setTargets(const QList<int> &sources, const QList<TFieldType> &types);

    // Appends up to count records to the store; answers false once the
    // result is exhausted (the reader is then at its end). With count
    // TDataSet::kFetchAll a reader may keep the connection busy for the
    // whole call, never after it.
    bool fetch(TRecordStore &store, int count);
    bool atEnd() const { return m_atEnd; }

    // Asks the database to stop the statement and stops reading: a fetch
    // running now ends early, later fetches read nothing. Safe to call from
    // another thread.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // Frees the result (also done by the destructor).
    void close();
    // The connection was closed under the reader: frees what is the reader's
    // own without sending anything.
    void detach();

protected:
    virtual void doOpen(const QString &statement, const QVariantList &values) = 0;
    // Reads up to count records; answers false when none are left.
    virtual bool doFetch(TRecordStore &store, int count) = 0;
    virtual void doCancel() {}
    virtual void doClose() = 0;
    // Forget the connection, so doClose sends nothing.
    virtual void doDetach() = 0;

    // For doOpen: the result's columns.
    void addColumn(const TFieldDef &def, const QSqlField &field);
    // For doFetch: what goes where.
    const QList<int> &sources() const { return m_sources; }
    const QList<TFieldType> &types() const { return m_types; }

    // A value in the database's text form stored as the store column's type
    // (digits parsed exactly, ISO dates and times, "t"/"f", ...); text that
    // does not read as that type is kept as text.
    static void putText(TRecordStore &store, int column, TFieldType type, const char *text, size_t size);
    // A value of another type than the column's: converted, or kept as the
    // database gave it when it does not convert.
    static void putOther(TRecordStore &store, int column, TFieldType type, const QVariant &value);

private:
    QList<TFieldDef> m_columns;
    QSqlRecord m_record;
    QList<int> m_sources;
    QList<TFieldType> m_types;
    bool m_open = false;
    bool m_atEnd = true;
    std::atomic<bool> m_cancelled{false};
};

// The reader for the connection's engine (Qt Sql's for engines without one).
// Raises when the connection is not open.
std::unique_ptr<TSqlReader> createSqlReader(const QSqlDatabase &db);
// Qt Sql's reader, whatever the engine.
std::unique_ptr<TSqlReader> createQtSqlReader(const QSqlDatabase &db);
