/*
 * Cells live in flat parallel arrays: ResetCells fixes the key width and empties them, then each
 * AddCell appends one key block and one zeroed slot per fact.
 */
#include "olap/OlapCube.h"

QList<int> TCube::KeyDimensions() const
{
    QList<int> dims;
    for (int i = 0; i < Dimensions.size(); ++i)
        if (Dimensions[i].SplitsCells()) dims << i;
    return dims;
}

void TCube::ResetCells(qint64 reserve)
{
    // Fixed here, since AddCell copies exactly this many ids; KeyDimensions must not change until
    // the next reset.
    m_keySize = int(KeyDimensions().size());
    m_cellCount = 0;
    const size_t facts = size_t(Facts.size());
    m_keys.clear();
    m_rows.clear();
    m_count.clear();
    m_sum.clear();
    m_min.clear();
    m_max.clear();
    m_keys.reserve(size_t(reserve) * size_t(m_keySize));
    m_rows.reserve(size_t(reserve));
    m_count.reserve(size_t(reserve) * facts);
    m_sum.reserve(size_t(reserve) * facts);
    m_min.reserve(size_t(reserve) * facts);
    m_max.reserve(size_t(reserve) * facts);
}

qint64 TCube::AddCell(const quint32 *key)
{
    m_keys.insert(m_keys.end(), key, key + m_keySize);
    m_rows.push_back(0);
    const size_t facts = size_t(Facts.size());
    m_count.insert(m_count.end(), facts, 0);
    m_sum.insert(m_sum.end(), facts, 0.0);
    m_min.insert(m_min.end(), facts, 0.0);
    m_max.insert(m_max.end(), facts, 0.0);
    // Post-increment, so the first cell after a reset gets index 0.
    return m_cellCount++;
}
