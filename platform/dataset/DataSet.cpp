/*
 * Implements a record cursor over storage that subclasses supply through the Internal hooks: field
 * definitions become TField objects that read and write through the dataset, and visible rows map
 * to stored records fetched on demand. m_state selects where values come from: the record under
 * the cursor when browsing, the edit buffer while editing or inserting, the record under test
 * while filtering. Open comes first; Edit, Insert or Append start a change that Post stores or
 * Cancel drops. Bookmarks use ids that survive inserts and deletes, and signals pass through
 * notify.
 */
#include "dataset/DataSet.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <charconv>

#include "AtomicFile.h"
#include "Conversions.h"
#include "FormatSettings.h"

// ---------------------------------------------------------------------------
// TFieldDefs

const TFieldDef &TFieldDefs::Items(int index) const
{
    // Checked here so a bad index raises an EListError the caller can catch.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_defs.at(index);
}

TFieldDef &TFieldDefs::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_defs[index];
}

// Precision keeps the TFieldDef default. The returned reference points into m_defs, so a later Add
// that grows the list can invalidate it.
TFieldDef &TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    m_defs.append(def);
    return m_defs.last();
}

// Names match case-insensitively, so "ID" and "id" find the same definition; with duplicates the
// first wins, and -1 means none.
int TFieldDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs.at(i).Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Compares name (case-sensitively, unlike IndexOf), type, size and precision position by position;
// Required is not compared. Refresh uses this to decide whether the TField objects must be
// rebuilt.
bool TFieldDefs::operator==(const TFieldDefs &o) const
{
    if (m_defs.size() != o.m_defs.size()) return false;
    for (int i = 0; i < m_defs.size(); ++i) {
        const TFieldDef &a = m_defs.at(i), &b = o.m_defs.at(i);
        if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size || a.Precision != b.Precision)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TField

TField::TField(TDataSet *dataSet, const TFieldDef &def, int index)
    : TPersistent(dataSet), m_dataSet(dataSet), m_def(def), m_index(index)
{
    setObjectName(def.Name);
}

TField::~TField() = default;

// Width in characters by type: fixed counts for numbers and dates (19 fits "2024-01-01 10:00:00"),
// the declared size for non-blob text, 20 for text with no size, 10 for anything else.
int TField::DisplayWidth() const
{
    switch (m_def.DataType) {
    case ftBoolean: return 5;
    case ftSmallint: case ftWord: case ftShortint: case ftByte: return 6;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: case ftLongWord: return 20;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: return 15;
    case ftDate: return 10;
    case ftTime: return 10;
    case ftDateTime: case ftTimeStamp: return 19;
    default:
        if (IsTextFieldType(m_def.DataType) && !IsBlob()) return m_def.Size > 0 ? m_def.Size : 20;
        return 10;
    }
}

// Reads through the dataset, so the answer follows the state: the edit buffer while editing, the
// stored record otherwise.
bool TField::IsNull() const { return varIsEmptyOrNull(m_dataSet->fieldValue(this)); }

QVariant TField::Value() const
{
    // Returned as is (moved), not through a conditional that copies it.
    QVariant v = m_dataSet->fieldValue(this);
    // Empty and null both come back as varNull(), so callers see one kind of missing value.
    if (varIsEmptyOrNull(v)) return varNull();
    return v;
}

void TField::SetValue(const QVariant &value) { m_dataSet->setFieldValue(this, value); }

QVariant TField::OldValue() const
{
    QVariant v = m_dataSet->fieldOldValue(this);
    if (varIsEmptyOrNull(v)) return varNull();
    return v;
}

QString TField::AsString() const { return VariantAsString(m_dataSet->fieldValue(this)); }
void TField::SetAsString(const QString &text)
{
    // An empty text clears every non-text field, as typing nothing into a
    // grid cell does.
    if (text.isEmpty() && !IsTextFieldType(m_def.DataType)) SetValue(QVariant());
    else SetValue(text);
}
qint32 TField::AsInteger() const { return VariantAsInteger(m_dataSet->fieldValue(this), m_def.Name); }
void TField::SetAsInteger(qint32 value) { SetValue(value); }
qint64 TField::AsLargeInt() const { return VariantAsLargeInt(m_dataSet->fieldValue(this), m_def.Name); }
void TField::SetAsLargeInt(qint64 value) { SetValue(value); }
double TField::AsFloat() const { return VariantAsFloat(m_dataSet->fieldValue(this), m_def.Name); }
void TField::SetAsFloat(double value) { SetValue(value); }
Currency TField::AsCurrency() const { return VariantAsCurrency(m_dataSet->fieldValue(this), m_def.Name); }
void TField::SetAsCurrency(Currency value) { SetValue(QVariant::fromValue(value)); }
bool TField::AsBoolean() const { return VariantAsBoolean(m_dataSet->fieldValue(this), m_def.Name); }
void TField::SetAsBoolean(bool value) { SetValue(value); }
QDateTime TField::AsDateTime() const { return VariantAsDateTime(m_dataSet->fieldValue(this), m_def.Name); }
// An invalid date-time clears the field.
void TField::SetAsDateTime(const QDateTime &value) { SetValue(value.isValid() ? QVariant(value) : QVariant()); }
QByteArray TField::AsBytes() const { return VariantAsBytes(m_dataSet->fieldValue(this)); }
void TField::SetAsBytes(const QByteArray &value)
{
    // Bytes written into a text field are decoded as UTF-8.
    if (IsTextFieldType(m_def.DataType)) SetValue(QString::fromUtf8(value));
    else SetValue(value);
}

// Null gives empty text and any field stored as QByteArray shows "(BLOB)"; FMTBcd text swaps '.'
// for the current decimal separator, so "12.50" shows as "12,50" where the separator is a comma.
QString TField::FormatValue(const QVariant &value) const
{
    if (varIsEmptyOrNull(value)) return QString();
    if (FieldStorageType(m_def.DataType) == QMetaType::fromType<QByteArray>()) return QStringLiteral("(BLOB)");
    if (m_def.DataType == ftFMTBcd) {
        QString text = VariantAsString(value);
        const QChar sep = FormatSettings::current().decimalSeparator;
        if (sep != QLatin1Char('.')) text.replace(QLatin1Char('.'), sep);
        return text;
    }
    return VariantAsString(value);
}

// Writes a stored value as UTF-8 without building a QVariant; buffer must hold StoredTextRoom
// bytes, and text may point into buffer or into the store. Returns false where the caller must
// take the QVariant path: Other kinds, FMTBcd text holding '.' under another separator, or invalid
// UTF-8.
bool TField::FormatStored(const TStoredValue &value, char *buffer, QByteArrayView &text) const
{
    switch (value.kind) {
    case TStoredValue::Null:
        text = {};
        return true;
    case TStoredValue::Int:
        // Booleans print True or False; other integers go through to_chars in decimal.
        if (m_def.DataType == ftBoolean) text = value.i ? QByteArrayView("True") : QByteArrayView("False");
        else text = QByteArrayView(buffer, std::to_chars(buffer, buffer + StoredTextRoom, value.i).ptr - buffer);
        return true;
    case TStoredValue::Double:
        // FloatToUtf8 returns the count of bytes it wrote into buffer.
        text = QByteArrayView(buffer, FloatToUtf8(value.d, buffer));
        return true;
    case TStoredValue::Text: {
        const QByteArrayView stored(value.data, value.size);
        if (m_def.DataType == ftFMTBcd && FormatSettings::current().decimalSeparator != QLatin1Char('.')
            && stored.contains('.'))
            return false;
        // QString would mend invalid UTF-8; that text goes the long way.
        if (!stored.isValidUtf8()) return false;
        text = stored;
        return true;
    }
    case TStoredValue::Bytes:
        text = QByteArrayView("(BLOB)");
        return true;
    case TStoredValue::Other:
        break;
    }
    return false;
}

QVariant TField::ConvertValue(const QVariant &value) const
{
    return ConvertFieldValue(value, m_def.DataType, m_def.Name);
}

// The whole file is read at once and goes through SetAsBytes, so a text field decodes it as UTF-8;
// like any SetValue it needs edit or insert mode.
void TField::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    SetAsBytes(file.readAll());
}

