// The text import wizard as a user drives it: the layout it guesses, the
// delimiter buttons and the CSV mode, the header line, breaks clicked on the
// ruler, the column editors, the advanced settings, the step that refuses a
// delimited layout without a delimiter, and the table it describes, read
// back through a real text-file connection.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ConnectionTXT.h"
#include "TestSupport.h"
#include "TxtTables.h"
#include "dataset/DataSet.h"
#include "wizards/FTxtWizard.h"
#include "wizards/FTxtWizardAdvanced.h"

using namespace testsupport;
using namespace TxtWizard;
namespace W = TxtWizard;

namespace {
// Reads the column names from the preview that the form's FWizard shows.
QStringList names(const TTxtImportWizardForm &f)
{
    QStringList n;
    for (const TTxtColumn &c : f.FWizard->Preview().Columns) n << c.Name;
    return n;
}
} // namespace

// Each test builds and shows its own form, and the files live in m_dir until the run ends.
class TestTxtWizard : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString file(const QString &name, const QByteArray &bytes) { return writeTestFile(m_dir.filePath(name), bytes); }

    // FileName is set before show(), so the checks that follow open already see the loaded file
    // and the layout guessed for it.
    std::unique_ptr<TTxtImportWizardForm> open(const QString &path)
    {
        auto f = std::make_unique<TTxtImportWizardForm>();
        f->FileName = path;
        f->show();
        return f;
    }

private slots:
    // Runs before each test. Clearing the runner means a runner hooked by an earlier test cannot
    // answer this test's advanced dialog; with no runner the real modal dialog opens, which
    // advancedRefusesAnEmptySeparator depends on.
    void init() { TTxtImportWizardForm::SetAdvancedRunner(nullptr); }
    void csvFileOpensDelimited();
    void headerLineMovesInAndOut();
    void otherDelimiterAndTheMissingDelimiter();
    void csvModeFollowsTheButtonsAndAdvanced();
    void advancedRefusesAnEmptySeparator_data();
    void advancedRefusesAnEmptySeparator();
    void fixedWidthWithHeader();
    void typesSurviveAReturnToStepTwo();
    void columnEditors();
    void emptyFile();
    void describedTableReads();
    void unreadableFile();
    void charactersSitOnTheRulerGrid_data();
    void charactersSitOnTheRulerGrid();
    void scrollRangesFollowTheSheet();
    void sizeEditorRestoresTheWidth();
    void fixedDialogSize();
};

void TestTxtWizard::csvFileOpensDelimited()
{
    // Records message boxes instead of showing them; the test ends by asserting that none
    // appeared.
    ScopedUiRecorders ui;
    auto f = open(file("a.csv", "id,name,price\n1,Ann,2.5\n"));
    QCOMPARE(f->windowTitle(), QStringLiteral("Text import wizard (step 1 of 3)"));
    QVERIFY(f->rbDelimited->isChecked());
    QVERIFY(!f->cbHeader->isChecked());
    QCOMPARE(f->lblInfo->text(), QStringLiteral(" Choose the file type that best describes your data"));
    QCOMPARE(f->FWizard->State(), msPreview);
    f->btnNextClick();
    QCOMPARE(f->lblInfo->text(), QStringLiteral(" Set delimiter"));
    QVERIFY(f->rbComma->isChecked());
    QVERIFY(f->pDelimited->isVisible() && !f->pFixed->isVisible());
    QVERIFY(f->CsvFormat());
    QCOMPARE(f->FWizard->State(), msDelimiter);
    QCOMPARE(int(f->FWizard->Preview().Columns.size()), 3);
    // The preview is reparented into the second sheet when the delimiter step opens.
    QCOMPARE(f->FWizard->parentWidget()->parentWidget(), f->TabSheet2);
    f->btnNextClick();
    QCOMPARE(f->FWizard->State(), msDelimiterCols);
    QCOMPARE(f->eFieldName->text(), QStringLiteral("Column1"));
    QVERIFY(ui.messages.boxes.isEmpty());
}

