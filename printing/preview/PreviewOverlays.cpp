/*
 * Computes the grid and margin overlays as line segments in paint-box pixels. Grid lines follow
 * the numbered steps of the two ruler scales. Margin lines scale tenths of a millimetre by the
 * ratio of the paint box to the paper of the page settings.
 */
#include "preview/PreviewOverlays.h"

#include "Rounding.h"
#include "core/qvPageSettings.h"

namespace {

void addSteps(QList<QLine> &lines, const RulerScale &scale, int extent, bool vertical, int w, int h)
{
    // Without a positive scale and step, position would never grow and the loop below would not
    // end.
    if (scale.pixPerUnit <= 0 || scale.longUnit <= 0) return;
    const int step = scale.longUnit;
    long long units = step;
    int position = 0;
    // Position is tested before the next one is computed, so the last line added is the first at
    // or beyond extent. With step 10, 2 pixels per unit, no start margin and extent 50, the lines
    // fall at 20, 40 and 60.
    while (position < extent) {
        position = scale.unitToPix(double(units));
        // The last 3 pixels of the box are the shadow, so lines stop at w - 3 or h - 3.
        lines << (vertical ? QLine(position, 0, position, h - 3) : QLine(0, position, w - 3, position));
        units += step;
    }
}

} // namespace

QList<QLine> gridOverlayLines(const RulerScale &horizontal, int horizontalWidth, const RulerScale &vertical,
                              int verticalHeight, int w, int h)
{
    QList<QLine> lines;
    addSteps(lines, horizontal, horizontalWidth, true, w, h);
    addSteps(lines, vertical, verticalHeight, false, w, h);
    return lines;
}

QList<OverlayLine> marginsOverlayLines(int w, int h, const TqvPageSettings &settings, const QMargins &unprintable)
{
    QList<OverlayLine> lines;
    // A zero or negative paper size would make the scale factors divide by zero.
    if (settings.PaperWidth() <= 0 || settings.PaperHeight() <= 0) return lines;
    // With w 420 and paper width 2100, sx is 0.2, so a 250 left margin lands at x 50 and a 250
    // right margin at 420 - 50 - 3 = 367.
    const double sx = double(w) / settings.PaperWidth();
    const double sy = double(h) / settings.PaperHeight();
    const auto x = [sx](int v) { return int(roundHalfEven(v * sx)); };
    const auto y = [sy](int v) { return int(roundHalfEven(v * sy)); };
    const auto frame = [&](const QMargins &m, const QColor &color) {
        lines << OverlayLine{QLine(x(m.left()), 0, x(m.left()), h - 3), color}
              << OverlayLine{QLine(w - x(m.right()) - 3, 0, w - x(m.right()) - 3, h - 3), color}
              << OverlayLine{QLine(0, y(m.top()), w - 3, y(m.top())), color}
              << OverlayLine{QLine(0, h - y(m.bottom()) - 3, w - 3, h - y(m.bottom()) - 3), color};
    };
    const TqvMargins *m = settings.Margins();
    frame(QMargins(m->Left(), m->Top(), m->Right(), m->Bottom()), Qt::green);
    lines << OverlayLine{QLine(0, y(m->HeaderFromEdge()), w - 3, y(m->HeaderFromEdge())), Qt::blue}
          << OverlayLine{QLine(0, h - y(m->FooterFromEdge()) - 3, w - 3, h - y(m->FooterFromEdge()) - 3), Qt::blue};
    // The printer's unprintable frame is appended after the margins and the header and footer
    // lines.
    frame(unprintable, Qt::red);
    return lines;
}
