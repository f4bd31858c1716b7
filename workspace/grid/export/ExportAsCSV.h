#pragma once
// Delimited text: a title line with the column captions, then one line per
// row, fields separated by Separator. A field that holds the separator, the
// quote or a line break is put in quotes, with quotes inside doubled. UTF-8,
// CR LF line ends.

#include "grid/export/ExportWriter.h"

class TExportAsCSV final : public TExportWriter {
public:
    // The separator when none is chosen.
    static constexpr char16_t DefaultSeparator = u',';

    QChar Separator = QChar(DefaultSeparator);
    QChar Quote = QLatin1Char('"');

    void Begin(QIODevice &out, const QList<TExportColumn> &columns) override;
    void Row(const TExportRow &row) override;
    void End() override;

private:
    void field(const QString &text);

    TExportOutput m_out;
    int m_columns = 0;
    QByteArray m_separator;
    QByteArray m_quote;
};
