// The preview window on recorded pages: caption, zoom through its buttons,
// navigation by buttons, keys and auto-repeat, status texts, overlays, the
// rulers, special page objects, printing through the range dialog (and the
// window held open while it prints) and the exports from its buttons.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSpinBox>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "PrintingTestSupport.h"
#include "Rounding.h"
#include "TestSupport.h"
#include "core/CanvasHelpers.h"
#include "export/PreviewExport.h"
#include "preview/FPrintPreview.h"
#include "preview/qvRuler.h"

using printingtest::differingPixels;
using printingtest::messageOf;
using printingtest::newPrinter;
using printingtest::recordPages;

namespace {

// Runs fill on the range dialog as soon as it is shown modally, then closes it
// with accept (true) or Cancel.
void answerRangeDialog(std::function<void(TPrintFromPreview *)> fill, bool accept = true)
{
    // The dialog is shown modally by the call that follows, so that call blocks; a timer is the
    // only way to reach the dialog, since its ticks are delivered by the dialog's own event loop.
    // The timer has no parent and frees itself with deleteLater once it has found the dialog.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fill, accept] {
        // Any other modal widget, or none, casts to null and that tick is skipped, so the timer
        // keeps polling every 10 ms until the range dialog is up.
        auto *dialog = qobject_cast<TPrintFromPreview *>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopping before fill runs keeps a later tick from handling the same dialog again while
        // fill is still typing into it.
        timer->stop();
        timer->deleteLater();
        // An empty function, as passed with {}, leaves the dialog as it opened.
        if (fill) fill(dialog);
        if (accept) dialog->accept();
        else dialog->reject();
    });
    // It has to be armed before the click or key that opens the dialog; after that call nothing
    // runs until the dialog closes.
    timer->start();
}

// Dark pixels (darker than mid grey) of either image with no dark pixel of
// the other within a pixel: what does not line up, whatever the rounding of
// positions and the anti-aliasing of edges.
int unmatchedInk(const QImage &a, const QImage &b)
{
    // Coordinates outside the image count as not dark, so the neighbour search at the borders
    // needs no special case and the two images may differ in size.
    const auto dark = [](const QImage &image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
    };
    // Counts pixels dark in from with no dark pixel in to inside the 3x3 block around them. A dark
    // pixel at (10,5) matched by one at (11,6) counts 0; if the nearest is at (12,5) it counts 1.
    const auto oneWay = [&](const QImage &from, const QImage &to) {
        int count = 0;
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x) {
                if (!dark(from, x, y)) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) near = dark(to, x + dx, y + dy);
                if (!near) ++count;
            }
        return count;
    };
    // Both directions are summed, so ink missing from either image and ink added in either image
    // each count.
    return oneWay(a, b) + oneWay(b, a);
}

// Pixels darker than mid grey.
int inkPixels(const QImage &image)
{
    // Uses the same mid-grey threshold (gray below 128) as unmatchedInk, so its count is the scale
    // those mismatches are reported against.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++count;
    return count;
}

// RGB32 filled white, so every pixel not drawn on reads gray 255 and never counts as ink.
QImage whiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A page object that draws nothing and counts its clicks into an int it does not own; the test
// reads that int to see whether a click on the page reached the object. The int must outlive the
// object.
class CountingObject : public TSpecialPageObject {
public:
    explicit CountingObject(int *clicks) : m_clicks(clicks) {}
    void Print(QObject *) override {}
    void Click() override { ++*m_clicks; }

private:
    int *m_clicks;
};

} // namespace

// Every test gets a fresh printer, preview and set of recorders from init, records its pages, then
// opens the window through show() and drives it with clicks and keys.
class TestPreviewWindow : public QObject {
    Q_OBJECT
private slots:
    // The recorders are created first, so they are in place before any printer or preview is
    // built.
    void init()
    {
        m_recorders = std::make_unique<testsupport::ScopedUiRecorders>();
        m_fixture = newPrinter();
        m_preview = std::make_unique<TqvPrintPreview>();
        m_preview->SetMaximized(false);
        m_preview->SetPrinter(m_fixture.printer.get());
        // The title set here is what the window caption shows, "Preview  (Orders)".
        m_fixture.printer->SetTitle(QStringLiteral("Orders"));
    }
    // Tears down in reverse: the preview goes first because it holds a raw pointer to the
    // fixture's printer, then the printer, then the recorders it may report to.
    void cleanup()
    {
        m_preview.reset();
        m_fixture.printer.reset();
        m_recorders.reset();
    }

