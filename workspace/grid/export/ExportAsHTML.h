#pragma once
// An HTML page holding one table: a header row with the column captions,
// then one row per grid row; numbers right-aligned, line breaks inside a
// value as <br>. UTF-8, declared in the page.

#include "grid/export/ExportWriter.h"

class TExportAsHTML final : public TExportWriter {
public:
    void Begin(QIODevice &out, const QList<TExportColumn> &columns) override;
    void Row(const TExportRow &row) override;
    void End() override;

private:
    TExportOutput m_out;
    QList<TExportColumn> m_columns;
};
