// Page setup: the section of the settings file, which the dialog shows as
// the loader reads it, written only when every field is a number;
// the header and footer routines placed on a 600 dpi page.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "IniFile.h"
#include "PrintingTestSupport.h"
#include "TestSupport.h"
#include "setup/FPageSetup.h"

using printingtest::newPrinter;

namespace {

using Keys = QList<QPair<QString, int>>;

// Writes each pair as an integer key of the "PageSettings" section, in list order; an empty list
// writes no key, which is how the "no file" rows are made.
void writeSection(const QString &file, const QList<QPair<QString, int>> &keys)
{
    // The IniFile lives only for this call; the loader and the dialog later open the same path on
    // their own.
    IniFile ini(file);
    for (const auto &key : keys) ini.writeInteger(QStringLiteral("PageSettings"), key.first, key.second);
}

// Returns the first text record whose text matches exactly, or nullptr. The pointer points into
// page's records, so it stays valid only while page lives.
const TextRecord *textRecord(const PageMetafile &page, const QString &text)
{
    for (const PageRecord &record : page.records())
        if (const auto *t = std::get_if<TextRecord>(&record); t && t->text == text) return t;
    return nullptr;
}

} // namespace

class TestPageSetup : public QObject {
    Q_OBJECT
private slots:
    // A fresh set of recorders for each test, so aBadFieldWritesNothing sees only the messages of
    // its own run.
    void init() { m_recorders = std::make_unique<testsupport::ScopedUiRecorders>(); }
    void cleanup() { m_recorders.reset(); }