void TestTxtWizard::headerLineMovesInAndOut()
{
    // The file is read with all three lines; ticking the header takes the first one out when step
    // 2 opens.
    auto f = open(file("h.csv", "id;name;x\n1;Ann;y\n2;Bob;z\n"));
    TTxtPreview &pv = f->FWizard->Preview();
    f->cbHeader->setChecked(true);
    f->btnNextClick();
    QCOMPARE(pv.LineCount(), 2);
    QCOMPARE(pv.Line(0), QStringLiteral("1;Ann;y"));
    QVERIFY(f->rbSemicolon->isChecked());
    QCOMPARE(names(*f), (QStringList{"id", "name", "x"}));
    f->btnPreviousClick();
    f->cbHeader->setChecked(false);
    f->btnNextClick();
    QCOMPARE(pv.LineCount(), 3);
    QCOMPARE(pv.Line(0), QStringLiteral("id;name;x"));
}

void TestTxtWizard::otherDelimiterAndTheMissingDelimiter()
{
    ScopedUiRecorders ui;
    auto f = open(file("o.txt", "a#b#c\n1#2#3\n"));
    QVERIFY(f->rbFixed->isChecked()); // '#' is no candidate; same lengths
    f->rbDelimited->setChecked(true);
    f->btnNextClick();
    // No delimiter was found, so step 2 starts with the tab button.
    QVERIFY(f->rbTab->isChecked());
    QTest::mouseClick(f->rbOther, Qt::LeftButton);
    QVERIFY(f->eDelimiter->isEnabled());
    // Each typed character rescans at once, so the file splits into three columns while still on
    // step 2.
    QTest::keyClicks(f->eDelimiter, QStringLiteral("#"));
    QCOMPARE(f->FWizard->State(), msDelimiter);
    QCOMPARE(int(f->FWizard->Preview().Columns.size()), 3);
    // An empty delimiter edit drops the preview back to msPreview, with no columns.
    f->eDelimiter->clear();
    QCOMPARE(f->FWizard->State(), msPreview);
    // Without a delimiter the step is not left.
    f->btnNextClick();
    QCOMPARE(f->Step(), 2);
    QCOMPARE(ui.messages.texts(), QStringList{"Choose the delimiter."});
    QTest::keyClicks(f->eDelimiter, QStringLiteral("#"));
    f->btnNextClick();
    QCOMPARE(f->Step(), 3);
    QCOMPARE(f->Choice().Delimiter, QLatin1Char('#'));
}