    // Uses a local preview that never had a printer, so the member preview set up by init plays no
    // part.
    void noPrinter()
    {
        TqvPrintPreview preview;
        QCOMPARE(messageOf([&] { preview.PreviewModal(); }), QStringLiteral("Printer not assigned"));
        QCOMPARE(messageOf([&] { preview.Pdf(QStringLiteral("x.pdf")); }), QStringLiteral("Printer not assigned"));
        // A freed printer leaves the preview without one.
        auto fixture = newPrinter();
        preview.SetPrinter(fixture.printer.get());
        // Only the printer is destroyed; the preview is left alone, and Printer() must then read
        // null rather than a dangling pointer.
        fixture.printer.reset();
        QCOMPARE(preview.Printer(), nullptr);
    }

    // Asking for page 7 of 3 is clamped to the last page when the window opens, and the buttons,
    // status text and caption follow that clamped page.
    void opensOnTheLastPageWhenPastTheEnd()
    {
        recordPages(*m_fixture.printer, 3);
        m_preview->SetCurrentPreviewPage(7);
        TPrintPreviewForm *window = show();
        QCOMPARE(m_preview->CurrentPreviewPage(), 3);
        QCOMPARE(window->windowTitle(), QStringLiteral("Preview  (Orders)"));
        QCOMPARE(window->PageStr, QStringLiteral("Page 3 of 3"));
        QVERIFY(!window->bNext->isEnabled());
        QVERIFY(window->bPrior->isEnabled());
        QCOMPARE(window->PaperText(), QStringLiteral("A4 (210x297)"));
        QCOMPARE(m_preview->Zoom(), tzWholePage);
    }

    // Zoom steps multiply by 1.25 and drop the fraction: 100 gives 125, 156.25 gives 156, 243.75
    // gives 243, 472.5 gives 472; the next step would be 590, so the zoom stays at 472 from then
    // on.
    void zoomButtons()
    {
        recordPages(*m_fixture.printer, 1);
        TPrintPreviewForm *window = show();
        // Whole page: the page fits the scroll box.
        const QSize client = window->ScrollBox1->viewport()->size();
        QVERIFY(window->PaintBox1->height() <= client.height() - 5);
        QVERIFY(window->PaintBox1->width() <= client.width());
        m_preview->SetZoomPercent(100);
        QList<int> percents;
        for (int i = 0; i < 9; ++i) {
            window->bZoomIn->click();
            percents << m_preview->ZoomPercent();
        }
        QCOMPARE(percents, (QList<int>{125, 156, 195, 243, 303, 378, 472, 472, 472}));
        QCOMPARE(m_preview->Zoom(), tzZoomPercent);
        const double dpi = window->screen()->logicalDotsPerInchX();
        // The paint box width at 472%: 2100 tenths of a mm over 254 is the page width in inches,
        // times the screen's dots per inch and the factor. At 96 dpi that is 8.268 x 96 x 4.72 =
        // 3746.3, so 3746 after rounding half to even.
        QCOMPARE(window->PaintBox1->width(), int(roundHalfEven(2100 / 254.0 * dpi * 4.72)));
        // Zooming out stops once the page is 300 pixels high or less.
        int clicks = 0;
        // The 20-click bound keeps the loop finite even if the button never turns disabled.
        while (window->bZoomOut->isEnabled() && clicks < 20) {
            window->bZoomOut->click();
            ++clicks;
        }
        QVERIFY(!window->bZoomOut->isEnabled());
        QVERIFY(window->PaintBox1->height() <= 300);
        const int percent = m_preview->ZoomPercent();
        // At the smallest zoom the keypad minus must not go lower than the disabled button allows.
        QTest::keyClick(window, Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(m_preview->ZoomPercent(), percent);
        // Ctrl+W and Ctrl+H switch the modes back.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(m_preview->Zoom(), tzPageWidth);
        // In page-width mode the page is the viewport's width less 30 pixels, measured against the
        // viewport size from whole-page mode.
        QCOMPARE(window->PaintBox1->width(), client.width() - 30);
        QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(m_preview->Zoom(), tzWholePage);
        // The mouse: left zooms in, right out.
        QTest::mouseClick(window->PaintBox1, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_preview->Zoom(), tzZoomPercent);
        const int in = m_preview->ZoomPercent();
        QTest::mouseClick(window->PaintBox1, Qt::RightButton, {}, QPoint(5, 5));
        // The right click undoes one step using the same rule that zoomedOut applies to the
        // percent reached by the left click.
        QCOMPARE(m_preview->ZoomPercent(), zoomedOut(in));
    }

    // On page 1 of 5 the First and Prior buttons start disabled.
    void navigation()
    {
        recordPages(*m_fixture.printer, 5);
        TPrintPreviewForm *window = show();
        QVERIFY(!window->bFirst->isEnabled());
        QVERIFY(!window->bPrior->isEnabled());
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(window->PageStr, QStringLiteral("Page 2 of 5"));
        QTest::keyClick(window, Qt::Key_End);
        QCOMPARE(m_preview->CurrentPreviewPage(), 5);
        QVERIFY(!window->bNext->isEnabled());
        // At the last page PageDown changes nothing.
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(m_preview->CurrentPreviewPage(), 5);
        window->bPrior->click();
        QCOMPARE(window->PageStr, QStringLiteral("Page 4 of 5"));
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(m_preview->CurrentPreviewPage(), 1);
        // The focused scroll box does not take the keys from the window.
        window->ScrollBox1->setFocus();
        QTest::keyClick(window->ScrollBox1, Qt::Key_PageDown);
        // With the scroll box focused, PageDown still turns the page instead of scrolling the box.
        QCOMPARE(m_preview->CurrentPreviewPage(), 2);
    }

    // With one page, all four navigation buttons are disabled and every navigation key leaves the
    // page at 1.
    void onePageDocument()
    {
        recordPages(*m_fixture.printer, 1);
        TPrintPreviewForm *window = show();
        for (QToolButton *button : {window->bFirst, window->bPrior, window->bNext, window->bLast})
            QVERIFY(!button->isEnabled());
        for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) QTest::keyClick(window, key);
        QCOMPARE(m_preview->CurrentPreviewPage(), 1);
        // Pressing the disabled Next must not start the auto-repeat timer; the release afterwards
        // leaves the button unpressed for the rest of the test.
        QTest::mousePress(window->bNext, Qt::LeftButton);
        QVERIFY(!window->Timer1->isActive());
        QTest::mouseRelease(window->bNext, Qt::LeftButton);
    }