    // The file holds millimetres and the loader keeps tenths, so "Left" 15 is expected as 150. The
    // default margins 100, 200, 100, 200, 100, 100 are 10, 20, 10, 20, 10 and 10 mm. In these rows
    // PageSize 2 is Letter, 3 is Legal, Orientation 1 is portrait and 2 is landscape.
    void loading_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QList<int>>("margins");
        // With no keys the printer's A5 landscape preset is replaced by A4 portrait and the
        // orientation becomes automatic.
        QTest::newRow("no file") << Keys{} << int(psA4) << int(poPortrait) << true
                                 << QList<int>{100, 200, 100, 200, 100, 100};
        QTest::newRow("landscape letter") << Keys{{"PageSize", 2}, {"Orientation", 2}, {"Left", 15}} << int(psLetter)
                                          << int(poLandscape) << false << QList<int>{150, 200, 100, 200, 100, 100};
        // Numbers outside the known values leave the preset in place, yet the orientation still
        // stops being automatic.
        QTest::newRow("unknown values keep the printer's") << Keys{{"PageSize", 7}, {"Orientation", 5}} << int(psA5)
                                                           << int(poLandscape) << false
                                                           << QList<int>{100, 200, 100, 200, 100, 100};
        // Every key given: each margin is its millimetres times ten, e.g. Footer 6 becomes 60.
        QTest::newRow("all keys") << Keys{{"PageSize", 3}, {"Orientation", 1}, {"Left", 1}, {"Top", 2}, {"Right", 3},
                                          {"Bottom", 4}, {"Header", 5}, {"Footer", 6}}
                                  << int(psLegal) << int(poPortrait) << false << QList<int>{10, 20, 30, 40, 50, 60};
    }
    void loading()
    {
        QFETCH(Keys, keys);
        QFETCH(int, pageSize);
        QFETCH(int, orientation);
        QFETCH(bool, automatic);
        QFETCH(QList<int>, margins);
        // The temporary folder and its ini file are removed when the row ends, so rows never see
        // each other's keys.
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("VandrelDbExplorer.ini"));
        writeSection(file, keys);
        auto [device, printer] = newPrinter();
        // A5 landscape differs from the A4 portrait defaults, so a row can tell whether the loader
        // kept the printer's values or replaced them.
        printer->PageSettings()->SetPageSize(psA5);
        printer->PageSettings()->SetOrientation(poLandscape);
        // Starts false so the "no file" row proves the loader sets it to true.
        bool isAutomatic = false;
        LoadPageSettings(printer.get(), isAutomatic, file);
        const TqvPageSettings *s = printer->PageSettings();
        QCOMPARE(int(s->PageSize()), pageSize);
        QCOMPARE(int(s->Orientation()), orientation);
        QCOMPARE(isAutomatic, automatic);
        const TqvMargins *m = s->Margins();
        // The braced list is wrapped in parentheses because QCOMPARE would otherwise split it at
        // its commas.
        QCOMPARE((QList<int>{m->Left(), m->Top(), m->Right(), m->Bottom(), m->HeaderFromEdge(), m->FooterFromEdge()}),
                 margins);
    }

    // Whatever the file holds or lacks, the dialog shows the lengths a
    // printout uses.
    void dialogShowsWhatPrintingUses_data() { loading_data(); }
    // Each field shows the loader's tenths divided by ten with integer division, e.g. 150 becomes
    // "15".
    void dialogShowsWhatPrintingUses()
    {
        QFETCH(Keys, keys);
        QFETCH(QList<int>, margins);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("VandrelDbExplorer.ini"));
        writeSection(file, keys);
        TPageSetupForm dialog(file);
        QStringList shown;
        // Same order as the margins column: left, top, right, bottom, header, footer.
        for (const QLineEdit *e : {dialog.eLeft, dialog.eTop, dialog.eRight, dialog.eBottom, dialog.eHeader, dialog.eFooter})
            shown << e->text();
        QStringList used;
        for (int tenths : margins) used << QString::number(tenths / 10);
        QCOMPARE(shown, used);
    }

    // With no file the dialog shows A4, automatic orientation and the default margins in
    // millimetres. The inner scope destroys the dialog before the loader reads the file.
    void dialogShowsAndWrites()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("VandrelDbExplorer.ini"));
        {
            TPageSetupForm dialog(file);
            QCOMPARE(dialog.ePageSize->currentText(), QStringLiteral("A4"));
            QCOMPARE(dialog.eOrientation->currentText(), QStringLiteral("Automatic"));
            QCOMPARE((QStringList{dialog.eLeft->text(), dialog.eTop->text(), dialog.eRight->text(),
                                  dialog.eBottom->text(), dialog.eHeader->text(), dialog.eFooter->text()}),
                     (QStringList{"10", "20", "10", "20", "10", "10"}));
            dialog.eBottom->setText(QStringLiteral("30"));
            dialog.eFooter->setText(QStringLiteral("20"));
            // Index 1 of the page size list is A5 and index 2 of the orientation list is
            // landscape, as the loader's results below show.
            dialog.ePageSize->setCurrentIndex(1);
            dialog.eOrientation->setCurrentIndex(2);
            // A negative number counts as a valid integer and is stored, so the loader returns -50
            // tenths.
            dialog.eLeft->setText(QStringLiteral("-5"));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // Once confirmed, the loader reads what the dialog showed.
        auto [device, printer] = newPrinter();
        bool automatic = false;
        LoadPageSettings(printer.get(), automatic, file);
        QCOMPARE(printer->PageSettings()->PageSize(), psA5);
        QCOMPARE(printer->PageSettings()->Orientation(), poLandscape);
        QCOMPARE(printer->PageSettings()->Margins()->Left(), -50);
        QCOMPARE(printer->PageSettings()->Margins()->Bottom(), 300);
        QCOMPARE(printer->PageSettings()->Margins()->FooterFromEdge(), 200);
        // A page size the list lacks shows no item.
        writeSection(file, {{"PageSize", 7}});
        TPageSetupForm again(file);
        QCOMPARE(again.ePageSize->currentIndex(), -1);
    }

    // A field that is not an integer makes accept show a message and keep the dialog open. The
    // file keeps the Left of 12 and gets no PageSize key, because readInteger returns the default
    // of -9.
    void aBadFieldWritesNothing()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("VandrelDbExplorer.ini"));
        writeSection(file, {{"Left", 12}});
        TPageSetupForm dialog(file);
        // The dialog is opened so that isVisible can show accept did not close it.
        dialog.open();
        dialog.ePageSize->setCurrentIndex(2);
        dialog.eLeft->setText(QStringLiteral("25"));
        dialog.eFooter->setText(QStringLiteral("2cm"));
        dialog.accept();
        QCOMPARE(m_recorders->messages.texts(), QStringList{"'2cm' is not a valid integer value"});
        QVERIFY(dialog.isVisible());
        const IniFile ini(file);
        QCOMPARE(ini.readInteger(QStringLiteral("PageSettings"), QStringLiteral("Left"), 0), 12);
        QCOMPARE(ini.readInteger(QStringLiteral("PageSettings"), QStringLiteral("PageSize"), -9), -9);
    }

    // Margins of 100 tenths are 10 mm. BeginDoc starts page 1 and the loop adds 11 pages, so page
    // 3 of 12 is prepared and its footer reads "Page 3 of 12".
    void headerAndFooterOnThePage()
    {
        auto [device, printer] = newPrinter();
        printer->PageSettings()->Margins()->SetLeft(100);
        printer->PageSettings()->Margins()->SetHeaderFromEdge(100);
        printer->PageSettings()->Margins()->SetFooterFromEdge(100);
        TqvPrinter *p = printer.get();
        printer->OnPrintHeader = [p](QObject *) { PrintConnectionHeader(p, QStringLiteral("Orders")); };
        printer->OnPrintFooter = [p](QObject *) { PrintPageNumberFooter(p); };
        printer->BeginDoc();
        for (int i = 1; i < 12; ++i) printer->NewPage();
        printer->EndDoc();
        const PageMetafile page = printer->PreparePage(nullptr, 3);
        // The printer's font is still 10 pt after the header and footer were printed in a smaller
        // font.
        QCOMPARE(printer->Font().pointSize(), 10);
        const TextRecord *header = textRecord(page, QStringLiteral("Connection: Orders"));
        const TextRecord *footer = textRecord(page, QStringLiteral("Page 3 of 12"));
        QVERIFY(header && footer);
        // Two points smaller than the printer's 10 points: 8 pt at 600 dpi.
        QCOMPARE(qRound(header->pixelHeight), 67);
        // 10 mm at 600 dpi is 100 / 254 * 600 = 236.2 pixels.
        QCOMPARE(qRound(header->position.x()), 236);
        // Texts are placed by their top: the baseline lies one ascent lower.
        const QFontMetricsF metrics(header->font);
        QVERIFY(qAbs(header->position.y() - metrics.ascent() - 236) <= 1);
        // Centred on the paper: half the width, in tenths of a millimetre,
        // left of the middle; the top 10 mm above the bottom edge.
        qreal width = 0;
        for (qreal advance : footer->advances) width += advance;
        // Half the footer's pixel width, from the sum of its glyph advances, converted to tenths
        // of a millimetre.
        const int half = printer->PixToMMH(int(width) / 2);
        // 1050 tenths is the middle of a 210 mm wide paper.
        QCOMPARE(qRound(footer->position.x()), printer->MMToPixH(1050 - half));
        // 297 mm less 10 mm is 287 mm, and 287 / 25.4 * 600 = 6779.5, about 6780 pixels.
        QVERIFY(qAbs(footer->position.y() - metrics.ascent() - 6780) <= 1);
    }

private:
    std::unique_ptr<testsupport::ScopedUiRecorders> m_recorders;
};

QTEST_MAIN(TestPageSetup)
#include "tst_pagesetup.moc"
