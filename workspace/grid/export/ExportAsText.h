#pragma once
// Fixed-length text: every column as wide as its widest text (title or
// value), columns one blank apart, numbers right-aligned, the title line
// first. Tabs and line breaks inside a value become blanks, so every row is
// one line. UTF-8, CR LF line ends; widths count characters.

#include "grid/export/ExportWriter.h"

class TExportAsText final : public TExportWriter {
public:
    bool NeedsTextWidths() const override { return true; }
    void Begin(QIODevice &out, const QList<TExportColumn> &columns) override;
    void Row(const TExportRow &row) override;
    void End() override;

private:
    void cell(int column, QString text);

    TExportOutput m_out;
    QList<TExportColumn> m_columns;
};