void TField::SaveToFile(const QString &path) const { writeFileAtomically(path, AsBytes()); }

// ---------------------------------------------------------------------------
// TFields

TField *TFields::Fields(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields.at(index);
}

// First field whose name matches case-insensitively, or nullptr.
TField *TFields::FindField(const QString &name) const
{
    for (TField *f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

// The message carries the dataset name copied in createFields.
TField *TFields::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name)) return f;
    const QString message = QStringLiteral("Field '%1' not found").arg(name);
    throw EDatabaseError(m_dataSetName.isEmpty() ? message : m_dataSetName + QStringLiteral(": ") + message);
}

// ---------------------------------------------------------------------------
// TDataSet

struct TDataSet::LocateIndex {
    QString spec; // key fields and options it was built for
    // The key fields in order; a record's key joins their keyPart texts.
    QList<TField *> fields;
    bool caseInsensitive = false;
    QHash<QString, std::vector<qint64>> ids; // key text -> bookmark ids
};

namespace {
// Rows read at a time when a view or the cursor needs more.
constexpr int kFetchStep = 256;
} // namespace

TDataSet::TDataSet(TComponent *owner) : TComponent(owner) {}

TDataSet::~TDataSet()
{
    // The subclass has closed its storage (its destructor calls Close); what
    // is left are the fields, which are our children.
    destroyFields();
}

