#pragma once
// An Excel 97-2003 workbook (BIFF8 records in an OLE2 compound document)
// with one sheet: the column captions in bold in the first row, then one row
// per grid row. Numbers are numbers, dates and times are date cells,
// booleans are logical cells, everything else is text (shared strings).
// Column widths follow the grid's.
//
// The format holds 65,536 rows and 256 columns, and 32,767 characters in a
// cell: more raises an error naming the limit, and no file is written.
//
// The shared-string table stands in front of the sheet in the file, so the
// sheet's cells are kept in memory until End writes the workbook.

#include <QHash>

#include "grid/export/ExportWriter.h"
#include "grid/export/Ole2Container.h"

class TExportAsXLS final : public TExportWriter {
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxCellText = 32767;

    void Begin(QIODevice &out, const QList<TExportColumn> &columns) override;
    void Row(const TExportRow &row) override;
    void End() override;

private:
    void label(int row, int column, quint16 xf, const QString &text);
    void number(int row, int column, quint16 xf, double value);
    QByteArray globals(quint32 sheetOffset) const;
    QByteArray sharedStrings() const;

    QIODevice *m_device = nullptr;
    QList<TExportColumn> m_columns;
    QByteArray m_cells;
    QHash<QString, quint32> m_stringIndex;
    QList<QString> m_strings;
    quint32 m_stringTotal = 0;
    int m_rows = 0;
};
