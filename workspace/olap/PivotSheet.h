#pragma once
// The pivot as one sheet of cells, the form the grid, the printout and the
// Excel export share: the column header lines on top (one row per column
// level, a label only where its block begins, then the fact captions), the
// row header columns at the left (one per row level, the row levels' names
// in the corner), the values in the rest.

#include <QString>
#include <QStringList>
#include <QVariant>

class TPivotLayout;

class TPivotSheet {
public:
    explicit TPivotSheet(const TPivotLayout &layout) : m_layout(layout) {}

    int HeaderRows() const;
    int HeaderColumns() const;
    int RowCount() const;
    int ColumnCount() const;
    bool IsHeader(int row, int column) const { return row < HeaderRows() || column < HeaderColumns(); }
    // A cell of a total line (row or column).
    bool IsTotal(int row, int column) const;
    QString Text(int row, int column) const;
    // Values as numbers for the data area, texts elsewhere; invalid when empty.
    QVariant Value(int row, int column) const;
    // Where a sheet cell lies on the axes: the row line (or -1 in the
    // header rows) and the column line and fact (or -1 in the header columns).
    int RowLine(int row) const { return row - HeaderRows(); }
    int ColumnLine(int column) const;
    int Fact(int column) const;
    // One title per sheet column: the row levels' names over the header
    // columns; over a value column its column line's labels from the
    // outermost level in, then the fact, joined by " / ".
    QStringList ColumnTitles() const;

private:
    const TPivotLayout &m_layout;
};
