/*
 * Writes an RTF table through m_out: Begin builds the row definition once into m_rowStart and
 * writes the header row, Row repeats it before each row's cells, and End closes the document; text
 * escapes values with AppendRtfText.
 */
#include "grid/export/ExportAsRTF.h"

#include "editors/RtfText.h"

void TExportAsRTF::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    m_out.Start(out);
    m_columns = columns;
    m_rowStart = "\\trowd\\trgaph60";
    int right = 0;
    for (const TExportColumn &column : m_columns) {
        // Right edges add up: widths 100 and 80 give \cellx1500\cellx2700; qMax keeps each edge
        // above the one before it.
        right += qMax(1, column.PixelWidth) * 15;
        m_rowStart += "\\cellx" + QByteArray::number(right);
    }
    m_rowStart += "\r\n";
    m_out.Append(QLatin1String("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\r\n"));
    m_out.Append(m_rowStart);
    for (const TExportColumn &column : m_columns) {
        m_out.Append(QLatin1String("\\pard\\intbl{\\b "));
        text(column.Title);
        m_out.Append(QLatin1String("}\\cell "));
    }
    m_out.Append(QLatin1String("\\row\r\n"));
}

void TExportAsRTF::Row(const TExportRow &row)
{
    m_out.Append(m_rowStart);
    for (int c = 0; c < m_columns.size(); ++c) {
        m_out.Append(m_columns[c].RightAligned() ? QLatin1String("\\pard\\intbl\\qr ") : QLatin1String("\\pard\\intbl "));
        text(row.Text(c));
        m_out.Append(QLatin1String("\\cell "));
    }
    m_out.Append(QLatin1String("\\row\r\n"));
    m_out.Maybe();
}

void TExportAsRTF::End()
{
    m_out.Append(QLatin1String("\\pard\\par}\r\n"));
    m_out.Flush();
}

void TExportAsRTF::text(const QString &text)
{
    // m_text is reused across cells, so it is cleared before each value.
    m_text.clear();
    AppendRtfText(m_text, text);
    m_out.Append(m_text);
}
