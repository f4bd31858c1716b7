#include "grid/export/ExportAsCSV.h"

void TExportAsCSV::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    m_out.Start(out);
    m_columns = int(columns.size());
    m_separator = QString(Separator).toUtf8();
    m_quote = QString(Quote).toUtf8();
    for (int c = 0; c < m_columns; ++c) {
        if (c > 0) m_out.Append(m_separator);
        field(columns[c].Title);
    }
    m_out.Append("\r\n", 2);
}

void TExportAsCSV::Row(const TExportRow &row)
{
    for (int c = 0; c < m_columns; ++c) {
        if (c > 0) m_out.Append(m_separator);
        if (row.Value(c).isValid()) field(row.Text(c));
    }
    m_out.Append("\r\n", 2);
    m_out.Maybe();
}

void TExportAsCSV::End() { m_out.Flush(); }

void TExportAsCSV::field(const QString &text)
{
    bool quote = false;
    for (QChar ch : text)
        if (ch == Separator || ch == Quote || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    if (!quote) {
        m_out.AppendUtf8(text);
        return;
    }
    QString doubled = text;
    doubled.replace(Quote, QString(Quote) + Quote);
    m_out.Append(m_quote);
    m_out.AppendUtf8(doubled);
    m_out.Append(m_quote);
}
