// The printer with a text cursor: text at the cursor, line splitting and
// wrapped string lists, rich text over pages, two pages per sheet, booklets
// and print objects, recorded on the recording print device (600 dpi).
#include <QStandardItemModel>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>

#include "PrintingTestSupport.h"
#include "core/CanvasHelpers.h"
#include "device/RecordingPrintDevice.h"
#include "text/qvPrinterUtils.h"

namespace {

// The printer takes ownership of the recording device passed to it.
std::unique_ptr<TqvPrinterEx> newPrinterEx()
{
    return std::make_unique<TqvPrinterEx>(nullptr, std::make_unique<RecordingPrintDevice>());
}

// The texts of a prepared page, in drawing order.
QStringList pageTexts(TqvPrinter &printer, int page)
{
    // Pages are numbered from 1.
    return RecordingPrintDevice::texts(printer.PreparePage(nullptr, page));
}

// Rows of 10 mm, as many as fit above 40 mm from the page's bottom edge.
class RowsObject : public TPrintObject {
public:
    // Left(), Y() and the 100 per row are tenths of a millimetre, which MMToPixH and MMToPixV turn
    // into pixels.
    RowsObject(TqvPrinterEx *printer, int rows) : TPrintObject(printer), m_rows(rows) {}
    // Restarts the rows from the first.
    void PrepareForPrint() override { m_next = 0; }
    // Stays true until every row has been printed, on this page or a later one.
    bool HasSomethingToPrint() override { return m_next < m_rows; }
    void Print() override
    {
        int y = FPrinter->Y();
        // Pages() is indexed from 0 and CurrentPage() from 1. The limit is the paper height less
        // 400 tenths (40 mm).
        const int limit = FPrinter->Pages()->GetItem(FPrinter->CurrentPage() - 1)->PaperHeight() - 400;
        int used = 0;
        // A row is drawn only if its whole 100 tenths fit above the limit; the rest wait for the
        // next Print.
        while (m_next < m_rows && y + 100 <= limit) {
            canvas::textOut(FPrinter->Canvas(), FPrinter->MMToPixH(Left()), FPrinter->MMToPixV(y),
                            QStringLiteral("row%1").arg(++m_next));
            y += 100;
            used += 100;
        }
        // Keeps the largest height any object used in the band, so the band ends below the tallest
        // column.
        FPrinter->SetAdvanceHeight(qMax(FPrinter->AdvanceHeight(), used));
    }

private:
    int m_rows;
    int m_next = 0;
};

} // namespace

class TestPrinterEx : public QObject {
    Q_OBJECT
private slots:
    // Shown nodes one 5 mm row each, indented 5 mm a level, icons before
    // the text; a collapsed node's children are left out; rows past the
    // bottom margin continue on a new page at the offset.
    void trees()
    {
        // A has an icon and two children, B one child. The 60 extra top-level rows push the tree
        // onto a second page.
        QStandardItemModel model;
        QPixmap dot(8, 8);
        dot.fill(Qt::blue);
        auto *a = new QStandardItem(QIcon(dot), QStringLiteral("A"));
        a->appendRow(new QStandardItem(QStringLiteral("A1")));
        a->appendRow(new QStandardItem(QStringLiteral("A2")));
        auto *b = new QStandardItem(QStringLiteral("B"));
        b->appendRow(new QStandardItem(QStringLiteral("B1")));
        model.appendRow(a);
        model.appendRow(b);
        for (int i = 0; i < 60; ++i) model.appendRow(new QStandardItem(QStringLiteral("N%1").arg(i)));
        QTreeView tree;
        tree.setModel(&model);
        // Only A is expanded, so B1 is a child of a collapsed node.
        tree.expand(model.index(0, 0));

        auto printer = newPrinterEx();
        printer->BeginDoc();
        // The height of a string with an accented capital and a descender; the expected x offsets
        // are built from it.
        const int lineH = canvas::textHeight(printer->Canvas(), QStringLiteral("\u0160j"));
        const int end = printer->PrintTree(tree, true, 100, 200);
        printer->EndDoc();
        QCOMPARE(printer->NumberOfPages(), 2);

        // 50 tenths (5 mm) is about 118 pixels; it is both the row pitch and the indent per level.
        const int pitch = printer->MMToPixH(50);
        QHash<QString, QPointF> at;
        for (int page = 1; page <= 2; ++page)
            for (const auto &placed : RecordingPrintDevice::placedTexts(printer->PreparePage(nullptr, page)))
                at.insert(placed.text + (page == 2 ? QStringLiteral("@2") : QString()), placed.position);
        QVERIFY(!at.contains("B1"));
        const int x0 = printer->MMToPixH(100);
        // A has an icon: its text stands after it; its children one level in.
        QCOMPARE(qRound(at.value("A").x()), x0 + 2 * lineH + lineH / 2);
        // One level in: one pitch, plus the same lineH as B.
        QCOMPARE(qRound(at.value("A1").x()), x0 + pitch + lineH);
        QCOMPARE(qRound(at.value("B").x()), x0 + lineH);
        QCOMPARE(qRound(at.value("A1").y() - at.value("A").y()), pitch);
        QCOMPARE(qRound(at.value("B").y() - at.value("A2").y()), pitch);
        // The first row of the document stands one pitch below the offset, the
        // first row of a new page at the offset itself.
        const QString firstOnPage2 = [&] {
            for (int i = 0; i < 60; ++i)
                if (at.contains(QStringLiteral("N%1@2").arg(i))) return QStringLiteral("N%1").arg(i);
            return QString();
        }();
        QVERIFY(!firstOnPage2.isEmpty());
        QVERIFY(!at.contains(firstOnPage2));
        // The first row on page 2 stands at the offset, while A stands one pitch below it on page
        // 1.
        QCOMPARE(qRound(at.value(firstOnPage2 + "@2").y() - at.value("A").y()), -pitch);
        // The returned end is in pixels, beyond the offset's pixels.
        QVERIFY(end > printer->MMToPixV(200));
        int images = 0;
        const PageMetafile first = printer->PreparePage(nullptr, 1);
        // Exactly one image on page 1: A's icon, as no other item has one.
        for (const PageRecord &record : first.records()) images += std::holds_alternative<ImageRecord>(record);
        QCOMPARE(images, 1);
    }

