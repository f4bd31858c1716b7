/*
 * Writes the XML layout. Begin emits the column list and prebuilds each column's Cell start tag
 * and null tag as UTF-8. Row reuses those tags, so each value costs only its escaped text. End
 * closes the open elements and flushes.
 */
#include "grid/export/ExportAsXML.h"

#include "dataset/DataSet.h"
#include "grid/export/MarkupText.h"

void TExportAsXML::Begin(QIODevice &out, const QList<TExportColumn> &columns)
{
    m_out.Start(out);
    m_cellTags.clear();
    m_nullTags.clear();
    m_out.Append(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Grid>\r\n  <Columns>\r\n"));
    for (const TExportColumn &column : columns) {
        // A column without a field is named by its caption; the name is escaped once here and used
        // for both Column and Cell.
        const QString name = EscapeMarkupAttribute(column.Field ? column.Field->FieldName() : column.Title);
        m_out.AppendUtf8(QStringLiteral("    <Column Name=\"%1\" Title=\"%2\"/>\r\n")
                             .arg(name, EscapeMarkupAttribute(column.Title)));
        m_cellTags << QStringLiteral("<Cell Name=\"%1\">").arg(name).toUtf8();
        m_nullTags << QStringLiteral("<Cell Name=\"%1\" Null=\"true\"/>").arg(name).toUtf8();
    }
    m_out.Append(QLatin1String("  </Columns>\r\n  <Rows>\r\n"));
}

void TExportAsXML::Row(const TExportRow &row)
{
    m_out.Append(QLatin1String("    <Row>"));
    for (int c = 0; c < m_cellTags.size(); ++c) {
        // Only an invalid value counts as null; any other value, even one with empty text, gets a
        // Cell with content.
        if (!row.Value(c).isValid()) {
            m_out.Append(m_nullTags[c]);
            continue;
        }
        m_out.Append(m_cellTags[c]);
        m_out.AppendUtf8(EscapeMarkup(row.Text(c)));
        m_out.Append(QLatin1String("</Cell>"));
    }
    m_out.Append(QLatin1String("</Row>\r\n"));
    m_out.Maybe();
}

void TExportAsXML::End()
{
    m_out.Append(QLatin1String("  </Rows>\r\n</Grid>\r\n"));
    m_out.Flush();
}
