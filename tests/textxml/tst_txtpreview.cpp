// The text preview's arithmetic without its widget: layout detection, the
// delimited and fixed-width column scans with their names, automatic
// breaks, the header line, clicks mapped to breaks and columns, the scroll
// ranges, and the text table a finished wizard describes.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSupport.h"
#include "TxtTables.h"
#include "wizards/TxtPreview.h"
#include "wizards/TxtWizardTable.h"

using namespace TxtWizard; // the states and layouts
namespace W = TxtWizard; // the column types, apart from the table's own

namespace {
// Shared by every test so that each call to load writes a new file name (f1.txt, f2.txt, …) in the
// one temporary directory, and no file written by an earlier test is overwritten.
int fileCount = 0;

// Turns the preview's columns into a list of widths in column order, so that QCOMPARE can show the
// whole layout in one message when it fails.
QList<int> widths(const TTxtPreview &p)
{
    QList<int> w;
    for (const TTxtColumn &c : p.Columns) w << c.Width;
    return w;
}

QStringList names(const TTxtPreview &p)
{
    QStringList n;
    for (const TTxtColumn &c : p.Columns) n << c.Name;
    return n;
}

// Collects every position from 0 to MaxWidth() - 1 whose break flag is set; positions at or past
// MaxWidth() are never reported.
QList<int> breaks(const TTxtPreview &p)
{
    QList<int> b;
    for (int i = 0; i < p.MaxWidth(); ++i)
        if (p.Break(i)) b << i;
    return b;
}
} // namespace

// Each test loads its own preview through load; m_dir lives as long as the test object, so the
// written files stay until the whole run ends.
class TestTxtPreview : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The path that writeTestFile returns is passed straight to LoadFromFile, so every preview
    // here starts from a real file on disk.
    std::unique_ptr<TTxtPreview> load(const QByteArray &bytes)
    {
        auto p = std::make_unique<TTxtPreview>();
        p->LoadFromFile(testsupport::writeTestFile(m_dir.filePath(QStringLiteral("f%1.txt").arg(++fileCount)), bytes));
        return p;
    }

private slots:
    void autoDetect_data();
    void autoDetect();
    void delimitedColumns_data();
    void delimitedColumns();
    void delimitedHeaderNames();
    void manyFieldsGrowTheWidths();
    void wideTextColumns();
    void fixedColumnsWithHeader();
    void autoFixedCols_data();
    void autoFixedCols();
    void breaksStayInRange();
    void calcMaxWidthClearsBreaks();
    void headerMovesFirstLine();
    void clicksAndScrollRanges();
    void tableFromChoice();
    void unreadableFile();
};

// The layout is stored as an int so that QTest can carry it. The rows show the rules: tab wins
// when a line has as many tabs as commas; two lines with one comma each are not taken as delimited
// and fall back to fixed because their lengths agree; a single line needs three delimiters (bars),
// not two (commas); "a,b,c" and "1,2" differ both in count and in length (5 against 3), so nothing
// is guessed.
void TestTxtPreview::autoDetect_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("comma lines") << QByteArray("a,b,c\n1,2,3\n") << int(adDelimited) << ",";
    QTest::newRow("tab before comma") << QByteArray("a\tb\tc,d,e\n1\t2\t3,4,5\n") << int(adDelimited) << "\t";
    QTest::newRow("counts differ") << QByteArray("a,b,c\n1,2\n") << int(adUnknown) << "";
    QTest::newRow("one comma per line: fixed by length") << QByteArray("a,b\n1,2\n") << int(adFixed) << "";
    QTest::newRow("fixed: same length") << QByteArray("ab  cd\n12  34\n") << int(adFixed) << "";
    QTest::newRow("one line, three bars") << QByteArray("a|b|c|d") << int(adDelimited) << "|";
    QTest::newRow("one line, two commas") << QByteArray("a,b,c") << int(adUnknown) << "";
    QTest::newRow("empty file") << QByteArray() << int(adUnknown) << "";
}

