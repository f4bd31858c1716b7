#pragma once
// Excel files read back through freexl for the export tests.

#include <QFile>
#include <QList>
#include <QStringList>
#include <freexl.h>

// Every cell of the first sheet as freexl reads it: text as text, numbers
// in the shortest form, dates as YYYY-MM-DD; "" for an empty cell.
inline QList<QStringList> readXls(const QString &file)
{
    const void *handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(file).constData(), &handle);
    if (opened != FREEXL_OK) return {{QStringLiteral("freexl cannot open: %1").arg(opened)}};
    QList<QStringList> table;
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    const int selected = freexl_select_active_worksheet(handle, 0);
    const int dimensions = freexl_worksheet_dimensions(handle, &rowCount, &columnCount);
    if (selected != FREEXL_OK || dimensions != FREEXL_OK)
        table << QStringList{QStringLiteral("freexl: %1 %2").arg(selected).arg(dimensions)};
    else {
        for (unsigned int r = 0; r < rowCount; ++r) {
            QStringList row;
            for (unsigned short c = 0; c < columnCount; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
                    row << "?";
                    continue;
                }
                switch (v.type) {
                case FREEXL_CELL_INT: row << QString::number(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: row << QString::number(v.value.double_value, 'g', 15); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: row << QString::fromUtf8(v.value.text_value); break;
                default: row << QString(); break;
                }
            }
            table << row;
        }
    }
    freexl_close(handle);
    return table;
}
