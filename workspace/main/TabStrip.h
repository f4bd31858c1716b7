#pragma once
// The geometry rules of the tab strip: which tab lies under a point, where the
// drop marker floats while a tab is dragged, what a drop moves, and which page
// becomes active when one is closed. Pure functions over tab rectangles, so
// they are tested without a window.

#include <QList>
#include <QPoint>
#include <QRect>

namespace TabStrip {

// The index of the first tab whose rectangle holds point; -1 when none.
int TabAt(const QList<QRect> &tabRects, const QPoint &point);

// The marker's top-left corner in screen coordinates: 5 pixels left of the
// tab's left edge and 10 pixels above the strip's client origin.
QPoint MarkerPosition(const QPoint &clientOriginOnScreen, const QRect &tabRect);

// The index the active page moves to when dropped at point; -1 when the drop
// moves nothing (beside every tab, or onto the active tab itself).
int DropTarget(const QList<QRect> &tabRects, const QPoint &point, int activeIndex);

// The page to activate after the page at closedIndex was removed: its left
// neighbour; for the first page -1, which leaves the choice to the page
// control (the next page).
int ActiveAfterClose(int closedIndex);

} // namespace TabStrip