void TestTxtPreview::autoDetect()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, delimiter);
    auto pptr = load(text);
    TTxtPreview &p = *pptr;
    QCOMPARE(int(p.AutoDetect()), result);
    // A null QChar made into a QString would be one character long, so a null delimiter is mapped
    // to QString(), which compares equal to the empty expected string.
    QCOMPARE(p.Delimiter.isNull() ? QString() : QString(p.Delimiter), delimiter);
}

void TestTxtPreview::delimitedColumns_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QList<int>>("widths");
    // The first column is its longest field; a later one includes the
    // delimiter before it, and the last one of a line reaches MaxWidth.
    QTest::newRow("two fields") << QByteArray("ab,cd") << false << QList<int>{2, 2};
    QTest::newRow("trailing delimiter opens no column") << QByteArray("ab,cd,") << false << QList<int>{2, 3};
    QTest::newRow("widest of every line") << QByteArray("a,bbbb,c\naaa,b,cc\n") << false << QList<int>{3, 5, 2};
    // With CSV on, the quoted "a,b" stays one field, so the first line has two columns; without
    // it, the same line splits into three.
    QTest::newRow("quoted comma with csv") << QByteArray("\"a,b\",c\nx,y\n") << true << QList<int>{5, 5};
    QTest::newRow("quoted comma without csv") << QByteArray("\"a,b\",c\nx,y\n") << false << QList<int>{2, 5, 1};
    // The field "a"",b" is 7 characters and stays whole, because the doubled quote does not close
    // the quoted field.
    QTest::newRow("doubled quotes stay inside") << QByteArray("\"a\"\",b\",c") << true << QList<int>{7, 1};
    // A line without the delimiter is one field as wide as the line.
    QTest::newRow("no delimiter keeps the whole line") << QByteArray("abcdef\nab,c\n") << false << QList<int>{6, 3};
    QTest::newRow("empty lines count nothing") << QByteArray("\n\nab,c\n\n") << false << QList<int>{2, 1};
}

// The delimiter, CSV mode and state are set by hand in place of the wizard. No header is set, so
// the names fall back to ColumnN, and the type of every new column starts as plain text.
void TestTxtPreview::delimitedColumns()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, csv);
    QFETCH(QList<int>, widths);
    auto pptr = load(text);
    TTxtPreview &p = *pptr;
    p.Delimiter = QLatin1Char(',');
    p.CsvFormat = csv;
    p.State = msDelimiter;
    p.CalcDelimiterColumns();
    QCOMPARE(::widths(p), widths);
    QCOMPARE(p.Columns.front().Name, QStringLiteral("Column1"));
    QCOMPARE(p.Columns.back().DataType, W::tdtText);
}

// The header line has blanks both inside and outside its quotes. Which step the preview is on
// decides how those quotes are treated when the names are made.
void TestTxtPreview::delimitedHeaderNames()
{
    auto pptr = load("\" Id \", \"Name\" ,Price\n1,Ann,2.5\n");
    TTxtPreview &p = *pptr;
    p.Delimiter = QLatin1Char(',');
    p.CsvFormat = true;
    p.SetHeader(true);
    p.CalcMaxWidth();
    p.State = msDelimiter;
    p.CalcDelimiterColumns();
    // Split without quote handling, trimmed of blanks.
    QCOMPARE(names(p), (QStringList{"\" Id \"", "\"Name\"", "Price"}));
    // Once on the columns step, CSV strips the enclosing quotes only.
    p.Columns[2].DataType = W::tdtFloat;
    p.State = msDelimiterCols;
    p.CalcDelimiterColumns();
    QCOMPARE(names(p), (QStringList{" Id ", "Name", "Price"}));
    QCOMPARE(p.Columns[2].DataType, W::tdtFloat);
}

