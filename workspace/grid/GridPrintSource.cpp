/*
 * Answers the grid printer's questions from a TDBGridEh held by QPointer, so each answer falls
 * back to an empty or default value once the grid is gone.
 */
#include "grid/GridPrintSource.h"

#include <QFontMetrics>

QList<TqvGridColumn> TDBGridPrintSource::PrintColumns() const
{
    QList<TqvGridColumn> columns;
    if (!m_grid) return columns;
    for (int c = 0; c < m_grid->ColumnCount(); ++c)
        columns << TqvGridColumn{m_grid->ColumnFieldName(c),
                                 m_grid->GridModel()->headerData(c, Qt::Horizontal).toString(), m_grid->ColumnWidth(c)};
    return columns;
}

TDataSet *TDBGridPrintSource::PrintDataSet() const { return m_grid ? m_grid->DataSet() : nullptr; }

QFont TDBGridPrintSource::PrintFont() const { return m_grid ? m_grid->font() : QFont(); }

int TDBGridPrintSource::PrintRowHeight() const
{
    // 0 marks a default-height row, left for the printer to size from its font.
    if (!m_grid || m_grid->RowHeight() == m_grid->DefaultRowHeight()) return 0;
    return m_grid->RowHeight();
}

int TDBGridPrintSource::PrintTextHeight() const
{
    return m_grid ? QFontMetrics(m_grid->font(), m_grid).height() : 0;
}

int TDBGridPrintSource::PrintPixelsPerInch() const { return m_grid ? m_grid->logicalDpiX() : 96; }
