/*
 * Keeps a dataset's records in a TRecordStore and serves TDataSet's internal reads and writes from
 * it by record index. Opening checks the field definitions and rebuilds the store only when they
 * differ from those it was built with.
 */
#include "dataset/MemDataSet.h"

namespace {
QList<TFieldType> typesOf(const TFieldDefs &defs)
{
    QList<TFieldType> types;
    for (int i = 0; i < defs.Count(); ++i) types << defs.Items(i).DataType;
    return types;
}
} // namespace

TMemDataSet::TMemDataSet(TComponent *owner) : TDataSet(owner) {}

TMemDataSet::~TMemDataSet() { Close(); }

void TMemDataSet::InternalOpen()
{
    if (FieldDefs().Count() == 0) DatabaseError(QStringLiteral("No fields defined; cannot create dataset"));
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const QString &name = FieldDefs().Items(i).Name;
        if (name.isEmpty()) DatabaseError(QStringLiteral("Field %1 has no name").arg(i + 1));
        // A name found at an index other than its own occurs twice: names A, B, A fail at i = 2,
        // where IndexOf gives 0.
        if (FieldDefs().IndexOf(name) != i) DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    }
    // The records of an earlier opening stay when the structure is the same.
    if (!(m_storedDefs == FieldDefs())) {
        m_store.reset(typesOf(FieldDefs()));
        m_storedDefs = FieldDefs();
    }
}

void TMemDataSet::InternalClose() {}

void TMemDataSet::EmptyDataSet()
{
    if (Active()) CheckBrowseMode();
    m_store.clear();
    Resync();
}

int TMemDataSet::InternalRecordCount() const { return m_store.recordCount(); }

QVariant TMemDataSet::InternalValue(int record, int fieldIndex) const { return m_store.value(record, fieldIndex); }

void TMemDataSet::InternalUpdate(int record, TRecordBuffer &buffer)
{
    // Only fields marked assigned are written, so the others keep their stored values.
    for (int i = 0; i < buffer.values.size(); ++i)
        if (buffer.assigned.testBit(i)) m_store.setValue(record, i, buffer.values.at(i));
}

int TMemDataSet::InternalInsert(int before, TRecordBuffer &buffer)
{
    m_store.insert(before, buffer.values);
    // Clamped to the last index: with 4 records after the insert, before = 5 gives min(5, 3) = 3.
    return std::min(before, m_store.recordCount() - 1);
}

void TMemDataSet::InternalDelete(int record) { m_store.remove(record); }