// 700 "x;" pairs and a final "end" make 701 fields on one line, so the column list must keep
// growing far beyond a usual line.
void TestTxtPreview::manyFieldsGrowTheWidths()
{
    QByteArray line;
    for (int i = 0; i < 700; ++i) line += "x;";
    line += "end";
    auto pptr = load(line);
    TTxtPreview &p = *pptr;
    p.Delimiter = QLatin1Char(';');
    p.CalcDelimiterColumns();
    QCOMPARE(int(p.Columns.size()), 701);
    QCOMPARE(p.Columns[0].Width, 1);
    QCOMPARE(p.Columns[699].Width, 2);
    QCOMPARE(p.Columns[700].Width, 3);
}

void TestTxtPreview::wideTextColumns()
{
    // The loop runs the same text twice, once with a UTF-8 byte order mark and once without. "été"
    // is 3 characters but 5 bytes (each é is C3 A9), so the line "a;été" is 5 characters long.
    for (const QByteArray &bom : {QByteArray("\xEF\xBB\xBF"), QByteArray()}) {
        auto pptr = load(bom + "a;\xC3\xA9t\xC3\xA9\nb;c\n");
        TTxtPreview &p = *pptr;
        p.Delimiter = QLatin1Char(';');
        p.CalcDelimiterColumns();
        QCOMPARE(p.MaxWidth(), 5); // characters, not bytes
        QCOMPARE(::widths(p), (QList<int>{1, 3}));
        // Only the file that has the byte order mark makes its columns wide strings; without it,
        // the same text gives plain text columns.
        const W::TTxtDataType expected = bom.isEmpty() ? W::tdtText : W::tdtWideString;
        QCOMPARE(p.Columns[0].DataType, expected);
        QCOMPARE(p.Columns[1].DataType, expected);
    }
}

void TestTxtPreview::fixedColumnsWithHeader()
{
    // SetHeader takes the first line out, so the breaks come only from the data lines, which are
    // 17 characters long. Their shared blank runs end before positions 4 and 12, giving widths 4,
    // 8 and 5 (which sum to 17). The names are the header cut at those same positions.
    auto pptr = load("Id  Name    Price\n1   Ann     1.50 \n2   Bob     2.00 \n");
    TTxtPreview &p = *pptr;
    p.SetHeader(true);
    p.State = msFixed;
    p.CalcMaxWidth();
    p.AutoFixedCols();
    QCOMPARE(breaks(p), (QList<int>{4, 12}));
    p.CalcFixedColumns();
    QCOMPARE(::widths(p), (QList<int>{4, 8, 5}));
    // Header slices keep their trailing blanks.
    QCOMPARE(names(p), (QStringList{"Id  ", "Name    ", "Price"}));
    // Types stay by position when the columns are worked out again.
    p.Columns[1].DataType = W::tdtDate;
    // Clearing the break at 4 merges the first two columns (4 + 8 = 12). Column 1 is now the Price
    // slice, but it keeps tdtDate because types follow the index, not the name.
    p.ToggleBreak(4);
    p.CalcFixedColumns();
    QCOMPARE(::widths(p), (QList<int>{12, 5}));
    QCOMPARE(p.Columns[1].DataType, W::tdtDate);
}

// A break goes on the first character after a run of blanks. In "ab cd  ef" the blank at 2 gives 3
// and the blanks at 5 and 6 give 7. A single line needs a run of at least two blanks, so only 7 is
// kept. In "ab cd\n1234 \n" the blanks sit at 2 in one line and at 4 in the other, so no column is
// shared. When line lengths differ, only the first line is scanned, so the blanks at 2 and 3 give
// 4.
void TestTxtPreview::autoFixedCols_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("breaks");
    QTest::newRow("two lines: blanks in both") << QByteArray("ab cd  ef\n12 34  56\n") << QList<int>{3, 7};
    QTest::newRow("two lines: one blank column is not shared") << QByteArray("ab cd\n1234 \n") << QList<int>{};
    QTest::newRow("one line: two blanks needed") << QByteArray("ab cd  ef") << QList<int>{7};
    QTest::newRow("lengths differ: first line alone") << QByteArray("ab  cd\nx\n") << QList<int>{4};
}

