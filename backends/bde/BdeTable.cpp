#include "BdeTable.h"

#include <QFileInfo>

#include "AtomicFile.h"
#include "Variant.h"
#include "qvDBFilter.h"

TBdeTableFormat::~TBdeTableFormat() = default;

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

void TBdeTable::InternalOpen()
{
    TFieldDefs defs;
    TBdeRows rows;
    bool readOnly = false;
    m_format->Read(m_fileName, defs, rows, readOnly);
    FieldDefs() = defs;
    m_rows = std::move(rows);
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
    if (m_readOnly)
        DatabaseError(QStringLiteral("%1 holds memo or blob fields, which cannot be written here: the table is "
                                     "read-only.")
                          .arg(m_fileName));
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

void TBdeTable::InternalDelete(int record)
{
    if (m_rows[size_t(record)].origin >= 0) m_format->CheckDelete();
    if (!m_saveEachPost) {
        m_rows.erase(m_rows.begin() + record);
        return;
    }
    TBdeRows rows = m_rows;
    rows.erase(rows.begin() + record);
    commit(std::move(rows));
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
