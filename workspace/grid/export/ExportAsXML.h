#pragma once
// XML: the columns with their field names and captions, then one Row
// element per grid row with one Cell element per column, named by its
// field; a null value is an empty Cell with Null="true".
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Grid>
//     <Columns><Column Name="id" Title="id"/>...</Columns>
//     <Rows>
//       <Row><Cell Name="id">1</Cell>...</Row>
//     </Rows>
//   </Grid>

#include "grid/export/ExportWriter.h"

class TExportAsXML final : public TExportWriter {
public:
    void Begin(QIODevice &out, const QList<TExportColumn> &columns) override;
    void Row(const TExportRow &row) override;
    void End() override;

private:
    TExportOutput m_out;
    // Per column: the start tag of its cells.
    QList<QByteArray> m_cellTags;
    QList<QByteArray> m_nullTags;
};
