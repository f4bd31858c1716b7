#pragma once
// The OLAP wizard's rules, apart from its widgets: which axis takes which
// label, where a dropped label lands, and how far an axis may scroll.

#include <optional>

#include "olap/OlapDimensions.h"

// acAll takes every label but formulas, acDims labels that can be
// dimensions, acFacts labels that can be facts.
bool AxeAccepts(TAccepts accepts, bool isFormula, bool canBeDim, bool canBeFact);

// The position a label dropped at (x, y) of an axis takes: x div the
// default width on a horizontal axis, y div the default height on a vertical
// one; count (append) at or past the end.
int DropPosition(TAlignType align, int x, int y, int defaultWidth, int defaultHeight, int count);

// The new scroll offset when the axis's scroller moves to n, or nothing
// when that move is refused: a horizontal axis takes n >= 0 (offset
// width x n), a vertical one n <= 0 (offset height x -n), each only while
// the offset stays below the labels' extent.
std::optional<int> ScrollOffset(TAlignType align, int n, int defaultWidth, int defaultHeight, int count);
