// The import loop: copies the rows of a source dataset into a destination
// table, appending, skipping or overwriting rows found by key, or deleting
// them.
//
// Each row stands on its own: a row that fails leaves no change behind, its
// message goes to OnImportRecordError, it is counted, and the next row is
// imported. While the user has no transaction open, rows are written in
// batches, each in one transaction of the loop's own (a commit per row would
// make large imports crawl). When a statement of a batch fails, the batch is
// rolled back, the rows before the failing one are written again as one
// batch, the failing row alone (so its error is reported), and the loop goes
// on after it. Counts, error messages and progress are reported once a row's
// batch is committed, in row order, so they describe what was kept. Inside a
// transaction the user opened, each row is confined by a savepoint and that
// transaction is never committed or rolled back here. An exception from a
// hook (a cancel) ends the loop and reaches the caller; the rows of the batch
// it was reported from stay committed.

#include <QElapsedTimer>
#include <vector>

#include "ImportDestination.h"
#include "VandrelDatabaseConnection.h"
#include "dataset/DataSet.h"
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

// A statement failed inside a batch: the batch must be rolled back.
struct BatchFailure {
    QString message;
};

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

        for (const QString &name : m_fieldNames) {
            const int field = m_dest.FieldIndex(name);
            if (field >= 0 && m_destFields.contains(field)) m_repeatedTargets = true;
            m_destFields << field;
        }
        for (const QString &key : m_keyNames) {
            int position = -1;
            for (int i = 0; i < m_fieldNames.size() && position < 0; ++i)
                if (m_fieldNames.at(i).compare(key, Qt::CaseInsensitive) == 0) position = i;
            m_keyPositions << position;
        }
        m_sourceFieldCount = m_source->FieldCount();
        m_readCount = int(qMin<qsizetype>(m_fieldNames.size(), m_sourceFieldCount));
        m_recordCount = m_source->RecordCount();
        m_onError = m_connection.OnImportRecordError();
    }

    int execute()
    {
        // Nobody watches the source while it is copied: spare the views'
        // signals on every row.
        m_source->DisableControls();
        try {
            if (m_connection.InTransaction())
                runInUserTransaction();
            else
                runInBatches();
        } catch (...) {
            m_source->EnableControls();
            throw;
        }
        m_source->EnableControls();
        return m_counter;
    }

