#pragma once
// The preview's zoom rules, apart from the window: how large the page is drawn
// for each zoom mode in a scroll box of a given client size, the percentage
// that size amounts to, and the steps of the zoom buttons. 100 % is the paper
// at its physical size on a screen of the given resolution.
//
// Page sizes are the shown page's paper in tenths of a millimetre, in that
// page's own orientation.

#include <QSize>

enum TZoom { tzWholePage, tzPageWidth, tzZoomPercent };

// Percentages the preview takes: strictly between 10 and 500.
bool zoomPercentAccepted(int percent);
// One click of the zoom buttons: a quarter more or less, in whole percent.
int zoomedIn(int percent);
int zoomedOut(int percent);

// The page width in screen pixels at 100 %.
int naturalPageWidth(int paperWidth, double screenDpi);

struct PageZoomLayout {
    // The paint box: the page plus 3 pixels for its shadow.
    int width = 0;
    int height = 0;
    // The percentage the whole-page and page-width modes arrive at; the
    // caller stores it only when zoomPercentAccepted says so.
    int zoomPercent = 0;
    // The page may get smaller only while it is more than 300 pixels high.
    bool zoomOutEnabled = false;
};

PageZoomLayout layoutPage(TZoom zoom, int zoomPercent, QSize client, int paperWidth, int paperHeight,
                          double screenDpi);