    void textAtTheCursor()
    {
        auto printer = newPrinterEx();
        printer->BeginDoc();
        printer->SetX(1000);
        printer->SetY(200);
        // 1000 tenths is 100 mm. TextOutL starts at X, TextOutC centres on it and TextOutR ends at
        // it, so the expected offsets are 0, w / 2 and w.
        const int w = canvas::textWidth(printer->Canvas(), QStringLiteral("Total"));
        printer->TextOutL(QStringLiteral("Total"));
        printer->TextOutC(QStringLiteral("Total"));
        printer->TextOutR(QStringLiteral("Total"));
        printer->SetLineHeight(50);
        printer->NewLine();
        // The TextOut calls leave Y alone; NewLine adds the line height of 50.
        QCOMPARE(printer->Y(), 250);
        printer->EndDoc();
        QList<int> xs;
        for (const auto &placed : RecordingPrintDevice::placedTexts(printer->PreparePage(nullptr, 1)))
            if (placed.text == QLatin1String("Total")) xs << qRound(placed.position.x());
        // 100 mm at 600 pixels per inch is 2362 pixels.
        QCOMPARE(xs, (QList<int>{2362, 2362 - w / 2, 2362 - w}));
    }

    void newPagesResetTheCursorAndKeepTheOrientation()
    {
        auto printer = newPrinterEx();
        // Set before BeginDoc, the start position is where the first page's cursor stands.
        printer->SetStartX(150);
        printer->SetStartY(300);
        printer->BeginDoc();
        QCOMPARE(printer->Y(), 300);
        printer->SetX(900);
        printer->SetY(2000);
        printer->PageSettings()->SetOrientation(poLandscape);
        printer->NewPage();
        QCOMPARE(printer->X(), 150);
        QCOMPARE(printer->Y(), 300);
        printer->EndDoc();
        // Page 2 (index 1) is portrait although the orientation was changed to landscape while
        // page 1 was open.
        QCOMPARE(printer->Pages()->GetItem(1)->Orientation(), poPortrait);
    }

