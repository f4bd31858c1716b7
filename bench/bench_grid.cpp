// A query tab running one SELECT into its grid, the way a user runs it:
// the tab of a connection file over a real connection (SQLite or PostgreSQL),
// placed on a page, executed until its row label shows "N rows". Then the
// grid is scrolled from the top to the bottom, cells are read through the
// model at the top and at the bottom, and the grid menu's Sum adds up one
// column over all rows.
//
//   bench_grid sqlite FILE "SELECT ..." SUM_COLUMN
//   bench_grid postgresql HOST PORT DATABASE USER PASSWORD "SELECT ..." SUM_COLUMN
//
// Prints key=value lines: rows, execute_ms (run until "N rows"), cells_top_ns
// and cells_bottom_ns (nanoseconds per cell read through the model),
// paint_top_ms and paint_bottom_ms (one full repaint of the grid), sum_ms and
// sum.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "Conversions.h"
#include "grid/DBGridEh.h"
#include "tabs/FrameQuery.h"
#include "grid/GridOperations.h"
#include "StringCoding.h"
#include "dataset/DataSet.h"

namespace {

double cellsNs(TDBGridEh *grid, int firstRow, int rows)
{
    QAbstractItemModel *model = grid->model();
    const int columns = model->columnCount();
    QElapsedTimer timer;
    timer.start();
    qsizetype chars = 0;
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int c = 0; c < columns; ++c) chars += model->data(model->index(r, c)).toString().size();
    const qint64 ns = timer.nsecsElapsed();
    if (chars < 0) std::puts("");
    return double(ns) / double(rows * columns);
}

double paintMs(TDBGridEh *grid)
{
    QElapsedTimer timer;
    timer.start();
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) grid->viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool sqlite = kind == QLatin1String("sqlite") && argc == 5;
    const bool postgres = kind == QLatin1String("postgresql") && argc == 9;
    if (!sqlite && !postgres) {
        std::fprintf(stderr,
                     "usage: %s sqlite FILE SELECT SUM_COLUMN\n"
                     "       %s postgresql HOST PORT DATABASE USER PASSWORD SELECT SUM_COLUMN\n",
                     argv[0], argv[0]);
        return 2;
    }
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    try {
        TVandrelExplorerFile file;
        file.SetFileName(QStringLiteral("bench"));
        if (sqlite) {
            auto *c = new TConnectionSQLite;
            c->SetDatabase(arg(2));
            file.SetConnection(c);
        } else {
            auto *c = new TConnectionPostgre;
            c->SetServer(arg(2));
            c->SetPort(arg(3).toInt());
            c->SetDatabase(arg(4));
            c->SetUserName(arg(5));
            c->SetPassword(EncodeString(arg(6)));
            c->SetSavePassword(true);
            file.SetConnection(c);
        }
        file.Connection()->Open();
        const QString select = arg(sqlite ? 3 : 7);
        const QString sumColumn = arg(sqlite ? 4 : 8);

        QTabWidget pages;
        pages.resize(1200, 800);
        auto *tab = new TQueryTab(&file);
        tab->SetDescription(QStringLiteral("bench"));
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(tab->Frame());
        pages.addTab(page, tab->Description());
        pages.show();
        QApplication::processEvents();
        tab->SetSQL(select);

        QElapsedTimer timer;
        timer.start();
        tab->Execute(false);
        QApplication::processEvents();
        const qint64 executeMs = timer.elapsed();
        TQueryFrame *frame = tab->QueryFrame();
        if (!tab->Dataset() || !tab->Dataset()->Active()) {
            std::fprintf(stderr, "%s\n", qPrintable(frame->Memo1->toPlainText()));
            return 1;
        }
        TDBGridEh *grid = frame->DBGridEh1;
        const int rows = grid->model()->rowCount();

        const double cellsTop = cellsNs(grid, 0, 1000);
        const double cellsBottom = cellsNs(grid, rows - 1000, 1000);
        const double paintTop = paintMs(grid);
        grid->scrollToBottom();
        QApplication::processEvents();
        const double paintBottom = paintMs(grid);

        TField *field = tab->Dataset()->FieldByName(sumColumn);
        timer.restart();
        const double sum = SumField(field);
        const qint64 sumMs = timer.elapsed();

        std::printf("label %s\nrows %d\nexecute_ms %lld\ncells_top_ns %.0f\ncells_bottom_ns %.0f\n"
                    "paint_top_ms %.2f\npaint_bottom_ms %.2f\nsum_ms %lld\nsum %s\n",
                    qPrintable(frame->lblRows->text()), rows, static_cast<long long>(executeMs), cellsTop,
                    cellsBottom, paintTop, paintBottom, static_cast<long long>(sumMs),
                    qPrintable(FloatToStr(sum, FormatSettings::invariant())));
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
