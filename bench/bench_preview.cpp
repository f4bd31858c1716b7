// A 1,000-page recorded document (a grid of 50 rows by 6 columns per page,
// with header and footer) shown in the preview window and exported to PDF.
//   bench_preview MODE [--swap N] [--pages N] [FILE]
// MODE: record (only record the pages), show1 (show page 1), show1000 (show
// the last page), pdf (export every page into FILE). --swap keeps at most N
// recorded pages in memory (0, the default, keeps all). Prints "name value"
// lines: the milliseconds of each step, and for the show modes the average
// milliseconds of one Next step over 50 pages.
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QToolButton>

#include "core/CanvasHelpers.h"
#include "core/qvPrinter.h"
#include "device/RecordingPrintDevice.h"
#include "export/PreviewExport.h"
#include "preview/FPrintPreview.h"

namespace {

void record(TqvPrinter &printer, int pages)
{
    printer.OnPrintHeader = [&printer](QObject *) {
        canvas::textOut(printer.Canvas(), printer.MMToPixH(150), printer.MMToPixV(100),
                        QStringLiteral("Connection: bench"));
    };
    printer.OnPrintFooter = [&printer](QObject *) {
        canvas::textOut(printer.Canvas(), printer.MMToPixH(900), printer.MMToPixV(2850),
                        QStringLiteral("Page %1 of %2").arg(printer.CurrentPage()).arg(printer.NumberOfPages()));
    };
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    printer.SetFont(font);
    printer.BeginDoc();
    const int left = printer.MMToPixH(150);
    const int top = printer.MMToPixV(200);
    const int rowHeight = printer.MMToPixV(50);
    const int columnWidth = printer.MMToPixH(300);
    for (int p = 0; p < pages; ++p) {
        if (p > 0) printer.NewPage();
        QPainter *canvas = printer.Canvas();
        for (int r = 0; r < 50; ++r) {
            const int y = top + r * rowHeight;
            for (int c = 0; c < 6; ++c) {
                const int x = left + c * columnWidth;
                canvas::textOut(canvas, x + 10, y + 5,
                                c == 0 ? QString::number(p * 50 + r + 1)
                                       : QStringLiteral("value %1.%2").arg(p * 50 + r + 1).arg(c));
                canvas->drawLine(x, y, x, y + rowHeight);
            }
            canvas->drawLine(left, y, left + 6 * columnWidth, y);
        }
    }
    printer.EndDoc();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    int swap = 0;
    int pages = 1000;
    QString file;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--swap")) swap = args.value(++i).toInt();
        else if (args.at(i) == QLatin1String("--pages")) pages = args.value(++i).toInt();
        else file = args.at(i);
    }
    QTextStream out(stdout);
    TqvPrinter printer(nullptr, std::make_unique<RecordingPrintDevice>());
    printer.SetTitle(QStringLiteral("bench"));
    printer.SetSwapPages(swap);
    QElapsedTimer clock;
    clock.start();
    record(printer, pages);
    out << "record_ms " << clock.elapsed() << "\n";

    if (mode == QLatin1String("show1") || mode == QLatin1String("show1000")) {
        TqvPrintPreview preview;
        preview.SetPrinter(&printer);
        preview.SetMaximized(false);
        clock.restart();
        preview.Preview();
        TPrintPreviewForm *window = preview.Window();
        window->resize(1000, 800);
        if (mode == QLatin1String("show1000")) window->bLastClick();
        window->grab(); // paints the window with its page
        out << "show_ms " << clock.elapsed() << "\n";
        // Paging: one step prepares and paints one page.
        if (mode == QLatin1String("show1000")) window->bFirstClick();
        clock.restart();
        for (int i = 0; i < 50; ++i) {
            window->bNextClick();
            window->PaintBox1->grab();
        }
        out << "step_ms " << double(clock.elapsed()) / 50 << "\n";
        // At the highest zoom only the visible part is drawn.
        for (int i = 0; i < 8; ++i) window->bZoomInClick();
        clock.restart();
        window->grab();
        out << "paint_472_ms " << clock.elapsed() << "\n";
    } else if (mode == QLatin1String("pdf")) {
        clock.restart();
        exportPdf(printer, file, QString(), prAllPages, 1);
        out << "pdf_ms " << clock.elapsed() << "\n";
    }
    return 0;
}
