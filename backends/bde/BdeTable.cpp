#include "BdeTable.h"

#include <QFileInfo>
#include <QSet>

#include "AtomicFile.h"
#include "Variant.h"
#include "qvDBFilter.h"

TBdeTableFormat::~TBdeTableFormat() = default;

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

void TBdeTable::stamp()
{
    const QFileInfo info(m_fileName);
    m_modified = info.lastModified();
    m_size = info.size();
}

bool TBdeTable::FileChanged() const
{
    const QFileInfo info(m_fileName);
    return !info.exists() || info.lastModified() != m_modified || info.size() != m_size;
}

namespace {

// Names that repeat (ignoring letter case) get "_2", "_3"...: a field that
// cannot be named cannot be read by SQL.
void makeNamesUnique(TFieldDefs &defs)
{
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

void TBdeTable::InternalOpen()
{
    const QFileInfo info(m_fileName);
    // Opening a pipe or a device would wait for its writer forever.
    if (info.exists() && !info.isFile()) BdeCannotRead(m_fileName, QStringLiteral("it is not a regular file."));
    TFieldDefs defs;
    TBdeRows rows;
    bool readOnly = false;
    m_format->Read(m_fileName, defs, rows, readOnly);
    makeNamesUnique(defs);
    FieldDefs() = defs;
    m_rows = std::move(rows);
    m_fileRows = m_rows.size();
    m_readOnly = readOnly;
    stamp();
    // The filter names the fields of this opening.
    m_filter->SetOptions(FilterOptions());
    m_filter->SetFilter(Filter());
}

void TBdeTable::InternalClose() { m_rows = TBdeRows(); }

QVariant TBdeTable::InternalValue(int record, int fieldIndex) const
{
    const QVariantList &row = m_rows[size_t(record)].values;
    return fieldIndex < row.size() ? row[fieldIndex] : QVariant();
}

void TBdeTable::CheckCanModify() const
{
    if (m_readOnly) DatabaseError(m_format->ReadOnlyReason(m_fileName));
    TDataSet::CheckCanModify();
}

void TBdeTable::commit(TBdeRows rows)
{
    if (m_saveEachPost) {
        std::swap(m_rows, rows);
        try {
            SaveTable();
        } catch (...) {
            std::swap(m_rows, rows);
            throw;
        }
        return;
    }
    m_rows = std::move(rows);
}

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool aNull = varIsEmptyOrNull(a), bNull = varIsEmptyOrNull(b);
    if (aNull || bNull) return aNull == bNull;
    return a == b;
}

} // namespace

void TBdeTable::InternalUpdate(int record, TRecordBuffer &buffer)
{
    TBdeRow row = m_rows[size_t(record)];
    if (row.changed.size() != row.values.size()) row.changed.resize(row.values.size());
    QBitArray changed(row.values.size());
    for (int i = 0; i < buffer.values.size() && i < row.values.size(); ++i)
        if (buffer.assigned.testBit(i) && !sameValue(row.values[i], buffer.values[i])) changed.setBit(i);
    if (changed.count(true) == 0) return;
    if (row.origin >= 0) m_format->CheckUpdate(changed);
    for (int i = 0; i < row.values.size(); ++i) {
        if (!changed.testBit(i)) continue;
        row.values[i] = varIsEmptyOrNull(buffer.values[i]) ? QVariant() : buffer.values[i];
        row.changed.setBit(i);
    }
    if (!m_saveEachPost) {
        m_rows[size_t(record)] = std::move(row);
        return;
    }
    TBdeRows rows = m_rows;
    rows[size_t(record)] = std::move(row);
    commit(std::move(rows));
}

int TBdeTable::InternalInsert(int before, TRecordBuffer &buffer)
{
    m_format->CheckInsert();
    TBdeRow row;
    row.values = buffer.values;
    for (QVariant &v : row.values)
        if (varIsEmptyOrNull(v)) v = QVariant();
    row.changed = QBitArray(row.values.size(), true);
    if (!m_saveEachPost) {
        m_rows.insert(m_rows.begin() + before, std::move(row));
        return before;
    }
    TBdeRows rows = m_rows;
    rows.insert(rows.begin() + before, std::move(row));
    commit(std::move(rows));
    return before;
}

void TBdeTable::InternalDelete(int record) { InternalDeleteRecords({record}); }

void TBdeTable::InternalDeleteRecords(const std::vector<int> &records)
{
    for (int record : records)
        if (m_rows[size_t(record)].origin >= 0) m_format->CheckDelete();
    // One pass over the rows (records is sorted): erasing them one by one
    // would move the rows after each.
    const auto keep = [&records](TBdeRows &rows) {
        size_t kept = 0;
        auto gone = records.cbegin();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (gone != records.cend() && size_t(*gone) == i) {
                ++gone;
                continue;
            }
            if (kept != i) rows[kept] = std::move(rows[i]);
            ++kept;
        }
        rows.resize(kept);
    };
    if (!m_saveEachPost) {
        keep(m_rows);
        return;
    }
    TBdeRows rows = m_rows;
    keep(rows);
    commit(std::move(rows));
}

bool TBdeTable::changed() const
{
    size_t fromFile = 0;
    for (const TBdeRow &row : m_rows) {
        if (row.origin < 0 || row.changed.count(true) > 0) return true;
        ++fromFile;
    }
    return fromFile != m_fileRows;
}

std::function<void()> TBdeTable::Snapshot()
{
    auto saved = std::make_shared<TBdeRows>(m_rows);
    return [this, saved] {
        m_rows = *saved;
        Resync();
    };
}

void TBdeTable::SaveTable()
{
    // Nothing to write keeps the file as it is, its date of change too.
    if (!changed()) return;
    if (m_readOnly) CheckCanModify();
    if (FileChanged())
        throw EDatabaseError(QStringLiteral("%1 was changed since it was read: refresh the table and make the change "
                                            "again.")
                                 .arg(m_fileName));
    std::vector<int> origins;
    m_format->AssignValues(m_fileName, m_rows);
    const QByteArray bytes = m_format->Write(m_fileName, FieldDefs(), m_rows, origins);
    writeFileAtomically(m_fileName, bytes);
    m_format->Adopt(bytes);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].origin = origins[i];
        m_rows[i].changed.fill(false);
    }
    m_fileRows = m_rows.size();
    stamp();
}

bool TBdeTable::HasRecordFilter() const { return Filtered() && (!Filter().isEmpty() || HasOnFilterRecord()); }

bool TBdeTable::RecordAccepted(int record)
{
    bool accepted = m_filter->Evaluate();
    if (HasOnFilterRecord()) accepted = accepted && TDataSet::RecordAccepted(record);
    return accepted;
}

void TBdeTable::SetFilter(const QString &filter)
{
    if (filter == Filter()) return;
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
    m_filter->SetOptions(options);
    m_filter->SetFilter(Filter());
    TDataSet::SetFilterOptions(options);
}
