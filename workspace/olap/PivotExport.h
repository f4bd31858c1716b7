#pragma once
// The pivot to an Excel workbook through the grid export's Excel writer: one
// title row (the column titles of TPivotSheet), then one row per row line
// with its header labels as texts and its values as numbers. The file is
// replaced only when the whole workbook was written.

#include <QString>

class TPivotLayout;

void ExportPivotToXLS(const TPivotLayout &layout, const QString &fileName);
