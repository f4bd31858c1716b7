// Printing recorded pages: the order of sides with copies, collation and
// duplex, job splitting, cancelling, errors, turned pages, printer selection,
// papers and the printer queries, on the recording device; and one job
// through QPrinter into a PDF file checked with poppler's tools.
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/CanvasHelpers.h"
#include "PrintingTestSupport.h"
#include "device/RecordingPrintDevice.h"
#include "TestSupport.h"
#include "core/qvPrinter.h"

using printingtest::messageOf;
using printingtest::newPrinter;
using printingtest::runTool;

namespace {

// Records pages showing their numbers; orientations[i] turns page i + 1.
void recordNumberedPages(TqvPrinter &printer, int count, const QList<TPaperOrientation> &orientations = {})
{
    // Saved so that pages with no orientation entry fall back to it, and so that it can be put
    // back once the document is recorded.
    const TPaperOrientation documentOrientation = printer.PageSettings()->Orientation();
    printer.BeginDoc();
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            // Page i takes orientations.at(i - 1) while the list reaches that far, and the
            // document orientation otherwise. Page 1 is never set here, so it always keeps the
            // document orientation.
            printer.PageSettings()->SetOrientation(i - 1 < orientations.size() ? orientations.at(i - 1) : documentOrientation);
            printer.NewPage();
        }
        // Every page draws its number at (100, 200). turnedPagesLandOnTheSheet works its expected
        // positions back from these two values.
        canvas::textOut(printer.Canvas(), 100, 200, QString::number(i));
    }
    printer.EndDoc();
    // Restored because the last page may have been turned, and later queries and jobs read the
    // orientation from the page settings.
    printer.PageSettings()->SetOrientation(documentOrientation);
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies rows to the test of the same
// name, which reads each column with QFETCH.
class TestPrintDoc : public QObject {
    Q_OBJECT
private slots:
    // Each expected string lists the page number seen on each side, in order, with '-' where a
    // side shows no number. For example, three pages, two copies, uncollated duplex: the pair 1 2
    // goes out twice, then page 3 goes out twice with a blank back between the copies only, giving
    // "1 2 1 2 3 - 3".
    void sideOrder_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<bool>("duplex");
        QTest::addColumn<QString>("sides");
        // Collated single-sided: each copy runs through the whole range before the next copy
        // starts.
        QTest::newRow("collated") << 3 << "1-3" << 2 << true << false << "1 2 3 1 2 3";
        // Duplex with an odd count: a blank back after page 3 makes the second copy begin on a
        // fresh sheet.
        QTest::newRow("collated duplex") << 3 << "1-3" << 2 << true << true << "1 2 3 - 1 2 3";
        QTest::newRow("not collated") << 3 << "1-3" << 2 << false << false << "1 1 2 2 3 3";
        QTest::newRow("not collated duplex, even count") << 4 << "1-4" << 2 << false << true << "1 2 1 2 3 4 3 4";
        QTest::newRow("not collated duplex, odd count") << 3 << "1-3" << 2 << false << true << "1 2 1 2 3 - 3";
        // With one copy there is no next copy to separate, so no blank back is added even with
        // duplex.
        QTest::newRow("one copy duplex, collated") << 3 << "1-3" << 1 << true << true << "1 2 3";
        QTest::newRow("one copy duplex, not collated") << 3 << "1-3" << 1 << false << true << "1 2 3";
        // Pairs start where the range starts, so an even first page prints.
        QTest::newRow("duplex copies from an even page") << 3 << "2-3" << 2 << false << true << "2 3 2 3";
        QTest::newRow("duplex copies of one even page") << 4 << "4" << 2 << false << true << "4 - 4";
        // Collated copies count from the start of the range as well.
        QTest::newRow("collated duplex copies from an even page") << 3 << "2-3" << 2 << true << true << "2 3 2 3";
        QTest::newRow("collated duplex copies of one even page") << 4 << "4" << 2 << true << true << "4 - 4";
        // Ranges are printed in the order they are written, not sorted: "3,1-2" gives 3 then 1 2.
        QTest::newRow("ranges in text order") << 3 << "3,1-2" << 1 << true << false << "3 1 2";
        QTest::newRow("all pages") << 3 << "" << 1 << false << false << "1 2 3";
        // Pages 1-3 leave a blank back after 3, and the lone page 5 gets its own sheet, for both
        // copies.
        QTest::newRow("two ranges collated duplex") << 5 << "1-3,5" << 2 << true << true << "1 2 3 - 5 - 1 2 3 - 5";
        // A range running backwards selects no page, yet PrintDoc still finishes without an error.
        QTest::newRow("reversed range prints nothing") << 5 << "5-2" << 1 << true << false << "-";
    }
    void sideOrder()
    {
        QFETCH(int, pages);
        QFETCH(QString, range);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(bool, duplex);
        QFETCH(QString, sides);
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, pages);
        printer->SetPagesToPrint(range);
        printer->SetCopies(uint(copies));
        printer->SetCollate(collate);
        printer->SetDuplex(duplex);
        printer->PrintDoc();
        // Besides the side order, every row must produce exactly one job, and the device's duplex
        // flag must match the request.
        QCOMPARE(device->sideSummary(), sides);
        QCOMPARE(device->jobs.size(), 1);
        QCOMPARE(device->duplex(), duplex);
        // The request stays as it was.
        QCOMPARE(printer->PagesToPrint(), range);
        QCOMPARE(printer->Copies(), uint(copies));
    }

    // Even with nothing recorded, PrintDoc opens and closes one job.
    void noPagesMakeAnEmptyJob()
    {
        auto [device, printer] = newPrinter();
        printer->PrintDoc();
        QCOMPARE(device->jobs.size(), 1);
        QCOMPARE(device->sideSummary(), QStringLiteral("-"));
    }

    // PreparePage makes page 3 the current page, and the range "C" then selects only that page out
    // of the four.
    void currentPageIsTheLastPrepared()
    {
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 4);
        printer->PreparePage(nullptr, 3);
        printer->SetPagesToPrint(QStringLiteral("C"));
        printer->PrintDoc();
        QCOMPARE(device->sideSummary(), QStringLiteral("3"));
    }

    // With a limit of 2 and five pages, the pages split into jobs of 2, 2 and 1, so three jobs are
    // expected. Each job keeps the document title.
    void jobsSplitAfterMaxSheets()
    {
        auto [device, printer] = newPrinter();
        printer->SetTitle(QStringLiteral("Orders"));
        recordNumberedPages(*printer, 5);
        printer->SetMaxPagesInPrintJob(2);
        printer->PrintDoc();
        QCOMPARE(device->jobs.size(), 3);
        QStringList perJob;
        for (const PrintJob &job : device->jobs) {
            QCOMPARE(job.title, QStringLiteral("Orders"));
            QStringList sides;
            for (const PageMetafile &side : job.sides) sides << RecordingPrintDevice::texts(side).join(QLatin1Char(' '));
            perJob << sides.join(QLatin1Char(' '));
        }
        QCOMPARE(perJob, QStringList({"1 2", "3 4", "5"}));
    }

    // SetCollate is not called here. The expected order 1 1 2 2 3 3 therefore matches the
    // uncollated rows of sideOrder. The callback must also receive the printer itself as the
    // sender.
    void pagesAreReportedInOrder()
    {
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 3);
        QList<int> reported;
        printer->OnPageSentToPrinter = [&](QObject *sender, int page) {
            QCOMPARE(sender, printer.get());
            reported << page;
        };
        printer->SetCopies(2);
        printer->PrintDoc();
        QCOMPARE(reported, QList<int>({1, 1, 2, 2, 3, 3}));
    }

    // Abort is called from inside the callback for page 2. Page 2 has already been drawn by then,
    // so both sides reach the job, and the whole job lands in abortedJobs instead of jobs.
    void cancelStopsBeforeTheNextPage()
    {
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 3);
        QList<int> reported;
        printer->OnPageSentToPrinter = [&](QObject *, int page) {
            reported << page;
            if (page == 2) printer->Abort();
        };
        printer->PrintDoc();
        QCOMPARE(reported, QList<int>({1, 2}));
        QVERIFY(device->jobs.isEmpty());
        QCOMPARE(device->abortedJobs.size(), 1);
        QString drawn;
        for (const PageMetafile &side : device->abortedJobs.first().sides)
            drawn += RecordingPrintDevice::texts(side).join(QString());
        QCOMPARE(drawn, QStringLiteral("12"));

        // The cancel belonged to that print: the next one prints everything.
        printer->OnPageSentToPrinter = nullptr;
        // Clearing the callback means this second print runs with no further Abort call.
        printer->PrintDoc();
        QCOMPARE(device->sideSummary(), QStringLiteral("1 2 3"));
    }

    // A zero-delay single shot runs only when events are processed. It firing mid-print shows that
    // PrintDoc processes events between pages.
    void pendingEventsRunBetweenPages()
    {
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 3);
        // A cancel waiting in the event queue reaches the print after page 1.
        QTimer::singleShot(0, printer.get(), [p = printer.get()] { p->Abort(); });
        printer->PrintDoc();
        QVERIFY(device->jobs.isEmpty());
        QCOMPARE(device->abortedJobs.size(), 1);
        // The aborted job holds a single side carrying "1", so printing stopped before page 2 was
        // drawn.
        QCOMPARE(RecordingPrintDevice::texts(device->abortedJobs.first().sides.first()), QStringList({"1"}));
    }

    // Three ways a print can fail. The document has three pages, so "2-5" reaches past its end;
    // "x" is no number; and a footer handler can throw. Each row gives the exact message expected.
    void errorsDropTheJobAndGoOn_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("failingFooter");
        QTest::addColumn<QString>("message");
        QTest::newRow("page beyond the document") << "2-5" << false << "TqvPrinter.PreparePage (Page index out of bounds).";
        QTest::newRow("range that is no number") << "1,x" << false << "'x' is not a valid integer value";
        QTest::newRow("failing footer") << "" << true << "footer failed";
    }
    void errorsDropTheJobAndGoOn()
    {
        QFETCH(QString, range);
        QFETCH(bool, failingFooter);
        QFETCH(QString, message);
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 3);
        if (failingFooter)
            printer->OnPrintFooter = [](QObject *) { throw Exception(QStringLiteral("footer failed")); };
        printer->SetPagesToPrint(range);
        // The error reaches the caller as an exception with exactly this message.
        QCOMPARE(messageOf([&] { printer->PrintDoc(); }), message);
        // After the failure, no completed job remains and one job is aborted. The device holds no
        // open job, and the printer is not left marked as aborted, so a later PrintDoc can start
        // normally.
        QVERIFY(device->jobs.isEmpty());
        QCOMPARE(device->abortedJobs.size(), 1);
        QVERIFY(!device->jobActive());
        QVERIFY(!printer->Aborted());
    }

    // Page positions are recorded at 600 pixels per inch. The second row makes the printer twice
    // as fine, so every recorded coordinate is doubled before the margin offsets are taken off.
    void turnedPagesLandOnTheSheet_data()
    {
        QTest::addColumn<int>("printerDpi");
        QTest::newRow("printer at the recording resolution") << 600;
        QTest::newRow("printer at twice the resolution") << 1200;
    }
    void turnedPagesLandOnTheSheet()
    {
        QFETCH(int, printerDpi);
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 3, {poPortrait, poLandscape, poPortrait});
        // Only the portrait metrics are changed. The sheets are portrait, and the landscape page
        // is turned onto them.
        device->portraitMetrics.dpiX = device->portraitMetrics.dpiY = printerDpi;
        printer->PrintDoc();
        QCOMPARE(device->jobs.size(), 1);
        const QList<PageMetafile> &sides = device->jobs.first().sides;
        QCOMPARE(sides.size(), 3);
        // c scales page pixels to printer pixels: 1 at 600 dpi and 2 at 1200.
        const double c = printerDpi / 600.0;
        // The page's origin goes to the paper's corner: the printable area
        // starts 50 and 60 printer pixels in.
        const QPointF first = RecordingPrintDevice::placedTexts(sides.at(0)).first().position;
        // Undoes the offset and the scaling: printer y = c × baseline − 60, so baseline = (y + 60)
        // / c.
        const double baseline = (first.y() + 60) / c; // 200 plus the ascent, in page pixels
        // x: 100 page pixels × c, less the 50-pixel margin. At 1200 dpi that is 200 − 50 = 150.
        QCOMPARE(first.x(), 100 * c - 50);
        QVERIFY(baseline > 250 && baseline < 300); // a 10-point ascent is about 75 pixels
        // The landscape page (4961 pixels high) is turned a quarter
        // clockwise: its (x, y) lands at (H - y, x), then scaled and offset.
        const QPointF turned = RecordingPrintDevice::placedTexts(sides.at(1)).first().position;
        // At 600 dpi with a baseline near 275, the turned text lands near (4961 − 275 − 50, 100 −
        // 60) = (4636, 40).
        QCOMPARE(turned, QPointF(c * (4961 - baseline) - 50, c * 100 - 60));
        // The turn does not carry over to the next sheet.
        QCOMPARE(RecordingPrintDevice::placedTexts(sides.at(2)).first().position, first);
    }

    void pagesArePrintedUnturnedOnRequest()
    {
        auto [device, printer] = newPrinter();
        recordNumberedPages(*printer, 2, {poLandscape});
        // An 8000 by 8000 target at 600 dpi takes the page at the recording resolution, so the
        // recorded coordinates can be compared as they are.
        PageRecorder target(QSize(8000, 8000), 600, 600);
        {
            QPainter painter(&target);
            // Page 2 is printed at offset (0, 0) with scale 1 and the last argument false. The
            // painter must come back with no transform left on it.
            printer->PrintPage(nullptr, &painter, 2, 0, 0, 1.0, 1.0, false);
            QVERIFY(painter.worldTransform().isIdentity());
        }
        const auto placed = RecordingPrintDevice::placedTexts(target.metafile());
        QCOMPARE(placed.first().text, QStringLiteral("2"));
        // x stays at the recorded 100, showing that no scaling, offset or turn was applied.
        QCOMPARE(placed.first().position.x(), 100.0);
    }

    // The device reports no printers at all.
    void withoutPrintersPrintingFailsClearly()
    {
        auto [device, printer] = newPrinter([](RecordingPrintDevice &d) { d.printerList.clear(); });
        QVERIFY(!printer->PrintersInstalled());
        QCOMPARE(printer->PrinterName(), QStringLiteral("No printers installed"));
        // With no printer, resolutions and conversions answer 0 rather than failing. Paper names
        // and sizes are still answered by code, for example code 9 as A4 at 2100 by 2970.
        QCOMPARE(printer->PixelsPerInchX(), 0);
        QCOMPARE(printer->MMToPixH(2100), 0);
        QCOMPARE(printer->PixToMMH(100), 0);
        QCOMPARE(printer->GetOffset(), QMargins());
        QCOMPARE(printer->GetPaperName(9), QStringLiteral("A4"));
        QCOMPARE(printer->GetPaperMetrics(9), QPoint(2100, 2970));
        QVERIFY(!printer->GetDuplexSupport());
        QCOMPARE(printer->GetMaxCopies(), 0);
        // Choosing a printer by name fails with the name in the message, since the list is empty.
        QCOMPARE(messageOf([&] { printer->SetPrinterName(QStringLiteral("Any")); }), QStringLiteral("Can't find printer Any"));
        // Recording still works without a printer, as pages can be prepared without one.
        recordNumberedPages(*printer, 2);
        QVERIFY(printer->PixelsPerInchX() > 0); // the screen's
        // Printing and the properties dialog both throw the same message. No job is opened and no
        // dialog is shown.
        QCOMPARE(messageOf([&] { printer->PrintDoc(); }), QStringLiteral("No printers installed"));
        QCOMPARE(messageOf([&] { printer->PrinterPropertiesDialog(); }), QStringLiteral("No printers installed"));
        QVERIFY(device->jobs.isEmpty());
        QCOMPARE(device->dialogsShown, 0);
    }

    // Adds a second printer after the default one, so selection by name can be checked across two
    // entries.
    void printersAreChosenByName()
    {
        auto [device, printer] = newPrinter([](RecordingPrintDevice &d) {
            d.printerList << PrinterEntry{QStringLiteral("Second"), QStringLiteral("Driver 2"), QStringLiteral("USB2")};
        });
        QCOMPARE(printer->Printers(), QStringList({"Test Printer", "Second"}));
        QCOMPARE(printer->PrinterIndex(), 0);
        printer->SetPrinterName(QStringLiteral("Second"));
        QCOMPARE(printer->PrinterIndex(), 1);
        QCOMPARE(printer->PrinterName(), QStringLiteral("Second"));
        // Device gives the selected printer's name and Port its third entry field, "USB2".
        QCOMPARE(printer->Device(), QStringLiteral("Second"));
        QCOMPARE(printer->Port(), QStringLiteral("USB2"));
        // The name must match exactly, case included. After the failure the previous selection,
        // index 1, is kept.
        QCOMPARE(messageOf([&] { printer->SetPrinterName(QStringLiteral("second")); }),
                 QStringLiteral("Can't find printer second"));
        QCOMPARE(printer->PrinterIndex(), 1);
    }

    // Rows compare a custom page size with the driver's papers. The first driver paper, which the
    // first row expects to match as A4, is changed to 2099 by 2972. A height of 2970 is 2 away and
    // counts as A4; 2985 is 13 away and falls back to code 256, "Custom size".
    void paperAttributesMatchDriverPapers_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("within the tolerance") << 2100 << 2970 << 9 << "A4";
        QTest::newRow("too long for A4") << 2100 << 2985 << 256 << "Custom size";
        QTest::newRow("letter") << 2160 << 2790 << 1 << "Letter";
    }
    void paperAttributesMatchDriverPapers()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, code);
        QFETCH(QString, name);
        auto [device, printer] = newPrinter([](RecordingPrintDevice &d) { d.paperList[0].size = QSize(2099, 2972); });
        printer->PageSettings()->SetPageSize(psCustom);
        printer->PageSettings()->SetPageWidth(width);
        printer->PageSettings()->SetPageHeight(height);
        // The attributes value stays 5 for every row.
        QCOMPARE(printer->GetPaperAttributes(), 5);
        QCOMPARE(int(printer->WinPaperSize()), code);
        QCOMPARE(printer->WinPaperName(), name);
        // A job hands the paper to the device, with the size for a paper of
        // the printer's own.
        recordNumberedPages(*printer, 1);
        printer->PrintDoc();
        QCOMPARE(int(device->paperCode()), code);
        // For a matched paper the device gets that paper's own size from WinPaperMetric. For code
        // 256 it gets the requested width and height.
        QCOMPARE(device->customSize(), QSize(printer->WinPaperMetric().x(), printer->WinPaperMetric().y()));
        if (code == 256) QCOMPARE(device->customSize(), QSize(width, height));
    }

    // Adds a driver paper with code 300 that sits outside the named set, so lookups for
    // driver-only codes can be checked.
    void paperQueries()
    {
        auto [device, printer] = newPrinter([](RecordingPrintDevice &d) {
            d.paperList << DriverPaper{300, QStringLiteral("Square"), QSize(2000, 2000)};
        });
        printer->PageSettings()->SetPageSize(psCustom);
        // With psCustom, code 256 is named from the page settings' size: the defaults 2100 and
        // 2970 read as "210 X 297 mm".
        QCOMPARE(printer->GetPaperName(256), QStringLiteral("210 X 297 mm"));
        QCOMPARE(printer->GetPaperName(1), QStringLiteral("Letter"));
        // An unknown code gets a name carrying the code, while its metrics throw instead.
        QCOMPARE(printer->GetPaperName(77), QStringLiteral("Unknown paper size (77)"));
        QCOMPARE(printer->GetPaperMetrics(8), QPoint(2970, 4200));
        QCOMPARE(messageOf([&] { printer->GetPaperMetrics(77); }),
                 QStringLiteral("GetPaperMetrics: Unsupported paper size (77)"));
        // Code 300 counts as supported only because the driver list has it. Code 77 appears in no
        // list.
        QVERIFY(printer->PaperSizeSupported(300));
        QVERIFY(!printer->PaperSizeSupported(77));

        printer->SetPageSettingsFromPaperSize(9);
        QCOMPARE(printer->PageSettings()->PageSize(), psA4);
        // A code with no named page size turns the settings to psCustom and takes the driver
        // paper's 2000 by 2000.
        printer->SetPageSettingsFromPaperSize(300);
        QCOMPARE(printer->PageSettings()->PageSize(), psCustom);
        QCOMPARE(printer->PageSettings()->PageWidth(), 2000);
        QCOMPARE(printer->PageSettings()->PageHeight(), 2000);
        // The device is given code 11 with no size. Reading it back still gives a width of 1480
        // and psCustom.
        device->setPaper(11, QSize());
        printer->SetPageSizeFromPrinter();
        QCOMPARE(printer->PageSettings()->PageWidth(), 1480);
        QCOMPARE(printer->PageSettings()->PageSize(), psCustom);

        QStringList names;
        QList<int> codes;
        // Six names in total; the added "Square" entry comes last, with its code 300 at the same
        // position.
        QCOMPARE(printer->GetSupportedPaperNames(names, codes), 6);
        QCOMPARE(names.last(), QStringLiteral("Square"));
        QCOMPARE(codes.last(), 300);
        QStringList bins;
        QList<int> binCodes;
        QCOMPARE(printer->GetSupportedBins(bins, binCodes), 2);
        QCOMPARE(binCodes, QList<int>({7, 4}));
        QStringList resolutions;
        QCOMPARE(printer->GetSupportedResolutions(resolutions), 2);
        QCOMPARE(resolutions, QStringList({"300x300", "600x600"}));
        // With listsFail set, the paper and resolution queries throw "DevCap Error" instead of
        // returning counts.
        device->listsFail = true;
        QCOMPARE(messageOf([&] { printer->GetSupportedPaperNames(names, codes); }), QStringLiteral("DevCap Error"));
        QCOMPARE(messageOf([&] { printer->GetSupportedResolutions(resolutions); }), QStringLiteral("DevCap Error"));

        // 50 and 60 printer pixels at 600 per inch, on every side.
        QCOMPARE(printer->GetOffset(), QMargins(21, 25, 21, 25));
        // Unlike the empty list earlier, the recording printer reports duplex support and at most
        // 99 copies.
        QVERIFY(printer->GetDuplexSupport());
        QCOMPARE(printer->GetMaxCopies(), 99);
    }

    void propertiesDialogTakesPaperAndDuplex()
    {
        auto [device, printer] = newPrinter();
        printer->PageSettings()->SetPageSize(psA3);
        // A dialog answer of nullopt leaves the settings untouched. The A3 size, code 8, was still
        // handed to the device before the dialog opened.
        device->dialogAnswer = std::nullopt;
        printer->PrinterPropertiesDialog();
        QCOMPARE(device->dialogsShown, 1);
        QCOMPARE(int(device->paperCode()), 8); // the settings went in first
        QCOMPARE(printer->PageSettings()->PageSize(), psA3);
        // This answer makes the dialog return code 1 with duplex on. The printer takes Letter and
        // duplex back into its own settings.
        device->dialogAnswer = RecordingPrintDevice::DialogAnswer{1, true};
        printer->PrinterPropertiesDialog();
        QCOMPARE(printer->PageSettings()->PageSize(), psLetter);
        QVERIFY(printer->Duplex());
    }

    void copiesAreKeptOutsidePrinting()
    {
        auto [device, printer] = newPrinter();
        // A request for zero copies is stored as one.
        printer->SetCopies(0);
        QCOMPARE(printer->Copies(), 1u);
        printer->SetCopies(3);
        printer->BeginDoc();
        // A copy count set between BeginDoc and EndDoc does not outlast the document: the count
        // set before, 3, is what remains.
        printer->SetCopies(5);
        printer->EndDoc();
        QCOMPARE(printer->Copies(), 3u);
    }

    void newPrintersTakeTheInstalledDevice()
    {
        // Installs recording devices for the scope. A printer built with no device takes the
        // installed one, here running at 300 dpi.
        ScopedRecordingPrintDevices devices([](RecordingPrintDevice &d) { d.portraitMetrics.dpiX = d.portraitMetrics.dpiY = 300; });
        TqvPrinter printer;
        QCOMPARE(printer.PrinterObject(), devices.device());
        recordNumberedPages(printer, 1);
        QCOMPARE(printer.PixelsPerInchX(), 300);
        printer.PrintDoc();
        // The print goes to the installed device, not to one of the printer's own.
        QCOMPARE(devices.device()->sideSummary(), QStringLiteral("1"));
    }

    void printsAPdfThroughQPrinter()
    {
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
        // The printer prints through QPrinter into a PDF file in a temporary folder, which is
        // removed when the test ends.
        TqvPrinter printer(nullptr, std::make_unique<QtPrintDevice>(pdf));
        QVERIFY(printer.PrintersInstalled());
        QCOMPARE(printer.PrinterName(), QStringLiteral("PDF"));
        printer.SetTitle(QStringLiteral("Quarterly report"));
        // The footer handler reads CurrentPage and NumberOfPages as each page prints, so every
        // page must read "Page n of 3".
        printer.OnPrintFooter = [&](QObject *) {
            // The 100 and 2800 passed to MMToPixH and MMToPixV are in the same units as the A4
            // width of 2100 checked earlier, so the footer sits near the foot of the sheet.
            canvas::textOut(printer.Canvas(), printer.MMToPixH(100), printer.MMToPixV(2800),
                            QStringLiteral("Page %1 of %2").arg(printer.CurrentPage()).arg(printer.NumberOfPages()));
        };
        const QStringList bodies = {"Alpha section", "Beta section", "Gamma section"};
        printer.BeginDoc();
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            if (i > 0) printer.NewPage();
            // Bodies are placed at 300, well above the footer's 2800.
            canvas::textOut(printer.Canvas(), printer.MMToPixH(200), printer.MMToPixV(300), bodies.at(i));
        }
        printer.EndDoc();
        printer.PrintDoc();

        // pdfinfo reports the page count, the size and the title. Each QVERIFY2 prints the tool's
        // output when its check fails.
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
        // An A4 page is about 595 by 842 points; the pattern also accepts 841 and fractional
        // values.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quarterly report"))), qPrintable(info));
        for (int page = 1; page <= 3; ++page) {
            // -f and -l limit the output to one page, and -layout keeps the text in page order,
            // top to bottom.
            const QString text = runTool(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                      QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            QVERIFY2(text.contains(bodies.at(page - 1)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Page %1 of 3").arg(page)), qPrintable(text));
            // The body stands above the footer.
            QVERIFY(text.indexOf(bodies.at(page - 1)) < text.indexOf(QStringLiteral("Page %1").arg(page)));
        }
    }
};

// QTEST_MAIN provides main and runs every test slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrintDoc)
#include "tst_printdoc.moc"
