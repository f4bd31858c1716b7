// Export of recorded pages: PDF files checked with poppler's tools (page
// order, sizes, orientation of each page, header and footer positions), and
// JPEG files checked for their names, sizes, density and quality.
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "PrintingTestSupport.h"
#include "TestSupport.h"
#include "core/CanvasHelpers.h"
#include "export/PreviewExport.h"

using printingtest::messageOf;
using printingtest::newPrinter;
using printingtest::runTool;

namespace {

// Pages "BodyN" with a header at 10 mm from the top and a "Page N of M"
// footer 17 mm above the bottom edge of each page.
void recordPages(TqvPrinter &printer, int count, const QList<TPaperOrientation> &orientations = {})
{
    // Header and footer positions are in tenths of a millimetre: 100 is 10 mm from the top, and
    // the footer's y is the page's own paper height minus 17 mm, so it follows each page's
    // orientation.
    printer.OnPrintHeader = [&printer](QObject *) {
        canvas::textOut(printer.Canvas(), printer.MMToPixH(100), printer.MMToPixV(100), QStringLiteral("Header"));
    };
    printer.OnPrintFooter = [&printer](QObject *) {
        const TqvPage *page = printer.Pages()->GetItem(printer.CurrentPage() - 1);
        canvas::textOut(printer.Canvas(), printer.MMToPixH(100), printer.MMToPixV(page->PaperHeight() - 170),
                        QStringLiteral("Page %1 of %2").arg(printer.CurrentPage()).arg(printer.NumberOfPages()));
    };
    // The expected sizes in the tests show pages beyond the orientation list recorded in portrait.
    printingtest::recordPages(printer, count, orientations, QStringLiteral("Body"));
}

// "W x H" in points of each page, from pdfinfo.
QStringList pageSizes(const QString &pdf)
{
    // pdfinfo reports one size line per page only for the page range given, so -f 1 -l 999 asks
    // for all pages of any document here.
    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("999"), pdf});
    QStringList sizes;
    const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        // Sizes are rounded to whole points and written as "595x842", with no spaces.
        sizes << QStringLiteral("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
    }
    return sizes;
}

QString pageText(const QString &pdf, int page)
{
    // The output is simplified, collapsing line breaks and runs of spaces, so contains() checks
    // work across lines.
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                 QString::number(page), pdf, QStringLiteral("-")})
        .simplified();
}

// The top of a word on a page, in points from the top edge, or -1.
double wordTop(const QString &pdf, int page, const QString &word)
{
    const QString html = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                  QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // The -bbox output is HTML with one element per word; the pattern takes the yMin of the first
    // element whose text is exactly the word.
    const QRegularExpression re(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>%1<").arg(QRegularExpression::escape(word)));
    const auto m = re.match(html);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// JFIF density unit and values, and the first quantization table in zigzag
// order.
struct JpegFacts {
    int unit = -1;
    int densityX = 0;
    int densityY = 0;
    QList<int> luminance;
};

JpegFacts jpegFacts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = file.readAll();
    JpegFacts facts;
    // Starts after the two-byte start-of-image marker and walks the marker segments; each length
    // counts its own two bytes, so the body is length - 2 bytes after the four-byte header.
    qsizetype i = 2;
    while (i + 4 <= b.size() && uchar(b[i]) == 0xFF) {
        const uchar marker = uchar(b[i + 1]);
        const int length = (uchar(b[i + 2]) << 8) | uchar(b[i + 3]);
        const QByteArray body = b.mid(i + 4, length - 2);
        // APP0 segment with the five-byte "JFIF" identifier including its zero byte; after two
        // version bytes come the unit byte and the two 16-bit big-endian densities.
        if (marker == 0xE0 && body.startsWith(QByteArray("JFIF", 5))) {
            facts.unit = uchar(body[7]);
            facts.densityX = (uchar(body[8]) << 8) | uchar(body[9]);
            facts.densityY = (uchar(body[10]) << 8) | uchar(body[11]);
        } else if (marker == 0xDB && facts.luminance.isEmpty()) {
            for (int k = 0; k < 64; ++k) facts.luminance << uchar(body[1 + k]);
        } else if (marker == 0xDA) {
            break;
        }
        i += 2 + length;
    }
    // A file that cannot be opened gives unit -1, which fails the density check.
    return facts;
}

// The standard luminance table at quality 90 (scale 20 %), zigzag order.
QList<int> luminanceAtQuality90()
{
    static const int base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    QList<int> table;
    // Entries are taken in zigzag order, each scaled to 20 % with rounding and kept within 1 to
    // 255: an entry of 16 gives (16 * 20 + 50) / 100 = 3.
    for (int k = 0; k < 64; ++k) table << qBound(1, (base[zigzag[k]] * 20 + 50) / 100, 255);
    return table;
}

} // namespace

