#pragma once
// The grid printer: prints the records of the dataset behind a grid as a
// table. The grid's columns stand side by side with the grid's own widths,
// spread over side pages when they do not fit the printable width; the
// orientation is searched for (portrait, then landscape, for one side page,
// then two, ...); a title line on the first page and a bold underlined header
// band on every page; one row per record with text, memo and picture cells.
//
// The dataset is walked once, row by row through ValueAt, reading further
// records as it goes; nothing is copied and the user's current record stays.
// Lengths are tenths of a millimetre unless pixels are named.

#include <QFont>
#include <QList>
#include <QString>
#include <vector>

#include "core/qvPrinter.h"

class TDataSet;

// One grid column as the printer needs it: its field, title caption and
// width in screen pixels.
struct TqvGridColumn {
    QString FieldName;
    QString Title;
    int Width = 0;
};

// What the grid printer reads of a grid. A grid that is also a QObject is
// forgotten by the printer when it is destroyed.
class TqvPrintableGrid {
public:
    virtual ~TqvPrintableGrid();
    // Every column in column order, visible or not.
    virtual QList<TqvGridColumn> PrintColumns() const = 0;
    virtual TDataSet *PrintDataSet() const = 0;
    virtual QFont PrintFont() const = 0;
    // The row height in screen pixels, 0 when it follows the font.
    virtual int PrintRowHeight() const = 0;
    // The height of a text line in the grid's font, screen pixels.
    virtual int PrintTextHeight() const = 0;
    // The screen's pixels per inch that the column widths are measured in.
    virtual int PrintPixelsPerInch() const = 0;
};

// The side page (0-based) and the left edge, from the paper's left edge, of
// one column.
struct TMyRecord {
    int SidePage = 0;
    int Left = 0;
};

class TqvDBGridPrinter : public TqvPrinter {
    Q_OBJECT
    Q_PROPERTY(bool WordWrapMemos READ WordWrapMemos WRITE SetWordWrapMemos)
    Q_PROPERTY(bool AutoOrientation READ AutoOrientation WRITE SetAutoOrientation)
public:
    explicit TqvDBGridPrinter(TComponent *owner = nullptr);
    TqvDBGridPrinter(TComponent *owner, std::unique_ptr<PrintDevice> device);
    ~TqvDBGridPrinter() override;

    TqvPrintableGrid *DBGrid() const;
    void SetDBGrid(TqvPrintableGrid *value);
    bool WordWrapMemos() const { return FWordWrapMemos; }
    void SetWordWrapMemos(bool value) { FWordWrapMemos = value; }
    bool AutoOrientation() const { return FAutoOrientation; }
    void SetAutoOrientation(bool value) { FAutoOrientation = value; }
    // Extra space above the table on the first page.
    int OffsetY() const { return FOffsetY; }
    void SetOffsetY(int value) { FOffsetY = value; }
    // The current vertical position on the page.
    int YPos() const { return FYPos; }
    void SetYPos(int value) { FYPos = value; }
    // After each printed record.
    TqvNotifyEvent OnPrintRecord;

    // PreparePrint, BeginDoc, PrintGrid and EndDoc, which runs in any case.
    void Print() override;
    // Before BeginDoc: fixes the orientation, the number of side pages and
    // each column's place; YPos goes to the top margin plus OffsetY. Raises
    // "DBGrid not assigned." without a grid.
    void PreparePrint();
    // Between BeginDoc and EndDoc, after PreparePrint: the title, the header
    // band and every record from the first.
    void PrintGrid();
    // A string list printed as TqvPrinterEx::PrintStrings prints it.
    int PrintStrings(QStringList &sl, int Left, int Top, int Width, bool WordWrap);

    // The layout PreparePrint chose, until PrintGrid ends.
    int NumSidePages() const { return FNumSidePages; }
    const std::vector<TMyRecord> &SidePageNum() const { return FSidePageNum; }
    // Column i's width: its screen pixels in tenths of a millimetre.
    int ColumnWidthMM(int i) const;

private:
    bool LayoutColumns();
    void FitColumnsToSidePages();
    void PrintGridTitle(int textH, int rowH);
    void PrintGridHeader(int textH, int rowH);
    void SelectSidePage(int side);

    TqvPrintableGrid *FDBGrid = nullptr;
    QMetaObject::Connection FGridDestroyed;
    QList<TqvGridColumn> FColumns;
    std::vector<TMyRecord> FSidePageNum;
    int FNumSidePages = 1;
    int FOffsetY = 0;
    bool FWordWrapMemos = false;
    bool FAutoOrientation = true;
    int FYPos = 0;
};