// Always throws; prefixes the dataset's name when it has one, as in "Orders: Record not found".
void TDataSet::DatabaseError(const QString &message) const
{
    throw EDatabaseError(Name().isEmpty() ? message : Name() + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const
{
    if (!Active()) DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBidirectional() const
{
    if (m_uniDirectional) DatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

// The direction can only change while the dataset is closed.
void TDataSet::SetUniDirectional(bool value)
{
    if (Active()) DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_uniDirectional = value;
}

// stateChanged goes out only on an actual change.
void TDataSet::setState(TDataSetState state)
{
    if (m_state == state) return;
    m_state = state;
    emit stateChanged(state);
}

// While DisableControls is in effect the signal is dropped and only remembered as a pending
// change; EnableControls then emits one dataSetChanged in place of all of them.
void TDataSet::notify(const std::function<void()> &signal)
{
    if (m_disableCount > 0) m_pendingChange = true;
    else signal();
}

void TDataSet::DisableControls() { ++m_disableCount; }

void TDataSet::EnableControls()
{
    // Extra calls past the matching DisableControls are ignored; only the call that brings the
    // count to zero sends the collected change.
    if (m_disableCount == 0) return;
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        emit dataSetChanged();
    }
}

// Rebuilds one TField per definition with its position as index, so field i addresses column i of
// the storage and slot i of the edit buffer.
void TDataSet::createFields()
{
    destroyFields();
    m_fields.m_dataSetName = Name();
    for (int i = 0; i < m_fieldDefs.Count(); ++i) m_fields.m_fields.append(new TField(this, m_fieldDefs.Items(i), i));
}

void TDataSet::destroyFields()
{
    // Taken out of m_fields before the deletes, so the list never holds deleted pointers.
    const QList<TField *> fields = m_fields.m_fields;
    m_fields.m_fields.clear();
    qDeleteAll(fields);
}

// Returns every cursor, buffer, filter and bookmark member to its closed value; row -1 with both
// bof and eof means no current record.
void TDataSet::resetCursor()
{
    m_locateIndex.reset();
    m_lastLocate.clear();
    m_row = -1;
    m_bof = m_eof = true;
    m_rows.clear();
    m_testedRecords = 0;
    m_rowsMapped = false;
    m_ids.clear();
    m_idsMapped = false;
    m_nextId = 0;
    m_insertRow = -1;
    m_editRecord = -1;
    m_modified = false;
    m_filterRecord = -1;
    m_buffer = TRecordBuffer();
}

void TDataSet::Open()
{
    if (Active()) return;
    resetCursor();
    // Set directly rather than through setState, so stateChanged is only emitted once the open has
    // succeeded.
    m_state = dsOpening;
    try {
        // Storage opens first and fills the definitions the fields are made from; rows are then
        // mapped through the filter and the first row fetched. Any failure undoes all of it and
        // rethrows, swallowing close errors so the first error is the one reported.
        InternalOpen();
        createFields();
        m_state = dsBrowse;
        rebuildRows();
        if (m_openReadsAll) {
            // One read: an error after some rows keeps them open, and the
            // next read raises it, as with any other read.
            InternalFetch(kFetchAll);
            extendRows();
        }
        // Only the first row is read unless OpenAll asked for everything; an empty result leaves
        // row -1 with eof set.
        m_row = ensureRow(0) ? 0 : -1;
        m_bof = true;
        m_eof = m_row < 0;
    } catch (...) {
        m_state = dsInactive;
        destroyFields();
        try {
            InternalClose();
        } catch (...) {
        }
        resetCursor();
        throw;
    }
    emit activeChanged(true);
    emit stateChanged(dsBrowse);
    notify([this] { emit dataSetChanged(); });
    notify([this] { emit scrolled(m_row); });
}

// The flag is cleared on both paths so a later Open reads lazily again.
void TDataSet::OpenAll()
{
    m_openReadsAll = true;
    try {
        Open();
    } catch (...) {
        m_openReadsAll = false;
        throw;
    }
    m_openReadsAll = false;
}

void TDataSet::Close()
{
    if (!Active()) return;
    // A pending edit or insert is dropped, not posted.
    if (m_state == dsEdit || m_state == dsInsert) Cancel();
    InternalClose();
    destroyFields();
    resetCursor();
    setState(dsInactive);
    emit activeChanged(false);
    notify([this] { emit dataSetChanged(); });
}

// A pending change is posted or cancelled first. Fields are rebuilt only when the definitions
// differ, so TField pointers held elsewhere stay valid across a refresh of the same shape; Resync
// then resets rows, ids and locate state and keeps the old row number where it still exists.
void TDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    const TFieldDefs oldDefs = m_fieldDefs;
    try {
        InternalRefresh();
    } catch (...) {
        // The storage is gone with the failed re-read: the dataset is closed.
        destroyFields();
        try {
            InternalClose();
        } catch (...) {
        }
        resetCursor();
        setState(dsInactive);
        emit activeChanged(false);
        notify([this] { emit dataSetChanged(); });
        throw;
    }
    if (!(oldDefs == m_fieldDefs)) createFields();
    Resync();
}

// Default re-read: close and open the storage again.
void TDataSet::InternalRefresh()
{
    InternalClose();
    InternalOpen();
}

// The base class reads no more records; false means nothing more came.
bool TDataSet::InternalFetch(int) { return false; }

void TDataSet::InternalInitRecord(TRecordBuffer &) {}

// These defaults make the dataset read-only until a subclass overrides them.
void TDataSet::InternalUpdate(int, TRecordBuffer &) { DatabaseError(QStringLiteral("Cannot modify a read-only dataset")); }

int TDataSet::InternalInsert(int, TRecordBuffer &) { DatabaseError(QStringLiteral("Cannot modify a read-only dataset")); }

void TDataSet::InternalDelete(int) { DatabaseError(QStringLiteral("Cannot modify a read-only dataset")); }

void TDataSet::InternalDeleteRecords(const std::vector<int> &records)
{
    // Deletes from the highest record down, so each delete leaves the numbers of those still to
    // come unshifted; DeleteRecords passes them sorted and unique.
    for (auto it = records.crbegin(); it != records.crend(); ++it) InternalDelete(*it);
}

void TDataSet::InternalRelease(int) {}

bool TDataSet::HasRecordFilter() const { return m_filtered && bool(m_onFilterRecord); }

// The default test calls the handler, which reads the record through the fields while acceptRecord
// holds the dataset in dsFilter.
bool TDataSet::RecordAccepted(int) { return !m_onFilterRecord || m_onFilterRecord(this); }

// Switches to dsFilter with m_filterRecord set so fieldValue reads the record under test, and the
// Restore destructor puts state and record back even when the handler throws. The direct
// assignments bypass setState, so no stateChanged is emitted for the test.
bool TDataSet::acceptRecord(int record)
{
    const TDataSetState saved = m_state;
    const int savedRecord = m_filterRecord;
    m_state = dsFilter;
    m_filterRecord = record;
    struct Restore {
        TDataSet *ds;
        TDataSetState state;
        int record;
        ~Restore()
        {
            ds->m_state = state;
            ds->m_filterRecord = record;
        }
    } restore{this, saved, savedRecord};
    return RecordAccepted(record);
}

// --- rows ------------------------------------------------------------------

void TDataSet::rebuildRows()
{
    // m_rows is used only while a filter is active; otherwise row and record numbers coincide,
    // apart from a pending insert row.
    m_rows.clear();
    m_testedRecords = 0;
    m_rowsMapped = filterActive();
    if (m_rowsMapped) extendRows();
}

// Tests only records not tested yet, from m_testedRecords on, so m_rows stays sorted by record and
// each record is tested once per rebuild.
void TDataSet::extendRows()
{
    if (!m_rowsMapped) return;
    const int count = InternalRecordCount();
    while (m_testedRecords < count) {
        const int record = m_testedRecords++;
        if (acceptRecord(record)) m_rows.push_back(record);
    }
}

// Counts only records fetched so far, plus one for a pending insert row.
int TDataSet::visibleCount() const
{
    const int base = m_rowsMapped ? int(m_rows.size()) : InternalRecordCount();
    return base + (m_insertRow >= 0 ? 1 : 0);
}

// Maps a visible row to its record; the insert row has none (-1) and rows after it shift down one.
// With the insert row at 2, row 3 becomes row 2 and maps to record 2, or to m_rows[2] when
// filtered.
int TDataSet::RecordOfRow(int row) const
{
    if (row < 0) return -1;
    if (m_insertRow >= 0) {
        if (row == m_insertRow) return -1;
        if (row > m_insertRow) --row;
    }
    if (m_rowsMapped) return row < int(m_rows.size()) ? m_rows[size_t(row)] : -1;
    return row < InternalRecordCount() ? row : -1;
}

// Inverse of RecordOfRow: binary search in the sorted m_rows, then one past the insert row. With
// records 4, 7, 9 visible and an insert row at 1, record 7 sits at index 1 and so at row 2.
int TDataSet::rowOfRecord(int record) const
{
    int row;
    if (m_rowsMapped) {
        const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), record);
        if (it == m_rows.end() || *it != record) return -1;
        row = int(it - m_rows.begin());
    } else {
        if (record < 0 || record >= InternalRecordCount()) return -1;
        row = record;
    }
    if (m_insertRow >= 0 && row >= m_insertRow) ++row;
    return row;
}

// Fetches kFetchStep records at a time until the row exists. With a filter a step may add no
// visible rows, so the loop goes on while the storage reports more; it gives up when everything is
// fetched or a step neither adds rows nor reports more.
bool TDataSet::ensureRow(int row)
{
    if (row < 0) return false;
    while (row >= visibleCount()) {
        if (InternalAllFetched()) return false;
        const int before = visibleCount();
        const bool more = InternalFetch(kFetchStep);
        extendRows();
        const int after = visibleCount();
        // recordsFetched carries the first and last new row.
        if (after > before) notify([=, this] { emit recordsFetched(before, after - 1); });
        if (!more && after == before) return false;
    }
    return true;
}

