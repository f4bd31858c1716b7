// The import loop: copies the rows of a source dataset into a destination
// table, appending, skipping or overwriting rows found by key, or deleting
// them.
//
// Each row stands on its own: a row that fails leaves no change behind, its
// message goes to OnImportRecordError, it is counted, and the next row is
// imported. While the user has no transaction open, rows are written in
// batches, each in one transaction of the loop's own (a commit per row would
// make large imports crawl), and appended rows several to a statement where
// the destination takes that. When a statement of a batch fails, the batch is
// rolled back, the rows before the failing one are written again as one
// batch, the failing row alone (so its error is reported; the rows of a
// failing statement of several rows in smaller groups, down to one by one),
// and the loop goes on after it. Counts, error messages and progress are reported once a row's
// batch is committed, in row order, so they describe what was kept. Inside a
// transaction the user opened, each row is confined by a savepoint and that
// transaction is never committed or rolled back here. A destination that
// writes every row at once (SQLite copying from SQLite, appending or by
// key) makes them one batch, committed before any of them is reported. An
// exception from a
// hook (a cancel) ends the loop and reaches the caller; the rows of the batch
// it was reported from stay committed.
//
// A lost connection is no error of a row: when the destination or the
// source database drops its connection, the loop ends at once with one
// error that says which was lost and how many rows were written before.

#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "ImportDestination.h"
#include "VandrelDatabaseConnection.h"
#include "dataset/DataSet.h"
#include "dataset/SqlDataSet.h"
#include "dataset/SqlSession.h"
#include "Rounding.h"
#include "qvStringUtils.h"

namespace {

enum class ImportMode { Append, Skip, Overwrite, Delete };

// The comma-separated names with the delimited-item rules: the empty text
// gives none and a comma at the very end opens no item.
QStringList splitNames(const QString &text)
{
    QStringList names;
    const int count = ItemCount(text, QLatin1Char(','));
    for (int i = 0; i < count; ++i) names << GetDelimitedItem(text, QLatin1Char(','), i).trimmed();
    return names;
}

QString unknownField(const QString &name)
{
    return QStringLiteral("The destination table has no field '%1': nothing was imported").arg(name);
}

struct Outcome {
    enum Kind {
        Counted,      // counted, progress reported
        CountedQuiet, // counted without progress (a deleted row)
        NotCounted,   // skipped, or nothing to delete
    };
    Kind kind = Counted;
    bool failed = false;
    QString error;
};

// A statement failed inside a batch: the batch must be rolled back. It
// wrote rows [first, last) of the batch: one row, or a group of appended
// rows written together.
struct BatchFailure {
    QString message;
    size_t first = 0;
    size_t last = 0;
};

// The destination dropped its connection: raised past every row's own
// error handling, to end the loop.
struct LostConnection {
    QString message;
};

// How a row is written: on its own (its failure is its outcome), inside a
// batch (a failure rolls the batch back), or, when appended inside a batch,
// held back to be written together with the next rows of the same fields.
enum class Writing { Alone, InBatch, Grouped };

class ImportRun {
public:
    ImportRun(TConnection &connection, TDataSet *source, TImportDestination &dest, const QString &fields,
              const QString &keyFields, const QString &mode)
        : m_connection(connection), m_source(source), m_dest(dest)
    {
        m_fieldNames = splitNames(fields);
        m_keyNames = splitNames(keyFields);
        m_keyNames.removeAll(QString());
        if (mode == QLatin1String("SKIP"))
            m_mode = ImportMode::Skip;
        else if (mode == QLatin1String("OVERWRITE"))
            m_mode = ImportMode::Overwrite;
        else if (mode == QLatin1String("DELETE"))
            m_mode = ImportMode::Delete;
        // Locating without a key would match any row: DELETE would remove
        // arbitrary rows and SKIP or OVERWRITE act on an arbitrary one.
        if (m_mode != ImportMode::Append && m_keyNames.isEmpty())
            throw Exception(QStringLiteral("Import mode %1 needs key fields").arg(mode));

        // A name the destination lacks is refused before the first row: found
        // only when a value arrives, it would fail the rows that carry one and
        // write those whose value is NULL.
        for (const QString &name : m_fieldNames) {
            const int field = m_dest.FieldIndex(name);
            if (field < 0) throw Exception(unknownField(name));
            if (m_destFields.contains(field)) m_repeatedTargets = true;
            m_destFields << field;
        }
        for (const QString &key : m_keyNames) {
            if (m_dest.FieldIndex(key) < 0) throw Exception(unknownField(key));
            int position = -1;
            for (int i = 0; i < m_fieldNames.size() && position < 0; ++i)
                if (m_fieldNames.at(i).compare(key, Qt::CaseInsensitive) == 0) position = i;
            m_keyPositions << position;
        }
        m_sourceFieldCount = m_source->FieldCount();
        m_readCount = int(qMin<qsizetype>(m_fieldNames.size(), m_sourceFieldCount));
        for (int i = 0; i < m_readCount; ++i)
            m_sourceTypes.push_back(FieldStorageType(m_source->Fields()[i]->DataType()).id());
        // Counted by the source's database where it can: the rows are then
        // read once, as they are imported.
        m_recordCount = m_source->CountRecords();
        m_onError = m_connection.OnImportRecordError();
        if (m_mode == ImportMode::Skip || m_mode == ImportMode::Overwrite) {
            QList<int> keyFields;
            for (int position : m_keyPositions) {
                const int field = position < 0 ? -1 : m_destFields.at(position);
                if (field < 0) {
                    keyFields.clear(); // every row fails on its key
                    break;
                }
                keyFields << field;
            }
            try {
                m_upsert = !keyFields.isEmpty() && !m_repeatedTargets && m_dest.CanUpsert(keyFields);
            } catch (const std::exception &) {
                m_upsert = false; // its keys could not be read: row by row
            }
            m_upsertKey = keyFields;
        }
    }

