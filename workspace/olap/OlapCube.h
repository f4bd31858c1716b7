#pragma once
// A built OLAP cube: its dimensions with their members, its facts, and one
// cell per combination of members that occurs in the source rows. A cell
// keeps the number of source rows and, per fact, the count of non-null
// values, their sum, minimum and maximum; the source rows themselves are not
// kept.
//
// A dimension has one level (the field's distinct values) or, for a date,
// time or date-time field, three: year, quarter and month. Members are the
// leaf members (a value, or a year and month) in display order, null first;
// the member ids that cells store are these positions. A dimension's group
// says where the pivot shows it (rows, columns, page filter); a dimension
// of no group is listed but splits no cell.
//
// Produced by TCubeBuilder (CubeBuilder.h), stored by CubeFile.h, laid out by
// the pivot (PivotLayout.h).

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

enum TDimGroup { dgRow, dgCol, dgPage, dgNone };

// The text a member shows for a null value.
inline QString NullMemberLabel() { return QStringLiteral("(null)"); }

struct TCubeDimension {
    QString Name;
    TDimGroup Group = dgNone;
    bool IsDate = false;
    QStringList LevelNames;       // "Year", "Quarter", "Month" for dates; the field name otherwise
    QList<QStringList> Members;   // per leaf member, one label per level

    int LevelCount() const { return int(LevelNames.size()); }
    bool SplitsCells() const { return Group != dgNone; }
};

class TCube {
public:
    QList<TCubeDimension> Dimensions;
    QStringList Facts;
    qint64 SourceRows = 0;

    // Dimensions whose members key the cells, in dimension order.
    QList<int> KeyDimensions() const;
    qint64 CellCount() const { return m_cellCount; }
    int KeySize() const { return m_keySize; }
    int FactCount() const { return int(Facts.size()); }

    // Prepares room for cells: KeyDimensions and Facts must be final.
    void ResetCells(qint64 reserve = 0);
    // Appends a cell with its key (KeySize member ids), answers its index;
    // the caller fills its values.
    qint64 AddCell(const quint32 *key);

    const quint32 *Key(qint64 cell) const { return m_keys.data() + size_t(cell) * size_t(m_keySize); }
    quint32 *Key(qint64 cell) { return m_keys.data() + size_t(cell) * size_t(m_keySize); }
    qint64 &Rows(qint64 cell) { return m_rows[size_t(cell)]; }
    qint64 Rows(qint64 cell) const { return m_rows[size_t(cell)]; }
    // Per fact f of a cell.
    qint64 &Count(qint64 cell, int f) { return m_count[at(cell, f)]; }
    qint64 Count(qint64 cell, int f) const { return m_count[at(cell, f)]; }
    double &Sum(qint64 cell, int f) { return m_sum[at(cell, f)]; }
    double Sum(qint64 cell, int f) const { return m_sum[at(cell, f)]; }
    double &Min(qint64 cell, int f) { return m_min[at(cell, f)]; }
    double Min(qint64 cell, int f) const { return m_min[at(cell, f)]; }
    double &Max(qint64 cell, int f) { return m_max[at(cell, f)]; }
    double Max(qint64 cell, int f) const { return m_max[at(cell, f)]; }

    // Direct access for the file reader and writer.
    std::vector<quint32> &KeyData() { return m_keys; }
    std::vector<qint64> &RowData() { return m_rows; }
    std::vector<qint64> &CountData() { return m_count; }
    std::vector<double> &SumData() { return m_sum; }
    std::vector<double> &MinData() { return m_min; }
    std::vector<double> &MaxData() { return m_max; }
    const std::vector<quint32> &KeyData() const { return m_keys; }
    const std::vector<qint64> &RowData() const { return m_rows; }
    const std::vector<qint64> &CountData() const { return m_count; }
    const std::vector<double> &SumData() const { return m_sum; }
    const std::vector<double> &MinData() const { return m_min; }
    const std::vector<double> &MaxData() const { return m_max; }
    // Sets the cell count after the arrays were filled directly.
    void SetCellCount(qint64 count) { m_cellCount = count; }

private:
    size_t at(qint64 cell, int f) const { return size_t(cell) * size_t(Facts.size()) + size_t(f); }

    int m_keySize = 0;
    qint64 m_cellCount = 0;
    std::vector<quint32> m_keys;
    std::vector<qint64> m_rows;
    std::vector<qint64> m_count;
    std::vector<double> m_sum;
    std::vector<double> m_min;
    std::vector<double> m_max;
};