// Compares InternalRecordCount rather than visible rows, so a fetch whose records the filter hides
// all still counts as progress.
void TDataSet::fetchAll()
{
    while (!InternalAllFetched()) {
        const int before = visibleCount();
        const int records = InternalRecordCount();
        const bool more = InternalFetch(kFetchAll);
        extendRows();
        const int after = visibleCount();
        if (after > before) notify([=, this] { emit recordsFetched(before, after - 1); });
        if (!more && InternalRecordCount() == records) break;
    }
}

int TDataSet::FetchedRecordCount() const { return Active() ? visibleCount() : 0; }

bool TDataSet::CanFetchMore() const { return Active() && !InternalAllFetched(); }

// Asks for count rows past those fetched: with 10 rows and count 5 it ensures row 14.
void TDataSet::FetchMore(int count)
{
    if (!Active() || count <= 0) return;
    ensureRow(visibleCount() + count - 1);
}

// Row-addressed read for views: the row being edited or inserted shows the buffer, any other row
// its stored value, with empty and null made one invalid QVariant.
QVariant TDataSet::ValueAt(int row, int fieldIndex) const
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= m_fields.Count()) return QVariant();
    if ((m_state == dsInsert && row == m_insertRow) || (m_state == dsEdit && row == m_row))
        return bufferValue(fieldIndex);
    const int record = RecordOfRow(row);
    if (record < 0) return QVariant();
    QVariant v = InternalValue(record, fieldIndex);
    if (varIsEmptyOrNull(v)) return QVariant();
    return v;
}

// Raw stored value, or an empty TStoredValue wherever the caller must fall back to ValueAt: a row
// in edit or insert, no store, a column past the store's count, or a field typed otherwise than
// its column.
TStoredValue TDataSet::StoredValueAt(int row, int fieldIndex) const
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= m_fields.Count()) return {};
    if ((m_state == dsInsert && row == m_insertRow) || (m_state == dsEdit && row == m_row)) return {};
    const TRecordStore *store = InternalStore();
    const int record = RecordOfRow(row);
    if (!store || record < 0 || fieldIndex >= store->columnCount()
        || store->columnType(fieldIndex) != m_fields.m_fields[fieldIndex]->DataType()) return {};
    return store->stored(record, fieldIndex);
}

// Same rule for the current record, into values[0..count); every slot starts empty, so slots past
// the fields or the store's columns stay empty.
void TDataSet::CurrentStoredValues(TStoredValue *values, int count) const
{
    for (int i = 0; i < count; ++i) values[i] = TStoredValue();
    const TRecordStore *store = InternalStore();
    if (!store || m_state == dsInactive || m_state == dsOpening || m_state == dsEdit || m_state == dsInsert) return;
    const int record = ReadRecord();
    if (record < 0) return;
    const int n = qMin(qMin(count, m_fields.Count()), store->columnCount());
    store->stored(record, values, n);
    // A field typed otherwise than its column reads its value another way.
    for (int i = 0; i < n; ++i)
        if (store->columnType(i) != m_fields.m_fields[i]->DataType()) values[i] = TStoredValue();
}

// Slots past the field count are emptied first; the buffer serves edit and insert, and a stored
// record is read in one InternalValues call.
void TDataSet::CurrentValues(QVariant *values, int count) const
{
    for (int i = m_fields.Count(); i < count; ++i) values[i] = QVariant();
    count = qMin(count, m_fields.Count());
    int record = -1;
    switch (m_state) {
    case dsInactive: case dsOpening:
        break;
    case dsEdit: case dsInsert:
        for (int i = 0; i < count; ++i) values[i] = bufferValue(i);
        return;
    default:
        record = ReadRecord();
        break;
    }
    if (record < 0) {
        for (int i = 0; i < count; ++i) values[i] = QVariant();
        return;
    }
    InternalValues(record, values, count);
    for (int i = 0; i < count; ++i)
        if (varIsEmptyOrNull(values[i])) values[i] = QVariant();
}

// Default reads one value at a time; a storage can override it to read the record at once.
void TDataSet::InternalValues(int record, QVariant *values, int count) const
{
    for (int i = 0; i < count; ++i) values[i] = InternalValue(record, i);
}

// The stored record fields read from: the one under filter test, the one being edited, else the
// cursor's row.
int TDataSet::ReadRecord() const
{
    if (m_state == dsFilter) return m_filterRecord;
    if (m_state == dsEdit) return m_editRecord;
    return RecordOfRow(m_row);
}

// --- field values ------------------------------------------------------------

QVariant TDataSet::fieldValue(const TField *field) const
{
    // Source by state: nothing while closed or opening, the edit buffer during edit or insert,
    // otherwise the record ReadRecord names.
    switch (m_state) {
    case dsInactive: case dsOpening:
        return QVariant();
    case dsEdit: case dsInsert:
        return bufferValue(field->Index());
    default: {
        const int record = ReadRecord();
        if (record < 0) return QVariant();
        QVariant v = InternalValue(record, field->Index());
        if (varIsEmptyOrNull(v)) return QVariant();
        return v;
    }
    }
}

// The stored value before the change: a new record has none, and in edit it is the edited record,
// untouched by the buffer.
QVariant TDataSet::fieldOldValue(const TField *field) const
{
    if (m_state == dsInsert) return QVariant();
    const int record = m_state == dsEdit ? m_editRecord : ReadRecord();
    if (record < 0) return QVariant();
    QVariant v = InternalValue(record, field->Index());
    if (varIsEmptyOrNull(v)) return QVariant();
    return v;
}

// Converts by the field's rules (exactly when m_exactNumbers), then marks the slot assigned and
// loaded so bufferValue keeps it instead of loading the stored value. A failing conversion throws
// before the buffer changes.
void TDataSet::setFieldValue(TField *field, const QVariant &value)
{
    if (m_state != dsEdit && m_state != dsInsert) DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->ReadOnly()) DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName()));
    const QVariant converted =
        m_exactNumbers ? ConvertFieldValueExactly(value, field->DataType(), field->FieldName()) : field->ConvertValue(value);
    const int i = field->Index();
    m_buffer.values[i] = converted;
    m_buffer.assigned.setBit(i);
    m_buffer.loaded.setBit(i);
    m_modified = true;
    notify([=, this] { emit fieldChanged(field); });
    notify([this] { emit recordChanged(m_row); });
}