void TestTxtWizard::csvModeFollowsTheButtonsAndAdvanced()
{
    auto f = open(file("c.csv", "a,b,c\n1,2,3\n"));
    f->btnNextClick();
    QVERIFY(f->CsvFormat());
    // CSV mode is on for the comma button and turns off when another delimiter is picked.
    QTest::mouseClick(f->rbSemicolon, Qt::LeftButton);
    QVERIFY(!f->CsvFormat());
    f->btnNextClick();
    QStringList shown;
    // The runner stands in for the modal exec of the advanced dialog. It records the defaults
    // shown, changes every box, and accepts.
    TTxtImportWizardForm::SetAdvancedRunner([&](QDialog *d) {
        auto *a = qobject_cast<TTxtImportWizardAdvancedForm *>(d);
        shown << a->eFloatFormat->text() << a->eDateFormat->text() << a->eTrue->text();
        a->eCsvFormat->setChecked(true);
        a->eTrimStr->setChecked(true);
        a->eDecimalSep->setText(QStringLiteral(",;"));
        a->eThousandSep->setText(QStringLiteral("'x"));
        a->eEmptyDate->setText(QStringLiteral("-"));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
    QCOMPARE(shown, (QStringList{"#0.00", "dd.mm.yyyy", "T"}));
    QVERIFY(f->CsvFormat());
    const TxtWizardChoice c = f->Choice();
    QVERIFY(c.CsvFormat && c.TrimStrings);
    // Only the first character of a separator box is used: ",;" gives ',' and "'x" gives '\''.
    QCOMPARE(c.DecimalSeparator, QLatin1Char(','));
    QCOMPARE(c.ThousandSeparator, QLatin1Char('\''));
    QCOMPARE(c.EmptyDate, QStringLiteral("-"));
    // Cancel keeps everything.
    TTxtImportWizardForm::SetAdvancedRunner([](QDialog *d) {
        qobject_cast<TTxtImportWizardAdvancedForm *>(d)->eCsvFormat->setChecked(false);
        return int(QDialog::Rejected);
    });
    f->btnAdvancedClick();
    QVERIFY(f->CsvFormat());
}

void TestTxtWizard::advancedRefusesAnEmptySeparator_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("decimal") << QStringLiteral("eDecimalSep") << QStringLiteral("The Decimal Separator cannot be empty.");
    QTest::newRow("thousand") << QStringLiteral("eThousandSep") << QStringLiteral("The Thousand Separator cannot be empty.");
}

// The advanced settings with a separator box emptied: OK names the box and
// keeps the dialog open on it, so no table is described that no statement
// can use; a character typed there is taken.
void TestTxtWizard::advancedRefusesAnEmptySeparator()
{
    QFETCH(QString, box);
    QFETCH(QString, message);
    ScopedUiRecorders ui;
    // The data row holds "2,5", so the decimal separator matters for this file.
    auto f = open(file("n.csv", "a;b\n1;2,5\n"));
    f->btnNextClick();
    f->btnNextClick();
    QCOMPARE(f->Step(), 3);
    bool keptOpen = false, onItsPage = false;
    // A zero-delay timer runs once the dialog's own event loop has started, because the click on
    // btnAdvanced below blocks in exec until the dialog closes. Page 3 holds the separator boxes;
    // the first OK must fail and stay there, and the second, after typing "'", must close the
    // dialog. The final reject keeps the test from hanging if it did not close.
    QTimer::singleShot(0, [&] {
        auto *a = qobject_cast<TTxtImportWizardAdvancedForm *>(QApplication::activeModalWidget());
        if (!a) return;
        a->Pages->setCurrentIndex(3);
        QLineEdit *edit = a->findChild<QLineEdit *>(box);
        edit->clear();
        QTest::mouseClick(a->btnOK, Qt::LeftButton);
        keptOpen = a->isVisible();
        onItsPage = a->Pages->currentWidget()->isAncestorOf(edit);
        QTest::keyClicks(edit, QStringLiteral("'"));
        QTest::mouseClick(a->btnOK, Qt::LeftButton);
        if (a->isVisible()) a->reject();
    });
    QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
    QVERIFY(keptOpen);
    QVERIFY(onItsPage);
    QCOMPARE(ui.messages.texts(), QStringList{message});
    QCOMPARE(ui.messages.boxes.first().caption, QStringLiteral("Error"));
    const TxtWizardChoice c = f->Choice();
    // The character typed after the refusal is the one kept for whichever box was emptied.
    QCOMPARE(box == QLatin1String("eDecimalSep") ? c.DecimalSeparator : c.ThousandSeparator, QLatin1Char('\''));
}

void TestTxtWizard::fixedWidthWithHeader()
{
    // Every line is 10 characters long and no delimiter appears, so fixed width is guessed. The
    // data lines share blanks at 1 to 3, so a break is placed at 4.
    auto f = open(file("f.txt", "Id  Name  \n1   Ann   \n2   Bob   \n"));
    QVERIFY(f->rbFixed->isChecked());
    f->cbHeader->setChecked(true);
    f->btnNextClick();
    QCOMPARE(f->lblInfo->text(), QStringLiteral(" Set field widths"));
    QVERIFY(f->pFixed->isVisible() && !f->pDelimited->isVisible());
    TTxtPreview &pv = f->FWizard->Preview();
    QCOMPARE(f->FWizard->State(), msFixed);
    QVERIFY(pv.Break(4));
    // A click at the boundary after "Ann" sets a break there; a second one
    // clears it again.
    const int cw = f->FWizard->CharWidth();
    // x = 7 * cw + 1 lies just right of boundary 7 and x = 7 * cw - 1 just left of it; both are
    // nearest to 7, so the first click sets the break and the second toggles it off.
    QTest::mouseClick(f->FWizard, Qt::LeftButton, {}, QPoint(7 * cw + 1, 60));
    QVERIFY(pv.Break(7));
    QTest::mouseClick(f->FWizard, Qt::LeftButton, {}, QPoint(7 * cw - 1, 60));
    QVERIFY(!pv.Break(7));
    f->btnNextClick();
    QCOMPARE(f->FWizard->State(), msFixedCols);
    QCOMPARE(names(*f), (QStringList{"Id  ", "Name  "}));
    QCOMPARE(f->eFieldName->text(), QStringLiteral("Id  "));
    // A click on the second column makes it the active one.
    QTest::mouseClick(f->FWizard, Qt::LeftButton, {}, QPoint(5 * cw, 60));
    QCOMPARE(f->FWizard->ActiveColumn(), 1);
    QCOMPARE(f->eSize->text(), QStringLiteral("6"));
    const TxtWizardChoice c = f->Choice();
    QVERIFY(!c.Delimited);
    QVERIFY(c.Header);
}

void TestTxtWizard::typesSurviveAReturnToStepTwo()
{
    auto f = open(file("t.csv", "a,b,c\n1,2,3\n"));
    f->btnNextClick();
    f->btnNextClick();
    f->FWizard->SetActiveColumn(1);
    // QComboBox emits activated only on a user's choice, not on setCurrentIndex, so the signal is
    // emitted by hand to reach the form's handler.
    f->eDataType->setCurrentIndex(int(W::tdtInteger));
    emit f->eDataType->activated(int(W::tdtInteger));
    // The keys are appended to the existing name, so "Column2" becomes "Column2X".
    QTest::keyClicks(f->eFieldName, QStringLiteral("X"));
    f->btnPreviousClick();
    QCOMPARE(f->FWizard->State(), msDelimiter);
    // Coming back to step 3 rescans the columns, yet the chosen type and the edited name both
    // survive.
    f->btnNextClick();
    QCOMPARE(f->FWizard->Preview().Columns[1].DataType, W::tdtInteger);
    QCOMPARE(f->FWizard->Preview().Columns[1].Name, QStringLiteral("Column2X"));
}

void TestTxtWizard::columnEditors()
{
    auto f = open(file("e.csv", "a,bb,ccc\n1,2,3\n"));
    f->btnNextClick();
    f->btnNextClick();
    TTxtPreview &pv = f->FWizard->Preview();
    QVERIFY(f->eSize->isVisible());
    f->eDataType->setCurrentIndex(int(W::tdtDate));
    emit f->eDataType->activated(int(W::tdtDate));
    // A date column has no size, so both the editor and its label are hidden.
    QVERIFY(!f->eSize->isVisible() && !f->lblSize->isVisible());
    QCOMPARE(pv.Columns[0].DataType, W::tdtDate);
    f->eDataType->setCurrentIndex(0);
    emit f->eDataType->activated(0);
    f->eSize->selectAll();
    QTest::keyClicks(f->eSize, QStringLiteral("10"));
    QCOMPARE(pv.Columns[0].Width, 10);
    // After a width edit, MaxWidth() is the sum of the column widths rather than the longest line.
    QCOMPARE(pv.MaxWidth(), 10 + pv.Columns[1].Width + pv.Columns[2].Width);
    QTest::keyClicks(f->eSize, QStringLiteral("x")); // not a number: ignored
    QCOMPARE(pv.Columns[0].Width, 10);
    f->eSize->selectAll();
    QTest::keyClicks(f->eSize, QStringLiteral("99999999"));
    // Widths are clamped to 65535, the largest 16-bit field size.
    QCOMPARE(pv.Columns[0].Width, 65535);
}

void TestTxtWizard::emptyFile()
{
    auto f = open(file("empty.csv", ""));
    f->rbDelimited->setChecked(true);
    f->btnNextClick();
    f->btnNextClick();
    QCOMPARE(f->Step(), 3);
    QVERIFY(f->FWizard->Preview().Columns.empty());
    QVERIFY(!f->eFieldName->isEnabled() && !f->eSize->isEnabled());
    // The editors are disabled, so the typed keys must change nothing and must not fail without a
    // column.
    QTest::keyClicks(f->eFieldName, QStringLiteral("x"));
    // grab() renders the widget offscreen, which runs the paint code with no active column.
    f->FWizard->grab(); // paints without a column to highlight
}

void TestTxtWizard::describedTableReads()
{
    const QString path = file("people.csv", "Id,Name,Price\n1,\"Smith, Ann\",1.50\n2,Bob,2.00\n");
    auto f = open(path);
    // The quoted comma makes the counts differ: no layout is guessed.
    QVERIFY(f->rbFixed->isChecked());
    f->rbDelimited->setChecked(true);
    f->cbHeader->setChecked(true);
    f->btnNextClick();
    QTest::mouseClick(f->rbComma, Qt::LeftButton);
    f->btnNextClick();
    QCOMPARE(names(*f), (QStringList{"Id", "Name", "Price"}));
    f->FWizard->SetActiveColumn(0);
    f->eDataType->setCurrentIndex(int(W::tdtInteger));
    emit f->eDataType->activated(int(W::tdtInteger));
    TTxtImportWizardForm::SetAdvancedRunner([](QDialog *d) {
        // The prices "1.50" and "2.00" need '.' as the decimal separator.
        qobject_cast<TTxtImportWizardAdvancedForm *>(d)->eDecimalSep->setText(QStringLiteral("."));
        return int(QDialog::Accepted);
    });
    f->btnAdvancedClick();
    f->btnNextClick();
    QCOMPARE(f->result(), int(QDialog::Accepted));

    TConnectionTXT connection;
    // The database is the temporary directory, so the table's file name, people.csv, is found
    // there, and the query names that table "people".
    connection.SetDatabase(m_dir.path());
    TTxtTable *table = connection.Tables()->Add();
    FillTxtTable(f->Choice(), *table);
    table->SetFileName(QStringLiteral("people.csv"));
    std::unique_ptr<TDataSet> q(connection.OpenQuery(nullptr, QStringLiteral("select Name from people where Id = 1"),
                                                     nullptr, false));
    // The query may come back already open, so it is opened only when it is not.
    if (!q->Active()) q->Open();
    QVERIFY(!q->Eof());
    // The quoted comma must stay inside the Name field once the described table is read.
    QCOMPARE(q->Fields()[0]->AsString(), QStringLiteral("Smith, Ann"));
}

void TestTxtWizard::unreadableFile()
{
    TTxtTable table;
    // A missing file must raise EFileError from RunTxtImportWizard before any table is described.
    QVERIFY_THROWS_EXCEPTION(EFileError, RunTxtImportWizard(nullptr, m_dir.filePath("missing.csv"), table));
}

QTEST_MAIN(TestTxtWizard)
#include "tst_txtwizard.moc"

// Every character of the file is drawn in the cell the ruler, the breaks and
// the clicks use, x(p) = (p - OffsetX) * CharWidth, however far right it is
// and whatever fractional advance the font has.
void TestTxtWizard::charactersSitOnTheRulerGrid_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("offsetX");
    // Each pixel size gives a different character advance, which can be fractional; the row with
    // 40 scrolls the view 40 characters to the right.
    QTest::newRow("13 px font") << 13 << 0;
    QTest::newRow("15 px font, scrolled") << 15 << 40;
    QTest::newRow("11 px font") << 11 << 0;
}