    int execute()
    {
        // Nobody watches the source while it is copied: spare the views'
        // signals on every row.
        m_source->DisableControls();
        try {
            try {
                if (m_connection.InTransaction())
                    runInUserTransaction();
                else if (!copyAll())
                    runInBatches();
            } catch (const LostConnection &lost) {
                throw EDatabaseError(lostMessage(QStringLiteral("destination"), lost.message));
            } catch (const std::exception &e) {
                if (m_dest.ConnectionLost())
                    throw EDatabaseError(lostMessage(QStringLiteral("destination"), exceptionMessage(e)));
                if (sourceLost()) throw EDatabaseError(lostMessage(QStringLiteral("source"), exceptionMessage(e)));
                throw;
            }
        } catch (...) {
            m_source->EnableControls();
            throw;
        }
        m_source->EnableControls();
        return m_counter;
    }

private:
    // The values of the listed source fields of one row, in field-list order.
    using Row = const TImportValue *;

    QString lostMessage(const QString &side, const QString &driverMessage) const
    {
        return QStringLiteral("The connection to the %1 database was lost after %2 rows were copied: %3")
            .arg(side)
            .arg(m_copied)
            .arg(driverMessage);
    }

    bool sourceLost() const
    {
        auto *sql = qobject_cast<TSqlDataSet *>(m_source);
        return sql && sqlSessionLost(sql->Database());
    }

    // A call to the destination failed: when it lost its connection, the
    // import ends here.
    void endIfLost(const std::exception &e)
    {
        if (m_dest.ConnectionLost()) throw LostConnection{exceptionMessage(e)};
    }

    // Appending rows, or writing them by the table's own key, when they all
    // map onto destination fields: the destination may copy them all at
    // once (SQLite from SQLite), writing what the loop would write; the rows
    // it inserted (SKIP counts no other) or wrote are then reported as the
    // loop reports them.
    bool copyAll()
    {
        const bool byKey = (m_mode == ImportMode::Skip || m_mode == ImportMode::Overwrite) && m_upsert;
        if ((m_mode != ImportMode::Append && !byKey) || m_recordCount <= 0 || m_repeatedTargets ||
            m_readCount < m_fieldNames.size())
            return false;
        const qint64 copied = m_dest.CopyRows(m_source, m_destFields, m_recordCount, byKey ? m_upsertKey : QList<int>(),
                                              m_mode == ImportMode::Overwrite);
        if (copied < 0) return false;
        for (qint64 r = 0; r < copied; ++r) report(Outcome());
        return true;
    }

