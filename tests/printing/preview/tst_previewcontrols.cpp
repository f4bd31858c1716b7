// The range dialog and the ruler control on their own: the dialog's print and
// export layouts, the printer it switches at once, copies and collation; the
// ruler's range setters, hair line and hint.
#include <QComboBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "PrintingTestSupport.h"
#include "preview/FPrintFromPreview.h"
#include "preview/qvRuler.h"

using printingtest::newPrinter;

class TestPreviewControls : public QObject {
    Q_OBJECT
private slots:
    void printLayoutTakesThePrinter()
    {
        auto [device, printer] = newPrinter([](RecordingPrintDevice &d) {
            d.printerList = {{"Office", "drv", "lpt1"}, {"Label", "drv", "usb"}};
            d.defaultPrinter = 0;
        });
        printer->SetCopies(3);
        printer->SetCollate(true);
        TPrintFromPreview dialog;
        dialog.SetPrinter(printer.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Print"));
        QCOMPARE(dialog.cbPrinter->count(), 2);
        QCOMPARE(dialog.cbPrinter->currentText(), QStringLiteral("Office"));
        QCOMPARE(dialog.Copies(), 3);
        QVERIFY(dialog.pbCollate->Collated());
        QCOMPARE(dialog.GetPrintRange(), prAllPages);
        QVERIFY(dialog.cbOpenDoc->isHidden());
        // Filling the list chose nothing; the user's choice switches at once
        // and stays after Cancel.
        QCOMPARE(device->selections, 1);
        dialog.cbPrinter->setCurrentIndex(1);
        QCOMPARE(printer->PrinterName(), QStringLiteral("Label"));
        dialog.reject();
        QCOMPARE(printer->PrinterName(), QStringLiteral("Label"));
        // Copies stay between 1 and 99.
        dialog.eCopies->setValue(150);
        QCOMPARE(dialog.Copies(), 99);
        dialog.eCopies->setValue(0);
        QCOMPARE(dialog.Copies(), 1);
        dialog.cbCollate->setChecked(false);
        QVERIFY(!dialog.pbCollate->Collated());
    }

    void pageChoices()
    {
        TPrintFromPreview dialog;
        dialog.rbCurrent->setChecked(true);
        QCOMPARE(dialog.GetPrintRange(), prSelection);
        QTest::keyClicks(dialog.ePagesToPrint, QStringLiteral("2-4"));
        QCOMPARE(dialog.GetPrintRange(), prPageNums);
        QCOMPARE(dialog.PagesText(), QStringLiteral("2-4"));
        // Emptying the field does not switch back.
        dialog.ePagesToPrint->clear();
        QCOMPARE(dialog.GetPrintRange(), prPageNums);
    }

    void exportLayouts_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("caption");
        QTest::newRow("pdf") << true << "Export to PDF";
        QTest::newRow("jpeg") << false << "Export to JPG";
    }
    void exportLayouts()
    {
        QFETCH(bool, pdf);
        QFETCH(QString, caption);
        TPrintFromPreview dialog;
        dialog.SetExportLayout(pdf);
        QCOMPARE(dialog.windowTitle(), caption);
        QVERIFY(dialog.grPrinter->isHidden());
        QVERIFY(dialog.grCopies->isHidden());
        QVERIFY(dialog.btnPrinter->isHidden());
        QVERIFY(!dialog.cbOpenDoc->isHidden());
        QCOMPARE(dialog.btnPDF->isHidden(), !pdf);
        QCOMPARE(dialog.btnJPG->isHidden(), pdf);
        QCOMPARE(dialog.Copies(), 1);
    }

    void collatePictures()
    {
        const QList<CollateSheet> collated = collateSheets(true);
        QCOMPARE(collated.size(), 6);
        // Two sets: 1 in front of 2 in front of 3.
        QCOMPARE(collated.at(2).digit, '1');
        QCOMPARE(collated.at(5).digit, '1');
        QString pairs;
        for (const CollateSheet &sheet : collateSheets(false)) pairs += QLatin1Char(sheet.digit);
        QCOMPARE(pairs, QStringLiteral("112233"));
    }

    void rulerRange()
    {
        TqvRuler ruler;
        ruler.resize(259, 33);
        ruler.SetRulerEnd(210);
        QFont font = ruler.font();
        font.setPixelSize(10);
        ruler.setFont(font);
        // A start equal to the end is refused.
        ruler.SetRulerStart(210);
        QCOMPARE(ruler.RulerStart(), 0);
        ruler.SetRulerEnd(0);
        QCOMPARE(ruler.RulerEnd(), 210);
        QVERIFY(ruler.LongUnit() >= 10);
        QCOMPARE(ruler.UnitToPix(ruler.LongUnit()), ruler.Scale().unitToPix(ruler.LongUnit()));
        // A ruler of no size has no scale and still paints.
        ruler.resize(0, 33);
        QVERIFY(!ruler.Usable());
        QCOMPARE(ruler.PixPerUnit(), 0.0f);
        ruler.grab();
    }

    void rulerHair()
    {
        TqvRuler ruler;
        ruler.show();
        ruler.SetHairPosition(40);
        QCOMPARE(ruler.HairPosition(), -100);
        ruler.SetDrawPositionHair(true);
        const QImage before = ruler.grab().toImage();
        ruler.SetHairPosition(40);
        QCOMPARE(ruler.HairPosition(), 40);
        const QImage with = ruler.grab().toImage();
        QCOMPARE(with.pixelColor(40, ruler.height() / 2), QColor(Qt::red));
        ruler.SetDrawPositionHair(false);
        QVERIFY(ruler.grab().toImage() != with);
        QCOMPARE(ruler.grab().toImage(), before);
    }

    void rulerHint_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("pix");
        QTest::addColumn<QString>("hint");
        QTest::newRow("below one") << 200 << 0 << ".50";
        QTest::newRow("above one") << 200 << 5 << "3.00";
        QTest::newRow("no size") << 0 << 5 << ".00";
    }
    void rulerHint()
    {
        QFETCH(int, pixels);
        QFETCH(int, pix);
        QFETCH(QString, hint);
        QLocale::setDefault(QLocale::c());
        TqvRuler ruler;
        ruler.resize(pixels, 33);
        ruler.SetRulerEnd(100);
        QCOMPARE(ruler.HintText(pix), hint);
    }
};

QTEST_MAIN(TestPreviewControls)
#include "tst_previewcontrols.moc"