// --- structure -----------------------------------------------------------------

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (TField *f : m_fields) names << f->FieldName();
    return names;
}

// Splits on ';', trims and skips blanks, so "a; ;b" gives fields a and b; an unknown name throws
// through FieldByName.
QList<TField *> TDataSet::GetFieldList(const QString &names) const
{
    QList<TField *> list;
    for (const QString &part : names.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) list << FieldByName(name);
    }
    return list;
}

// --- navigation ----------------------------------------------------------------

void TDataSet::moveToRowInternal(int row, bool emitScroll)
{
    // A unidirectional cursor may only move forward; after the move InternalRelease is told the
    // record now current.
    if (m_uniDirectional && row < m_row) CheckBidirectional();
    m_row = row;
    if (m_uniDirectional && row >= 0) InternalRelease(RecordOfRow(row));
    if (emitScroll) notify([this] { emit scrolled(m_row); });
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    // On a unidirectional dataset First works only before the cursor has left row 0.
    if (m_uniDirectional && m_row > 0) CheckBidirectional();
    moveToRowInternal(ensureRow(0) ? 0 : -1, true);
    m_bof = true;
    m_eof = m_row < 0;
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    // Reads every remaining record to find the last row.
    fetchAll();
    const int last = visibleCount() - 1;
    moveToRowInternal(last, true);
    m_eof = true;
    m_bof = last < 0;
}

void TDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    // At the end the cursor stays and eof is set; with no current row bof is set too.
    if (m_row >= 0 && ensureRow(m_row + 1)) {
        moveToRowInternal(m_row + 1, true);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
        if (m_row < 0) m_bof = true;
    }
}