    void autoRepeatStopsAtTheEnd()
    {
        recordPages(*m_fixture.printer, 5);
        TPrintPreviewForm *window = show();
        // Holding Next starts Timer1, which keeps stepping pages while the button is down.
        QTest::mousePress(window->bNext, Qt::LeftButton);
        QVERIFY(window->Timer1->isActive());
        // Up to 5 seconds for the repeat to reach page 5; once there, the timer must have stopped
        // itself while the button is still held.
        QTRY_COMPARE_WITH_TIMEOUT(m_preview->CurrentPreviewPage(), 5, 5000);
        QVERIFY(!window->Timer1->isActive());
        QTest::mouseRelease(window->bNext, Qt::LeftButton);
        // Holding Prior steps back the same way; releasing stops it.
        QTest::mousePress(window->bPrior, Qt::LeftButton);
        // Holding Prior only has to step back at least one page before the release.
        QTRY_VERIFY_WITH_TIMEOUT(m_preview->CurrentPreviewPage() < 5, 5000);
        QTest::mouseRelease(window->bPrior, Qt::LeftButton);
        QVERIFY(!window->Timer1->isActive());
        const int page = m_preview->CurrentPreviewPage();
        // After the release, 300 ms with no page change shows that no stray tick of the repeat is
        // left.
        QTest::qWait(300);
        QCOMPARE(m_preview->CurrentPreviewPage(), page);
    }

