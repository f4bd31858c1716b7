/*
 * Implements the zoom arithmetic. Paper in tenths of a millimetre becomes inches through 254, and
 * then pixels at the screen resolution. Each mode fits the page to the client area or applies a
 * percentage, and the fitting modes report the percentage they reached.
 */
#include "preview/PreviewZoom.h"

#include "Rounding.h"

bool zoomPercentAccepted(int percent) { return percent > 10 && percent < 500; }

// Integer division makes the steps inexact inverses: 100 zooms in to 125, and 125 zooms out to 94.
int zoomedIn(int percent) { return percent + percent / 4; }

int zoomedOut(int percent) { return percent - percent / 4; }

// 2100 tenths at 96 dpi is 793.7, rounded to 794.
int naturalPageWidth(int paperWidth, double screenDpi) { return int(roundHalfEven(paperWidth / 254.0 * screenDpi)); }

PageZoomLayout layoutPage(TZoom zoom, int zoomPercent, QSize client, int paperWidth, int paperHeight,
                          double screenDpi)
{
    PageZoomLayout layout;
    if (paperWidth <= 0 || paperHeight <= 0) return layout;
    const double ratio = double(paperHeight) / paperWidth;
    const int natural = naturalPageWidth(paperWidth, screenDpi);
    int w = 0;
    int h = 0;
    switch (zoom) {
    case tzWholePage:
        // The height is fitted first, leaving 5 pixels. If the resulting width overflows, the page
        // is refitted to the width less a fiftieth.
        h = client.height() - 5;
        w = int(roundHalfEven(h / ratio));
        if (client.width() < w) {
            w = client.width() - client.width() / 50;
            h = int(roundHalfEven(w / (double(paperWidth) / paperHeight)));
        }
        break;
    case tzPageWidth:
        // The width is derived back from the rounded height, so both sides keep the paper's ratio.
        h = int(roundHalfEven(ratio * (client.width() - 30)));
        w = int(roundHalfEven(h / ratio));
        break;
    case tzZoomPercent:
        w = int(roundHalfEven(paperWidth / 254.0 * screenDpi * zoomPercent / 100.0));
        h = int(roundHalfEven(ratio * w));
        break;
    }
    layout.width = qMax(0, w);
    layout.height = qMax(0, h);
    // A fitted width of 397 against a natural width of 794 reports 50.
    layout.zoomPercent = zoom == tzZoomPercent || natural <= 0
                             ? zoomPercent
                             : int(roundHalfEven(double(layout.width) / natural * 100));
    layout.zoomOutEnabled = layout.height > 300;
    return layout;
}
