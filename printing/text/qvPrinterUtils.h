#pragma once
// The printer with a text cursor and layout operations: text aligned at the
// cursor, string lists wrapped to a width with page breaks, rich text laid out
// over as many pages as it needs, another printer's recorded pages two per
// sheet or in booklet order, and side-by-side print objects that continue
// over pages. Positions and sizes are tenths of a millimetre unless pixels are
// named. Every operation draws on the current page canvas, so a document must
// be in progress.

#include <QList>
#include <QPair>
#include <QRect>
#include <QStringList>
#include <functional>

#include "core/qvPrinter.h"

class QTextDocument;
class QTreeView;
class TqvPrinterEx;

// Cuts line at the last blank (or control character) before the word that
// makes it wider than width pixels; the blank is dropped and what follows goes
// to rest. A line without such a break, or whose first word is too wide, stays
// whole. widthOf measures a text in pixels.
void SplitLineToWidth(QString &line, QString &rest, int width, const std::function<int(const QString &)> &widthOf);

// Writes the lines of sl from Top down at Left, each wrapped to Width; the
// continuation of a wrapped line is inserted into sl after it. A new page
// starts (at the top margin) when the next line would reach the bottom margin.
// Answers the pixel y below the last line (Top in pixels for an empty list).
// Every line is wrapped, whatever WordWrap says.
int PrintStringList(TqvPrinter &printer, QStringList &sl, int Left, int Top, int Width, bool WordWrap);

// The sides of a booklet of pageCount pages folded in the middle, in printing
// order, as (left, right) page numbers; numbers past pageCount are blank
// halves. firstPageEven tells whether the first side lands on an even page of
// the printer (front then goes left).
QList<QPair<int, int>> bookletSides(int pageCount, bool firstPageEven = false);

// One column of content for PrintObjects. Print draws the part that fits on
// the current page from the printer's Y down and sets the printer's
// AdvanceHeight to the height it used; HasSomethingToPrint answers whether
// content remains; PrepareForPrint starts again from the beginning.
class TPrintObject {
public:
    explicit TPrintObject(TqvPrinterEx *APrinter) : FPrinter(APrinter) {}
    virtual ~TPrintObject();
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int value) { FLeft = value; }
    void SetTop(int value) { FTop = value; }
    void SetWidth(int value) { FWidth = value; }
    void SetHeight(int value) { FHeight = value; }
    virtual void Print() = 0;
    virtual void PrepareForPrint() {}
    virtual bool HasSomethingToPrint() { return false; }

protected:
    TqvPrinterEx *FPrinter;

private:
    int FWidth = 0;
    int FTop = 0;
    int FHeight = 0;
    int FLeft = 0;
};

using TAfterPrintObjects = std::function<void(QObject *sender, int startY, int endY)>;

class TqvPrinterEx : public TqvPrinter {
    Q_OBJECT
public:
    using TqvPrinter::TqvPrinter;

    int X() const { return FX; }
    void SetX(int value) { FX = value; }
    int Y() const { return FY; }
    void SetY(int value) { FY = value; }
    int StartX() const { return FStartX; }
    void SetStartX(int value) { FStartX = value; }
    int StartY() const { return FStartY; }
    void SetStartY(int value) { FStartY = value; }
    int LineHeight() const { return FLineHeight; }
    void SetLineHeight(int value) { FLineHeight = value; }
    int AdvanceHeight() const { return FAdvanceHeight; }
    void SetAdvanceHeight(int value) { FAdvanceHeight = value; }
    TAfterPrintObjects AfterPrintObjects;

    void NewLine() { FY += FLineHeight; }
    // Text at the cursor, its top at Y: starting at X, centred on X, or
    // ending at X. The cursor stays.
    void TextOutL(const QString &Text);
    void TextOutC(const QString &Text);
    void TextOutR(const QString &Text);

    // PrintStringList on this printer.
    int PrintStrings(QStringList &sl, int Left, int Top, int Width, bool WordWrap);
    // The nodes of Tree that are shown (every ancestor expanded) from
    // (offsetX, offsetY) down, one row of 5 mm each, indented 5 mm per level,
    // with connector lines, and with each node's icon before its text when
    // PrintIcons is set. A new page starts at offsetY when a row would pass
    // the bottom margin. Answers the pixel y below the last row.
    int PrintTree(const QTreeView &Tree, bool PrintIcons, int offsetX, int offsetY);
    // Rich text laid out in the rectangle R, continued on new pages in the
    // same rectangle until all of it is printed. The document is not changed.
    void PrintRich(const QTextDocument &re, const QRect &R);
    // The recorded pages of src two per sheet: odd pages on the left half,
    // even ones on the right, unscaled.
    void PrintTwoPagesPerSheet(TqvPrinter &src);
    // The recorded pages of src as a booklet folded in the middle.
    void PrintBooklet(TqvPrinter &src);
    // Prints the objects side by side from Y, page after page while any of
    // them has content left, framed when frame is set.
    void PrintObjects(const QList<TPrintObject *> &objects, bool frame, int offset);

protected:
    void DoNewPage() override;

private:
    int FX = 0;
    int FY = 0;
    int FLineHeight = 0;
    int FAdvanceHeight = 0;
    int FStartX = 0;
    int FStartY = 0;
};