private:
    // The values of the listed source fields of one row, in field-list order.
    using Row = const QVariant *;

    // Appends the current source row's values to rows.
    void readRow(std::vector<QVariant> &rows) const
    {
        const TFields &fields = m_source->Fields();
        for (int i = 0; i < m_readCount; ++i) rows.push_back(fields[i]->Value());
    }

    void runInUserTransaction()
    {
        std::vector<QVariant> row;
        while (!m_source->Eof()) {
            row.clear();
            readRow(row);
            m_dest.BeginRow();
            Outcome outcome;
            try {
                outcome = process(row.data(), false);
            } catch (...) {
                m_dest.EndRow(false);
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
        std::vector<QVariant> values;
        QElapsedTimer timer;
        while (!m_source->Eof()) {
            if (!m_dest.BeginBatch()) {
                runWithoutTransactions();
                return;
            }
            values.clear();
            m_outcomes.clear();
            timer.start();
            size_t count = 0;
            size_t failedAt = SIZE_MAX;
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
                try {
                    m_outcomes.push_back(process(values.data() + (count - 1) * size_t(m_readCount), true));
                } catch (const BatchFailure &) {
                    failedAt = count - 1;
                } catch (...) {
                    m_dest.RollbackBatch();
                    throw;
                }
                if (sourceError || failedAt != SIZE_MAX) break;
            }
            std::vector<Row> rows;
            rows.reserve(count);
            for (size_t k = 0; k < count; ++k) rows.push_back(values.data() + k * size_t(m_readCount));
            if (failedAt != SIZE_MAX) {
                // Post the rows before the failing one again and report the
                // failing one on its own; the next batch goes on after it.
                m_dest.RollbackBatch();
                if (failedAt > 0 && !tryBatch(rows, 0, failedAt)) runAlone(rows, 0, failedAt);
                runAlone(rows, failedAt, failedAt + 1);
            } else {
                bool committed = true;
                try {
                    m_dest.CommitBatch();
                } catch (const std::exception &) {
                    committed = false;
                }
                if (committed) {
                    for (const Outcome &outcome : m_outcomes) report(outcome);
                } else {
                    runAlone(rows, 0, count);
                }
            }
            if (sourceError) std::rethrow_exception(sourceError);
        }
    }

    void runWithoutTransactions()
    {
        std::vector<QVariant> row;
        while (!m_source->Eof()) {
            row.clear();
            readRow(row);
            report(process(row.data(), false));
            m_source->Next();
        }
    }

    // Writes rows [begin, end) again in one transaction and reports them;
    // false, with the transaction rolled back, when any of them fails now.
    bool tryBatch(const std::vector<Row> &rows, size_t begin, size_t end)
    {
        if (!m_dest.BeginBatch()) return false;
        m_outcomes.clear();
        for (size_t k = begin; k < end; ++k) {
            try {
                m_outcomes.push_back(process(rows[k], true));
            } catch (const BatchFailure &) {
                m_dest.RollbackBatch();
                return false;
            } catch (...) {
                m_dest.RollbackBatch();
                throw;
            }
        }
        try {
            m_dest.CommitBatch();
        } catch (const std::exception &) {
            return false;
        }
        for (const Outcome &outcome : m_outcomes) report(outcome);
        return true;
    }

    // Each row in a transaction of its own where the destination has them
    // (so no statement outlives its transaction), else as it comes.
    void runAlone(const std::vector<Row> &rows, size_t begin, size_t end)
    {
        for (size_t k = begin; k < end; ++k) {
            if (!m_dest.BeginBatch()) {
                report(process(rows[k], false));
                continue;
            }
            Outcome outcome;
            try {
                outcome = process(rows[k], true);
                m_dest.CommitBatch();
            } catch (const BatchFailure &failure) {
                m_dest.RollbackBatch();
                outcome = failed(failure.message);
            } catch (const std::exception &e) {
                // The commit failed (and rolled back).
                outcome = failed(exceptionMessage(e));
            } catch (...) {
                m_dest.RollbackBatch();
                throw;
            }
            report(outcome);
        }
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
    auto destination(bool inBatch, F &&call)
    {
        if (!inBatch) return call();
        try {
            return call();
        } catch (const std::exception &e) {
            throw BatchFailure{exceptionMessage(e)};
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
        if (field < 0) throw Exception(QStringLiteral("Field '%1' not found").arg(m_fieldNames.at(position)));
        const QVariant &value = row[position];
        if (varIsEmptyOrNull(value))
            throw Exception(QStringLiteral("Key field %1 is NULL").arg(m_keyNames.at(key)));
        return m_dest.ConvertValue(field, value);
    }

    Outcome process(Row row, bool inBatch)
    {
        Outcome outcome;
        try {
            bool found = false;
            if (m_mode != ImportMode::Append) {
                m_keyFields.clear();
                m_keyValues.clear();
                for (int key = 0; key < m_keyNames.size(); ++key) {
                    m_keyValues << keyValue(row, key);
                    m_keyFields << m_destFields.at(m_keyPositions.at(key));
                }
                found = destination(inBatch, [&] { return m_dest.Locate(m_keyFields, m_keyValues); });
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
                    destination(inBatch, [&] { m_dest.Delete(); });
                    outcome.kind = Outcome::CountedQuiet;
                    return outcome;
                }
            }
            // Null source values are not assigned: an overwritten row keeps
            // its value, an inserted one the destination's default.
            m_fields.clear();
            m_values.clear();
            for (int i = 0; i < m_fieldNames.size(); ++i) {
                checkSourceHas(i);
                const QVariant &value = row[i];
                if (varIsEmptyOrNull(value)) continue;
                const int field = m_destFields.at(i);
                if (field < 0) throw Exception(QStringLiteral("Field '%1' not found").arg(m_fieldNames.at(i)));
                QVariant converted = m_dest.ConvertValue(field, value);
                const qsizetype already = m_repeatedTargets ? m_fields.indexOf(field) : -1;
                if (already >= 0) {
                    m_values[already] = std::move(converted); // the later assignment wins
                } else {
                    m_fields << field;
                    m_values << std::move(converted);
                }
            }
            if (m_mode == ImportMode::Overwrite && found)
                destination(inBatch, [&] { m_dest.Update(m_fields, m_values); });
            else
                destination(inBatch, [&] { m_dest.Insert(m_fields, m_values); });
        } catch (const BatchFailure &) {
            throw;
        } catch (const std::exception &e) {
            return failed(exceptionMessage(e));
        }
        return outcome;
    }

    void report(const Outcome &outcome)
    {
        if (outcome.failed && m_onError) m_onError(outcome.error);
        if (outcome.kind == Outcome::NotCounted) return;
        ++m_counter;
        if (outcome.kind == Outcome::CountedQuiet) return;
        // A source that cannot tell its record count gets no progress.
        if (OnImportProgress && m_recordCount > 0)
            OnImportProgress(int(roundHalfEven(double(m_counter) / double(m_recordCount) * 100.0)));
    }

    TConnection &m_connection;
    TDataSet *m_source;
    TImportDestination &m_dest;
    QStringList m_fieldNames;
    QStringList m_keyNames;
    QList<int> m_destFields;   // per field-list item: destination field, -1 when unknown
    QList<int> m_keyPositions; // per key: its position in the field list, -1 when absent
    bool m_repeatedTargets = false;
    ImportMode m_mode = ImportMode::Append;
    int m_sourceFieldCount = 0;
    int m_readCount = 0;
    int m_recordCount = 0;
    int m_counter = 0;
    TOnImportRecordError m_onError;
    // Buffers reused from row to row.
    QList<int> m_fields, m_keyFields;
    QVariantList m_values, m_keyValues;
    std::vector<Outcome> m_outcomes;
};

} // namespace

int TConnection::ImportDataset(TDataSet *Source, TImportDestination &Dest, const QString &Fields,
                               const QString &KeyFields, const QString &Mode)
{
    if (!Source) throw Exception(QStringLiteral("No source dataset to import"));
    return ImportRun(*this, Source, Dest, Fields, KeyFields, Mode).execute();
}