    // Page 2 is landscape; the window must turn the page box and swap the ruler lengths, given in
    // millimetres: 210 across a portrait page, 297 across and 210 down a landscape one.
    void landscapePageAmongPortraits()
    {
        recordPages(*m_fixture.printer, 3, {poPortrait, poLandscape});
        TPrintPreviewForm *window = show();
        QVERIFY(window->PaintBox1->height() > window->PaintBox1->width());
        QCOMPARE(window->HRuler->RulerEnd(), 210);
        window->bNext->click();
        QVERIFY(window->PaintBox1->width() > window->PaintBox1->height());
        QCOMPARE(window->HRuler->RulerEnd(), 297);
        QCOMPARE(window->VRuler->RulerEnd(), 210);
        // The horizontal ruler is 3 pixels narrower than the paint box.
        QCOMPARE(window->HRuler->width(), window->PaintBox1->width() - 3);
        // The hair lines follow the mouse over the page.
        QTest::mouseMove(window->PaintBox1, QPoint(40, 60));
        // The hair position is in paint box pixels; QTRY waits for the mouse move to be delivered.
        QTRY_COMPARE(window->HRuler->HairPosition(), 40);
        QCOMPARE(window->VRuler->HairPosition(), 60);
    }

    void overlays()
    {
        recordPages(*m_fixture.printer, 1);
        // The left margin is in tenths of a millimetre: 250 is 25 mm, which the margin line below
        // checks.
        m_fixture.printer->PageSettings()->Margins()->SetLeft(250);
        TPrintPreviewForm *window = show();
        const QImage plain = window->PaintBox1->grab().toImage();
        window->bGrid->click();
        QVERIFY(m_preview->ShowGrid());
        QCOMPARE(window->bGrid->toolTip(), QStringLiteral("Hide grid"));
        QVERIFY(window->PaintBox1->grab().toImage() != plain);
        // Three more clicks leave the grid off again, and the page must then match the first
        // capture pixel for pixel, so turning the grid off leaves no trace.
        window->bGrid->click();
        window->bGrid->click();
        window->bGrid->click();
        QCOMPARE(window->PaintBox1->grab().toImage(), plain);
        QVERIFY(!window->LegendShown());
        window->bMargins->click();
        QVERIFY(window->LegendShown());
        QCOMPARE(window->bMargins->toolTip(), QStringLiteral("Hide margins"));
        const QImage margins = window->PaintBox1->grab().toImage();
        // A green line at the left margin, 25 mm in.
        const int x = qRound(250.0 * window->PaintBox1->width() / 2100);
        QCOMPARE(margins.pixelColor(x, 100), QColor(Qt::green));
        window->bMargins->click();
        QCOMPARE(window->PaintBox1->grab().toImage(), plain);
        // Rulers off and on again.
        window->bRulers->click();
        QVERIFY(!m_preview->ShowRuler());
        QVERIFY(window->HRuler->isHidden());
        QCOMPARE(window->bRulers->toolTip(), QStringLiteral("Show ruler"));
        window->bRulers->click();
        QVERIFY(!window->HRuler->isHidden());
    }

    // The object spans 1050 by 1000 tenths of a mm from the corner, the left half of an A4 page
    // and its top 100 mm.
    void specialPageObjects()
    {
        int clicks = 0;
        recordPages(*m_fixture.printer, 1);
        auto *object = new CountingObject(&clicks);
        object->SetLeft(0);
        object->SetTop(0);
        object->SetWidth(1050);
        object->SetHeight(1000);
        m_fixture.printer->Pages()->GetItem(0)->AddSpecialPageObject(object);
        TPrintPreviewForm *window = show();
        // (5,5) lies inside the object: the click goes to Click and the zoom stays whole-page.
        QTest::mouseClick(window->PaintBox1, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks, 1);
        QCOMPARE(m_preview->Zoom(), tzWholePage);
        // Outside the object the click zooms in.
        QTest::mouseClick(window->PaintBox1, Qt::LeftButton, {}, QPoint(window->PaintBox1->width() - 10, 5));
        QCOMPARE(clicks, 1);
        QCOMPARE(m_preview->Zoom(), tzZoomPercent);
    }