void TDataSet::Prior()
{
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    // At the first row nothing moves; only bof is set.
    if (m_row > 0) {
        moveToRowInternal(m_row - 1, true);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

// Steps one row at a time through Next or Prior, counting only steps that landed: forward 5 from
// the second of three rows moves once and returns 1. An eof or bof left set by an earlier move
// stops it at once.
int TDataSet::MoveBy(int distance)
{
    CheckActive();
    int moved = 0;
    while (distance > 0 && !m_eof) {
        Next();
        if (!m_eof) ++moved;
        --distance;
    }
    while (distance < 0 && !m_bof) {
        Prior();
        if (!m_bof) --moved;
        ++distance;
    }
    return moved;
}

bool TDataSet::IsEmpty()
{
    if (!Active()) return true;
    // May fetch the first row to find out.
    return !ensureRow(0);
}

// -1 on a unidirectional dataset; otherwise fetches every record and leaves out a pending insert
// row.
int TDataSet::RecordCount()
{
    CheckActive();
    if (m_uniDirectional) return -1;
    fetchAll();
    return visibleCount() - (m_insertRow >= 0 ? 1 : 0);
}

int TDataSet::CountRecords() { return RecordCount(); }

int TDataSet::RecNo()
{
    if (!Active()) return 0;
    // One-based; 0 with no current row.
    return m_row + 1;
}

void TDataSet::SetRecNo(int recNo) { MoveToRow(recNo - 1); }

void TDataSet::MoveToRow(int row)
{
    CheckActive();
    CheckBrowseMode();
    // Clamps: below 0 goes to row 0, past the end to the last row, -1 when empty.
    if (row < 0) row = 0;
    if (!ensureRow(row)) row = visibleCount() - 1;
    if (row == m_row) return;
    moveToRowInternal(row, true);
    m_bof = m_eof = false;
}

// --- bookmarks -------------------------------------------------------------

void TDataSet::ensureIds()
{
    // Switches bookmarks from record numbers to an id table: ids start equal to record numbers and
    // later records take fresh ids from m_nextId, so an id stays with its record when inserts and
    // deletes shift the numbers.
    const int count = InternalRecordCount();
    if (!m_idsMapped) {
        m_ids.resize(size_t(count));
        for (int i = 0; i < count; ++i) m_ids[size_t(i)] = i;
        m_nextId = count;
        m_idsMapped = true;
    }
    while (int(m_ids.size()) < count) m_ids.push_back(m_nextId++);
}

qint64 TDataSet::InternalBookmarkId(int record) const
{
    // Before the table exists an id is the record number.
    if (!m_idsMapped) return record;
    // Records read after the table was made get new ids as they are asked for.
    auto *self = const_cast<TDataSet *>(this);
    while (int(m_ids.size()) <= record) m_ids.push_back(self->m_nextId++);
    return m_ids[size_t(record)];
}

// Finds the record holding an id: the bookmark's record hint first, then a linear search; -1 once
// deleted. Id 5 with hint 5, after record 2 is deleted, sits at record 4: the hint misses and the
// search finds 4.
int TDataSet::InternalRecordOfBookmark(const TBookmark &bookmark) const
{
    if (bookmark.isNull()) return -1;
    const int count = InternalRecordCount();
    if (!m_idsMapped) return bookmark.id < count ? int(bookmark.id) : -1;
    // Gives ids to records fetched since the table was last extended.
    for (int i = int(m_ids.size()); i < count; ++i) InternalBookmarkId(i);
    if (bookmark.hint >= 0 && bookmark.hint < int(m_ids.size()) && m_ids[size_t(bookmark.hint)] == bookmark.id)
        return bookmark.hint;
    const auto it = std::find(m_ids.begin(), m_ids.end(), bookmark.id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

TBookmark TDataSet::GetBookmark()
{
    CheckActive();
    const int record = RecordOfRow(m_row);
    // No current record, including the insert row, gives a null bookmark.
    if (record < 0) return TBookmark();
    return TBookmark{InternalBookmarkId(record), record};
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark)
{
    if (!Active()) return false;
    const int record = InternalRecordOfBookmark(bookmark);
    // Valid only while the record exists and is visible under the current filter.
    return record >= 0 && rowOfRecord(record) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    const int record = InternalRecordOfBookmark(bookmark);
    const int row = record < 0 ? -1 : rowOfRecord(record);
    if (row < 0) DatabaseError(QStringLiteral("Record not found"));
    moveToRowInternal(row, true);
    m_bof = m_eof = false;
}

// --- searching ---------------------------------------------------------------

bool TDataSet::matchRecord(int record, const QList<TField *> &fields, const QVariantList &keys,
                           TLocateOptions options)
{
    // Every field must match: an empty key only a null value, a string key as text (a prefix with
    // loPartialKey), any other key by value after converting the stored value to the field's type;
    // a stored value that cannot convert matches nothing.
    for (int i = 0; i < fields.size(); ++i) {
        const TField *field = fields.at(i);
        const QVariant stored = InternalValue(record, field->Index());
        const QVariant &key = keys.at(i);
        const bool storedNull = varIsEmptyOrNull(stored);
        if (!key.isValid()) {
            if (!storedNull) return false;
            continue;
        }
        if (storedNull) return false;
        if (key.metaType() == QMetaType::fromType<QString>()) {
            const QString text = VariantAsString(stored);
            const QString keyText = key.toString();
            const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (options & loPartialKey) {
                if (!text.startsWith(keyText, cs)) return false;
            } else if (text.compare(keyText, cs) != 0) {
                return false;
            }
            continue;
        }
        QVariant value = stored;
        if (value.metaType() != key.metaType()) {
            try {
                value = field->ConvertValue(stored);
            } catch (const EConvertError &) {
                return false;
            }
        }
        if (value != key) return false;
    }
    return true;
}

namespace {
// One value of a key as text that is equal exactly when the values are.
QString keyPart(const QVariant &v, bool text, bool caseInsensitive)
{
    // Each part starts with a control-character tag and a kind letter, so values of different
    // kinds never give the same text; doubles keep 17 digits so distinct values stay distinct,
    // date-times use their millisecond instant, and text is case-folded when asked.
    if (varIsEmptyOrNull(v)) return QStringLiteral("\x01N");
    if (text) {
        const QString s = VariantAsString(v);
        return QStringLiteral("\x01T") + (caseInsensitive ? s.toCaseFolded() : s);
    }
    switch (v.metaType().id()) {
    case QMetaType::Double: return QStringLiteral("\x01D") + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime: return QStringLiteral("\x01S") + QString::number(v.toDateTime().toMSecsSinceEpoch());
    default:
        if (varIsCurrency(v)) return QStringLiteral("\x01C") + QString::number(v.value<Currency>().value);
        // Other types key by type id and their toString text.
        return QStringLiteral("\x01%1:").arg(v.metaType().id()) + v.toString();
    }
}
} // namespace

// Each part ends in a NUL, so "ab" then "c" and "a" then "bc" give different keys. Non-text values
// not of the storage type are converted first, so they key like the converted search keys.
QString TDataSet::recordKey(int record, const QList<TField *> &fields, bool caseInsensitive) const
{
    QString key;
    for (const TField *f : fields) {
        const QVariant stored = InternalValue(record, f->Index());
        const bool text = IsTextFieldType(f->DataType());
        QVariant v = stored;
        if (!text && !varIsEmptyOrNull(stored) && stored.metaType() != FieldStorageType(f->DataType())) {
            try {
                v = f->ConvertValue(stored);
            } catch (const EConvertError &) {
                // Matches no key, as matchRecord says.
                key += QStringLiteral("\x01O") + VariantAsString(stored) + QChar(0);
                continue;
            }
        }
        key += keyPart(v, text, caseInsensitive) + QChar(0);
    }
    return key;
}

// Drops one id from its key's list, and the key once its list is empty; nothing happens without an
// index.
void TDataSet::indexRemove(const QString &key, qint64 id)
{
    if (!m_locateIndex) return;
    auto it = m_locateIndex->ids.find(key);
    if (it == m_locateIndex->ids.end()) return;
    it->erase(std::remove(it->begin(), it->end(), id), it->end());
    if (it->empty()) m_locateIndex->ids.erase(it);
}

void TDataSet::indexAdd(int record)
{
    if (!m_locateIndex) return;
    // Adds the record's id under its current key, so lookups survive later inserts and deletes.
    m_locateIndex->ids[recordKey(record, m_locateIndex->fields, m_locateIndex->caseInsensitive)].push_back(
        InternalBookmarkId(record));
}

int TDataSet::findRecord(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBidirectional();
    CheckBrowseMode();
    const QList<TField *> fields = GetFieldList(keyFields);
    if (fields.isEmpty()) DatabaseError(QStringLiteral("No key fields given"));
    QVariantList raw;
    // Keys come as a QVariantList, a QStringList, or one value for a single field.
    if (keyValues.metaType() == QMetaType::fromType<QVariantList>()) raw = keyValues.toList();
    else if (keyValues.metaType() == QMetaType::fromType<QStringList>())
        for (const QString &s : keyValues.toStringList()) raw << s;
    else raw << keyValues;
    // One value per key field, or the call raises.
    if (raw.size() != fields.size())
        DatabaseError(QStringLiteral("%1 key values given for %2 key fields").arg(raw.size()).arg(fields.size()));
    // Keys are converted once: text fields compare as text, the others by
    // value of the field's type. A key that fits no value of its field
    // matches nothing.
    QVariantList keys;
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant &k = raw.at(i);
        if (varIsEmptyOrNull(k)) {
            keys << QVariant();
        } else if (IsTextFieldType(fields.at(i)->DataType())) {
            keys << QVariant(VariantAsString(k));
        } else {
            try {
                keys << fields.at(i)->ConvertValue(k);
            } catch (const EConvertError &) {
                return -1;
            }
        }
    }
    // The second search on the same fields builds the index; partial keys
    // and filtered rows are searched row by row.
    const QString spec = keyFields.toCaseFolded() + QLatin1Char('|') + QString::number(int(options));
    // The index serves only exact keys on an unfiltered dataset. It is built on the second
    // consecutive search with the same fields and options, the first only recording the spec in
    // m_lastLocate, and reused while that spec repeats; building reads every record and switches
    // bookmarks to ids.
    const bool indexable = !(options & loPartialKey) && !m_rowsMapped;
    if (indexable && (m_locateIndex ? m_locateIndex->spec == spec : m_lastLocate == spec)) {
        if (!m_locateIndex) {
            fetchAll();
            ensureIds();
            m_locateIndex = std::make_unique<LocateIndex>();
            m_locateIndex->spec = spec;
            m_locateIndex->fields = fields;
            m_locateIndex->caseInsensitive = options & loCaseInsensitive;
            for (int r = 0; r < InternalRecordCount(); ++r) indexAdd(r);
        }
        QString key;
        for (int i = 0; i < fields.size(); ++i)
            key += keyPart(keys.at(i), IsTextFieldType(fields.at(i)->DataType()), options & loCaseInsensitive) + QChar(0);
        const auto it = m_locateIndex->ids.constFind(key);
        if (it == m_locateIndex->ids.constEnd()) return -1;
        // Several records can share one key; the lowest wins, as the row-by-row search would find
        // it first.
        int best = -1;
        for (qint64 id : *it) {
            const int record = InternalRecordOfBookmark(TBookmark{id, -1});
            if (record >= 0 && (best < 0 || record < best)) best = record;
        }
        return best;
    }
    // Any other search drops the index and searches row by row, fetching as it goes.
    m_locateIndex.reset();
    m_lastLocate = spec;
    for (int row = 0; ensureRow(row); ++row) {
        const int record = RecordOfRow(row);
        if (record >= 0 && matchRecord(record, fields, keys, options)) return record;
    }
    return -1;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    const int record = findRecord(keyFields, keyValues, options);
    if (record < 0) return false;
    // The cursor moves only on a match.
    moveToRowInternal(rowOfRecord(record), true);
    m_bof = m_eof = false;
    return true;
}

// Searches with no options and leaves the cursor where it is; one result field gives its value,
// several a QVariantList, none an empty list, no match varNull().
QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields)
{
    const int record = findRecord(keyFields, keyValues, {});
    if (record < 0) return varNull();
    const QList<TField *> results = GetFieldList(resultFields);
    QVariantList values;
    for (TField *f : results) {
        const QVariant v = InternalValue(record, f->Index());
        values << (varIsEmptyOrNull(v) ? varNull() : v);
    }
    if (values.size() == 1) return values.first();
    return values;
}

// --- editing -----------------------------------------------------------------

const QVariant &TDataSet::bufferValue(int fieldIndex) const
{
    // Loads a slot on its first read: from the edited record, or empty while inserting; slots set
    // through setFieldValue are already loaded and keep their value.
    static const QVariant none;
    if (fieldIndex < 0 || fieldIndex >= m_buffer.values.size()) return none;
    if (!m_buffer.loaded.testBit(fieldIndex)) {
        const QVariant v = m_editRecord >= 0 ? InternalValue(m_editRecord, fieldIndex) : QVariant();
        m_buffer.values[fieldIndex] = varIsEmptyOrNull(v) ? QVariant() : v;
        m_buffer.loaded.setBit(fieldIndex);
    }
    return m_buffer.values.at(fieldIndex);
}

void TDataSet::clearEditBuffer()
{
    m_buffer = TRecordBuffer();
    m_editRecord = -1;
    m_modified = false;
}

// Ends a pending change: posts it when something was set, else cancels, so navigation and most
// operations commit an edit without asking.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified) Post();
        else Cancel();
    }
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) return;
    CheckCanModify();
    // Edit on an empty dataset inserts instead; with no current row the first row is edited.
    if (IsEmpty()) {
        Insert();
        return;
    }
    if (m_row < 0) m_row = 0;
    const int record = RecordOfRow(m_row);
    m_buffer.reset(m_fields.Count(), false);
    m_editRecord = record;
    m_modified = false;
    setState(dsEdit);
}

