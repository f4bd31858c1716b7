#pragma once
// Workbooks made by the tests: .xlsx through libxlsxwriter, .xls through the
// program's own Excel export (BIFF8), and damaged copies of them.

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QString>
#include <QVariant>
#include <xlsxwriter.h>

#include "grid/export/ExportAsXLS.h"

namespace officefixtures {

// A sheet "People" (id, name, born, amount) with rows rows, and an empty
// sheet "Empty". Row i: id i+1, name "name<i+1>", born 2020-01-01 + i days,
// amount (i+1) * 1.5.
inline bool writeXlsx(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book) return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "People");
    workbook_add_worksheet(book, "Empty");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "id", nullptr);
    worksheet_write_string(sheet, 0, 1, "name", nullptr);
    worksheet_write_string(sheet, 0, 2, "born", nullptr);
    worksheet_write_string(sheet, 0, 3, "amount", nullptr);
    for (int i = 0; i < rows; ++i) {
        const QDate d = QDate(2020, 1, 1).addDays(i);
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_number(sheet, i + 1, 0, i + 1, nullptr);
        worksheet_write_string(sheet, i + 1, 1, QStringLiteral("name%1").arg(i + 1).toUtf8().constData(), nullptr);
        worksheet_write_datetime(sheet, i + 1, 2, &when, date);
        worksheet_write_number(sheet, i + 1, 3, (i + 1) * 1.5, nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

class Row final : public TExportRow {
public:
    Row(qint64 n, QVariantList values) : m_n(n), m_values(std::move(values)) {}
    qint64 Number() const override { return m_n; }
    const QVariant &Value(int column) const override { return m_values[column]; }
    QString Text(int column) const override { return m_values[column].toString(); }

private:
    qint64 m_n;
    QVariantList m_values;
};

// One sheet with the columns code and price and the given rows.
inline bool writeXls(const QString &path, const QList<QVariantList> &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    TExportAsXLS xls;
    TExportColumn code;
    code.Title = QStringLiteral("code");
    code.DataType = ftString;
    TExportColumn price;
    price.Title = QStringLiteral("price");
    price.DataType = ftFloat;
    xls.Begin(file, {code, price});
    for (int i = 0; i < rows.size(); ++i) xls.Row(Row(i, rows[i]));
    xls.End();
    return true;
}

} // namespace officefixtures