    // Appends the current source row's values to rows: as the source's
    // store holds them where it can, else as its fields read them.
    void readRow(std::vector<TImportValue> &rows)
    {
        const size_t at = rows.size();
        rows.resize(at + size_t(m_readCount));
        TImportValue *out = rows.data() + at;
        m_stored.resize(size_t(m_readCount));
        m_source->CurrentStoredValues(m_stored.data(), m_readCount);
        bool others = false;
        for (int i = 0; i < m_readCount; ++i)
            if (!m_heap.fromStored(m_stored[size_t(i)], m_sourceTypes[size_t(i)], out[i])) {
                out[i].held = true;
                others = true;
            }
        if (!others) return;
        m_fieldValues.resize(size_t(m_readCount));
        m_source->CurrentValues(m_fieldValues.data(), m_readCount);
        for (int i = 0; i < m_readCount; ++i)
            if (out[i].held) out[i] = m_heap.keep(std::move(m_fieldValues[size_t(i)]));
    }

    void runInUserTransaction()
    {
        std::vector<TImportValue> row;
        while (!m_source->Eof()) {
            row.clear();
            m_heap.clear();
            readRow(row);
            m_dest.BeginRow();
            Outcome outcome;
            try {
                outcome = process(row.data(), 0, Writing::Alone);
            } catch (...) {
                // What ends the import is reported, not a failing undo of the row.
                try {
                    m_dest.EndRow(false);
                } catch (const std::exception &) {
                }
                throw;
            }
            m_dest.EndRow(!outcome.failed);
            report(outcome);
            m_source->Next();
        }
    }

    // Rows go in batches that end after BatchSize rows, a budget of buffered
    // values, or half a second, whichever comes first: few commits on a fast
    // database, and progress twice a second on a slow one.
    void runInBatches()
    {
        const size_t valueBudget = 1000000;
        const size_t batchRows = qMax<size_t>(
            1, qMin(size_t(qMax(1, m_dest.BatchSize())), valueBudget / size_t(qMax(1, m_readCount))));
        std::vector<TImportValue> values;
        QElapsedTimer timer;
        while (!m_source->Eof()) {
            if (!m_dest.BeginBatch()) {
                runWithoutTransactions();
                return;
            }
            values.clear();
            m_heap.clear();
            m_outcomes.clear();
            timer.start();
            size_t count = 0;
            std::optional<BatchFailure> failure;
            std::exception_ptr sourceError;
            while (count < batchRows && !m_source->Eof() && (count % 64 != 0 || timer.elapsed() < 500)) {
                readRow(values);
                ++count;
                // The rows read before the source fails are still imported.
                try {
                    m_source->Next();
                } catch (...) {
                    sourceError = std::current_exception();
                }
                const Row row = values.data() + (count - 1) * size_t(m_readCount);
                failure = inBatch([&] { m_outcomes.push_back(process(row, count - 1, Writing::Grouped)); });
                if (sourceError || failure) break;
            }
            if (!failure) failure = inBatch([&] { flushGroup(); });
            std::vector<Row> rows;
            rows.reserve(count);
            for (size_t k = 0; k < count; ++k) rows.push_back(values.data() + k * size_t(m_readCount));
            if (failure) {
                m_dest.RollbackBatch();
                recover(rows, 0, count, *failure, Writing::Grouped);
            } else {
                commitAndReport(rows, 0, count);
            }
            if (sourceError) std::rethrow_exception(sourceError);
        }
    }

    void runWithoutTransactions()
    {
        std::vector<TImportValue> row;
        while (!m_source->Eof()) {
            row.clear();
            m_heap.clear();
            readRow(row);
            report(process(row.data(), 0, Writing::Alone));
            m_source->Next();
        }
    }

    // Runs a step of a batch; answers the failure that rolls the batch back.
    // Anything else rolls it back and ends the import.
    template <class F>
    std::optional<BatchFailure> inBatch(F &&step)
    {
        try {
            step();
        } catch (const BatchFailure &failure) {
            m_group.clear();
            return failure;
        } catch (...) {
            m_group.clear();
            m_dest.RollbackBatch();
            throw;
        }
        return std::nullopt;
    }

