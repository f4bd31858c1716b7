#pragma once
// Delimited text: a title line with the column captions, then one line per
// row, fields separated by Separator. A field that holds the separator, the
// quote or a line break is put in quotes, with quotes inside doubled. UTF-8,
// CR LF line ends. Fields are written as the UTF-8 bytes the rows give
// (TExportRow::Utf8); UTF-8 lets the separator and the quote be found as
// byte sequences.

#include <array>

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
    void field(QByteArrayView text);
    // Whether a separator or quote sequence starts at text[i].
    bool startsAt(QByteArrayView text, qsizetype i, const QByteArray &sequence) const
    {
        return text.size() - i >= sequence.size() && text.sliced(i, sequence.size()) == QByteArrayView(sequence);
    }

    TExportOutput m_out;
    int m_columns = 0;
    QByteArray m_separator;
    QByteArray m_quote;
    // Bytes that may need the field quoted: line breaks and the first bytes
    // of the separator and the quote.
    std::array<bool, 256> m_special{};
};
