/*
 * Writes an HTML table through m_out: Begin writes the page head and the header row, Row adds one
 * table row per data row, and End closes the page and flushes; cellText turns each value into
 * escaped markup.
 */
#include "grid/export/ExportAsHTML.h"

#include "grid/export/MarkupText.h"

namespace {
QString cellText(const QString &text)
{
    QString escaped = EscapeMarkup(text);
    // The pair is replaced before a lone LF or a lone &#13;, so a CR LF line end gives one <br>,
    // not two.
    escaped.replace(QLatin1String("&#13;\n"), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    escaped.replace(QLatin1String("&#13;"), QLatin1String("<br>"));
    return escaped;
}
} // namespace

void TExportAsHTML::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    m_out.Start(out);
    m_columns = columns;
    m_out.Append(QLatin1String("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                               "<title>Export</title>\r\n</head>\r\n<body>\r\n"
                               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n<tr>"));
    for (const TExportColumn &column : m_columns) {
        m_out.Append(QLatin1String("<th>"));
        m_out.AppendUtf8(cellText(column.Title));
        m_out.Append(QLatin1String("</th>"));
    }
    m_out.Append(QLatin1String("</tr>\r\n"));
}

void TExportAsHTML::Row(const TExportRow &row)
{
    m_out.Append(QLatin1String("<tr>"));
    for (int c = 0; c < m_columns.size(); ++c) {
        // Columns are copied in Begin so each cell can be aligned from its column.
        m_out.Append(m_columns[c].RightAligned() ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>"));
        m_out.AppendUtf8(cellText(row.Text(c)));
        m_out.Append(QLatin1String("</td>"));
    }
    m_out.Append(QLatin1String("</tr>\r\n"));
    m_out.Maybe();
}

void TExportAsHTML::End()
{
    m_out.Append(QLatin1String("</table>\r\n</body>\r\n</html>\r\n"));
    m_out.Flush();
}