    // The batch of rows [begin, end) was rolled back when rows [first, last)
    // of it failed: the rows before them are written again as one batch, the
    // failing ones on their own (so each reports its own error; a group row
    // by row), and the rest in a new batch, which starts over from here when
    // another row fails.
    void recover(const std::vector<Row> &rows, size_t begin, size_t end, BatchFailure failure, Writing writing)
    {
        while (true) {
            // The failing rows lie inside the batch; kept so whatever happens,
            // each round ends with at least one row less to write.
            failure.first = std::clamp(failure.first, begin, end - 1);
            failure.last = std::clamp(failure.last, failure.first + 1, end);
            writeRows(rows, begin, failure.first, writing);
            const size_t failed = failure.last - failure.first;
            if (failed == 1) {
                runAlone(rows, failure.first, failure.last);
            } else if (failed / 8 > 1 && writing == Writing::Grouped) {
                // A large group is narrowed down: its rows again in groups
                // an eighth of its size, the one that fails again likewise.
                const size_t outer = m_groupCap;
                m_groupCap = failed / 8;
                try {
                    writeRows(rows, failure.first, failure.last, Writing::Grouped);
                } catch (...) {
                    m_groupCap = outer;
                    throw;
                }
                m_groupCap = outer;
            } else {
                writeRows(rows, failure.first, failure.last, Writing::InBatch);
            }
            begin = failure.last;
            if (begin >= end) return;
            if (!m_dest.BeginBatch()) {
                runAlone(rows, begin, end);
                return;
            }
            std::optional<BatchFailure> next = attempt(rows, begin, end, writing);
            if (!next) {
                commitAndReport(rows, begin, end);
                return;
            }
            m_dest.RollbackBatch();
            failure = *next;
        }
    }

    // Writes rows [begin, end) in one transaction and reports them once it
    // is committed; rows that fail now are dealt with as recover says.
    void writeRows(const std::vector<Row> &rows, size_t begin, size_t end, Writing writing)
    {
        if (begin >= end) return;
        if (!m_dest.BeginBatch()) {
            runAlone(rows, begin, end);
            return;
        }
        const std::optional<BatchFailure> failure = attempt(rows, begin, end, writing);
        if (!failure) {
            commitAndReport(rows, begin, end);
            return;
        }
        m_dest.RollbackBatch();
        recover(rows, begin, end, *failure, writing);
    }

    // Processes rows [begin, end) inside the open batch.
    std::optional<BatchFailure> attempt(const std::vector<Row> &rows, size_t begin, size_t end, Writing writing)
    {
        m_outcomes.clear();
        for (size_t k = begin; k < end; ++k)
            if (auto failure = inBatch([&] { m_outcomes.push_back(process(rows[k], k, writing)); })) return failure;
        return inBatch([&] { flushGroup(); });
    }

    void commitAndReport(const std::vector<Row> &rows, size_t begin, size_t end)
    {
        bool committed = true;
        try {
            m_dest.CommitBatch();
        } catch (const std::exception &e) {
            endIfLost(e);
            committed = false;
        }
        if (!committed) {
            // A constraint checked at commit names no row: each row alone.
            runAlone(rows, begin, end);
            return;
        }
        for (const Outcome &outcome : m_outcomes) report(outcome);
    }

    // Each row in a transaction of its own where the destination has them
    // (so no statement outlives its transaction), else as it comes.
    void runAlone(const std::vector<Row> &rows, size_t begin, size_t end)
    {
        for (size_t k = begin; k < end; ++k) {
            if (!m_dest.BeginBatch()) {
                report(process(rows[k], k, Writing::Alone));
                continue;
            }
            Outcome outcome;
            try {
                outcome = process(rows[k], k, Writing::InBatch);
                m_dest.CommitBatch();
            } catch (const BatchFailure &failure) {
                m_dest.RollbackBatch();
                outcome = failed(failure.message);
            } catch (const std::exception &e) {
                // The commit failed (and rolled back).
                endIfLost(e);
                outcome = failed(exceptionMessage(e));
            } catch (...) {
                m_dest.RollbackBatch();
                throw;
            }
            report(outcome);
        }
    }

    // Appended rows, or rows written by key, held back to be written together.
    struct Group {
        bool byKey = false;
        QList<int> fields;
        std::vector<TImportValue> values; // fields.size() per row
        int rows = 0;
        int limit = 1;
        size_t first = 0; // batch positions of the rows: [first, last)
        size_t last = 0;
        size_t outcome = 0; // index in m_outcomes of the first row's outcome
        void clear()
        {
            values.clear();
            rows = 0;
        }
    };