// Append first reads every record so the new row follows the true last one; Insert puts it at the
// current row, row 0 when there is none.
void TDataSet::startInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    if (append)
        fetchAll();
    const int row = append ? visibleCount() : std::max(m_row, 0);
    m_buffer.reset(m_fields.Count(), true);
    // InternalInitRecord may fill defaults; clearing assigned afterwards keeps them from counting
    // as set, and m_modified stays false so an untouched insert is cancelled by CheckBrowseMode.
    InternalInitRecord(m_buffer);
    m_buffer.assigned.fill(false);
    m_modified = false;
    m_insertRow = row;
    m_row = row;
    m_bof = m_eof = false;
    setState(dsInsert);
    notify([=, this] { emit recordInserted(row); });
    notify([this] { emit scrolled(m_row); });
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify()) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::Insert() { startInsert(false); }

void TDataSet::Append() { startInsert(true); }

void TDataSet::Post()
{
    CheckActive();
    if (m_state == dsEdit) {
        // Only a modified edit reaches storage.
        if (m_modified) {
            const QString oldKey = m_locateIndex ? recordKey(m_editRecord, m_locateIndex->fields,
                                                              m_locateIndex->caseInsensitive)
                                                 : QString();
            // Unless the storage reads only assigned slots, every slot is loaded first so
            // InternalUpdate gets the whole record.
            if (!InternalUpdateReadsAssignedOnly())
                for (int i = 0; i < m_fields.Count(); ++i) bufferValue(i);
            InternalUpdate(m_editRecord, m_buffer);
            if (m_locateIndex && recordKey(m_editRecord, m_locateIndex->fields, m_locateIndex->caseInsensitive) != oldKey) {
                // The stored record changed under its old key.
                indexRemove(oldKey, InternalBookmarkId(m_editRecord));
                indexAdd(m_editRecord);
            }
        }
        clearEditBuffer();
        setState(dsBrowse);
        notify([this] { emit recordChanged(m_row); });
        return;
    }
    if (m_state != dsInsert) DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    const int insertRow = m_insertRow;
    // The record now shown at the insert row's place is the one the new
    // record goes before.
    int before;
    {
        // The insert row is hidden for a moment so RecordOfRow gives the record now at that place:
        // an insert row at 2 over records 0, 1, 2 gives record 2.
        m_insertRow = -1;
        before = RecordOfRow(insertRow);
        m_insertRow = insertRow;
    }
    // Past the last record the new one goes at the end.
    if (before < 0) before = InternalRecordCount();
    ensureIds();
    // The storage returns where the record actually landed, which may differ from before, so the
    // row is worked out again below.
    const int record = InternalInsert(before, m_buffer);
    // The storage now holds one more record than the id table.
    m_ids.insert(m_ids.begin() + std::min<size_t>(size_t(record), m_ids.size()), m_nextId++);
    // Filtered rows at or after the new record shift up one; the new record is listed without a
    // filter test, so it stays visible, and the tested count grows with it.
    if (m_rowsMapped) {
        for (int &r : m_rows)
            if (r >= record) ++r;
        m_rows.insert(std::lower_bound(m_rows.begin(), m_rows.end(), record), record);
        ++m_testedRecords;
    }
    m_insertRow = -1;
    clearEditBuffer();
    indexAdd(record);
    const int row = rowOfRecord(record);
    m_row = row;
    setState(dsBrowse);
    // Landed where it was typed: views just redraw that row; otherwise they see the insert row
    // removed and a row added at its new place.
    if (row == insertRow) {
        notify([=, this] { emit recordChanged(row); });
    } else {
        notify([=, this] { emit recordDeleted(insertRow); });
        notify([=, this] { emit recordInserted(row); });
        notify([this] { emit scrolled(m_row); });
    }
}

