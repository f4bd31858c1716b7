#pragma once
// Where the import loop (TConnection::ImportDataset) writes: one table of the
// destination connection. The loop finds existing rows by key, inserts,
// changes and deletes rows one at a time through this interface, and may
// group rows into transactions of its own while the user has none open.
//
// TSqlImportDestination serves every Qt Sql connection: key lookups are
// indexed queries with bound parameters, and each change touches exactly one
// row through a row identity (primary key, rowid, ctid, RDB$DB_KEY, ROWID,
// or the key with a one-row limit, as SqlEngineFacts gives them), so the table
// is never opened as a whole. Appended rows go many to a statement in the
// engine's form (TBulkInsert). Only a text key
// that is not there as written makes it read the key's columns, once per
// run, to find the key in another letter case.

#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "Exceptions.h"
#include "ImportValue.h"
#include "SqlParams.h"
#include "dataset/DataSet.h"

struct sqlite3;
class SqlEngineFacts;
class TDataSet;
class TBulkInsert;

class TImportDestination {
public:
    virtual ~TImportDestination();

    // Index of the destination field of that name, ignoring letter case; -1 when none.
    virtual int FieldIndex(const QString &name) = 0;
    // The value as the field will hold it; raises EConvertError when it does
    // not convert. Nothing reaches the database.
    virtual QVariant ConvertValue(int field, const QVariant &value) = 0;
    // The same for a value on its way from the source: a plain number or
    // text that the field takes as it is stays as it is; anything else is
    // converted as above and kept in heap.
    virtual TImportValue ConvertValue(int field, const TImportValue &value, TImportValueHeap &heap)
    {
        return heap.keep(ConvertValue(field, value.toVariant()));
    }
    // Finds one row whose key fields equal the values, text compared without
    // regard to letter case and NULL equal to NULL, and keeps it as the
    // current row.
    virtual bool Locate(const QList<int> &keyFields, const QVariantList &keyValues) = 0;
    // Inserts a row with these fields set; the others keep their defaults.
    virtual void Insert(const QList<int> &fields, const QVariantList &values) = 0;
    // How many rows InsertRows takes at once with these fields set.
    virtual int MaxInsertRows(const QList<int> &fields) const
    {
        Q_UNUSED(fields);
        return 1;
    }
    // Inserts rowCount rows (at most MaxInsertRows) with the same fields set,
    // their values one row after the other: all of them, or none when one
    // fails.
    virtual void InsertRows(const QList<int> &fields, const TImportValue *values, int rowCount);
    // Whether rows can be written many at a time by this key
    // (UpsertRows): when the key is the table's own, compared exactly as
    // Locate compares it.
    virtual bool CanUpsert(const QList<int> &keyFields)
    {
        Q_UNUSED(keyFields);
        return false;
    }
    // How many rows UpsertRows takes at once with these fields set.
    virtual int MaxUpsertRows(const QList<int> &fields) const { return MaxInsertRows(fields); }
    // Writes rowCount rows (at most MaxUpsertRows) as Insert would, except
    // that a row whose key (none of it NULL) is already there is left alone
    // or, with overwrite, gets these fields; all of them, or none when one
    // fails. Answers how many rows were inserted.
    virtual int UpsertRows(const QList<int> &fields, const QList<int> &keyFields, bool overwrite,
                           const TImportValue *values, int rowCount);
    // Writes every row of the source at once, field i of a row into
    // destination field fields[i], where the destination can read the
    // source itself and write exactly what the rows would write one by one;
    // rows is what the source counted. With keyFields (a key CanUpsert
    // takes) as UpsertRows writes them, else appended as Insert appends
    // them. Answers the rows inserted, or -1 when it cannot, and then
    // nothing is written.
    virtual qint64 CopyRows(TDataSet *source, const QList<int> &fields, qint64 rows, const QList<int> &keyFields = {},
                            bool overwrite = false)
    {
        Q_UNUSED(source);
        Q_UNUSED(fields);
        Q_UNUSED(rows);
        Q_UNUSED(keyFields);
        Q_UNUSED(overwrite);
        return -1;
    }
    // Changes these fields of the current row.
    virtual void Update(const QList<int> &fields, const QVariantList &values) = 0;
    // Deletes the current row.
    virtual void Delete() = 0;

    // Row batches of the loop: at most BatchSize rows each. BeginBatch
    // answers false when the destination cannot group rows; then every row
    // stands alone.
    virtual int BatchSize() const { return 100000; }
    virtual bool BeginBatch() { return false; }
    virtual void CommitBatch() {}
    virtual void RollbackBatch() {}
    // One row inside a transaction the user opened: its changes are kept or
    // undone as a whole without ending that transaction.
    virtual void BeginRow() {}
    virtual void EndRow(bool keep) {}

    // The database dropped the connection (server stopped, connection
    // killed): asked when a call failed, so that the loop ends instead of
    // failing every row that follows.
    virtual bool ConnectionLost() { return false; }
};

class TSqlImportDestination : public TImportDestination {
public:
    // Reads the table's columns; raises the driver's error when the table
    // cannot be read. TableName is used as the user wrote it (quoted only
    // when it is not a plain name).
    TSqlImportDestination(const QSqlDatabase &db, const QString &TableName);
    ~TSqlImportDestination() override;

