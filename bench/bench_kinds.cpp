// Workbook and dBASE benchmark: opening a 100,000-row .xlsx as an "Excel and
// Access files" connection and a 100,000-row .dbf as a BDE table, each to
// its last row. bench_kinds.sh runs it beside LibreOffice converting the
// same files to CSV, and the dBASE table beside a plain Python reader.
//
//   bench_kinds generate-xlsx FILE [ROWS]   write the workbook
//   bench_kinds generate-dbf FILE [ROWS]    write the dBASE table
//   bench_kinds xlsx FILE                   open the workbook's sheet, go to its last row
//   bench_kinds dbf FILE                    open the table, go to its last row
//
// Each run prints key=value pairs: seconds, rows and peak_kb (the process's
// peak resident memory), then "last" with the row count and the last row's
// Id, Name and Born (ISO date), as the Python readers of bench_kinds.sh
// print them for the same file.

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include "ConnectionBDE.h"
#include "ConnectionMDBXLS.h"
#include "bde/BdeTable.h"
#include "dataset/DataSet.h"

namespace {
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString cityOf(int i)
{
    static const char *const cities[] = {"Paris", "Rome", "London", "Berlin", "Oslo", "Madrid", "Prague", "Vienna"};
    return QString::fromLatin1(cities[i % 8]);
}

int generateXlsx(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *header[] = {"Id", "Name", "City", "Qty", "Price", "Born"};
    for (int c = 0; c < 6; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QDate d = QDate(1950, 1, 1).addDays(i % 20000);
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_number(sheet, lxw_row_t(i), 0, i, nullptr);
        worksheet_write_string(sheet, lxw_row_t(i), 1, QStringLiteral("name %1").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(i), 2, cityOf(i).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(i), 3, i % 1000, nullptr);
        worksheet_write_number(sheet, lxw_row_t(i), 4, (i % 10000) / 100.0, nullptr);
        worksheet_write_datetime(sheet, lxw_row_t(i), 5, &when, date);
    }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

// A dBASE III table written byte by byte, as any other program writes one.
int generateDbf(const QString &path, int rows)
{
    struct Field {
        const char *name;
        char type;
        int length, decimals;
    };
    const Field fields[] = {{"ID", 'N', 10, 0},    {"NAME", 'C', 20, 0}, {"CITY", 'C', 10, 0},
                            {"QTY", 'N', 10, 0},   {"PRICE", 'N', 12, 2}, {"BORN", 'D', 8, 0}};
    const int count = int(std::size(fields));
    int recordLength = 1;
    for (const Field &f : fields) recordLength += f.length;
    const int headerLength = 32 + 32 * count + 1;
    QByteArray out(headerLength, '\0');
    out[0] = 0x03;
    out[1] = char(QDate::currentDate().year() - 1900);
    out[2] = char(QDate::currentDate().month());
    out[3] = char(QDate::currentDate().day());
    for (int i = 0; i < 4; ++i) out[4 + i] = char((rows >> (8 * i)) & 0xFF);
    out[8] = char(headerLength & 0xFF);
    out[9] = char(headerLength >> 8);
    out[10] = char(recordLength & 0xFF);
    out[11] = char(recordLength >> 8);
    out[29] = 0x57; // code page 1252
    for (int k = 0; k < count; ++k) {
        char *d = out.data() + 32 + 32 * k;
        std::memcpy(d, fields[k].name, std::strlen(fields[k].name));
        d[11] = fields[k].type;
        d[16] = char(fields[k].length);
        d[17] = char(fields[k].decimals);
    }
    out[headerLength - 1] = 0x0D;
    out.reserve(headerLength + qsizetype(rows) * recordLength + 1);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray values[] = {QByteArray::number(i), "name " + QByteArray::number(i), cityOf(i).toLatin1(),
                                     QByteArray::number(i % 1000), QByteArray::number((i % 10000) / 100.0, 'f', 2),
                                     QDate(1950, 1, 1).addDays(i % 20000).toString(QStringLiteral("yyyyMMdd")).toLatin1()};
        out += ' ';
        for (int k = 0; k < count; ++k) {
            const QByteArray &v = values[k];
            out += fields[k].type == 'N' ? v.rightJustified(fields[k].length, ' ') : v.leftJustified(fields[k].length, ' ');
        }
    }
    out += char(0x1A);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() ? 0 : 1;
}

int report(const QElapsedTimer &timer, TDataSet *ds)
{
    ds->Last();
    std::printf("seconds=%.3f rows=%d peak_kb=%ld\n", timer.elapsed() / 1000.0, ds->RecNo(), peakKb());
    std::printf("last %d %s %s %s\n", ds->RecordCount(), qPrintable(ds->Fields()[0]->AsString()),
                qPrintable(ds->Fields()[1]->AsString()),
                qPrintable(ds->Fields()[5]->Value().toDate().toString(Qt::ISODate)));
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_kinds generate-xlsx|generate-dbf|xlsx|dbf FILE [ROWS]\n");
        return 2;
    }
    const QString mode = args[1];
    const QString file = args[2];
    const int rows = args.size() > 3 ? args[3].toInt() : 100000;
    if (mode == QLatin1String("generate-xlsx")) return generateXlsx(file, rows);
    if (mode == QLatin1String("generate-dbf")) return generateDbf(file, rows);
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("xlsx")) {
        TConnectionMDBXLS c;
        c.SetFileName(file);
        c.Open();
        QStringList tables;
        c.GetTables(tables);
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, tables.value(0)));
        t->Open();
        return report(timer, t.get());
    }
    if (mode == QLatin1String("dbf")) {
        TConnectionBDE c;
        c.SetDatabaseName(QFileInfo(file).absolutePath());
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QFileInfo(file).completeBaseName()));
        t->Open();
        return report(timer, t.get());
    }
    return 2;
}