void TestTxtPreview::autoFixedCols()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, breaks);
    auto pptr = load(text);
    TTxtPreview &p = *pptr;
    p.AutoFixedCols();
    QCOMPARE(::breaks(p), breaks);
}

void TestTxtPreview::breaksStayInRange()
{
    auto pptr = load("abcdef\n");
    TTxtPreview &p = *pptr;
    // "abcdef" has MaxWidth() 6, so the valid positions are 0 to 5; -1, 6 and 1000 are all
    // ignored.
    for (int position : {-1, 6, 1000}) p.ToggleBreak(position);
    QCOMPARE(breaks(p), QList<int>{});
    p.ToggleBreak(3);
    QVERIFY(p.Break(3));
    p.ToggleBreak(3);
    QVERIFY(!p.Break(3));
    // An empty file: no flags, one column of width 1.
    auto emptyptr = load("");
    TTxtPreview &empty = *emptyptr;
    // MaxWidth() is 0 here, so position 0 is out of range as well. The fixed scan still makes one
    // column of width 1, while the delimited scan makes none, so ColumnAt finds nothing.
    empty.ToggleBreak(0);
    empty.CalcFixedColumns();
    QCOMPARE(::widths(empty), QList<int>{1});
    empty.CalcDelimiterColumns();
    QVERIFY(empty.Columns.empty());
    QCOMPARE(empty.ColumnAt(0), -1);
}

void TestTxtPreview::calcMaxWidthClearsBreaks()
{
    // At first MaxWidth() is the longest line, "abcdef", which is 6 characters.
    auto pptr = load("abcdef\nabc\n");
    TTxtPreview &p = *pptr;
    QCOMPARE(p.MaxWidth(), 6);
    p.ToggleBreak(2);
    p.Columns = {{3, W::tdtText, "a"}, {5, W::tdtText, "b"}};
    // Once columns exist, CalcMaxWidth gives their total width, 3 + 5 = 8, rather than the longest
    // line, and it drops the break set at 2.
    p.CalcMaxWidth();
    QCOMPARE(p.MaxWidth(), 8);
    QCOMPARE(breaks(p), QList<int>{});
}

void TestTxtPreview::headerMovesFirstLine()
{
    // SetHeader(true) moves the first line out of the line list into HeaderText(); a second
    // SetHeader(true) must not move "a;b" as well, and SetHeader(false) puts the header back at
    // index 0.
    auto pptr = load("h1;h2\na;b\n");
    TTxtPreview &p = *pptr;
    p.SetHeader(true);
    QCOMPARE(p.LineCount(), 1);
    QCOMPARE(p.HeaderText(), QStringLiteral("h1;h2"));
    QCOMPARE(p.Line(0), QStringLiteral("a;b"));
    p.SetHeader(true); // unchanged: nothing moves again
    QCOMPARE(p.LineCount(), 1);
    p.SetHeader(false);
    QCOMPARE(p.LineCount(), 2);
    QCOMPARE(p.Line(0), QStringLiteral("h1;h2"));
    QVERIFY(p.HeaderText().isEmpty());
}

