#pragma once
// The pivot over a cube, without widgets: which rows and columns are visible
// (header trees expanded and collapsed), the page filter, and the value of
// every visible cell, with subtotals and grand totals.
//
// Each axis (rows, columns) lists its dimensions' levels one after another;
// a date dimension gives three (year, quarter, month). A node of an axis is
// a member at one level with everything below it. A collapsed node is one
// line showing its total; an expanded node shows its children and then a
// total line ("... Total"); the axis ends with "Grand Total". Every line of
// the column axis has one column per fact (the row count when there are no
// facts).
//
// Lines are computed when the layout changes; values are computed when a
// row is first asked for (from the cells under that row only) and kept for
// a while, so a view reads only what it shows.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "olap/OlapCube.h"

enum TPivotFunction { pfSum, pfCount, pfMin, pfMax, pfAverage };
QString PivotFunctionName(TPivotFunction f);

// One page-filter choice: a member at one level of a page dimension.
struct TPageChoice {
    QString Label;   // indented by level
    int Level = 0;
    quint32 Group = 0;
};

class TPivotLayout {
public:
    explicit TPivotLayout(std::shared_ptr<const TCube> cube);
    ~TPivotLayout();

    const TCube &Cube() const { return *m_cube; }

    // ---- the two axes ----
    enum Axis { RowAxis, ColumnAxis };
    // The level names of an axis, outermost first.
    QStringList LevelNames(Axis axis) const;
    int LevelCount(Axis axis) const;
    // Visible lines of the axis, grand total included.
    int LineCount(Axis axis) const;
    // What line `line` shows at `level`: the label of the node that starts
    // there at that level, "" inside a block, "... Total" for totals.
    QString LineLabel(Axis axis, int line, int level) const;
    // The node shown at (line, level) can be expanded or collapsed.
    bool CanToggle(Axis axis, int line, int level) const;
    bool IsExpanded(Axis axis, int line, int level) const;
    bool IsTotalLine(Axis axis, int line) const;
    bool IsGrandTotalLine(Axis axis, int line) const;
    int LineDepth(Axis axis, int line) const;
    // Expands or collapses the node shown at (line, level); false when none.
    bool Toggle(Axis axis, int line, int level);
    // Every node of the axis, to the given depth (all levels by default).
    void ExpandAll(Axis axis, int depth = -1);
    void CollapseAll(Axis axis);

    // ---- facts ----
    // Columns per column line: the facts, or 1 (row count) without facts.
    int FactColumns() const;
    QString FactCaption(int fact) const;
    TPivotFunction Function(int fact) const;
    void SetFunction(int fact, TPivotFunction f);

    // ---- page filter ----
    QList<int> PageDimensions() const;
    QList<TPageChoice> PageChoices(int pageDimension) const;
    // nullopt: all members.
    void SetPageFilter(int pageDimension, std::optional<TPageChoice> choice);
    std::optional<TPageChoice> PageFilter(int pageDimension) const;

    // ---- values ----
    // Invalid for an empty cell; a double otherwise (whole counts as qint64).
    QVariant Value(int rowLine, int columnLine, int factColumn) const;
    // The value as the grid shows it.
    QString Text(int rowLine, int columnLine, int factColumn) const;
    // Value columns of the data area: column lines x fact columns.
    int DataColumns() const { return LineCount(ColumnAxis) * FactColumns(); }

private:
    struct AxisData;
    struct Aggregate;
    AxisData &axis(Axis a) const;
    void rebuildLines(Axis a);
    void resetValues();
    const std::vector<Aggregate> &rowValues(int rowLine) const;
    bool passesPage(qint64 cell) const;

    std::shared_ptr<const TCube> m_cube;
    std::unique_ptr<AxisData> m_rows;
    std::unique_ptr<AxisData> m_columns;
    QList<TPivotFunction> m_functions;
    // Page filters: (dimension index in the cube) -> choice.
    QHash<int, TPageChoice> m_page;
    // Per page dimension: key position and the group of each member per level.
    struct PageDim {
        int dim;
        int keyPos;
        std::vector<std::vector<quint32>> groups;
    };
    QList<PageDim> m_pageDims;
    mutable QHash<int, std::shared_ptr<std::vector<Aggregate>>> m_rowCache;
    mutable QList<int> m_cacheOrder;
};
