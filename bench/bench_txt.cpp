// Text-table benchmark: opening a large delimited file and reading every
// field, filtering it, and sorting it. bench_txt.sh runs it beside sqlite3,
// wc and GNU sort on the same file.
//
//   bench_txt generate FILE [LINES]   write the test file (a header and LINES records)
//   bench_txt open FILE               open and read every field of every record
//   bench_txt filter FILE             evaluate a filter over every record
//   bench_txt sort FILE               sort every record by Name, then Id, and
//                                     write the sorted table back to FILE
//
// Each run prints key=value pairs: seconds, rows, and peak_kb (the
// process's peak resident memory).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <sys/resource.h>

#include "FormatSettings.h"
#include "qvTxtDataset.h"

namespace {
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int generate(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    static const char *const cities[] = {"Paris", "Rome", "London", "Berlin", "Oslo", "Madrid", "Prague", "Vienna"};
    static const char *const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    QRandomGenerator rng(20240601);
    QByteArray out = "Id,Name,City,Qty,Price,Born,Active,Code,Note\r\n";
    QByteArray line;
    for (int i = 1; i <= lines; ++i) {
        line.clear();
        line += QByteArray::number(i) + ',';
        line += QByteArray("Name") + QByteArray::number(rng.bounded(1000000)) + ',';
        line += QByteArray(cities[rng.bounded(8)]) + ',';
        line += QByteArray::number(rng.bounded(100)) + ',';
        line += QByteArray::number(rng.bounded(100000) / 100.0, 'f', 2) + ',';
        line += QByteArray::number(1 + rng.bounded(28)).rightJustified(2, '0') + '.' +
                QByteArray::number(1 + rng.bounded(12)).rightJustified(2, '0') + '.' +
                QByteArray::number(1950 + rng.bounded(70)) + ',';
        line += rng.bounded(2) ? "T," : "F,";
        line += QByteArray::number(rng.generate64(), 16).rightJustified(16, '0') + ',';
        for (int w = 0; w < 6; ++w) line += QByteArray(words[rng.bounded(8)]) + (w < 5 ? " " : "");
        line += "\r\n";
        out += line;
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
    return 0;
}

void setup(TqvTxtDataset &ds, const QString &path)
{
    ds.SetFileName(path);
    ds.SetDelimiter(QLatin1Char(','));
    ds.SetCsvFormat(true);
    ds.SetOptions(tfoHeader);
    ds.SetDecimalSeparator(QLatin1Char('.'));
    ds.SetThousandSeparator(QLatin1Char(','));
    TTxtFields fields;
    const auto add = [&fields](const char *name, TTxtDataType type, int size) {
        TTxtField *f = fields.Add();
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataType(type);
        f->SetSize(quint16(size));
    };
    add("Id", tdtInteger, 10);
    add("Name", tdtString, 20);
    add("City", tdtString, 10);
    add("Qty", tdtInteger, 5);
    add("Price", tdtFloat, 12);
    add("Born", tdtDate, 10);
    add("Active", tdtBool, 1);
    add("Code", tdtString, 16);
    add("Note", tdtString, 60);
    ds.SetTxtFields(&fields);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_txt generate|open|filter|sort FILE [LINES]\n");
        return 2;
    }
    const QString mode = args.at(1), path = args.at(2);
    if (mode == QLatin1String("generate")) return generate(path, args.size() > 3 ? args.at(3).toInt() : 1000000);

    FormatSettings fs = FormatSettings::invariant();
    FormatSettings::setCurrent(fs);
    TqvTxtDataset ds;
    setup(ds, path);
    QElapsedTimer t;
    t.start();
    ds.Open();
    const double openSeconds = t.nsecsElapsed() / 1e9;

    if (mode == QLatin1String("open")) {
        qint64 rows = 0, values = 0;
        const int n = ds.FieldCount();
        QList<TField *> fields;
        for (int i = 0; i < n; ++i) fields << ds.Fields().Fields(i);
        ds.DisableControls(); // no views to tell while walking every record
        for (ds.First(); !ds.Eof(); ds.Next()) {
            for (TField *f : fields) values += f->Value().typeId() != 0; // read, and kept from the optimiser
            ++rows;
        }
        std::printf("seconds=%.3f open_seconds=%.3f rows=%lld values=%lld peak_kb=%ld\n", t.nsecsElapsed() / 1e9,
                    openSeconds, rows, values, peakKb());
    } else if (mode == QLatin1String("filter")) {
        ds.SetFilter(QStringLiteral("City = 'P*' AND Qty >= 50 OR Name = '*99*'"));
        t.restart();
        ds.SetFiltered(true);
        const double seconds = t.nsecsElapsed() / 1e9;
        const int rows = ds.RecordCount();
        std::printf("seconds=%.3f rows=%d selected=%d rows_per_second=%.0f peak_kb=%ld\n", seconds, rows,
                    ds.FetchedRecordCount(), rows / seconds, peakKb());
    } else if (mode == QLatin1String("sort")) {
        t.restart();
        // Name, then Id: a total order, which a reference can write alike.
        ds.Sort({QStringLiteral("Name"), QStringLiteral("Id")}, false);
        ds.SaveTable();
        const double seconds = t.nsecsElapsed() / 1e9;
        std::printf("seconds=%.3f open_seconds=%.3f rows=%d first=%s peak_kb=%ld\n", seconds, openSeconds,
                    ds.RecordCount(), qPrintable(ds.FieldByName("Name")->AsString()), peakKb());
    } else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    return 0;
}