    void addToGroup(size_t position, bool byKey)
    {
        if (m_group.rows > 0 && (m_group.rows == m_group.limit || m_group.fields != m_fields || m_group.byKey != byKey))
            flushGroup();
        if (m_group.rows == 0) {
            m_group.byKey = byKey;
            m_group.outcome = m_outcomes.size();
            m_group.fields = m_fields;
            const int most = byKey ? m_dest.MaxUpsertRows(m_fields) : m_dest.MaxInsertRows(m_fields);
            m_group.limit = int(qMin<size_t>(m_groupCap, size_t(qMax(1, most))));
            m_group.first = position;
        }
        m_group.values.insert(m_group.values.end(), m_values.begin(), m_values.end());
        ++m_group.rows;
        m_group.last = position + 1;
    }

    void flushGroup()
    {
        if (m_group.rows == 0) return;
        try {
            if (!m_group.byKey) {
                m_dest.InsertRows(m_group.fields, m_group.values.data(), m_group.rows);
            } else {
                const int inserted = m_dest.UpsertRows(m_group.fields, m_upsertKey, m_mode == ImportMode::Overwrite,
                                                       m_group.values.data(), m_group.rows);
                // Rows skipped are not counted; which of them were does not
                // change what is reported, only how many.
                if (m_mode == ImportMode::Skip)
                    for (int r = 0; r < m_group.rows; ++r)
                        m_outcomes.at(m_group.outcome + size_t(r)).kind =
                            r < inserted ? Outcome::Counted : Outcome::NotCounted;
            }
        } catch (const std::exception &e) {
            endIfLost(e);
            const BatchFailure failure{exceptionMessage(e), m_group.first, m_group.last};
            m_group.clear();
            throw failure;
        }
        m_group.clear();
    }

    static Outcome failed(const QString &message)
    {
        Outcome outcome;
        outcome.failed = true;
        outcome.error = message;
        return outcome;
    }

    // Calls the destination; inside a batch its failure aborts the batch.
    template <class F>
    auto destination(F &&call)
    {
        if (m_writing == Writing::Alone) return call();
        try {
            return call();
        } catch (const std::exception &e) {
            endIfLost(e);
            throw BatchFailure{exceptionMessage(e), m_position, m_position + 1};
        }
    }

    void checkSourceHas(int position) const
    {
        if (position >= m_sourceFieldCount)
            throw Exception(QStringLiteral("The field list names %1 fields but the source has %2")
                                .arg(m_fieldNames.size())
                                .arg(m_sourceFieldCount));
    }

    QVariant keyValue(Row row, int key)
    {
        const int position = m_keyPositions.at(key);
        if (position < 0)
            throw Exception(QStringLiteral("Key field %1 is not in the field list").arg(m_keyNames.at(key)));
        checkSourceHas(position);
        const int field = m_destFields.at(position);
        const TImportValue &value = row[position];
        // A NULL key finds the rows whose key is NULL.
        if (value.isNull()) return QVariant();
        return m_dest.ConvertValue(field, value.toVariant());
    }

    // The fields a row assigns and their values as the destination holds
    // them, into m_fields and m_values. Null source values are not
    // assigned: an overwritten row keeps its value, an inserted one the
    // destination's default.
    void assignedValues(Row row)
    {
        m_fields.clear();
        m_values.clear();
        for (int i = 0; i < m_fieldNames.size(); ++i) {
            checkSourceHas(i);
            const TImportValue &value = row[i];
            if (value.isNull()) continue;
            const int field = m_destFields.at(i);
            const TImportValue converted = m_dest.ConvertValue(field, value, m_heap);
            const qsizetype already = m_repeatedTargets ? m_fields.indexOf(field) : -1;
            if (already >= 0) {
                m_values[size_t(already)] = converted; // the later assignment wins
            } else {
                m_fields << field;
                m_values.push_back(converted);
            }
        }
    }

