#pragma once
// The pivot drawn onto the page-recording printer, page by page: the sheet
// (PivotSheet.h) cut into column pages and row pages, each page repeating
// the column header lines and the row header columns; pages go down a
// column page first, then to the next column page. No header or footer.
//
// The pivot's export page says on what paper: a paper number as printer
// drivers number their papers, its size in millimetres and orientation.
// ApplyPageSettings maps it onto the printer's page settings.

#include "core/qvPageSettings.h"

class TPivotLayout;
class TqvPrinter;

struct TPivotPage {
    int PaperIndex = 9; // A4
    int Width = 210;    // millimetres
    int Height = 297;
    bool Portrait = true;
};

// 1 Letter, 5 Legal, 8 A3, 11 A5, 40 fanfold 210 mm x 12 in, 256 a custom
// size taken from the page, anything else A4; then the orientation.
void ApplyPageSettings(const TPivotPage &page, TqvPageSettings &settings);

// The page as the printer now has it: orientation, printable size in
// millimetres (paper number kept).
TPivotPage PivotPageOf(const TqvPrinter &printer, int paperIndex);

// Records the whole pivot on the printer (BeginDoc to EndDoc), titled "OLAP".
// Answers the number of pages.
int RecordPivot(const TPivotLayout &layout, TqvPrinter &printer);