void TestTxtWizard::charactersSitOnTheRulerGrid()
{
    QFETCH(int, pixelSize);
    QFETCH(int, offsetX);
    // A line of 301 blanks with a '|' at 3, 10, …, 297, which is 43 bars; with an offset of 40
    // only the bars from 45 onward, 37 of them, remain visible.
    QByteArray line(301, ' ');
    QList<int> bars;
    for (int p = 3; p < line.size(); p += 7) {
        line[p] = '|';
        bars << p;
    }
    TTxtWizard w;
    QFont font = w.font();
    font.setPixelSize(pixelSize);
    w.setFont(font);
    w.LoadFromFile(file(QStringLiteral("grid%1.txt").arg(pixelSize), line + "\n"));
    w.SetState(msFixed);
    w.SetOffsetX(offsetX);
    const int cw = w.CharWidth();
    // The widget is made wide enough to show every visible character, so no bar is cut off at the
    // right edge.
    w.resize((301 - offsetX) * cw + 10, 80);
    const QImage img = w.grab().toImage();
    // The sampled row is the middle of the first text line, below the header.
    const int y = w.HeaderHeight() + w.CharHeight() / 2;
    QList<double> centres;
    // Each run of dark pixels (gray below 128) is one bar; its centre is the mean of its first and
    // last dark x. Every centre must lie in the bar's cell [cell, cell + cw).
    for (int x = 1, start = -1; x < img.width() - 1; ++x) {
        const bool ink = qGray(img.pixel(x, y)) < 128;
        if (ink && start < 0) start = x;
        if (!ink && start >= 0) {
            centres << (start + x - 1) / 2.0;
            start = -1;
        }
    }
    QList<int> visible;
    for (int p : bars)
        if (p >= offsetX) visible << p;
    QCOMPARE(centres.size(), visible.size());
    for (int i = 0; i < visible.size(); ++i) {
        const int cell = (visible[i] - offsetX) * cw;
        QVERIFY2(centres[i] >= cell && centres[i] < cell + cw,
                 qPrintable(QStringLiteral("column %1 drawn at %2, its cell is %3..%4")
                                .arg(visible[i]).arg(centres[i]).arg(cell).arg(cell + cw)));
    }
}

