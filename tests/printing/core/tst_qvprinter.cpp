// The page-recording printer: the document's life cycle, canvases and side
// pages, aborting, preparing pages with special objects, header and footer,
// drawing tools, page orientation, the recording resolution and swapping
// pages to a temporary file.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "core/CanvasHelpers.h"
#include "PrintingTestSupport.h"
#include "device/RecordingPrintDevice.h"
#include "TestSupport.h"
#include "core/qvPrinter.h"

using printingtest::messageOf;
using printingtest::newPrinter;

namespace {

QStringList textsOf(const PageMetafile &page) { return RecordingPrintDevice::texts(page); }

// Records one page per text, each showing its text.
void recordPages(TqvPrinter &printer, const QStringList &texts)
{
    printer.BeginDoc();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // BeginDoc already opens the first page, so a new page is started only before the second
        // and later texts. Text i therefore lands on page i + 1, and an empty list still leaves
        // the one page that BeginDoc opened.
        if (i > 0) printer.NewPage();
        canvas::textOut(printer.Canvas(), 100, 100, texts.at(i));
    }
    printer.EndDoc();
}

// A special page object that records each sender handed to Print and draws "mark" on that sender's
// canvas, so a test can see when and onto which page it runs.
class MarkObject : public TSpecialPageObject {
public:
    // The list belongs to the test and must outlive the object; the object only appends to it.
    explicit MarkObject(QList<QObject *> *senders) : m_senders(senders) {}
    void Print(QObject *sender) override
    {
        *m_senders << sender;
        // The sender is expected to be the printer preparing the page; its canvas is the page
        // being prepared.
        auto *printer = qobject_cast<TqvPrinter *>(sender);
        canvas::textOut(printer->Canvas(), 10, 10, QStringLiteral("mark"));
    }

private:
    QList<QObject *> *m_senders;
};

} // namespace

class TestQvPrinter : public QObject {
    Q_OBJECT
private slots:
    void newPrinterIsIdle()
    {
        auto [device, printer] = newPrinter();
        QCOMPARE(printer->NumberOfPages(), 0);
        // The current page reads 1 even before any page exists.
        QCOMPARE(printer->CurrentPage(), 1);
        QVERIFY(!printer->Printing());
        QCOMPARE(printer->Copies(), 1u);
        QCOMPARE(printer->Font().family(), QStringLiteral("Arial"));
        QCOMPARE(printer->Font().pointSize(), 10);
        QCOMPARE(printer->Pen(), QPen(Qt::black, 1));
        QCOMPARE(printer->Brush(), QBrush(Qt::white));
        QCOMPARE(printer->PageSettings()->PageSize(), psA4);
        // Outside BeginDoc/EndDoc there is no canvas, so Canvas() throws rather than returning
        // one.
        QCOMPARE(messageOf([&] { printer->Canvas(); }),
                 QStringLiteral("Canvas not accessible if printing not in progress."));
    }

    void emptyDocumentIsOneFramedPage()
    {
        auto [device, printer] = newPrinter();
        printer->BeginDoc();
        printer->EndDoc();
        QCOMPARE(printer->NumberOfPages(), 1);
        const PageMetafile &page = printer->Pages()->GetItem(0)->Metafile();
        // A4 at 600 dpi: 210 mm / 25.4 * 600 = 4960.6, rounded to 4961 pixels wide; 297 mm gives
        // 7015.7, rounded to 7016 high.
        QCOMPARE(page.size(), QSize(4961, 7016));
        QCOMPARE(page.dpiX(), 600);
        QList<QRectF> drawn;
        QPen pen;
        QBrush brush;
        // Keeps the last pen and brush set before the end of the page and collects every rectangle
        // drawn, while checking that an empty document draws no text at all.
        for (const PageRecord &record : page.records()) {
            if (const auto *p = std::get_if<PenRecord>(&record)) pen = p->pen;
            if (const auto *b = std::get_if<BrushRecord>(&record)) brush = b->brush;
            if (const auto *r = std::get_if<RectsRecord>(&record)) drawn << r->rects;
            QVERIFY(!std::holds_alternative<TextRecord>(record));
        }
        // A frame of the paper's size, its last column and row left out.
        QCOMPARE(drawn, QList<QRectF>({QRectF(0, 0, 4960, 7015)}));
        QCOMPARE(pen, QPen(Qt::black, 1));
        QCOMPARE(brush, QBrush(Qt::white));
    }

