/*
 * Writes a pivot layout to an Excel file. A TPivotSheet built from the layout supplies the export
 * columns: header columns become 120-pixel texts and value columns 90-pixel floats. Each sheet row
 * below the header rows is loaded into one reused SheetRow and handed to the XLS writer inside
 * WriteExportFile's callback, between Begin and End.
 */
#include "olap/PivotExport.h"

#include <vector>

#include "grid/export/ExportAsXLS.h"
#include "grid/export/ExportDriver.h"
#include "olap/PivotSheet.h"

namespace {

// Adapts one sheet row to the export row interface. Load copies the row's values, so Value can
// return references into m_values; Text asks the sheet again on each call.
class SheetRow final : public TExportRow {
public:
    explicit SheetRow(const TPivotSheet &sheet) : m_sheet(sheet), m_values(size_t(sheet.ColumnCount())) {}
    void Load(int row)
    {
        m_row = row;
        for (int c = 0; c < m_sheet.ColumnCount(); ++c) m_values[size_t(c)] = m_sheet.Value(row, c);
    }
    // Data rows are numbered from 0, counted from the first row below the header rows.
    qint64 Number() const override { return m_row - m_sheet.HeaderRows(); }
    const QVariant &Value(int column) const override { return m_values[size_t(column)]; }
    QString Text(int column) const override { return m_sheet.Text(m_row, column); }

private:
    const TPivotSheet &m_sheet;
    std::vector<QVariant> m_values;
    int m_row = 0;
};

} // namespace

void ExportPivotToXLS(const TPivotLayout &layout, const QString &fileName)
{
    const TPivotSheet sheet(layout);
    QList<TExportColumn> columns;
    const QStringList titles = sheet.ColumnTitles();
    for (int c = 0; c < sheet.ColumnCount(); ++c) {
        TExportColumn column;
        column.Title = titles.value(c);
        column.DataType = c < sheet.HeaderColumns() ? ftString : ftFloat;
        column.PixelWidth = c < sheet.HeaderColumns() ? 120 : 90;
        columns << column;
    }
    WriteExportFile(fileName, [&](QIODevice &out) {
        TExportAsXLS writer;
        writer.Begin(out, columns);
        SheetRow row(sheet);
        // Header rows are skipped here because the column titles passed to Begin already stand for
        // them.
        for (int r = sheet.HeaderRows(); r < sheet.RowCount(); ++r) {
            row.Load(r);
            writer.Row(row);
        }
        writer.End();
    });
}