// The bars' ranges fit the preview on every step, also after the dialog
// grew: the last line can be scrolled to and no further.
void TestTxtWizard::scrollRangesFollowTheSheet()
{
    QByteArray text;
    for (int i = 0; i < 3000; ++i) text += "a,b," + QByteArray::number(i) + "\n";
    auto f = open(file("long.csv", text));
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    const auto check = [&](const char *where) {
        // Pending events run first, so the scroll bar reflects the latest layout and size.
        QCoreApplication::processEvents();
        TTxtWizard *w = f->FWizard;
        // For the last line to be reachable and no further, the maximum must be the line count
        // minus the rows that fit under the header.
        const int rows = (w->height() - w->HeaderHeight()) / w->CharHeight();
        QVERIFY2(f->FVertBar->maximum() == 3000 - rows,
                 qPrintable(QStringLiteral("%1: maximum %2, expected %3").arg(where).arg(f->FVertBar->maximum()).arg(3000 - rows)));
    };
    check("step 1");
    f->btnNextClick();
    check("step 2");
    f->btnNextClick();
    check("step 3");
    // The preview is made 90 pixels taller, so more rows fit and the maximum must shrink.
    f->FWizard->resize(f->FWizard->width(), f->FWizard->height() + 90);
    check("taller preview");
}

void TestTxtWizard::sizeEditorRestoresTheWidth()
{
    auto f = open(file("s.csv", "abc,de,f\n1,2,3\n"));
    f->btnNextClick();
    f->btnNextClick();
    // The first column's widest field is "abc", so its width is 3.
    QCOMPARE(f->eSize->text(), QStringLiteral("3"));
    f->eSize->setFocus();
    f->eSize->selectAll();
    QTest::keyClicks(f->eSize, QStringLiteral("7"));
    QCOMPARE(f->FWizard->Preview().Columns[0].Width, 7);
    // A non-digit is refused by the editor itself: the text stays "7", and the width stays 7 as
    // well.
    QTest::keyClicks(f->eSize, QStringLiteral("x"));
    QCOMPARE(f->eSize->text(), QStringLiteral("7"));
    QCOMPARE(f->FWizard->Preview().Columns[0].Width, 7);
}

// The wizard's border is fixed at the size it was made with.
void TestTxtWizard::fixedDialogSize()
{
    auto f = open(file("d.csv", "a,b\n1,2\n"));
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    QCOMPARE(f->size(), QSize(609, 396));
    // The equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(f->minimumSize(), f->maximumSize());
}