    // choice 0 leaves the dialog as it opens, 1 picks the current page and 2 types a range. With 2
    // collated copies, sides list each copy in turn: pages 2-3 give "2 3 2 3".
    void printsTheChosenRange_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("sides");
        QTest::newRow("current page") << 1 << "4" << false << "4 4";
        QTest::newRow("pages as typed") << 2 << "2-3" << false << "2 3 2 3";
        QTest::newRow("all") << 0 << "" << false << "1 2 3 4 5 1 2 3 4 5";
        QTest::newRow("handler cancels") << 1 << "4" << true << "";
    }
    void printsTheChosenRange()
    {
        QFETCH(int, choice);
        QFETCH(QString, pages);
        QFETCH(bool, cancel);
        QFETCH(QString, sides);
        recordPages(*m_fixture.printer, 5);
        m_fixture.printer->SetCopies(2);
        m_fixture.printer->SetCollate(true);
        // Page 4 is the current page, which the "current page" row prints.
        m_preview->SetCurrentPreviewPage(4);
        QList<QPair<int, QString>> events;
        // Every call is recorded; in the cancelling row the handler calls CancelPrint, so the
        // event is still logged but no job reaches the device.
        m_preview->OnPrint = [&](TqvPrintPreview *sender, TPrintType type, const QString &name) {
            events.append({int(type), name});
            if (cancel) sender->CancelPrint();
        };
        TPrintFromPreview *seen = nullptr;
        int copies = 0;
        answerRangeDialog([&](TPrintFromPreview *dialog) {
            seen = dialog;
            copies = dialog->Copies();
            // The dialog starts with the printer's copies and collate settings, 2 and collated
            // here.
            QVERIFY(dialog->Collate());
            if (choice == 1) dialog->rbCurrent->setChecked(true);
            if (choice == 2) QTest::keyClicks(dialog->ePagesToPrint, QStringLiteral("2-3"));
        });
        TPrintPreviewForm *window = show();
        // Blocks until the dialog armed above has closed and the print has run.
        window->bPrintClick();
        QVERIFY(seen);
        QCOMPARE(copies, 2);
        // For ptPrint the name passed is the page range; it is empty when all pages are printed.
        QCOMPARE(events, (QList<QPair<int, QString>>{{int(ptPrint), pages}}));
        QCOMPARE(m_fixture.printer->PagesToPrint(), pages);
        QCOMPARE(m_fixture.device->jobs.size(), cancel ? 0 : 1);
        if (!cancel) QCOMPARE(m_fixture.device->sideSummary(), sides);
    }

    // The dialog is rejected: the print handler must not run and no job may reach the device.
    void printDialogCancelled()
    {
        recordPages(*m_fixture.printer, 2);
        bool called = false;
        m_preview->OnPrint = [&](TqvPrintPreview *, TPrintType, const QString &) { called = true; };
        answerRangeDialog({}, false);
        TPrintPreviewForm *window = show();
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!called);
        QVERIFY(m_fixture.device->jobs.isEmpty());
    }

    // The print is stopped from inside, while page 2 is being sent, to check what the window
    // allows while it prints.
    void onlyAbortWhilePrinting()
    {
        recordPages(*m_fixture.printer, 4);
        TPrintPreviewForm *window = show();
        // The QPointer turns null when the window is deleted, so the test can tell whether it
        // still exists.
        QPointer<TPrintPreviewForm> guard(window);
        bool closedDuringPrint = false;
        // Starts true so that, if the callback never ran, the check on it fails.
        bool zoomDuringPrint = true;
        m_fixture.printer->OnPageSentToPrinter = [&](QObject *, int page) {
            if (page != 2) return;
            // A close during the print (the close box, Esc) is refused.
            window->close();
            QTest::keyClick(window, Qt::Key_Escape);
            closedDuringPrint = !window->isVisible();
            zoomDuringPrint = window->bZoomIn->isEnabled() || window->bClose->isEnabled();
            QVERIFY(window->AbortAction->isVisible());
            // Aborting sends the job to abortedJobs rather than jobs.
            window->bAbort->click();
        };
        answerRangeDialog({});
        window->bPrintClick();
        // The refused close and Esc must not have deleted the window.
        QVERIFY(guard);
        QVERIFY(!closedDuringPrint);
        QVERIFY(!zoomDuringPrint);
        QVERIFY(m_fixture.device->jobs.isEmpty());
        QCOMPARE(m_fixture.device->abortedJobs.size(), 1);
        QVERIFY(!window->IsPrinting());
        QVERIFY(window->bClose->isEnabled());
        QVERIFY(!window->AbortAction->isVisible());
        window->close();
        // Once the print is over, closing deletes the window; QTRY waits for that deletion.
        QTRY_VERIFY(!guard);
    }

    // Each file dialog takes the next queued name from the recorders; every export also reports
    // its type and file name through OnPrint.
    void exportsFromTheButtons()
    {
        recordPages(*m_fixture.printer, 3);
        QList<QPair<int, QString>> events;
        m_preview->OnPrint = [&](TqvPrintPreview *, TPrintType type, const QString &name) {
            events.append({int(type), name});
        };
        QTemporaryDir folder;
        TPrintPreviewForm *window = show();

        // JPEG from the toolbar, opening the first file.
        m_recorders->files.answers.enqueue(folder.filePath(QStringLiteral("r.jpg")));
        answerRangeDialog([](TPrintFromPreview *dialog) {
            QVERIFY(dialog->btnJPG->isVisibleTo(dialog));
            QVERIFY(dialog->grPrinter->isHidden());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Export to JPG"));
            dialog->cbOpenDoc->setChecked(true);
        });
        window->bJpg->click();
        const QString r = folder.filePath(QStringLiteral("r"));
        // Each page gets its own JPEG: the first keeps the typed name, the others add 002, 003
        // before the extension, and the names are reported one per line, each ending in CRLF.
        QCOMPARE(events.last(), qMakePair(int(ptJpg), r + ".jpg\r\n" + r + "002.jpg\r\n" + r + "003.jpg\r\n"));
        // With "open document" checked only the first file is opened.
        QCOMPARE(m_recorders->shell.opened, QList<QUrl>{QUrl::fromLocalFile(r + ".jpg")});

        // PDF with Ctrl+E, a name without extension gets ".pdf".
        m_recorders->files.answers.enqueue(folder.filePath(QStringLiteral("report")));
        answerRangeDialog([](TPrintFromPreview *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Export to PDF"));
            dialog->ePagesToPrint->setText(QStringLiteral("2"));
            // Typing into the pages box selects the pages option.
            QVERIFY(dialog->rbPages->isChecked());
        });
        QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
        const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
        QCOMPARE(events.last(), qMakePair(int(ptPdf), pdf));
        QVERIFY(QFile::exists(pdf));
        // Open document was not checked this time, so nothing new was opened.
        QCOMPARE(m_recorders->shell.opened.size(), 1);

        // The mail entry reports ptPdfMail; a cancelled save writes nothing.
        m_preview->SetEmailEnabled(true);
        m_recorders->files.answers.enqueue(folder.filePath(QStringLiteral("mail.pdf")));
        answerRangeDialog({});
        window->mnuPDFEmail->trigger();
        QCOMPARE(events.last().first, int(ptPdfMail));
        // No name is queued for this last export, so its save dialog is left without an answer; no
        // event may follow and the count must stay the same.
        const qsizetype count = events.size();
        answerRangeDialog({});
        window->bPdf->click();
        QCOMPARE(events.size(), count);
    }

    // "Open document" on a file the desktop has no program for: the export
    // stays, and the error box says the file could not be opened.
    void openDocumentThatCannotBeOpened_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("pdf") << true;
        QTest::newRow("jpeg") << false;
    }

    // With opens false the recorded shell fails every open; the file must still be written, the
    // open tried once and the error box shown once.
    void openDocumentThatCannotBeOpened()
    {
        QFETCH(bool, pdf);
        recordPages(*m_fixture.printer, 1);
        QTemporaryDir folder;
        TPrintPreviewForm *window = show();
        m_recorders->shell.opens = false;
        const QString name = folder.filePath(pdf ? QStringLiteral("r.pdf") : QStringLiteral("r.jpg"));
        m_recorders->files.answers.enqueue(name);
        answerRangeDialog([](TPrintFromPreview *dialog) { dialog->cbOpenDoc->setChecked(true); });
        if (pdf) window->bPdf->click();
        else window->bJpg->click();
        QVERIFY(QFile::exists(name));
        QCOMPARE(m_recorders->shell.opened, QList<QUrl>{QUrl::fromLocalFile(name)});
        // The path in the message uses the platform's native separators.
        QCOMPARE(m_recorders->messages.applicationErrors,
                 QStringList{QStringLiteral("Cannot open ") + QDir::toNativeSeparators(name) +
                             QStringLiteral(": no program is set to open this kind of file.")});
    }

    // Text in both directions: drawn on a page, it must look on every output
    // as it looked where it was drawn, the painter's own layout of it. The
    // page is recorded at the screen's resolution, so the replay onto an
    // image is one to one; the preview and the PDF must match that replay.
    void rightToLeftTextLooksTheSameOnEveryOutput_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::newRow("hebrew and digits") << QStringLiteral("שלום עולם 37");
        QTest::newRow("hebrew in brackets and a range") << QStringLiteral("(עולם) 5-6");
        QTest::newRow("arabic and digits") << QStringLiteral("مرحبا بالعالم 42");
        QTest::newRow("arabic in brackets") << QStringLiteral("[سلام] (12)");
        QTest::newRow("latin around hebrew") << QStringLiteral("Total: שלום 12 (net)");
    }

    // Needs pdftoppm to turn the PDFs into images, and is skipped without it.
    void rightToLeftTextLooksTheSameOnEveryOutput()
    {
        QFETCH(QString, sample);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is missing");
        // A fresh fixture at 96 dpi replaces the one from init, so the preview has to be pointed
        // at the new printer.
        m_fixture = newPrinter([](RecordingPrintDevice &d) {
            d.portraitMetrics.dpiX = 96;
            d.portraitMetrics.dpiY = 96;
        });
        TqvPrinter &printer = *m_fixture.printer;
        m_preview->SetPrinter(&printer);
        // A custom page of 1200 by 400 tenths of a mm, 120 by 40 mm.
        printer.PageSettings()->SetPageSize(psCustom);
        printer.PageSettings()->SetPageWidth(1200);
        printer.PageSettings()->SetPageHeight(400);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        // 100 tenths of a mm is 10 mm; at 96 dpi that is 37.8 pixels from the left and from the
        // top.
        const QPoint at(printer.MMToPixH(100), printer.MMToPixV(100));
        // The page's frame in white: only the text shows.
        printer.SetPen(QPen(Qt::white));
        printer.BeginDoc();
        printer.Canvas()->setPen(Qt::black);
        printer.Canvas()->setFont(font);
        // Read after BeginDoc, so the reference drawing below uses the same layout direction as
        // the page canvas.
        const Qt::LayoutDirection direction = printer.Canvas()->layoutDirection();
        canvas::textOut(printer.Canvas(), at.x(), at.y(), sample);
        printer.EndDoc();

        // Drawn straight onto an image, as it was drawn on the page.
        const PageMetafile page = printer.PreparePage(nullptr, 1);
        QImage drawn = whiteImage(page.size());
        {
            QPainter painter(&drawn);
            painter.setLayoutDirection(direction);
            painter.setFont(font);
            canvas::textOut(&painter, at.x(), at.y(), sample);
        }
        const int ink = inkPixels(drawn);
        // More than 100 ink pixels shows the text was really drawn; an empty image would pass
        // every match that follows.
        QVERIFY(ink > 100);
        // Replayed onto an image of the same size, as the JPEG export does.
        QImage replayed = whiteImage(page.size());
        {
            QPainter painter(&replayed);
            stretchMetafile(&painter, page, replayed.rect());
        }
        QVERIFY2(unmatchedInk(drawn, replayed) == 0,
                 qPrintable(QStringLiteral("replay: %1 of %2").arg(unmatchedInk(drawn, replayed)).arg(ink)));

        // The preview's page against a replay of the same size.
        TPrintPreviewForm *window = show();
        const QImage shown = window->PaintBox1->grab().toImage();
        // The page is 3 pixels smaller than the paint box each way; only that area is compared.
        const QSize sheet(window->PaintBox1->width() - 3, window->PaintBox1->height() - 3);
        QImage expected = whiteImage(sheet);
        {
            QPainter painter(&expected);
            stretchMetafile(&painter, printer.PreparePage(nullptr, 1), expected.rect());
        }
        // The preview must match a replay at its own size exactly, not just within a pixel.
        QCOMPARE(differingPixels(shown.copy(QRect(QPoint(0, 0), sheet)), expected), 0);

        // The PDF, both ways, rendered at the page's resolution.
        QTemporaryDir dir;
        // Both PDF ways are written to the same file name, and each run overwrites the PDF and
        // image of the run before it.
        for (PdfExportWay way : {PdfExportWay::Direct, PdfExportWay::Painted}) {
            const QString pdf = dir.filePath(QStringLiteral("bidi.pdf"));
            exportPdf(printer, pdf, QString(), prAllPages, 1, way);
            const QString prefix = dir.filePath(QStringLiteral("bidi"));
            // Renders the single page at 96 dpi in grey, which pdftoppm writes as the prefix plus
            // ".pgm".
            printingtest::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"),
                                                              QStringLiteral("-gray"), QStringLiteral("-singlefile"),
                                                              pdf, prefix});
            const QImage rendered(prefix + QStringLiteral(".pgm"));
            QVERIFY(!rendered.isNull());
            // The PDF is matched against the one-to-one replay rather than the preview, since only
            // the replay shares the page's own resolution.
            const int differing = unmatchedInk(rendered, replayed);
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 PDF: %2 of %3")
                                                           .arg(way == PdfExportWay::Direct ? "direct" : "painted")
                                                           .arg(differing)
                                                           .arg(ink)));
        }
    }

    // A report page as the user sees it: the body, header and footer on the
    // page, the margins shown. With VDX_SCREENSHOTS set to a folder the window
    // is photographed there.
    void reportPage()
    {
        // Margins are in tenths of a mm: 15 mm at the sides, 20 mm top and bottom, with header and
        // footer 10 mm from the edge.
        TqvPrinter &printer = *m_fixture.printer;
        printer.PageSettings()->Margins()->SetLeft(150);
        printer.PageSettings()->Margins()->SetTop(200);
        printer.PageSettings()->Margins()->SetRight(150);
        printer.PageSettings()->Margins()->SetBottom(200);
        printer.PageSettings()->Margins()->SetHeaderFromEdge(100);
        printer.PageSettings()->Margins()->SetFooterFromEdge(100);
        // Header and footer are drawn by these callbacks on each page; the footer prints the
        // current page and the page count.
        printer.OnPrintHeader = [&printer](QObject *) {
            canvas::textOut(printer.Canvas(), printer.MMToPixH(150), printer.MMToPixV(100),
                            QStringLiteral("Connection: Orders"));
        };
        printer.OnPrintFooter = [&printer](QObject *) {
            canvas::textOut(printer.Canvas(), printer.MMToPixH(900), printer.MMToPixV(2800),
                            QStringLiteral("Page %1 of %2").arg(printer.CurrentPage()).arg(printer.NumberOfPages()));
        };
        printer.BeginDoc();
        for (int p = 0; p < 3; ++p) {
            if (p > 0) printer.NewPage();
            // Forty rows 6 mm apart from 22 mm down, the last at 22 + 39 x 6 = 256 mm. Numbers run
            // on across pages, so page 2 starts at 41; the amount for r = 0 is "12.50".
            for (int r = 0; r < 40; ++r) {
                const int y = printer.MMToPixV(220 + r * 60);
                canvas::textOut(printer.Canvas(), printer.MMToPixH(170), y, QString::number(p * 40 + r + 1));
                canvas::textOut(printer.Canvas(), printer.MMToPixH(400), y, QStringLiteral("Customer %1").arg(r * 7 + p));
                canvas::textOut(printer.Canvas(), printer.MMToPixH(1200), y, QString::number((r + 1) * 12.5, 'f', 2));
                // Each rule lies 5 pixels above its row's text position.
                printer.Canvas()->drawLine(printer.MMToPixH(150), y - 5, printer.MMToPixH(1950), y - 5);
            }
        }
        printer.EndDoc();
        TPrintPreviewForm *window = show();
        window->resize(900, 700);
        window->bMargins->click();
        QApplication::processEvents();
        QCOMPARE(window->PageStr, QStringLiteral("Page 1 of 3"));
        // The body is drawn on the page: dark pixels in its upper half.
        const QImage page = window->PaintBox1->grab().toImage();
        int dark = 0;
        // Counts dark pixels from a tenth to half of the height in the left half, where the body
        // rows are.
        for (int y = page.height() / 10; y < page.height() / 2; ++y)
            for (int x = 0; x < page.width() / 2; ++x) dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY(dark > 100);
        const QString folder = qEnvironmentVariable("VDX_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(window->grab().save(QDir(folder).filePath(QStringLiteral("preview-window.png"))));
        }
    }

private:
    // Opens the preview window, sizes it to 808x601 so every test measures the same window, and
    // waits for it to be exposed; if it never is, this only warns. The processEvents lets the
    // layout settle before the test measures anything.
    TPrintPreviewForm *show()
    {
        m_preview->Preview();
        TPrintPreviewForm *window = m_preview->Window();
        window->resize(808, 601);
        if (!QTest::qWaitForWindowExposed(window)) qWarning("preview window not exposed");
        QApplication::processEvents();
        return window;
    }

    std::unique_ptr<testsupport::ScopedUiRecorders> m_recorders;
    printingtest::Fixture m_fixture;
    std::unique_ptr<TqvPrintPreview> m_preview;
};

QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