void TDataSet::Cancel()
{
    if (m_state == dsEdit) {
        clearEditBuffer();
        setState(dsBrowse);
        notify([this] { emit recordChanged(m_row); });
    } else if (m_state == dsInsert) {
        // The cursor takes the row that filled the insert row's place, or the last row when it was
        // at the end.
        const int row = m_insertRow;
        m_insertRow = -1;
        clearEditBuffer();
        setState(dsBrowse);
        const int count = visibleCount();
        m_row = row < count ? row : count - 1;
        m_bof = m_row <= 0;
        m_eof = m_row < 0;
        notify([=, this] { emit recordDeleted(row); });
        notify([this] { emit scrolled(m_row); });
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // During insert, Delete only drops the new record; an edit is discarded before the stored
    // record goes.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_state == dsEdit) Cancel();
    if (IsEmpty() || m_row < 0) DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    CheckCanModify();
    const int record = RecordOfRow(m_row);
    ensureIds();
    // The key is taken before the record goes; it leaves the index after.
    const QString key = m_locateIndex ? recordKey(record, m_locateIndex->fields, m_locateIndex->caseInsensitive)
                                      : QString();
    const qint64 id = InternalBookmarkId(record);
    InternalDelete(record);
    indexRemove(key, id);
    // Later ids move down with their records.
    if (size_t(record) < m_ids.size()) m_ids.erase(m_ids.begin() + record);
    // Filtered rows after the deleted record move down one.
    if (m_rowsMapped) {
        m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), record), m_rows.end());
        for (int &r : m_rows)
            if (r > record) --r;
        --m_testedRecords;
    }
    const int row = m_row;
    notify([=, this] { emit recordDeleted(row); });
    // The cursor keeps its row number, now the next record, or the last row when that was the end.
    if (!ensureRow(row)) m_row = visibleCount() - 1;
    m_bof = m_row <= 0;
    m_eof = m_row < 0;
    notify([this] { emit scrolled(m_row); });
}

// Takes record numbers, not rows; duplicates collapse, and any number out of range raises before
// anything is deleted. The locate index is dropped rather than updated.
void TDataSet::DeleteRecords(std::vector<int> records)
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) Cancel();
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    if (records.empty()) return;
    if (records.front() < 0 || records.back() >= InternalRecordCount())
        DatabaseError(QStringLiteral("Record %1 not found").arg(records.front() < 0 ? records.front() : records.back()));
    CheckCanModify();
    ensureIds();
    InternalDeleteRecords(records);
    m_locateIndex.reset();
    // The ids and the filtered rows lose the deleted records, and the rows
    // after each move down by the number deleted before them.
    auto gone = records.cbegin();
    // Compacts m_ids in place from the first deleted record: ids 0 to 5 with records 1 and 3
    // deleted leave 0, 2, 4, 5.
    size_t kept = size_t(*gone);
    for (size_t i = kept; i < m_ids.size(); ++i) {
        if (gone != records.cend() && size_t(*gone) == i) {
            ++gone;
            continue;
        }
        m_ids[kept++] = m_ids[i];
    }
    m_ids.resize(kept);
    if (m_rowsMapped) {
        std::vector<int> rows;
        rows.reserve(m_rows.size());
        gone = records.cbegin();
        int before = 0;
        // before counts deleted records below each kept one: rows of records 2, 4, 6 with 1 and 4
        // deleted become 1 and 4.
        for (const int record : m_rows) {
            while (gone != records.cend() && *gone < record) {
                ++gone;
                ++before;
            }
            if (gone != records.cend() && *gone == record) continue;
            rows.push_back(record - before);
        }
        m_rows = std::move(rows);
        // The tested count loses the deleted records below it.
        m_testedRecords -= int(std::lower_bound(records.cbegin(), records.cend(), m_testedRecords) - records.cbegin());
    }
    if (!ensureRow(m_row)) m_row = visibleCount() - 1;
    m_bof = m_row <= 0;
    m_eof = m_row < 0;
    notify([this] { emit dataSetChanged(); });
    notify([this] { emit scrolled(m_row); });
}

void TDataSet::AppendRecord(const QVariantList &values)
{
    Append();
    try {
        for (int i = 0; i < values.size() && i < m_fields.Count(); ++i) m_fields.Fields(i)->SetValue(values.at(i));
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// --- filter --------------------------------------------------------------------

void TDataSet::Resync()
{
    // Rebuilds everything derived from the stored records: locate state, the id table (bookmark
    // ids restart from record numbers) and the filtered rows. The cursor keeps its row number
    // where it still exists, else moves to the last row.
    m_locateIndex.reset();
    m_lastLocate.clear();
    if (!Active()) return;
    const int oldRow = m_row;
    m_ids.clear();
    m_idsMapped = false;
    m_nextId = 0;
    rebuildRows();
    if (oldRow >= 0 && ensureRow(oldRow)) m_row = oldRow;
    else m_row = visibleCount() > 0 ? visibleCount() - 1 : (ensureRow(0) ? 0 : -1);
    m_bof = m_row <= 0;
    m_eof = m_row < 0;
    notify([this] { emit dataSetChanged(); });
    notify([this] { emit scrolled(m_row); });
}

void TDataSet::SetFilter(const QString &filter)
{
    // Only stores the text; unlike the setters below it does not resync.
    if (filter == m_filter) return;
    if (Active()) CheckBrowseMode();
    m_filter = filter;
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered) return;
    if (Active()) CheckBrowseMode();
    // Turning filtering on or off rebuilds the rows and moves to the first row.
    m_filtered = filtered;
    if (Active()) {
        Resync();
        First();
    }
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    // New options take effect at once only while filtering is on.
    if (options == m_filterOptions) return;
    if (Active()) CheckBrowseMode();
    m_filterOptions = options;
    if (Active() && m_filtered) {
        Resync();
        First();
    }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    // Applied even when the same handler is set again, as handlers cannot be compared; an active
    // filter resyncs and moves to the first row.
    if (Active()) CheckBrowseMode();
    m_onFilterRecord = std::move(handler);
    if (Active() && m_filtered) {
        Resync();
        First();
    }
}