    // Imports one row, the row at `position` of its batch.
    Outcome process(Row row, size_t position, Writing writing)
    {
        m_position = position;
        m_writing = writing;
        Outcome outcome;
        try {
            bool found = false;
            if (m_mode != ImportMode::Append) {
                m_keyFields.clear();
                m_keyValues.clear();
                bool nullKey = false;
                for (int key = 0; key < m_keyNames.size(); ++key) {
                    m_keyValues << keyValue(row, key);
                    m_keyFields << m_destFields.at(m_keyPositions.at(key));
                    nullKey = nullKey || varIsEmptyOrNull(m_keyValues.last());
                }
                if (writing == Writing::Grouped) {
                    // Rows written by the table's own key go many to a
                    // statement; a NULL key (which a unique key never
                    // matches) or a value that does not convert (a row
                    // found in SKIP mode is not converted) takes the way
                    // of one row, after the rows before it.
                    if (!nullKey && m_upsert && m_mode != ImportMode::Delete) {
                        bool converted = true;
                        try {
                            assignedValues(row);
                        } catch (const std::exception &) {
                            converted = false;
                        }
                        if (converted) {
                            addToGroup(position, true);
                            return outcome;
                        }
                    }
                    flushGroup();
                }
                found = destination([&] { return m_dest.Locate(m_keyFields, m_keyValues); });
                if (m_mode == ImportMode::Skip && found) {
                    outcome.kind = Outcome::NotCounted;
                    return outcome;
                }
                if (m_mode == ImportMode::Delete) {
                    // A key that is not there deletes nothing and is not counted.
                    if (!found) {
                        outcome.kind = Outcome::NotCounted;
                        return outcome;
                    }
                    destination([&] { m_dest.Delete(); });
                    outcome.kind = Outcome::CountedQuiet;
                    return outcome;
                }
            }
            assignedValues(row);
            if (m_mode == ImportMode::Overwrite && found) {
                QVariantList values;
                for (const TImportValue &v : m_values) values << v.toVariant();
                destination([&] { m_dest.Update(m_fields, values); });
            } else if (m_mode == ImportMode::Append && writing == Writing::Grouped) {
                addToGroup(position, false);
            } else {
                destination([&] { m_dest.InsertRows(m_fields, m_values.data(), 1); });
            }
        } catch (const BatchFailure &) {
            throw;
        } catch (const std::exception &e) {
            endIfLost(e);
            return failed(exceptionMessage(e));
        }
        return outcome;
    }

    void report(const Outcome &outcome)
    {
        if (outcome.failed && m_onError) m_onError(outcome.error);
        if (outcome.kind == Outcome::NotCounted) return;
        ++m_counter;
        if (!outcome.failed) ++m_copied;
        if (outcome.kind == Outcome::CountedQuiet) return;
        // A source that cannot tell its record count gets no progress.
        if (OnImportProgress && m_recordCount > 0)
            OnImportProgress(int(roundHalfEven(qMin(1.0, double(m_counter) / double(m_recordCount)) * 100.0)));
    }

    TConnection &m_connection;
    TDataSet *m_source;
    TImportDestination &m_dest;
    QStringList m_fieldNames;
    QStringList m_keyNames;
    QList<int> m_destFields;   // per field-list item: destination field
    QList<int> m_keyPositions; // per key: its position in the field list, -1 when absent
    bool m_repeatedTargets = false;
    bool m_upsert = false; // SKIP and OVERWRITE rows go to the destination many at a time
    QList<int> m_upsertKey;
    ImportMode m_mode = ImportMode::Append;
    int m_sourceFieldCount = 0;
    int m_readCount = 0;
    int m_recordCount = 0;
    int m_counter = 0;
    int m_copied = 0; // rows counted that did not fail
    TOnImportRecordError m_onError;
    // Buffers reused from row to row.
    QList<int> m_fields, m_keyFields;
    std::vector<TImportValue> m_values;
    QVariantList m_keyValues;
    std::vector<TStoredValue> m_stored;  // a source row as its store holds it
    std::vector<QVariant> m_fieldValues; // a source row as its fields read it
    // Holds the texts and the other values of the rows of a batch.
    TImportValueHeap m_heap;
    std::vector<int> m_sourceTypes; // per source field read: its storage type
    std::vector<Outcome> m_outcomes;
    Group m_group;
    size_t m_position = 0; // of the row being processed, in its batch
    size_t m_groupCap = size_t(-1); // rows a group may hold while a failed group is narrowed down
    Writing m_writing = Writing::Alone;
};

} // namespace

int TConnection::ImportDataset(TDataSet *Source, TImportDestination &Dest, const QString &Fields,
                               const QString &KeyFields, const QString &Mode)
{
    if (!Source) throw Exception(QStringLiteral("No source dataset to import"));
    return ImportRun(*this, Source, Dest, Fields, KeyFields, Mode).execute();
}