void TestTxtPreview::clicksAndScrollRanges()
{
    using namespace TxtPreviewGeometry;
    // 8-pixel characters: the nearest boundary, scrolled by 2 characters.
    QCOMPARE(BreakAt(12, 0, 8), 1);
    QCOMPARE(BreakAt(13, 0, 8), 2);
    QCOMPARE(BreakAt(13, 2, 8), 4);
    QCOMPARE(CharAt(15, 0, 8), 1);
    auto pptr = load("abcdefghij\n");
    TTxtPreview &p = *pptr;
    // Widths 3 and 4 cover positions 0 to 2 and 3 to 6, so position 7 is past the last column and
    // gives -1.
    p.Columns = {{3, W::tdtText, "a"}, {4, W::tdtText, "b"}};
    QCOMPARE(p.ColumnAt(2), 0);
    QCOMPARE(p.ColumnAt(3), 1);
    QCOMPARE(p.ColumnAt(7), -1);
    // 10 characters of 8 pixels fill exactly 80 pixels, so no scrolling is needed. With 100
    // characters, 80 / 8 = 10 are visible, so the maximum is 100 - 10 = 90 and the page step is 9.
    const ScrollRange fits = Range(10, 8, 80);
    QVERIFY(!fits.Enabled);
    const ScrollRange wide = Range(100, 8, 80);
    QVERIFY(wide.Enabled);
    QCOMPARE(wide.Maximum, 90);
    QCOMPARE(wide.PageStep, 9);
}

void TestTxtPreview::tableFromChoice()
{
    TxtWizardChoice c;
    c.Delimited = true;
    c.Delimiter = QLatin1Char(';');
    c.Header = true;
    c.ThousandSeparator = QLatin1Char(' ');
    c.DecimalSeparator = QLatin1Char(',');
    c.CsvFormat = true;
    c.TrimStrings = true;
    c.Columns = {{4, W::tdtInteger, "Id"}, {70000, W::tdtText, "Memo"}, {0, W::tdtBoolean, "Ok"}, {3, W::tdtWideString, "W"}};
    // The float and date formats are never set on the choice, yet they come out as "#0.00" and
    // "dd.mm.yyyy". Text maps to the table's string type, and the other three types keep their
    // counterparts.
    TTxtTable t;
    FillTxtTable(c, t);
    QCOMPARE(t.FileType(), tftDelimiter);
    QCOMPARE(t.Delimiter(), QLatin1Char(';'));
    QVERIFY(t.Options().testFlag(tfoHeader));
    QCOMPARE(t.FloatFormat(), QStringLiteral("#0.00"));
    QCOMPARE(t.DateFormat(), QStringLiteral("dd.mm.yyyy"));
    QCOMPARE(t.DecimalSeparator(), QLatin1Char(','));
    QVERIFY(t.CsvFormat() && t.TrimStrings());
    QCOMPARE(t.Fields()->Count(), 4);
    QCOMPARE(t.Fields()->Items(0)->DataType(), TxtEnums::tdtInteger);
    QCOMPARE(t.Fields()->Items(1)->DataType(), TxtEnums::tdtString);
    QCOMPARE(t.Fields()->Items(2)->DataType(), TxtEnums::tdtBool);
    QCOMPARE(t.Fields()->Items(3)->DataType(), TxtEnums::tdtWideString);
    // Sizes are 16-bit: too wide is clamped, not wrapped.
    QCOMPARE(t.Fields()->Items(1)->Size(), quint16(65535));
    // A width of 0 becomes a field size of 1.
    QCOMPARE(t.Fields()->Items(2)->Size(), quint16(1));

    TxtWizardChoice fixed;
    fixed.Delimited = false;
    // A fixed layout drops the delimiter even though the choice carries one, and a default choice
    // has no header.
    fixed.Delimiter = QLatin1Char(',');
    TTxtTable f;
    FillTxtTable(fixed, f);
    QCOMPARE(f.FileType(), tftFixed);
    QVERIFY(f.Delimiter().isNull());
    QVERIFY(!f.Options().testFlag(tfoHeader));
}

void TestTxtPreview::unreadableFile()
{
    TTxtPreview p;
    // A path that does not exist must raise EFileError from LoadFromFile rather than give an empty
    // preview.
    QVERIFY_THROWS_EXCEPTION(EFileError, p.LoadFromFile(m_dir.filePath(QStringLiteral("missing.txt"))));
}

QTEST_GUILESS_MAIN(TestTxtPreview)
#include "tst_txtpreview.moc"
