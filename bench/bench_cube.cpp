// The cube build as a whole program, for bench_cube.sh to time against
// sqlite3 running the same GROUP BY:
//
//   bench_cube build FILE "SELECT ..." OUT.hcube ROWDIM COLDIM PAGEDIM FACT...
//       reads the query forward only into a cube (a date column becomes
//       year, quarter and month) and writes the cube file
//   bench_cube open CUBE.hcube
//       loads the cube file, lays it out in the pivot and expands every
//       level of rows and columns, reading every visible cell
//   bench_cube cells CUBE.hcube
//       loads the cube file and prints every cell, one a line: the member
//       of each dimension that splits cells, in dimension order (a date as
//       year-month), the number of rows, then per fact the count, sum,
//       minimum and maximum; "|" between values
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

#include "Exceptions.h"
#include "dataset/SqlDataSet.h"
#include "olap/CubeBuilder.h"
#include "olap/CubeFile.h"
#include "olap/PivotLayout.h"

namespace {

int build(const QStringList &args)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(args[0]);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    TCubeSpec spec;
    spec.Dimensions = {{args[3], dgRow}, {args[4], dgCol}, {args[5], dgPage}};
    spec.Facts = args.mid(6);
    TSqlQuery q;
    q.SetConnectionName(QStringLiteral("bench"));
    q.SetUniDirectional(true);
    q.SetSQL(args[1]);
    q.Open();
    const TCube cube = BuildCube(q, spec);
    SaveCubeToFile(cube, args[2]);
    std::printf("rows %lld cells %lld\n", static_cast<long long>(cube.SourceRows), static_cast<long long>(cube.CellCount()));
    q.Close();
    return 0;
}

int open(const QString &file)
{
    auto cube = std::make_shared<const TCube>(LoadCubeFromFile(file));
    TPivotLayout pivot(cube);
    pivot.ExpandAll(TPivotLayout::RowAxis);
    pivot.ExpandAll(TPivotLayout::ColumnAxis);
    double total = 0;
    for (int r = 0; r < pivot.LineCount(TPivotLayout::RowAxis); ++r)
        for (int c = 0; c < pivot.LineCount(TPivotLayout::ColumnAxis); ++c)
            for (int f = 0; f < pivot.FactColumns(); ++f) total += pivot.Value(r, c, f).toDouble();
    std::printf("%d rows x %d columns, checksum %.0f\n", pivot.LineCount(TPivotLayout::RowAxis),
                pivot.DataColumns(), total);
    return 0;
}

// A date dimension's leaf member as year-month, as strftime('%Y-%m') gives it.
QString yearMonth(const QStringList &levels)
{
    for (int month = 1; month <= 12; ++month)
        if (QLocale::c().monthName(month, QLocale::LongFormat) == levels.value(2))
            return QStringLiteral("%1-%2").arg(levels.value(0)).arg(month, 2, 10, QLatin1Char('0'));
    return levels.join(QLatin1Char(' '));
}

int cells(const QString &file)
{
    const TCube cube = LoadCubeFromFile(file);
    const QList<int> dims = cube.KeyDimensions();
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    for (qint64 cell = 0; cell < cube.CellCount(); ++cell) {
        QStringList values;
        for (int k = 0; k < dims.size(); ++k) {
            const TCubeDimension &dim = cube.Dimensions.at(dims.at(k));
            const QStringList &member = dim.Members.at(qsizetype(cube.Key(cell)[k]));
            values << (dim.IsDate ? yearMonth(member) : member.value(0));
        }
        values << QString::number(cube.Rows(cell));
        for (int f = 0; f < cube.FactCount(); ++f)
            values << QString::number(cube.Count(cell, f)) << number(cube.Sum(cell, f)) << number(cube.Min(cell, f))
                   << number(cube.Max(cell, f));
        std::printf("%s\n", qPrintable(values.join(QLatin1Char('|'))));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() >= 7 && args[0] == QLatin1String("build")) return build(args.mid(1));
        if (args.size() == 2 && args[0] == QLatin1String("open")) return open(args[1]);
        if (args.size() == 2 && args[0] == QLatin1String("cells")) return cells(args[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(e)));
        return 1;
    }
    std::fprintf(stderr, "usage: bench_cube build FILE SELECT OUT ROWDIM COLDIM PAGEDIM FACT...\n"
                         "       bench_cube open|cells CUBE\n");
    return 2;
}
