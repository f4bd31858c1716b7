/*
 * Writes the fixed-length text layout: Begin emits the title line, Row writes one padded line per
 * grid row, and End flushes. cell pads each value to the column's TextWidth, which the driver
 * fills in a first pass because NeedsTextWidths answers true.
 */
#include "grid/export/ExportAsText.h"

void TExportAsText::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    m_out.Start(out);
    m_columns = columns;
    for (int c = 0; c < m_columns.size(); ++c) cell(c, m_columns[c].Title);
    m_out.Append("\r\n", 2);
}

void TExportAsText::Row(const TExportRow &row)
{
    for (int c = 0; c < m_columns.size(); ++c) cell(c, row.Text(c));
    m_out.Append("\r\n", 2);
    m_out.Maybe();
}

void TExportAsText::End() { m_out.Flush(); }

void TExportAsText::cell(int column, QString text)
{
    for (QChar &ch : text)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) ch = QLatin1Char(' ');
    const TExportColumn &c = m_columns[column];
    // If a value is longer than TextWidth, the pad is clamped to zero rather than going negative.
    const qsizetype pad = qMax<qsizetype>(0, c.TextWidth - text.size());
    if (column > 0) m_out.Append(" ", 1);
    const bool last = column == m_columns.size() - 1;
    if (c.RightAligned()) {
        m_out.Fill(pad, ' ');
        m_out.AppendUtf8(text);
    } else {
        m_out.AppendUtf8(text);
        // The last left-aligned column gets no padding, so lines carry no trailing blanks.
        if (!last) m_out.Fill(pad, ' ');
    }
}
