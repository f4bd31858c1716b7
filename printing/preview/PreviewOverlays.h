#pragma once
// The preview's overlays, apart from the window: the grid at the rulers'
// numbered ticks, and the margins (green), header and footer distances (blue)
// and the printer's printable area (red). The window draws them after the
// page whenever their buttons are down, so switching one on or off repaints
// the page without it or with it and never changes the page itself.
//
// W and H are the paint box's size; the page covers (0, 0, W - 3, H - 3).

#include <QColor>
#include <QLine>
#include <QList>
#include <QMargins>

#include "preview/RulerScale.h"

class TqvPageSettings;

struct OverlayLine {
    QLine line;
    QColor color;
};

// Vertical lines at every step of the horizontal ruler, the last one the first
// at or beyond the ruler's width, and horizontal lines likewise. A ruler with
// no scale gives no lines.
QList<QLine> gridOverlayLines(const RulerScale &horizontal, int horizontalWidth, const RulerScale &vertical,
                              int verticalHeight, int w, int h);

// Margins in green, header and footer distances in blue, the unprintable
// margins of the printer (tenths of a millimetre) in red; scaled by the paper
// of settings, which is the printer's current paper, not the shown page's.
QList<OverlayLine> marginsOverlayLines(int w, int h, const TqvPageSettings &settings, const QMargins &unprintable);