class TestPreviewExport : public QObject {
    Q_OBJECT
private slots:
    // Fresh UI recorders for every test, released after it.
    void init() { m_recorders = std::make_unique<testsupport::ScopedUiRecorders>(); }
    void cleanup() { m_recorders.reset(); }

    void pdfPagesInOrderWithTheirOrientation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QStringList>("sizes");
        // A4 in points: 210 mm * 72 / 25.4 = 595.3 and 297 mm gives 841.9.
        const QString portrait = QStringLiteral("595x842");
        const QString landscape = QStringLiteral("842x595");
        QTest::newRow("all pages") << int(prAllPages) << QString() << 1 << QStringList{"Body1", "Body2", "Body3"}
                                   << QStringList{portrait, landscape, portrait};
        // Pages come out in the order the range text lists them, not sorted, and repeated pages
        // are exported again.
        QTest::newRow("ranges in text order") << int(prPageNums) << QStringLiteral("2-3,1") << 1
                                              << QStringList{"Body2", "Body3", "Body1"}
                                              << QStringList{landscape, portrait, portrait};
        QTest::newRow("repetitions kept") << int(prPageNums) << QStringLiteral("3,1-2,3") << 1
                                          << QStringList{"Body3", "Body1", "Body2", "Body3"}
                                          << QStringList{portrait, portrait, landscape, portrait};
        // The selection exports only the current page, given by the last argument of exportPdf.
        QTest::newRow("current page") << int(prSelection) << QString() << 2 << QStringList{"Body2"}
                                      << QStringList{landscape};
    }
    void pdfPagesInOrderWithTheirOrientation()
    {
        QFETCH(int, kind);
        QFETCH(QString, range);
        QFETCH(int, current);
        QFETCH(QStringList, bodies);
        QFETCH(QStringList, sizes);
        auto [device, printer] = newPrinter();
        printer->SetTitle(QStringLiteral("Orders"));
        recordPages(*printer, 3, {poPortrait, poLandscape});
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("orders.pdf"));
        // Pages 1 to 3 are recorded portrait, landscape, portrait; each exported page keeps the
        // orientation of its recorded page.
        exportPdf(*printer, pdf, range, TPrintRangeKind(kind), current);
        QCOMPARE(pageSizes(pdf), sizes);
        for (qsizetype i = 0; i < bodies.size(); ++i) QVERIFY2(pageText(pdf, int(i) + 1).contains(bodies.at(i)), qPrintable(pageText(pdf, int(i) + 1)));
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        // The printer's title goes into the PDF's Title entry.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Orders\\n"))), qPrintable(info));
        // A new printer starts with PrintBackground off, yet after the export it reads true.
        QVERIFY(printer->PrintBackground());
    }

    void pdfHeaderAndFooterPositions()
    {
        auto [device, printer] = newPrinter();
        recordPages(*printer, 2, {poPortrait, poLandscape});
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("r.pdf"));
        exportPdf(*printer, pdf, QString(), prAllPages, 1);
        // 10 mm is 28.3 points; the footer 17 mm above the bottom edge.
        QVERIFY(qAbs(wordTop(pdf, 1, QStringLiteral("Header")) - 28.35) < 1.5);
        QVERIFY(qAbs(wordTop(pdf, 1, QStringLiteral("Page")) - (841.89 - 48.19)) < 1.5);
        // On the landscape page 2 the footer sits 17 mm above its shorter height of 595.28 points.
        QVERIFY(qAbs(wordTop(pdf, 2, QStringLiteral("Page")) - (595.28 - 48.19)) < 1.5);
        QVERIFY2(pageText(pdf, 2).contains(QStringLiteral("Page 2 of 2")), qPrintable(pageText(pdf, 2)));
    }

    void pdfKeepsTheExactPaper_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QSize>("custom");
        QTest::addColumn<QString>("size");
        // A5 is 148 x 210 mm: 419.5 x 595.3 points, rounded to 420 x 595.
        QTest::newRow("A5") << int(psA5) << QSize() << "420x595";
        QTest::newRow("Letter") << int(psLetter) << QSize() << "612x792";
        QTest::newRow("Legal") << int(psLegal) << QSize() << "612x1008";
        // 210 mm wide is 595 points; 12 inches high is 12 * 72 = 864 points.
        QTest::newRow("fanfold 210 x 12 in") << int(psFanfold210x12in) << QSize() << "595x864";
        // Custom sizes are in tenths of a millimetre: 200 x 150 mm gives 566.9 x 425.2, rounded to
        // 567 x 425 points.
        QTest::newRow("custom") << int(psCustom) << QSize(2000, 1500) << "567x425";
    }
    void pdfKeepsTheExactPaper()
    {
        QFETCH(int, pageSize);
        QFETCH(QSize, custom);
        QFETCH(QString, size);
        auto [device, printer] = newPrinter();
        printer->PageSettings()->SetPageSize(TPaperSize(pageSize));
        if (custom.isValid()) {
            printer->PageSettings()->SetPageWidth(custom.width());
            printer->PageSettings()->SetPageHeight(custom.height());
        }
        recordPages(*printer, 1);
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("r.pdf"));
        exportPdf(*printer, pdf, QString(), prAllPages, 1);
        QCOMPARE(pageSizes(pdf), QStringList{size});
    }

    void pdfFailureLeavesNoFile_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("error");
        // In a three-page document page 5 fails only while it is prepared, after page 1.
        QTest::newRow("page past the end") << "1,5" << "TqvPrinter.PreparePage (Page index out of bounds).";
        QTest::newRow("not a number") << "1,x" << "'x' is not a valid integer value";
    }
    void pdfFailureLeavesNoFile()
    {
        QFETCH(QString, range);
        QFETCH(QString, error);
        auto [device, printer] = newPrinter();
        recordPages(*printer, 3);
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("r.pdf"));
        // Neither failure leaves a PDF behind.
        QCOMPARE(messageOf([&] { exportPdf(*printer, pdf, range, prPageNums, 1); }), error);
        QVERIFY(!QFile::exists(pdf));
        // An earlier export of the same name stays as it was.
        exportPdf(*printer, pdf, QStringLiteral("1"), prPageNums, 1);
        const QByteArray before = [&] { QFile f(pdf); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // The same failures do not touch a file of the same name from an earlier export: it is
        // byte-for-byte unchanged.
        QVERIFY(!messageOf([&] { exportPdf(*printer, pdf, range, prPageNums, 1); }).isEmpty());
        QFile after(pdf);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        // The recorded cursor depth is back at zero after the failed exports.
        QCOMPARE(m_recorders->cursor.depth, 0);
    }

    void jpegNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("expected");
        // Page 1 keeps the given name; other pages get their number, padded to three digits,
        // inserted before the first dot of the file name itself, never of a folder.
        QTest::newRow("first page keeps the name") << "/out/report.jpg" << 1 << "/out/report.jpg";
        QTest::newRow("page 2") << "/out/report.jpg" << 2 << "/out/report002.jpg";
        QTest::newRow("page 12") << "/out/report.jpg" << 12 << "/out/report012.jpg";
        // Numbers of four digits or more are not cut.
        QTest::newRow("page 1000 keeps its digits") << "/out/report.jpg" << 1000 << "/out/report1000.jpg";
        QTest::newRow("base before the first dot") << "list.old.jpg" << 3 << "list003.old.jpg";
        QTest::newRow("folder named like the base") << "/r/r.jpg" << 2 << "/r/r002.jpg";
        QTest::newRow("dot in the folder only") << "/out.d/report" << 2 << "/out.d/report002";
        QTest::newRow("no dot at all") << "report" << 2 << "report002";
        // Backslashes count as folder separators too.
        QTest::newRow("backslash folders") << "C:\\out\\report.jpg" << 2 << "C:\\out\\report002.jpg";
    }
    void jpegNames()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(QString, expected);
        QCOMPARE(jpegPageFileName(name, page), expected);
    }

    void jpegPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<QSize>>("sizes");
        // A4 at 120 dpi: 210 / 25.4 * 120 = 992.1 and 297 / 25.4 * 120 = 1403.1, rounded to 992 x
        // 1403 pixels.
        const QSize portrait(992, 1403);
        const QSize landscape(1403, 992);
        QTest::newRow("all pages") << "r.jpg" << int(prAllPages) << QString()
                                   << QStringList{"r.jpg", "r002.jpg", "r003.jpg", "r004.jpg"}
                                   << QList<QSize>{portrait, landscape, portrait, portrait};
        QTest::newRow("a name without a dot") << "r" << int(prAllPages) << QString()
                                              << QStringList{"r", "r002", "r003", "r004"}
                                              << QList<QSize>{portrait, landscape, portrait, portrait};
        // The last argument of exportJpegPages, 2 here, is the current page used by the selection.
        QTest::newRow("current page 2") << "r.jpg" << int(prSelection) << QString() << QStringList{"r002.jpg"}
                                        << QList<QSize>{landscape};
        QTest::newRow("pages 3-4 of 4") << "r.jpg" << int(prPageNums) << QStringLiteral("3-4")
                                        << QStringList{"r003.jpg", "r004.jpg"} << QList<QSize>{portrait, portrait};
    }
    void jpegPages()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, range);
        QFETCH(QStringList, files);
        QFETCH(QList<QSize>, sizes);
        auto [device, printer] = newPrinter();
        recordPages(*printer, 4, {poPortrait, poLandscape});
        QTemporaryDir folder;
        // Returns the names written, in export order.
        const QStringList names = exportJpegPages(*printer, folder.filePath(name), range, TPrintRangeKind(kind), 2);
        QStringList expected;
        for (const QString &file : files) expected << folder.filePath(file);
        QCOMPARE(names, expected);
        // No file besides the exported pages is left in the folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), files.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QImageReader reader(names.at(i));
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), sizes.at(i));
            const JpegFacts facts = jpegFacts(names.at(i));
            QCOMPARE(facts.unit, 1); // dots per inch
            QCOMPARE(facts.densityX, 120);
            QCOMPARE(facts.densityY, 120);
            // Quality 90 shows in the first quantization table.
            QCOMPARE(facts.luminance, luminanceAtQuality90());
        }
    }

    void jpegShowsThePreparedPage()
    {
        auto [device, printer] = newPrinter();
        // Binds the printer object itself, so the hook reaches it directly while the page is
        // prepared.
        printer->OnPrintHeader = [&printer = *printer](QObject *) {
            printer.SetBrush(Qt::black);
            // A band 105 mm wide and 10 mm high from the top left corner; at 120 dpi that is about
            // 496 x 47 pixels.
            canvas::fillRect(printer.Canvas(), 0, 0, printer.MMToPixH(1050), printer.MMToPixV(100));
        };
        printer->BeginDoc();
        // An empty document still has one page, and the header is drawn only when that page is
        // prepared for export.
        printer->EndDoc();
        QTemporaryDir folder;
        const QStringList names = exportJpegPages(*printer, folder.filePath(QStringLiteral("p.jpg")), QString(),
                                                  prAllPages, 1);
        const QImage image(names.first());
        // The header's black band covers the top left quarter's top, the rest is white.
        QVERIFY(qGray(image.pixel(200, 20)) < 40);
        QVERIFY(qGray(image.pixel(800, 20)) > 215);
        QVERIFY(qGray(image.pixel(200, 700)) > 215);
    }

    void jpegStopsAtAMissingPage()
    {
        auto [device, printer] = newPrinter();
        recordPages(*printer, 2);
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("r.jpg"));
        // Pages 1 and 2 are written before page 7 fails; the error is the one PreparePage gives
        // for a page out of range.
        QCOMPARE(messageOf([&] { exportJpegPages(*printer, name, QStringLiteral("1-2,7"), prPageNums, 1); }),
                 QStringLiteral("TqvPrinter.PreparePage (Page index out of bounds)."));
        // The pages before it stay.
        QVERIFY(QFile::exists(name));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("r002.jpg"))));
    }

private:
    std::unique_ptr<testsupport::ScopedUiRecorders> m_recorders;
};

QTEST_MAIN(TestPreviewExport)
#include "tst_previewexport.moc"
