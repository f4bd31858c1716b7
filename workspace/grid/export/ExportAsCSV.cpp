/*
 * Writes delimited text through m_out: Begin sets up the separator and quote bytes and writes the
 * title line, Row writes one line per row, and End flushes; field decides for each value whether
 * it needs quoting.
 */
#include "grid/export/ExportAsCSV.h"

void TExportAsCSV::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    m_out.Start(out);
    m_columns = int(columns.size());
    m_separator = QString(Separator).toUtf8();
    m_quote = QString(Quote).toUtf8();
    m_special.fill(false);
    m_special['\n'] = m_special['\r'] = true;
    // Only first bytes are marked, so the scan is one table lookup per byte, and startsAt checks
    // the whole sequence only on a hit.
    if (!m_separator.isEmpty()) m_special[uchar(m_separator[0])] = true;
    if (!m_quote.isEmpty()) m_special[uchar(m_quote[0])] = true;
    for (int c = 0; c < m_columns; ++c) {
        if (c > 0) m_out.Append(m_separator);
        field(columns[c].Title.toUtf8());
    }
    m_out.Append("\r\n", 2);
}

void TExportAsCSV::Row(const TExportRow &row)
{
    for (int c = 0; c < m_columns; ++c) {
        if (c > 0) m_out.Append(m_separator);
        field(row.Utf8(c));
    }
    m_out.Append("\r\n", 2);
    m_out.Maybe();
}

void TExportAsCSV::End() { m_out.Flush(); }

void TExportAsCSV::field(QByteArrayView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (!m_special[uchar(text[i])]) continue;
        if (text[i] == '\n' || text[i] == '\r' || startsAt(text, i, m_separator) || startsAt(text, i, m_quote)) break;
    }
    if (i == n) {
        m_out.Append(text);
        return;
    }
    m_out.Append(m_quote);
    // Quotes inside are doubled.
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(m_quote, from)) >= 0; from = at + m_quote.size()) {
        // Each slice ends with the quote found and one more quote follows, so a"b is written as
        // "a""b".
        m_out.Append(text.sliced(from, at + m_quote.size() - from));
        m_out.Append(m_quote);
    }
    m_out.Append(text.sliced(from));
    m_out.Append(m_quote);
}
