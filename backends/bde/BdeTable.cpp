/*
 * Runs a dataset over one table file whose rows refer to the file's records through the format
 * object and carry changed values in a separate list of edits. A value is taken from the row's
 * edit when it holds that field, else decoded from the file by the format. Inserts, updates and
 * deletes change only the rows and edits, and with SaveEachPost commit writes the file at once,
 * undoing the change when the write fails. SaveTable checks the file's stamp, lets the format
 * assign and write values, then points every row at its new record with no edits left.
 */
#include "BdeTable.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <optional>

#include "Variant.h"
#include "qvDBFilter.h"

TBdeTableFormat::~TBdeTableFormat() = default;

// Inserts store every field in order, so for a new row the value sits at its field's index; other
// edits are searched by field.
const QVariant *TBdeEdit::find(int field) const
{
    // A new row's values stand at their fields' places.
    if (size_t(field) < values.size() && values[size_t(field)].first == field) return &values[size_t(field)].second;
    const auto it = std::lower_bound(values.cbegin(), values.cend(), field, [](const auto &v, int f) { return v.first < f; });
    return it != values.cend() && it->first == field ? &it->second : nullptr;
}

// Inserting at the lower bound keeps values ordered by field, which find's binary search needs; a
// field given twice keeps only the last value.
void TBdeEdit::set(int field, const QVariant &value)
{
    const auto it = std::lower_bound(values.begin(), values.end(), field, [](const auto &v, int f) { return v.first < f; });
    if (it != values.end() && it->first == field) it->second = value;
    else values.insert(it, {field, value});
}

// A row with no origin and no value for the field reads as a null QVariant.
QVariant TBdeRows::value(size_t i, int field, const TBdeTableFormat &format) const
{
    const TBdeRow &row = rows[i];
    if (row.edit >= 0)
        if (const QVariant *v = edits[size_t(row.edit)].find(field)) return *v;
    return row.origin >= 0 ? format.Value(row.origin, field) : QVariant();
}

bool TBdeRows::given(size_t i, int field) const
{
    const TBdeEdit *e = edit(i);
    // A new row counts every field as given, even one its edit lacks.
    return rows[i].origin < 0 || (e && e->find(field));
}

QString TBdeTableFormat::ReadOnlyReason(const QString &path) const
{
    return QStringLiteral("%1 holds memo or blob fields, which cannot be written here: the table is read-only.").arg(path);
}

void BdeCannotRead(const QString &path, const QString &why)
{
    throw EDatabaseError(QStringLiteral("Cannot read %1: %2").arg(path, why));
}

void BdeValueDoesNotFit(const QString &path, const QString &field, size_t row, const QString &why)
{
    throw EDatabaseError(
        QStringLiteral("Cannot write %1: the value of %2 in row %3 does not fit: %4.").arg(path, field).arg(row).arg(why));
}

std::unique_ptr<TBdeTableFormat> NewParadoxFormat();
std::unique_ptr<TBdeTableFormat> NewDbfFormat();

// Suffixes other than db and dbf give nullptr, which the caller must check.
std::unique_ptr<TBdeTableFormat> TBdeTableFormat::ForFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("db")) return NewParadoxFormat();
    if (suffix == QLatin1String("dbf")) return NewDbfFormat();
    return nullptr;
}

TBdeTable::TBdeTable(std::unique_ptr<TBdeTableFormat> format, const QString &fileName, TComponent *owner)
    : TDataSet(owner), m_format(std::move(format)), m_fileName(fileName), m_filter(std::make_unique<TqvDBFilter>(this))
{
    // A value is stored as given or refused: 1.5 is not put into an
    // integer field as 2.
    SetExactNumbers(true);
}

TBdeTable::~TBdeTable() { Close(); }

bool TBdeTable::FileChanged() const
{
    // A file that was deleted also counts as changed.
    const FileStamp now = FileStamp::of(m_fileName);
    return !now.exists() || now != m_stamp;
}

namespace {

// Names that repeat (ignoring letter case) get "_2", "_3"...: a field that
// cannot be named cannot be read by SQL.
void makeNamesUnique(TFieldDefs &defs)
{
    // seen holds every name of the file, so a generated suffix never takes a later field's own
    // name. For "A", "a", "A_2": "a" tries "a_2", which "A_2" holds, and becomes "a_3"; "A_2" then
    // keeps its name.
    QSet<QString> seen;
    for (int i = 0; i < defs.Count(); ++i) seen.insert(defs[i].Name.toLower());
    QSet<QString> taken;
    for (int i = 0; i < defs.Count(); ++i) {
        QString &name = defs.Items(i).Name;
        if (!taken.contains(name.toLower())) {
            taken.insert(name.toLower());
            continue;
        }
        QString unique;
        for (int n = 2; unique.isEmpty() || seen.contains(unique.toLower()); ++n) unique = name + QStringLiteral("_%1").arg(n);
        name = unique;
        seen.insert(unique.toLower());
        taken.insert(unique.toLower());
    }
}

} // namespace