    void beginDocWhilePrintingKeepsTheDocument()
    {
        auto [device, printer] = newPrinter();
        printer->BeginDoc();
        printer->NewPage();
        // A second BeginDoc while printing throws but must not reset anything: both pages and the
        // open canvas survive, and the next drawing still goes to page 2.
        QCOMPARE(messageOf([&] { printer->BeginDoc(); }),
                 QStringLiteral("Can't reset printer while printing in progress."));
        QVERIFY(printer->Printing());
        QCOMPARE(printer->NumberOfPages(), 2);
        canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("still here"));
        printer->EndDoc();
        QCOMPARE(textsOf(printer->Pages()->GetItem(1)->Metafile()), QStringList({"still here"}));
    }

    void sidePagesHaveCanvasesOfTheirOwn()
    {
        auto [device, printer] = newPrinter();
        int newPages = 0;
        printer->OnNewPage = [&](QObject *) { ++newPages; };
        printer->BeginDoc();
        // Each side page opens one more canvas next to the current page and returns its canvas
        // index: 1, then 2.
        QCOMPARE(printer->AddSidePage(), 1);
        QCOMPARE(printer->AddSidePage(), 2);
        QCOMPARE(printer->NumOpenPages(), 3);
        QCOMPARE(printer->NumberOfPages(), 3);
        QCOMPARE(printer->CanvasIndex(), 0);
        // Side pages count as pages but do not fire OnNewPage; the one call so far comes from
        // BeginDoc.
        QCOMPARE(newPages, 1);
        // Valid indexes run from 0 to NumOpenPages() - 1, here 0 to 2, so 3 and -1 are both
        // refused with the index in the message.
        QCOMPARE(messageOf([&] { printer->SetCanvasIndex(3); }), QStringLiteral("Canvas index out of bounds (3)"));
        QCOMPARE(messageOf([&] { printer->SetCanvasIndex(-1); }), QStringLiteral("Canvas index out of bounds (-1)"));
        for (int i = 0; i < 3; ++i) {
            printer->SetCanvasIndex(i);
            canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("side %1").arg(i));
        }
        // NewPage closes all three open pages and opens a single new one, page 4, whose canvas is
        // index 0 again.
        printer->NewPage();
        QCOMPARE(printer->NumOpenPages(), 1);
        QCOMPARE(printer->NumberOfPages(), 4);
        QCOMPARE(printer->CanvasIndex(), 0);
        QCOMPARE(newPages, 2);
        printer->EndDoc();
        QCOMPARE(printer->NumOpenPages(), 0);
        // Each of the first three pages holds only the text drawn while its canvas index was
        // selected.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(textsOf(printer->Pages()->GetItem(i)->Metafile()), QStringList({QStringLiteral("side %1").arg(i)}));
    }

    void abortEndsTheRecordingSilently()
    {
        auto [device, printer] = newPrinter();
        int endDocs = 0;
        printer->OnEndDoc = [&](QObject *) { ++endDocs; };
        printer->OnPrint = [&](QObject *) {
            canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("first"));
            // Abort alone does not leave the handler; the following NewPage throws EAbort, which
            // unwinds through Print, so the QFAIL below must never run.
            printer->Abort();
            printer->NewPage();
            QFAIL("NewPage after Abort must unwind");
        };
        QVERIFY_THROWS_EXCEPTION(EAbort, printer->Print());
        QVERIFY(printer->Aborted());
        QVERIFY(!printer->Printing());
        // Even an aborted document ends once: OnEndDoc fires and the page drawn before the abort
        // is kept.
        QCOMPARE(endDocs, 1);
        QCOMPARE(printer->NumberOfPages(), 1);
        QCOMPARE(textsOf(printer->Pages()->GetItem(0)->Metafile()), QStringList({"first"}));
        // The next document starts unaborted.
        printer->BeginDoc();
        QVERIFY(!printer->Aborted());
        printer->EndDoc();
    }

    void printRunsTheHandlerInsideADocument()
    {
        auto [device, printer] = newPrinter();
        // Print refuses to run without an OnPrint handler.
        QCOMPARE(messageOf([&] { printer->Print(); }), QStringLiteral("OnPrint method not assigned."));
        QStringList events;
        printer->OnBeginDoc = [&](QObject *) { events << "begin"; };
        printer->OnNewPage = [&](QObject *) { events << "page"; };
        printer->OnEndDoc = [&](QObject *) { events << "end"; };
        printer->OnPrint = [&](QObject *sender) {
            QCOMPARE(sender, printer.get());
            events << "print";
            printer->NewPage();
        };
        printer->Print();
        // BeginDoc fires "begin" and "page" for the first page before the handler runs; the
        // handler's own NewPage adds the second "page", and EndDoc closes with "end".
        QCOMPARE(events, QStringList({"begin", "page", "print", "page", "end"}));
        QCOMPARE(printer->NumberOfPages(), 2);

        // A failing handler still ends the document.
        events.clear();
        // The handler's exception leaves Print with its own message, after the document has been
        // ended.
        printer->OnPrint = [&](QObject *) { throw Exception(QStringLiteral("broken")); };
        QCOMPARE(messageOf([&] { printer->Print(); }), QStringLiteral("broken"));
        QVERIFY(!printer->Printing());
        QCOMPARE(events, QStringList({"begin", "page", "end"}));
    }

    void preparedPagesGetObjectsHeaderAndFooter()
    {
        auto [device, printer] = newPrinter();
        recordPages(*printer, {"one", "two", "three"});
        QList<QObject *> senders;
        // The object is attached to page 2 only, so it runs only when that page is prepared.
        printer->Pages()->GetItem(1)->AddSpecialPageObject(new MarkObject(&senders));
        QList<QPair<int, int>> seen;
        printer->OnPrintHeader = [&](QObject *) {
            seen << qMakePair(printer->CurrentPage(), printer->NumberOfPages());
            canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("header"));
        };
        printer->OnPrintFooter = [&](QObject *) {
            canvas::textOut(printer->Canvas(), 0, 0,
                            QStringLiteral("Page %1 of %2").arg(printer->CurrentPage()).arg(printer->NumberOfPages()));
        };
        // Page numbers for PreparePage are 1-based. The prepared page is a copy built from the
        // recording; the special object, header and footer are drawn onto it, in that order, after
        // the recorded content.
        const PageMetafile prepared = printer->PreparePage(nullptr, 2);
        QCOMPARE(textsOf(prepared), QStringList({"two", "mark", "header", "Page 2 of 3"}));
        QCOMPARE(senders, QList<QObject *>({printer.get()}));
        QCOMPARE(seen.size(), 1);
        // While the header runs, CurrentPage is the page being prepared (2) and NumberOfPages
        // counts the whole document (3).
        QCOMPARE(seen.first(), qMakePair(2, 3));
        QCOMPARE(printer->CurrentPage(), 2);
        // The canvas opened for preparing is closed again before PreparePage returns.
        QCOMPARE(printer->NumOpenPages(), 0);
        QCOMPARE(prepared.size(), QSize(4961, 7016));
        // Preparing does not change the recording.
        QCOMPARE(textsOf(printer->Pages()->GetItem(1)->Metafile()), QStringList({"two"}));

        // Valid page numbers run from 1 to NumberOfPages(); 0 and 4 fall outside a three-page
        // document.
        QCOMPARE(messageOf([&] { printer->PreparePage(nullptr, 0); }),
                 QStringLiteral("TqvPrinter.PreparePage (Page index out of bounds)."));
        QCOMPARE(messageOf([&] { printer->PreparePage(nullptr, 4); }),
                 QStringLiteral("TqvPrinter.PreparePage (Page index out of bounds)."));
    }

    void failingHookLeavesNothingOpen()
    {
        auto [device, printer] = newPrinter();
        recordPages(*printer, {"one"});
        printer->OnPrintFooter = [&](QObject *) { throw Exception(QStringLiteral("footer failed")); };
        // The footer's exception reaches the caller, yet the canvas used for preparing is closed,
        // so no page stays open and Canvas() is refused again.
        QCOMPARE(messageOf([&] { printer->PreparePage(nullptr, 1); }), QStringLiteral("footer failed"));
        QCOMPARE(printer->NumOpenPages(), 0);
        QCOMPARE(messageOf([&] { printer->Canvas(); }),
                 QStringLiteral("Canvas not accessible if printing not in progress."));
        printer->OnPrintFooter = nullptr;
        // With the hook cleared, the same page prepares normally, so the failed attempt left the
        // recording untouched.
        QCOMPARE(textsOf(printer->PreparePage(nullptr, 1)), QStringList({"one"}));
    }

    void preparingWhileRecordingIsRefused()
    {
        auto [device, printer] = newPrinter();
        printer->BeginDoc();
        canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("first"));
        printer->NewPage();
        // PreparePage is refused while a document is being recorded.
        QCOMPARE(messageOf([&] { printer->PreparePage(nullptr, 1); }),
                 QStringLiteral("Can't prepare a page while printing in progress."));
        // The page being drawn is still open and drawable.
        canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("second"));
        printer->EndDoc();
        QCOMPARE(textsOf(printer->Pages()->GetItem(1)->Metafile()), QStringList({"second"}));
    }

    void textHookRunsWhilePreparing()
    {
        auto [device, printer] = newPrinter();
        recordPages(*printer, {"Page 1"});
        QObject *sender = nullptr;
        // The hook receives each text by reference while a page is prepared; changing the string
        // changes the text drawn on the prepared page.
        printer->OnParseText = [&](QObject *s, QString &text) {
            sender = s;
            text.replace(QLatin1String("Page"), QLatin1String("Seite"));
        };
        QCOMPARE(textsOf(printer->PreparePage(nullptr, 1)), QStringList({"Seite 1"}));
        QCOMPARE(sender, printer.get());
    }

    void drawingToolsReachOpenCanvasesOnly()
    {
        auto [device, printer] = newPrinter();
        QFont courier(QStringLiteral("Courier New"), 12);
        // With no document open there is no canvas yet; the font is only stored and is applied to
        // the first canvas opened by BeginDoc.
        printer->SetFont(courier); // no document: no canvas to change
        printer->BeginDoc();
        QCOMPARE(printer->Canvas()->font().family(), QStringLiteral("Courier New"));
        // Fonts on pages are sized in whole pixels of the resolution.
        QCOMPARE(printer->Canvas()->font().pixelSize(), 100);
        printer->SetPen(QPen(Qt::red, 7));
        QCOMPARE(printer->Canvas()->pen(), QPen(Qt::red, 7));
        printer->SetFontWidth(50);
        QCOMPARE(printer->Canvas()->font().stretch(), 50);
        // The check on the transform below shows that 900 turns the text a quarter turn, with its
        // baseline running up the page.
        printer->SetFontEscapement(900);
        canvas::textOut(printer->Canvas(), 1000, 1000, QStringLiteral("turned"));
        printer->SetFontEscapement(0);
        printer->SetFontWidth(0);
        canvas::textOut(printer->Canvas(), 1000, 2000, QStringLiteral("flat"));
        printer->EndDoc();

        const PageMetafile &page = printer->Pages()->GetItem(0)->Metafile();
        const auto placed = RecordingPrintDevice::placedTexts(page);
        QCOMPARE(placed.size(), 2);
        QTransform transform;
        QList<QTransform> atText;
        QList<int> stretches;
        // Follows the latest transform record before each text record, so atText holds the
        // transform each text was drawn with and stretches holds its font's stretch.
        for (const PageRecord &record : page.records()) {
            if (const auto *t = std::get_if<TransformRecord>(&record)) transform = t->transform;
            if (const auto *t = std::get_if<TextRecord>(&record)) {
                atText << transform;
                stretches << t->font.stretch();
            }
        }
        // The first text's x axis maps to (0, -1): its baseline points up the page.
        QCOMPARE(atText.first().map(QPointF(1, 0)) - atText.first().map(QPointF(0, 0)), QPointF(0, -1));
        QVERIFY(atText.last().isIdentity());
        QCOMPARE(stretches.first(), 50);
        // A width of 0 leaves the font without a set stretch, which may read as either 0 or 100.
        QVERIFY(stretches.last() == 0 || stretches.last() == 100);
    }

    void pagesKeepTheirOrientation()
    {
        auto [device, printer] = newPrinter();
        printer->PageSettings()->SetOrientation(poLandscape);
        recordPages(*printer, {"wide"});
        // Changing the settings after recording must not alter pages already recorded.
        printer->PageSettings()->SetOrientation(poPortrait);
        TqvPage *page = printer->Pages()->GetItem(0);
        QCOMPARE(page->Orientation(), poLandscape);
        // Paper sizes are in tenths of a millimetre: a landscape A4 page is 297.0 mm wide and
        // 210.0 mm high.
        QCOMPARE(page->PaperWidth(), 2970);
        QCOMPARE(page->PaperHeight(), 2100);
        QCOMPARE(page->Metafile().size(), QSize(7016, 4961));
        // Preparing uses the page's own orientation, not the portrait setting now in force.
        QCOMPARE(printer->PreparePage(nullptr, 1).size(), QSize(7016, 4961));
    }

    void documentKeepsItsResolution()
    {
        auto [device, printer] = newPrinter();
        recordPages(*printer, {"fine"});
        // Another printer with half the resolution is selected afterwards.
        device->portraitMetrics.dpiX = device->portraitMetrics.dpiY = 300;
        printer->SetPrinterIndex(0);
        // While the recorded document exists, the printer keeps its resolution of 600 dpi:
        // MMToPixH(2100), 210 mm, is still 4961 pixels.
        QCOMPARE(printer->PixelsPerInchX(), 600);
        QCOMPARE(printer->MMToPixH(2100), 4961);
        const PageMetafile prepared = printer->PreparePage(nullptr, 1);
        QCOMPARE(prepared.size(), QSize(4961, 7016));
        QCOMPARE(prepared.dpiX(), 600);
        // The text recorded at x = 100 is still at 100, so preparing does not rescale to the new
        // printer.
        QCOMPARE(RecordingPrintDevice::placedTexts(prepared).first().position.x(), 100.0);
        // The next document is recorded at the new printer's resolution.
        recordPages(*printer, {"coarse"});
        QCOMPARE(printer->PixelsPerInchX(), 300);
        // A4 at 300 dpi: 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 = 3507.9, rounded to 2480
        // x 3508.
        QCOMPARE(printer->Pages()->GetItem(0)->Metafile().size(), QSize(2480, 3508));
    }

    void pagesSwapOutOldestFirst()
    {
        QTemporaryDir folder;
        auto [device, printer] = newPrinter();
        // At most two pages stay in memory; older ones are written to a swap file in the folder
        // set next.
        printer->SetSwapPages(2);
        printer->SetSwapPath(folder.path());
        recordPages(*printer, {"p1", "p2", "p3", "p4", "p5"});
        TqvPages *pages = printer->Pages();
        const QString swapName = pages->SwapFileName();
        QVERIFY(swapName.startsWith(folder.path()));
        QFile swap(swapName);
        // The swap file must not be readable or writable by group or others.
        QCOMPARE(swap.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                       | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // Pages 1 to 3 were written in order, back to back; 4 and 5 stay.
        qint64 expectedPosition = 0;
        // Each swapped page starts where the previous one ended, so page i's position is the sum
        // of the sizes of the pages before it, and the file is exactly that long.
        for (int i = 0; i < 3; ++i) {
            TqvPage *page = pages->GetItem(i);
            QVERIFY(page->IsSwapped());
            QVERIFY(!page->InMemory());
            QCOMPARE(page->SwapPosition(), expectedPosition);
            expectedPosition += page->SwapSize();
        }
        QCOMPARE(QFileInfo(swapName).size(), expectedPosition);
        QVERIFY(pages->GetItem(3)->InMemory() && !pages->GetItem(3)->IsSwapped());
        QVERIFY(pages->GetItem(4)->InMemory());

        // Reading page 1 back swaps out the oldest page then in memory.
        QCOMPARE(textsOf(printer->PreparePage(nullptr, 1)), QStringList({"p1"}));
        QVERIFY(pages->GetItem(0)->InMemory());
        QVERIFY(!pages->GetItem(3)->InMemory());
        QVERIFY(pages->GetItem(3)->IsSwapped());
        QVERIFY(pages->GetItem(4)->InMemory());
        QCOMPARE(textsOf(printer->PreparePage(nullptr, 4)), QStringList({"p4"}));
        // After the swapping, every page still gives its own text.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(textsOf(pages->GetItem(i)->Metafile()), QStringList({QStringLiteral("p%1").arg(i + 1)}));

        // The file goes with the document.
        printer->SetSwapPages(0);
        recordPages(*printer, {"next"});
        QVERIFY(!QFile::exists(swapName));
        QVERIFY(printer->Pages()->SwapFileName().isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void pagesBeingDrawnAreNeverSwapped()
    {
        auto [device, printer] = newPrinter();
        // A limit of one page in memory, with three pages open at once.
        printer->SetSwapPages(1);
        printer->BeginDoc();
        printer->AddSidePage();
        printer->AddSidePage();
        // Open pages stay in memory while they are drawn on, even beyond the limit.
        for (int i = 0; i < 3; ++i) QVERIFY(!printer->Pages()->GetItem(i)->IsSwapped());
        // Drawn after the others were opened: it must still reach the page.
        for (int i = 0; i < 3; ++i) {
            printer->SetCanvasIndex(i);
            canvas::textOut(printer->Canvas(), 0, 0, QStringLiteral("late %1").arg(i));
        }
        printer->EndDoc();
        // Once the pages are closed the limit applies: pages 1 and 2 go to the swap file, page 3
        // stays in memory.
        QVERIFY(printer->Pages()->GetItem(0)->IsSwapped());
        QVERIFY(printer->Pages()->GetItem(1)->IsSwapped());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(textsOf(printer->PreparePage(nullptr, i + 1)), QStringList({QStringLiteral("late %1").arg(i)}));
    }

    void swapSettingsWaitForTheNextDocument()
    {
        QTemporaryDir folder;
        auto [device, printer] = newPrinter();
        printer->SetSwapPath(folder.path());
        printer->BeginDoc();
        // The swap limit is set in the middle of a document, after BeginDoc.
        printer->SetSwapPages(1);
        printer->NewPage();
        printer->NewPage();
        printer->EndDoc();
        // The running document ignores the new limit: no swap file, and all three pages in memory.
        QVERIFY(printer->Pages()->SwapFileName().isEmpty());
        for (int i = 0; i < 3; ++i) QVERIFY(printer->Pages()->GetItem(i)->InMemory());
        recordPages(*printer, {"a", "b"});
        // The next document records with the limit of one, so its first page is swapped.
        QVERIFY(!printer->Pages()->SwapFileName().isEmpty());
        QVERIFY(printer->Pages()->GetItem(0)->IsSwapped());
    }

    void destroyedAfterItsSwapFolderIsGone_data()
    {
        QTest::addColumn<bool>("documentOpen");
        QTest::newRow("finished document") << false;
        QTest::newRow("document still open") << true;
    }
    void destroyedAfterItsSwapFolderIsGone()
    {
        QFETCH(bool, documentOpen);
        auto folder = std::make_unique<QTemporaryDir>();
        auto [device, printer] = newPrinter();
        printer->SetSwapPages(1);
        printer->SetSwapPath(folder->path());
        printer->BeginDoc();
        printer->NewPage();
        printer->NewPage();
        if (!documentOpen) printer->EndDoc();
        // Deletes the swap folder while the swap file is in use, either after EndDoc or with the
        // document still open.
        folder.reset();
        // A new document needs a new swap file: an error, not an end.
        if (!documentOpen) QVERIFY(printingtest::messageOf([&] { printer->BeginDoc(); }).startsWith("Cannot create a swap file"));
        // Destroying the printer explicitly makes its teardown, with the folder gone and possibly
        // a document open, happen inside the test.
        printer.reset();
    }

    void damagedSwapFileIsReported()
    {
        QTemporaryDir folder;
        auto [device, printer] = newPrinter();
        printer->SetSwapPages(1);
        printer->SetSwapPath(folder.path());
        recordPages(*printer, {"a", "b"});
        {
            QFile swap(printer->Pages()->SwapFileName());
            QVERIFY(swap.open(QIODevice::ReadWrite));
            // Overwrites eight bytes inside the file; page 1, the only swapped page, occupies the
            // start of the file.
            swap.seek(30);
            swap.write(QByteArray(8, '\xff'));
        }
        // Reading the damaged page throws EPageData and leaves no page open.
        QVERIFY_THROWS_EXCEPTION(EPageData, printer->PreparePage(nullptr, 1));
        QCOMPARE(printer->NumOpenPages(), 0);
        // Page 2, still in memory under the limit of one, prepares as usual.
        QCOMPARE(textsOf(printer->PreparePage(nullptr, 2)), QStringList({"b"}));
    }

    void backgroundPictureIsDrawnFirst()
    {
        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("back.jpg"));
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::cyan);
        QVERIFY(image.save(picture, "JPG"));

        auto [device, printer] = newPrinter();
        // The background is remembered on each page recorded afterwards.
        printer->SetBackground(picture);
        recordPages(*printer, {"over"});
        QCOMPARE(printer->Pages()->GetItem(0)->Background(), picture);
        // Gives the index of the first image record on a page, or -1 when there is none; the
        // return inside the loop assigns and returns in one step.
        const auto imagesIn = [](const PageMetafile &page) {
            int first = -1;
            for (qsizetype i = 0; i < page.records().size(); ++i)
                if (std::holds_alternative<ImageRecord>(page.records().at(i))) return first = int(i);
            return first;
        };
        // A new printer has PrintBackground off, so preparing adds no picture.
        QCOMPARE(imagesIn(printer->PreparePage(nullptr, 1)), -1); // PrintBackground off
        printer->SetPrintBackground(true);
        const PageMetafile prepared = printer->PreparePage(nullptr, 1);
        const int at = imagesIn(prepared);
        QVERIFY(at >= 0);
        // The picture is stretched over the whole page, 4961 x 7016 pixels at 600 dpi, whatever
        // its own 20 x 10 size.
        QCOMPARE(std::get<ImageRecord>(prepared.records().at(at)).target, QRectF(0, 0, 4961, 7016));
        QCOMPARE(textsOf(prepared), QStringList({"over"}));
        // A background file that does not exist is skipped quietly: no image and no error.
        printer->Pages()->GetItem(0)->SetBackground(folder.filePath(QStringLiteral("missing.jpg")));
        QCOMPARE(imagesIn(printer->PreparePage(nullptr, 1)), -1);
    }

    void pageTitleBelongsToTheCurrentPage()
    {
        auto [device, printer] = newPrinter();
        printer->BeginDoc();
        // A page title belongs to the page open when it is set; "second" goes to page 2.
        printer->SetPageTitle(QStringLiteral("first"));
        printer->NewPage();
        printer->SetPageTitle(QStringLiteral("second"));
        printer->EndDoc();
        QCOMPARE(printer->Pages()->GetItem(0)->PageTitle(), QStringLiteral("first"));
        // Preparing a page makes its title the printer's current title.
        printer->PreparePage(nullptr, 2);
        QCOMPARE(printer->PageTitle(), QStringLiteral("second"));
    }
};

QTEST_MAIN(TestQvPrinter)
#include "tst_qvprinter.moc"