    int FieldIndex(const QString &name) override;
    QVariant ConvertValue(int field, const QVariant &value) override;
    TImportValue ConvertValue(int field, const TImportValue &value, TImportValueHeap &heap) override;
    bool Locate(const QList<int> &keyFields, const QVariantList &keyValues) override;
    void Insert(const QList<int> &fields, const QVariantList &values) override;
    int MaxInsertRows(const QList<int> &fields) const override;
    void InsertRows(const QList<int> &fields, const TImportValue *values, int rowCount) override;
    bool CanUpsert(const QList<int> &keyFields) override;
    int MaxUpsertRows(const QList<int> &fields) const override;
    int UpsertRows(const QList<int> &fields, const QList<int> &keyFields, bool overwrite, const TImportValue *values,
                   int rowCount) override;
    qint64 CopyRows(TDataSet *source, const QList<int> &fields, qint64 rows, const QList<int> &keyFields = {},
                    bool overwrite = false) override;
    void Update(const QList<int> &fields, const QVariantList &values) override;
    void Delete() override;
    bool BeginBatch() override;
    void CommitBatch() override;
    void RollbackBatch() override;
    void BeginRow() override;
    void EndRow(bool keep) override;
    bool ConnectionLost() override;

    // One prepared statement of the destination (SQLite's own, or Qt Sql's).
    class Statement;

private:
    // Prepared statements by the fields they name; the last one used is
    // found without a search.
    struct Cache {
        QMap<QList<int>, std::shared_ptr<Statement>> statements;
        std::vector<int> lastKey;
        Statement *last = nullptr;
        bool writes = false; // its statements return no rows
        void clear();
    };
    // The key's texts as they stand in the destination's rows, by their
    // folded form (letter case and trailing blanks ignored), read once
    // when a key is first not found as it is written and kept up to date by
    // the inserts and updates that follow. It only names candidates, which a
    // lookup through the key's index confirms; deleted or changed keys stay
    // behind as candidates the database no longer confirms.
    struct CaseIndex {
        QList<int> keyFields;
        QList<int> textParts; // positions in keyFields of the text columns
        QMultiHash<size_t, QStringList> variants; // hash of the folded texts -> the texts, each once
        void add(const QStringList &texts);
    };
    QString column(int field) const { return m_quotedColumns.at(field); }
    // Whether an instant goes into the column as such (text, timestamptz,
    // SQLite), not as its local time.
    bool keepsOffset(int field) const;
    QString keyCondition(const QList<int> &keyFields, const QVariantList &keyValues) const;
    static int bindKey(Statement &q, int at, const QVariantList &keyValues);
    QString lookupSql(const QString &condition) const;
    QString noOneRowChange() const;
    QList<const TFieldDef *> fieldDefs(const QList<int> &fields) const;
    template <class MakeSql>
    Statement &cached(Cache &cache, const QList<int> &key, MakeSql &&sql);
    // writes: a statement that returns no rows.
    std::shared_ptr<Statement> prepare(const QString &sql, bool writes = false);
    void runText(const QString &sql);
    bool lookup(const QList<int> &keyFields, const QVariantList &keyValues);
    bool lookupVariant(const QList<int> &keyFields, const QVariantList &keyValues, const QStringList &texts);
    bool found(Statement &q, const QList<int> &keyFields, const QVariantList &addressValues);
    CaseIndex &caseIndex(const QList<int> &keyFields);
    void chooseIdentity();
    void endOfTransaction();

    QSqlDatabase m_db;
    const SqlEngineFacts *m_engine = nullptr;
    SqlDialect m_dialect = SqlDialect::Generic;
    std::unique_ptr<TBulkInsert> m_bulk;
    sqlite3 *m_sqlite = nullptr; // the SQLite connection handle, when the driver is QSQLITE
    QString m_table;
    QList<int> m_fieldTypes; // TFieldType of each column
    QList<TFieldDef> m_fieldDefs;
    // Per column, the storage type of values that need no conversion (none
    // for types with a narrower range to check).
    QList<QMetaType> m_storageTypes;
    QStringList m_columnNames;
    QList<bool> m_textColumns;
    QStringList m_quotedColumns;
    QMap<QString, int> m_columnIndex; // lower-case name -> field
    // How one row is addressed: identity expressions selected by a lookup
    // (primary key, rowid, ctid) and the conditions that find the row again
    // with their values; or none: the key condition with a one-row limit.
    QStringList m_identity;
    QStringList m_identityConditions;
    // The current row: identity values, or the key condition and values that found it.
    QVariantList m_currentIdentity;
    QList<int> m_currentKeyFields;
    QVariantList m_currentKeyValues;
    bool m_hasCurrent = false;
    std::unique_ptr<CaseIndex> m_caseIndex;
    std::optional<QList<QStringList>> m_uniqueKeys; // lower-case column names, read when first asked
    Cache m_upserts{.writes = true}, m_inserts{.writes = true}, m_updates{.writes = true}, m_deletes{.writes = true};
    Cache m_lookups, m_variantLookups;
};
