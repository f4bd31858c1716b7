#pragma once
// The preview's page navigation and keyboard, apart from the window: which
// navigation buttons are enabled, what a key does, and the texts of the first
// two status panels.

#include <QPoint>
#include <QString>
#include <Qt>

struct PageNavigation {
    bool first = false;
    bool prior = false;
    bool next = false;
    bool last = false;
};
PageNavigation pageNavigation(int currentPage, int pageCount);

// What a key pressed in the preview asks for. The window runs a command only
// while its button is enabled (zoom, navigation, whole page, page width).
enum class PreviewCommand {
    None,
    ExportPdf,  // Ctrl+E
    WholePage,  // Ctrl+H
    Print,      // Ctrl+P
    PageWidth,  // Ctrl+W
    Close,      // Esc
    Prior,      // Page Up
    Next,       // Page Down
    Last,       // End
    First,      // Home
    ScrollLeft, // arrows: two scroll increments
    ScrollRight,
    ScrollUp,
    ScrollDown,
    ZoomIn,     // + and - of the numeric keypad
    ZoomOut,
};
PreviewCommand previewKeyCommand(int key, Qt::KeyboardModifiers modifiers);

// "Page 2 of 5", through the translation hook.
QString pageStatusText(int currentPage, int pageCount);
// The driver's paper name with its size in whole millimetres: "A4 (210x297)".
QString paperStatusText(const QString &paperName, QPoint paperMetric);