void TBdeTable::readFile()
{
    const QFileInfo info(m_fileName);
    // Opening a pipe or a device would wait for its writer forever.
    if (info.exists() && !info.isFile()) BdeCannotRead(m_fileName, QStringLiteral("it is not a regular file."));
    // Noted before the reading: a write meanwhile then counts as a change.
    const FileStamp stamp = FileStamp::of(m_fileName);
    // Read fills locals: when it raises, the dataset's field defs, rows, read-only flag and stamp
    // stay as they were.
    TFieldDefs defs;
    TBdeRows rows;
    bool readOnly = false;
    m_format->Read(m_fileName, defs, rows, readOnly);
    makeNamesUnique(defs);
    FieldDefs() = defs;
    m_rows = std::move(rows);
    // The count of rows the file holds, which changed() compares against to see deletions.
    m_fileRows = m_rows.size();
    m_readOnly = readOnly;
    m_stamp = stamp;
}

void TBdeTable::InternalOpen()
{
    readFile();
    // The filter names the fields of this opening.
    m_filter->SetOptions(FilterOptions());
    m_filter->SetFilter(Filter());
}

void TBdeTable::InternalClose() { m_rows = TBdeRows(); }

QVariant TBdeTable::InternalValue(int record, int fieldIndex) const
{
    // A field index beyond the field defs reads as null.
    return fieldIndex < FieldDefs().Count() ? m_rows.value(size_t(record), fieldIndex, *m_format) : QVariant();
}

bool TBdeTable::EngineCell(int record, int fieldIndex, TSqlEngineCell &cell) const
{
    if (record < 0 || size_t(record) >= m_rows.size() || fieldIndex >= FieldDefs().Count()) return false;
    const TBdeRow &row = m_rows.rows[size_t(record)];
    // False for a new row, a field changed since reading, or a field the format's Cell declines.
    return row.origin >= 0 && !m_rows.given(size_t(record), fieldIndex) && m_format->Cell(row.origin, fieldIndex, cell);
}

void TBdeTable::CheckCanModify() const
{
    // The format's reason is raised before the dataset's own checks.
    if (m_readOnly) DatabaseError(m_format->ReadOnlyReason(m_fileName));
    TDataSet::CheckCanModify();
}

void TBdeTable::commit(const std::function<void()> &undo)
{
    // Without SaveEachPost, changes stay in memory until SaveTable, and undo is never called.
    if (!m_saveEachPost) return;
    try {
        SaveTable();
    } catch (...) {
        // The memory is put back as before the change, so rows and file agree, and the error goes
        // on to the caller.
        undo();
        throw;
    }
}

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null and empty values are equal to each other and to nothing else.
    const bool aNull = varIsEmptyOrNull(a), bNull = varIsEmptyOrNull(b);
    if (aNull || bNull) return aNull == bNull;
    return a == b;
}

} // namespace

void TBdeTable::InternalUpdate(int record, TRecordBuffer &buffer)
{
    TBdeRow &row = m_rows.rows[size_t(record)];
    const int count = FieldDefs().Count();
    // Only assigned fields whose value differs from the current one count; an update that changes
    // nothing returns below without an edit or a write.
    QBitArray changed(count);
    for (int i = 0; i < buffer.values.size() && i < count; ++i)
        if (buffer.assigned.testBit(i) && !sameValue(m_rows.value(size_t(record), i, *m_format), buffer.values[i]))
            changed.setBit(i);
    if (changed.count(true) == 0) return;
    // The format checks only rows from the file; a new row has no record a change could leave
    // stale.
    if (row.origin >= 0) m_format->CheckUpdate(changed);
    // The row and its former edit are copied for the undo.
    const TBdeRow was = row;
    std::optional<TBdeEdit> before;
    if (row.edit >= 0) {
        before = m_rows.edits[size_t(row.edit)];
    } else {
        // The changed values apart from the file from now on.
        row.edit = int(m_rows.edits.size());
        // The new edit is the last one, which the undo's pop_back relies on.
        m_rows.edits.emplace_back();
    }
    TBdeEdit &edit = m_rows.edits[size_t(row.edit)];
    for (int i = 0; i < count; ++i)
        if (changed.testBit(i)) edit.set(i, varIsEmptyOrNull(buffer.values[i]) ? QVariant() : buffer.values[i]);
    commit([this, record, was, &before] {
        // The former edit is put back, or the appended one dropped, and the row gets its former
        // edit index.
        if (before) m_rows.edits[size_t(was.edit)] = *before;
        else m_rows.edits.pop_back();
        m_rows.rows[size_t(record)] = was;
    });
}