    // Each case gives the cut-off first part and the rest. The split comes at the blank or tab
    // before the word that overflows, and a line with no break inside stays whole.
    void splitLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("rest");
        // One pixel per character.
        QTest::newRow("cut before the word too wide") << "aaa bbb ccc" << 5 << "aaa" << "bbb ccc";
        QTest::newRow("last word too wide") << "aaa bbb" << 5 << "aaa" << "bbb";
        QTest::newRow("fits") << "aaa bbb" << 7 << "aaa bbb" << "";
        QTest::newRow("no break stays whole") << "abcdefgh" << 5 << "abcdefgh" << "";
        QTest::newRow("trailing blank is no break") << "abc " << 3 << "abc " << "";
        QTest::newRow("first word too wide") << "abcdefg hi" << 3 << "abcdefg" << "hi";
        QTest::newRow("tab breaks") << "aa\tbb" << 3 << "aa" << "bb";
        QTest::newRow("empty") << "" << 0 << "" << "";
    }
    void splitLines()
    {
        QFETCH(QString, line);
        QFETCH(int, width);
        QFETCH(QString, first);
        QFETCH(QString, rest);
        QString cut = line;
        QString left;
        // cut is shortened in place to the first part and left receives the rest; the lambda
        // measures one pixel per character.
        SplitLineToWidth(cut, left, width, [](const QString &text) { return int(text.size()); });
        QCOMPARE(cut, first);
        QCOMPARE(left, rest);
    }

    // Top and bottom margins of 100 tenths (10 mm) each.
    void stringsWrapAndBreakPages()
    {
        auto printer = newPrinterEx();
        printer->PageSettings()->Margins()->SetTop(100);
        printer->PageSettings()->Margins()->SetBottom(100);
        printer->BeginDoc();
        QStringList lines{QStringLiteral("alpha beta gamma delta epsilon zeta eta theta")};
        for (int i = 1; i <= 120; ++i) lines << QStringLiteral("line %1").arg(i);
        printer->PrintStrings(lines, 100, 100, 300, false);
        printer->EndDoc();
        // The long line was wrapped into several: the continuations stand in
        // the caller's list after it, the line itself stays whole.
        const QString longLine = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
        QVERIFY(lines.size() > 121);
        QCOMPARE(lines.first(), longLine);
        // The last 120 entries are the short lines, so index size - 121 is the last continuation
        // of the long line.
        QVERIFY(lines.at(lines.size() - 121).endsWith(QLatin1String("theta")));
        // 120 lines do not fit one page; every line is printed once, in order.
        QVERIFY(printer->NumberOfPages() >= 2);
        QStringList printed;
        for (int p = 1; p <= printer->NumberOfPages(); ++p) printed << pageTexts(*printer, p);
        QCOMPARE(printed.size(), lines.size());
        // The long line prints as this many pieces: its first cut plus one per continuation.
        // Joined with blanks they give back the long line.
        const qsizetype parts = lines.size() - 120;
        QCOMPARE(printed.mid(0, parts).join(QLatin1Char(' ')), longLine);
        QCOMPARE(printed.mid(parts), lines.mid(parts));
    }

    void richTextOverPages()
    {
        QTextDocument document;
        QString html;
        for (int i = 1; i <= 90; ++i) html += QStringLiteral("<p>Line%1 of the <b>report</b></p>").arg(i);
        document.setHtml(html);
        // Kept to check that printing leaves the document unchanged.
        const QString before = document.toHtml();
        auto printer = newPrinterEx();
        printer->BeginDoc();
        printer->PrintRich(document, QRect(QPoint(200, 200), QPoint(1800, 1200)));
        printer->EndDoc();
        QVERIFY(printer->NumberOfPages() >= 3);
        // Lines that stand inside the rectangle (a line cut by the page's edge
        // is drawn on both pages, clipped away on one of them).
        QStringList words;
        // The rectangle's top and bottom, given in tenths, are converted to pixels so that lines
        // drawn outside it, on a page where they are clipped, are left out.
        const double top = printer->MMToPixV(200);
        const double bottom = printer->MMToPixV(1200);
        for (int p = 1; p <= printer->NumberOfPages(); ++p)
            for (const auto &placed : RecordingPrintDevice::placedTexts(printer->PreparePage(nullptr, p)))
                if (placed.position.y() >= top && placed.position.y() <= bottom)
                    for (const QString &word : placed.text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        if (word.startsWith(QLatin1String("Line"))) words << word;
        // Every paragraph must appear exactly once, in order.
        QStringList expected;
        for (int i = 1; i <= 90; ++i) expected << QStringLiteral("Line%1").arg(i);
        QCOMPARE(words, expected);
        QCOMPARE(document.toHtml(), before);
        // An empty text prints on the current page and adds none.
        auto empty = newPrinterEx();
        empty->BeginDoc();
        // An empty document.
        empty->PrintRich(QTextDocument(), QRect(200, 200, 1000, 1000));
        empty->EndDoc();
        QCOMPARE(empty->NumberOfPages(), 1);
    }

    // Each side is written as "left|right". The count is rounded up to a multiple of four, so 5
    // and 8 pages give the same sides, and 0 gives none.
    void bookletOrder_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("sides");
        QTest::newRow("four") << 4 << "4|1 2|3";
        QTest::newRow("five") << 5 << "8|1 2|7 6|3 4|5";
        QTest::newRow("eight") << 8 << "8|1 2|7 6|3 4|5";
        QTest::newRow("none") << 0 << "";
    }
    void bookletOrder()
    {
        QFETCH(int, pages);
        QFETCH(QString, sides);
        QStringList text;
        for (const auto &side : bookletSides(pages)) text << QStringLiteral("%1|%2").arg(side.first).arg(side.second);
        QCOMPARE(text.join(QLatin1Char(' ')), sides);
    }

    void reprintedSheets()
    {
        auto source = printingtest::newPrinter();
        printingtest::recordPages(*source.printer, 5);
        // Labels each text L or R by whether it starts left of 2100 tenths, the middle of an A3
        // landscape sheet, and writes one word per sheet.
        const auto sheets = [](TqvPrinterEx &target) {
            QStringList all;
            for (int p = 1; p <= target.NumberOfPages(); ++p) {
                QStringList halves;
                for (const auto &placed : RecordingPrintDevice::placedTexts(target.PreparePage(nullptr, p)))
                    halves << QStringLiteral("%1%2").arg(placed.position.x() < target.MMToPixH(2100) ? "L" : "R",
                                                         placed.text);
                all << halves.join(QLatin1Char(','));
            }
            return all.join(QLatin1Char(' '));
        };
        auto two = newPrinterEx();
        two->PageSettings()->SetPageSize(psA3);
        two->PageSettings()->SetOrientation(poLandscape);
        two->BeginDoc();
        two->PrintTwoPagesPerSheet(*source.printer);
        two->EndDoc();
        // Two pages per sheet in order; the fifth page has the third sheet to itself.
        QCOMPARE(sheets(*two), QStringLiteral("L1,R2 L3,R4 L5"));

        auto booklet = newPrinterEx();
        booklet->PageSettings()->SetPageSize(psA3);
        booklet->PageSettings()->SetOrientation(poLandscape);
        booklet->BeginDoc();
        booklet->PrintBooklet(*source.printer);
        booklet->EndDoc();
        // The 8-page booklet order 8|1 2|7 6|3 4|5 with pages 6 to 8 missing: R1, L2, R3, then
        // L4,R5.
        QCOMPARE(sheets(*booklet), QStringLiteral("R1 L2 R3 L4,R5"));
    }

    void objectsContinueOverPages()
    {
        auto printer = newPrinterEx();
        // Rows start 200 tenths below the top on every page.
        printer->SetStartY(200);
        printer->BeginDoc();
        RowsObject left(printer.get(), 40);
        RowsObject right(printer.get(), 10);
        left.SetLeft(100);
        left.SetWidth(800);
        right.SetLeft(1000);
        right.SetWidth(800);
        QList<QPair<int, int>> bands;
        // Records each band's start and end Y, one band per page here.
        printer->AfterPrintObjects = [&](QObject *, int startY, int endY) { bands.append({startY, endY}); };
        printer->PrintObjects({&left, &right}, true, 0);
        printer->EndDoc();
        // 2970 - 400 - 200 leaves 23 rows of 10 mm on each page.
        QCOMPARE(printer->NumberOfPages(), 2);
        // Page 1: 23 rows of the left object, 200 + 2300 = 2500. Page 2: its last 17 rows, 200 +
        // 1700 = 1900. The right object's 10 rows fit inside the first band.
        QCOMPARE(bands, (QList<QPair<int, int>>{{200, 2500}, {200, 1900}}));
        QCOMPARE(printer->Y(), 200 + 1700);
        QVERIFY(pageTexts(*printer, 1).contains(QStringLiteral("row23")));
        QVERIFY(pageTexts(*printer, 2).contains(QStringLiteral("row24")));
        // The objects continue where they stopped on the next page instead of starting over.
        QVERIFY(!pageTexts(*printer, 2).contains(QStringLiteral("row1")));
    }
};

QTEST_MAIN(TestPrinterEx)
#include "tst_printerex.moc"
