#pragma once
// A rich-text (RTF) document holding one table: a bold title row with the
// column captions, then one row per grid row, cells as wide as the grid's
// columns, numbers right-aligned. Every character of a value is escaped
// (editors/RtfText.h).

#include "grid/export/ExportWriter.h"

class TExportAsRTF final : public TExportWriter {
public:
    void Begin(QIODevice &out, const QList<TExportColumn> &columns) override;
    void Row(const TExportRow &row) override;
    void End() override;

private:
    // A value, escaped.
    void text(const QString &text);

    TExportOutput m_out;
    QByteArray m_text;
    QList<TExportColumn> m_columns;
    QByteArray m_rowStart;
};