int TBdeTable::InternalInsert(int before, TRecordBuffer &buffer)
{
    // Checked before anything changes, so a refusal leaves the rows untouched.
    m_format->CheckInsert();
    TBdeEdit edit;
    const int count = FieldDefs().Count();
    edit.values.reserve(size_t(count));
    // Fields missing from the buffer get a null value, so the edit holds every field at its index.
    for (int i = 0; i < count; ++i) {
        const QVariant v = buffer.values.value(i);
        edit.values.emplace_back(i, varIsEmptyOrNull(v) ? QVariant() : v);
    }
    // The new row has no record in the file, and its edit is the one appended next.
    m_rows.rows.insert(m_rows.rows.begin() + before, TBdeRow{-1, int(m_rows.edits.size())});
    m_rows.edits.push_back(std::move(edit));
    commit([this, before] {
        m_rows.rows.erase(m_rows.rows.begin() + before);
        m_rows.edits.pop_back();
    });
    return before;
}

void TBdeTable::InternalDelete(int record) { InternalDeleteRecords({record}); }

void TBdeTable::InternalDeleteRecords(const std::vector<int> &records)
{
    // Raises on the first deleted row from the file that the format refuses; new rows are not
    // checked.
    for (int record : records)
        if (m_rows.rows[size_t(record)].origin >= 0) m_format->CheckDelete();
    std::vector<TBdeRow> was;
    // The rows are copied only when commit may need to put them back.
    if (m_saveEachPost) was = m_rows.rows;
    // One pass over the rows (records is sorted): erasing them one by one
    // would move the rows after each. The values of a deleted row that was
    // changed stay among the edits until the next write.
    std::vector<TBdeRow> &rows = m_rows.rows;
    size_t kept = 0;
    auto gone = records.cbegin();
    for (size_t i = 0; i < rows.size(); ++i) {
        // This needs records in ascending order.
        if (gone != records.cend() && size_t(*gone) == i) {
            ++gone;
            continue;
        }
        rows[kept++] = rows[i];
    }
    rows.resize(kept);
    // The edits were not touched, so the restored rows' edit indexes still hold.
    commit([this, &was] { m_rows.rows = std::move(was); });
}

bool TBdeTable::changed() const
{
    size_t fromFile = 0;
    for (const TBdeRow &row : m_rows.rows) {
        if (row.origin < 0 || row.edit >= 0) return true;
        ++fromFile;
    }
    // With no new or changed row, a deletion shows as a smaller count: 10 rows read, 1 deleted
    // gives 9.
    return fromFile != m_fileRows;
}

std::function<void()> TBdeTable::Snapshot()
{
    // The rows are the records of the file and the edits apart: a copy of
    // the record numbers, not of the values.
    auto saved = std::make_shared<TBdeRows>(m_rows);
    return [this, saved, saves = m_saves] {
        // Rows saved since stand for records of the file as it was: the
        // file as it is now is what the table holds.
        if (m_saves != saves) readFile();
        else m_rows = *saved;
        Resync();
    };
}

void TBdeTable::SaveTable()
{
    // Nothing to write keeps the file as it is, its date of change too.
    if (!changed()) return;
    // A read-only table raises its format's reason here.
    if (m_readOnly) CheckCanModify();
    if (FileChanged())
        throw EDatabaseError(QStringLiteral("%1 was changed since it was read: refresh the table and make the change "
                                            "again.")
                                 .arg(m_fileName));
    std::vector<int> origins;
    // Values the file assigns itself are given before Save, so they are written.
    m_format->AssignValues(m_fileName, m_rows);
    m_format->Save(m_fileName, FieldDefs(), m_rows, origins);
    ++m_saves;
    // Each row now refers to its record in the new file, and its values are read from there.
    for (size_t i = 0; i < m_rows.size(); ++i) m_rows.rows[i] = TBdeRow{origins[i], -1};
    m_rows.edits.clear();
    m_fileRows = m_rows.size();
    // The stamp is taken after the write, so the table's own write is not seen as a change by
    // someone else.
    m_stamp = FileStamp::of(m_fileName);
}

// A text filter or an OnFilterRecord handler counts only while Filtered.
bool TBdeTable::HasRecordFilter() const { return Filtered() && (!Filter().isEmpty() || HasOnFilterRecord()); }

bool TBdeTable::RecordAccepted(int record)
{
    bool accepted = m_filter->Evaluate();
    // With a handler, a record must pass both the text filter and the handler.
    if (HasOnFilterRecord()) accepted = accepted && TDataSet::RecordAccepted(record);
    return accepted;
}

void TBdeTable::SetFilter(const QString &filter)
{
    if (filter == Filter()) return;
    // The base stores the text first; the filter is then rebuilt with the current options, and an
    // open filtered dataset shows the new rows from the first.
    TDataSet::SetFilter(filter);
    m_filter->SetOptions(FilterOptions());
    m_filter->SetFilter(filter);
    if (Active() && Filtered()) {
        Resync();
        First();
    }
}

void TBdeTable::SetFilterOptions(TFilterOptions options)
{
    if (options == FilterOptions()) return;
    // The filter is rebuilt with the present text under the new options before the base stores
    // them.
    m_filter->SetOptions(options);
    m_filter->SetFilter(Filter());
    TDataSet::SetFilterOptions(options);
}
