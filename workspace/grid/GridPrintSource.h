#pragma once
// The data grid as the grid printer reads it: its columns with their field
// names, captions and widths, its dataset and font. Rows of the grid's
// default height count as following the font, so they print at the
// printer's text height; rows the user made higher or lower print in
// proportion.

#include <QPointer>

#include "grid/DBGridEh.h"
#include "grid/qvDBGridPrinter.h"

class TDBGridPrintSource final : public TqvPrintableGrid {
public:
    explicit TDBGridPrintSource(TDBGridEh *grid) : m_grid(grid) {}

    QList<TqvGridColumn> PrintColumns() const override;
    TDataSet *PrintDataSet() const override;
    QFont PrintFont() const override;
    int PrintRowHeight() const override;
    int PrintTextHeight() const override;
    int PrintPixelsPerInch() const override;

private:
    QPointer<TDBGridEh> m_grid;
};
