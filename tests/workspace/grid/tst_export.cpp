// The grid export: every writer's file read back by a reader that is not
// ours (Python's csv module and HTML parser, freexl, xmllint) or, for RTF,
// by our RTF reader; the limits of the Excel format; files replaced only on
// success; the export dialog's choices.
#include <QBuffer>
#include <QCheckBox>
#include <QPushButton>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include "XlsRead.h"
#include "dataset/MemDataSet.h"
#include "dataset/SqlDataSet.h"
#include "editors/RtfReader.h"
#include "grid/DBGridEh.h"
#include "grid/export/ExportAsCSV.h"
#include "grid/export/ExportAsXLS.h"
#include "grid/export/ExportDriver.h"
#include "grid/export/ExportFormats.h"
#include "grid/export/FExport.h"
#include "FormatSettings.h"
#include "TestSupport.h"
#include "WallClock.h"

using namespace testsupport;

namespace {

// One value exercises every writer's escaping: comma, quotes, semicolon, HTML markup and an
// entity, RTF braces and a backslash, a tab, CR LF, Latin letters outside ASCII, a check mark and
// a non-BMP character.
const QString awkward = QStringLiteral("a, \"quoted\"; <b>&amp;</b> {\\rtf} x\ty\r\nsecond line \u00D8de g\u00E5rd \u2713 \U0001F600");

// ID, NAME, PRICE, BORN, OK, NOTE: three rows with the characters every
// format must escape, and nulls.
std::unique_ptr<TMemDataSet> rows()
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->FieldDefs().Add("ID", ftInteger);
    ds->FieldDefs().Add("NAME", ftString, 40);
    ds->FieldDefs().Add("PRICE", ftFloat);
    ds->FieldDefs().Add("BORN", ftDate);
    ds->FieldDefs().Add("OK", ftBoolean);
    ds->FieldDefs().Add("NOTE", ftMemo);
    ds->CreateDataSet();
    ds->AppendRecord({1, "Ann", 1.5, QDate(1970, 5, 17), true, awkward});
    // Row 2 is all NULL except ID, so each writer's handling of nulls is tested.
    ds->AppendRecord({2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // Row 3 has a negative integer and float, a leap day, and a name holding a comma and quotes.
    ds->AppendRecord({-3, QString::fromUtf8("Zo\u00EB, \"Z\""), -1234.25, QDate(2024, 2, 29), false,
                      QStringLiteral("line1\nline2")});
    ds->First();
    return ds;
}

// The texts a reader should find: the title row, then the display texts.
QList<QStringList> expectedTexts(TDataSet &ds)
{
    QList<QStringList> table;
    QStringList titles;
    for (TField *f : ds.Fields()) titles << f->FieldName();
    table << titles;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringList row;
        // Each expected cell is the field's FormatValue of the stored value, so it follows the
        // current FormatSettings. initTestCase sets these to invariant.
        for (TField *f : ds.Fields()) row << f->FormatValue(ds.ValueAt(r, f->Index()));
        table << row;
    }
    return table;
}

QString exportTo(TDataSet &ds, TExportWriter &writer, const QString &file)
{
    ExportToFile(ds, ExportColumnsOf(ds), writer, file);
    return file;
}

QList<QStringList> fromJson(const QByteArray &json)
{
    QList<QStringList> table;
    // Each JSON row becomes a list of cell strings.
    for (const QJsonValue &row : QJsonDocument::fromJson(json).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray()) cells << cell.toString();
        table << cells;
    }
    return table;
}

QByteArray python(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    // A run longer than 60 seconds or a nonzero exit code aborts the whole test program through
    // qFatal, printing Python's standard error.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("python3 failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

QString xmllint(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), args);
    if (!p.waitForFinished(60000)) qFatal("xmllint did not finish");
    // A failing xmllint returns "ERROR: " plus its message instead of aborting, so the QCOMPARE
    // shows why.
    if (p.exitCode() != 0) return QStringLiteral("ERROR: ") + QString::fromUtf8(p.readAllStandardError());
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // --xpath ends its answer with a line break of its own.
    if (out.endsWith('\n')) out.chop(1);
    return out;
}


} // namespace

class tst_Export : public QObject {
    Q_OBJECT
private slots:
    // Tests that change format settings restore this invariant set through a scope guard.
    void initTestCase() { FormatSettings::setCurrent(FormatSettings::invariant()); }
    void csvReadByPython_data();
    void csvReadByPython();
    void fixedLengthColumns();
    void htmlReadByParser();
    void xmlReadByXmllint();
    void rtfReadByOurReader();
    void xlsReadByFreexl();
    void xlsLongTextsAndManyStrings();
    void xlsRowLimit();
    void failedExportKeepsOldFile();
    void exportReadsRowsNotYetFetched();
    void csvFieldTexts_data();
    void csvFieldTexts();
    void csvRowsAsTheGridShowsThem();
    void csvDatesKeepTheirCentury_data();
    void csvDatesKeepTheirCentury();
    void dialog();
};

void tst_Export::csvReadByPython_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("empty box: the writer's comma") << QString();
    QTest::newRow("semicolon") << ";";
    QTest::newRow("tab") << "\t";
    // A delimiter outside ASCII checks that the writer and Python's csv module agree on a
    // multi-byte character in UTF-8.
    QTest::newRow("letter outside ASCII") << QStringLiteral("\u00E9");
}

void tst_Export::csvReadByPython()
{
    QFETCH(QString, delimiter);
    QTemporaryDir dir;
    auto ds = rows();
    std::unique_ptr<TExportWriter> writer = CreateExportWriter(efCSV, delimiter);
    const QString file = exportTo(*ds, *writer, dir.filePath("out.csv"));
    const QString separator = delimiter.isEmpty() ? QStringLiteral(",") : delimiter;
    const QByteArray json = python(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n",
        {file, separator});
    QCOMPARE(fromJson(json), expectedTexts(*ds));
}

void tst_Export::fixedLengthColumns()
{
    QTemporaryDir dir;
    auto ds = rows();
    std::unique_ptr<TExportWriter> writer = CreateExportWriter(efText, QString());
    QFile f(exportTo(*ds, *writer, dir.filePath("out.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lines are split on CR LF with empty parts skipped, so a trailing line break adds no row.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QList<QStringList> expected = expectedTexts(*ds);
    QCOMPARE(lines.size(), expected.size());
    // Column c starts where the widths of the columns before it and their
    // blanks end; numbers stand at the right of theirs.
    QList<int> widths(expected[0].size(), 0);
    // A column's width is its longest text, the title included. In this data "ID" is widest in
    // column 0, so that width is 2.
    for (const QStringList &row : expected)
        for (int c = 0; c < row.size(); ++c) widths[c] = qMax(widths[c], int(row[c].size()));
    for (int r = 0; r < lines.size(); ++r) {
        int at = 0;
        for (int c = 0; c < widths.size(); ++c) {
            // Columns are separated by one blank. With widths 2 and 4, the second column starts at
            // offset 3.
            const QString cell = lines[r].mid(at, widths[c]);
            QString want = expected[r][c];
            // Tab, CR and LF each become one blank, so lengths and column offsets stay the same.
            want.replace('\t', ' ').replace('\r', ' ').replace('\n', ' ');
            QCOMPARE(cell.trimmed(), want.trimmed());
            // ID and PRICE are numeric and right-aligned. In column 0 of width 2, the value 1
            // stands as " 1", so the cell must end with the value.
            if (r > 0 && (c == 0 || c == 2) && !want.isEmpty()) QVERIFY2(cell.endsWith(want), qPrintable(cell));
            at += widths[c] + 1;
        }
    }
}

void tst_Export::htmlReadByParser()
{
    QTemporaryDir dir;
    auto ds = rows();
    std::unique_ptr<TExportWriter> writer = CreateExportWriter(efHTML, QString());
    const QString file = exportTo(*ds, *writer, dir.filePath("out.htm"));
    const QByteArray json = python(
        "import html.parser, json, sys\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True); self.rows=[]; self.cell=None\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        if tag=='tr': self.rows.append([])\n"
        "        elif tag in ('td','th'): self.cell=''\n"
        "        elif tag=='br' and self.cell is not None: self.cell+='\\n'\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag in ('td','th'): self.rows[-1].append(self.cell); self.cell=None\n"
        "    def handle_data(self, data):\n"
        "        if self.cell is not None: self.cell+=data\n"
        "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print(json.dumps(p.rows))\n",
        {file});
    QList<QStringList> expected = expectedTexts(*ds);
    // The Python parser turns each <br> into "\n", so a CR LF in the data is expected to come back
    // as one "\n".
    for (QStringList &row : expected)
        for (QString &cell : row) cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QCOMPARE(fromJson(json), expected);
}

void tst_Export::xmlReadByXmllint()
{
    QTemporaryDir dir;
    auto ds = rows();
    ds->Last();
    ds->Edit();
    // The last row's note gets a BEL, which XML cannot hold, and "]]>", which may not appear raw
    // in character data.
    ds->FieldByName("NOTE")->SetAsString(QStringLiteral("bell\x07 and ]]> end"));
    ds->Post();
    std::unique_ptr<TExportWriter> writer = CreateExportWriter(efXML, QString());
    const QString file = exportTo(*ds, *writer, dir.filePath("out.xml"));
    // `--noout` prints nothing for a well-formed file, so an empty result means xmllint accepted
    // it.
    QCOMPARE(xmllint({"--noout", file}), QString());
    auto cell = [&](int row, const char *field) {
        // Row numbers in XPath start at 1, and the cell is picked by its Name attribute, not its
        // position.
        return xmllint({"--xpath", QStringLiteral("string(/Grid/Rows/Row[%1]/Cell[@Name='%2'])").arg(row).arg(field), file});
    };
    QString note = awkward;
    // The awkward text must come back whole, carriage return included, through the XML parser.
    QCOMPARE(cell(1, "NOTE"), note);
    QCOMPARE(cell(1, "NAME"), QStringLiteral("Ann"));
    // Row 2's NAME is NULL and carries Null="true".
    QCOMPARE(xmllint({"--xpath", "string(/Grid/Rows/Row[2]/Cell[@Name='NAME']/@Null)", file}), QStringLiteral("true"));
    // A control character XML cannot hold becomes U+FFFD; the rest stays.
    QCOMPARE(cell(3, "NOTE"), QStringLiteral("bell\uFFFD and ]]> end"));
    QCOMPARE(xmllint({"--xpath", "string(/Grid/Columns/Column[6]/@Name)", file}), QStringLiteral("NOTE"));
}

void tst_Export::rtfReadByOurReader()
{
    QTemporaryDir dir;
    auto ds = rows();
    std::unique_ptr<TExportWriter> writer = CreateExportWriter(efRTF, QString());
    QFile f(exportTo(*ds, *writer, dir.filePath("out.rtf")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    // Everything outside ASCII is escaped.
    for (char c : rtf) QVERIFY(uchar(c) < 0x80);
    QTextDocument doc;
    ReadRtf(rtf, doc);
    QTextTable *table = nullptr;
    for (QTextFrame *frame : doc.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable *>(frame))) break;
    QVERIFY(table);
    QList<QStringList> read;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            // Line separators in a cell become "\n" so the text compares with the expected one.
            row << cursor.selectedText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
        }
        read << row;
    }
    QList<QStringList> expected = expectedTexts(*ds);
    for (QStringList &row : expected)
        for (QString &cell : row) cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QCOMPARE(read, expected);
    // The title row counts as bold if either the cell format or the character format at its start
    // is bold.
    QVERIFY(table->cellAt(0, 0).format().fontWeight() >= QFont::Bold
            || table->cellAt(0, 0).firstCursorPosition().charFormat().fontWeight() >= QFont::Bold);
}

void tst_Export::xlsReadByFreexl()
{
    QTemporaryDir dir;
    auto ds = rows();
    TExportAsXLS writer;
    const QString file = exportTo(*ds, writer, dir.filePath("out.xls"));
    // readXls is the freexl-based reader named in the file's opening comment.
    const QList<QStringList> read = readXls(file);
    QCOMPARE(read.value(0), (QStringList{"ID", "NAME", "PRICE", "BORN", "OK", "NOTE"}));
    // Numbers read back without formatting, dates as ISO text, and booleans as 1 and 0.
    QCOMPARE(read.value(1), (QStringList{"1", "Ann", "1.5", "1970-05-17", "1", awkward}));
    // Null cells read back as empty texts.
    QCOMPARE(read.value(2), (QStringList{"2", "", "", "", "", ""}));
    QCOMPARE(read.value(3), (QStringList{"-3", QString::fromUtf8("Zo\u00EB, \"Z\""), "-1234.25", "2024-02-29", "0",
                                        "line1\nline2"}));
    QCOMPARE(read.size(), 4);
}

void tst_Export::xlsLongTextsAndManyStrings()
{
    // Shared strings past one record run over CONTINUE records, and a long
    // text splits inside itself, in one-byte and in two-byte form. (freexl
    // reads a text split once; longer ones span more records than it
    // follows, so the read-back stays below that.)
    QTemporaryDir dir;
    TMemDataSet ds;
    ds.FieldDefs().Add("N", ftInteger);
    ds.FieldDefs().Add("T", ftMemo);
    ds.CreateDataSet();
    QStringList texts;
    // Each text is "text i " eight times, so "text 0 " gives 56 characters. 3000 distinct texts
    // fill the shared-string table past one record.
    for (int i = 0; i < 3000; ++i) texts << QStringLiteral("text %1 ").arg(i).repeated(8);
    texts << QString(8000, QLatin1Char('x')) + QStringLiteral("end");
    // U+0416 lies outside Latin-1, so this 4001-character text must be written in the two-byte
    // form.
    texts << QString(4000, QChar(0x0416)) + QStringLiteral("\u2713");
    texts << QStringLiteral("after the long ones");
    for (int i = 0; i < texts.size(); ++i) ds.AppendRecord({i, texts[i]});
    TExportAsXLS writer;
    const QList<QStringList> read = readXls(exportTo(ds, writer, dir.filePath("long.xls")));
    QCOMPARE(read.value(0).join("|"), QStringLiteral("N|T"));
    // The read-back must have the title row plus one row per text.
    QCOMPARE(read.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i) QCOMPARE(read[i + 1].value(1), texts[i]);

    // The longest text a cell holds is written; one more character is refused.
    ds.AppendRecord({-1, QString(TExportAsXLS::MaxCellText, QLatin1Char('m'))});
    exportTo(ds, writer, dir.filePath("longest.xls"));
    // The appended rows stay in the dataset, so this export holds both the longest row and the one
    // over the limit.
    ds.AppendRecord({-2, QString(TExportAsXLS::MaxCellText + 1, QLatin1Char('m'))});
    QVERIFY_THROWS_EXCEPTION(Exception, exportTo(ds, writer, dir.filePath("toolong.xls")));
    // A refused export leaves no file behind.
    QVERIFY(!QFile::exists(dir.filePath("toolong.xls")));
}

void tst_Export::xlsRowLimit()
{
    // 65,535 rows and the title fill the sheet; the file (past the 7 MB the
    // header's sector list covers) is read back whole. One row more is
    // refused, and no file is left.
    QTemporaryDir dir;
    TMemDataSet ds;
    ds.FieldDefs().Add("N", ftInteger);
    ds.FieldDefs().Add("T", ftString, 120);
    ds.CreateDataSet();
    // One row fewer than MaxRows, so with the title the sheet holds exactly MaxRows rows.
    const int rows = TExportAsXLS::MaxRows - 1;
    // Each text is "i " thirty times cut to 110 characters. For i = 7 that is 60 characters, kept
    // whole; for i = 12345 it is 180, cut to 110.
    for (int i = 0; i < rows; ++i) ds.AppendRecord({i, QStringLiteral("%1 ").arg(i).repeated(30).left(110)});
    TExportAsXLS writer;
    const QString file = exportTo(ds, writer, dir.filePath("full.xls"));
    QVERIFY(QFileInfo(file).size() > 7 * 1024 * 1024);
    const QList<QStringList> read = readXls(file);
    QCOMPARE(read.size(), TExportAsXLS::MaxRows);
    QCOMPARE(read.last(), (QStringList{QString::number(rows - 1), QStringLiteral("%1 ").arg(rows - 1).repeated(30).left(110)}));

    ds.AppendRecord({rows, QStringLiteral("one too many")});
    try {
        exportTo(ds, writer, dir.filePath("over.xls"));
        QFAIL("the row past the limit was written");
    } catch (const Exception &e) {
        // The refusal must name the "65536 rows" limit in its message.
        QVERIFY2(e.message().contains(QLatin1String("65536 rows")), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(dir.filePath("over.xls")));
}

void tst_Export::failedExportKeepsOldFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("keep.xls");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    TMemDataSet ds;
    // One column more than the format allows makes the writer refuse before writing any row.
    for (int i = 0; i < TExportAsXLS::MaxColumns + 1; ++i) ds.FieldDefs().Add(QStringLiteral("F%1").arg(i), ftInteger);
    ds.CreateDataSet();
    TExportAsXLS writer;
    QVERIFY_THROWS_EXCEPTION(Exception, exportTo(ds, writer, file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old content"));
    // Besides the old content surviving, no temporary file may be left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.xls"});
}

void tst_Export::exportReadsRowsNotYetFetched()
{
    // A query that fetches as it goes is read to its end; the user's row
    // stays where it was.
    QTemporaryDir dir;
    const QString name = QStringLiteral("export_fetch");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir.filePath("f.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT)"));
        // A recursive CTE inserts rows 1 to 20000 named "row i".
        QVERIFY(q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                       "INSERT INTO T SELECT i, 'row ' || i FROM n"));
    }
    {
        TSqlQuery query;
        query.SetConnectionName(name);
        query.SetSQL("SELECT ID, NAME FROM T ORDER BY ID");
        query.Open();
        // After moving 5 rows the query has not fetched everything, which CanFetchMore confirms.
        // The export therefore has to fetch the rest.
        query.MoveBy(5);
        const int row = query.CurrentRow();
        QVERIFY(query.CanFetchMore());
        TExportAsCSV csv;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // ExportRows returns the number of rows written, 20000, and the buffer must end with the
        // last one.
        QCOMPARE(ExportRows(query, ExportColumnsOf(query), csv, buffer), qint64(20000));
        QVERIFY(buffer.data().endsWith("20000,row 20000\r\n"));
        // The dataset's current row is back where it was before the export.
        QCOMPARE(query.CurrentRow(), row);
        query.Close();
    }
    // The dataset layer is notified that the connection is closing before the Qt connection is
    // closed and removed.
    TSqlDataSet::ConnectionClosing(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void tst_Export::csvFieldTexts_data()
{
    // One value of an SQLite column (its declaration and an SQL expression)
    // and the CSV field written for it, under a decimal separator and a CSV
    // delimiter: text comes from the rows held as UTF-8, numbers are
    // written without a QString, the rest goes through the display text.
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QByteArray>("field");
    const QString p = QStringLiteral(".");
    const QString c = QStringLiteral(",");
    QTest::newRow("plain text") << "TEXT" << "'plain'" << p << c << QByteArray("plain");
    QTest::newRow("delimiter") << "TEXT" << "'a,b'" << p << c << QByteArray("\"a,b\"");
    QTest::newRow("other delimiter") << "TEXT" << "'a,b;c'" << p << ";" << QByteArray("\"a,b;c\"");
    QTest::newRow("quotes doubled") << "TEXT" << "'say \"hi\"'" << p << c << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "TEXT" << "'a' || char(10) || 'b'" << p << c << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << "TEXT" << "'a' || char(13)" << p << c << QByteArray("\"a\r\"");
    QTest::newRow("empty text") << "TEXT" << "''" << p << c << QByteArray();
    QTest::newRow("null") << "TEXT" << "NULL" << p << c << QByteArray();
    QTest::newRow("non-ASCII text") << "TEXT" << QStringLiteral("'\u00D8de g\u00E5rd \u2713 \U0001F600'") << p << c
                                    << QStringLiteral("\u00D8de g\u00E5rd \u2713 \U0001F600").toUtf8();
    QTest::newRow("non-ASCII delimiter") << "TEXT" << QStringLiteral("'caf\u00E9 au lait'") << p << QStringLiteral("\u00E9")
                                         << QStringLiteral("\"caf\u00E9 au lait\"").toUtf8();
    // "Ã©" holds é's UTF-8 bytes C3 and A9, but in two different characters. The field stays
    // unquoted, so the delimiter must be matched as a whole character.
    QTest::newRow("delimiter's bytes inside another character") << "TEXT" << QStringLiteral("'\u00C3\u00A9'") << p
                                                                << QStringLiteral("\u00E9") << QStringLiteral("\u00C3\u00A9").toUtf8();
    // The CAST leaves an invalid UTF-8 byte between "f" and "o". It is written as U+FFFD.
    QTest::newRow("invalid UTF-8 mended") << "TEXT" << "CAST(x'66FF6F' AS TEXT)" << p << c << QByteArray("f\xEF\xBF\xBDo");
    QTest::newRow("negative float") << "REAL" << "-1234.25" << p << c << QByteArray("-1234.25");
    // Very large and very small floats use the E form. 0.1 + 0.2 is rounded to 15 significant
    // digits, giving "0.3".
    QTest::newRow("large float") << "REAL" << "1e20" << p << c << QByteArray("1E20");
    QTest::newRow("small float") << "REAL" << "0.00001" << p << c << QByteArray("1E-5");
    QTest::newRow("float past 15 digits") << "REAL" << "0.1 + 0.2" << p << c << QByteArray("0.3");
    QTest::newRow("decimal comma quoted") << "REAL" << "2.5" << c << c << QByteArray("\"2,5\"");
    QTest::newRow("decimal comma") << "REAL" << "2.5" << c << ";" << QByteArray("2,5");
    QTest::newRow("largest integer") << "INTEGER" << "9223372036854775807" << p << c << QByteArray("9223372036854775807");
    QTest::newRow("negative integer") << "INTEGER" << "-42" << p << c << QByteArray("-42");
    // SQLite keeps 'x,y' as text in an INTEGER column, and it is quoted like any text.
    QTest::newRow("text in an integer column") << "INTEGER" << "'x,y'" << p << c << QByteArray("\"x,y\"");
    QTest::newRow("true") << "BOOLEAN" << "1" << p << c << QByteArray("True");
    QTest::newRow("false") << "BOOLEAN" << "0" << p << c << QByteArray("False");
    // The invariant settings write a date as M/d/yyyy.
    QTest::newRow("date") << "DATE" << "'1970-05-17'" << p << c << QByteArray("5/17/1970");
    QTest::newRow("currency") << "DECIMAL(10,2)" << "12.5" << c << ";" << QByteArray("12,5");
    QTest::newRow("decimal text") << "DECIMAL(30,10)" << "1234.5" << p << c << QByteArray("1234.5");
    QTest::newRow("decimal text, comma") << "DECIMAL(30,10)" << "1234.5" << c << c << QByteArray("\"1234,5\"");
    QTest::newRow("blob") << "BLOB" << "x'00FF'" << p << c << QByteArray("(BLOB)");
}

void tst_Export::csvFieldTexts()
{
    QFETCH(QString, declared);
    QFETCH(QString, expression);
    QFETCH(QString, decimal);
    QFETCH(QString, delimiter);
    QFETCH(QByteArray, field);
    FormatSettings fs = FormatSettings::invariant();
    // The data row's decimal separator is set for this row only. The scope guard restores
    // invariant settings on every exit, a failed check included.
    fs.decimalSeparator = decimal.at(0);
    FormatSettings::setCurrent(fs);
    const auto restore = qScopeGuard([] { FormatSettings::setCurrent(FormatSettings::invariant()); });
    QTemporaryDir dir;
    const QString name = QStringLiteral("export_fields");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir.filePath("f.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE T (V %1)").arg(declared)));
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO T SELECT %1").arg(expression)), qPrintable(q.lastError().text()));
    }
    QByteArray written;
    {
        TSqlQuery query;
        query.SetConnectionName(name);
        query.SetSQL("SELECT V FROM T");
        query.Open();
        std::unique_ptr<TExportWriter> csv = CreateExportWriter(efCSV, delimiter);
        QBuffer buffer(&written);
        buffer.open(QIODevice::WriteOnly);
        ExportRows(query, ExportColumnsOf(query), *csv, buffer);
        query.Close();
    }
    TSqlDataSet::ConnectionClosing(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    // The output is the column name V as title, then the field, each line ending in CR LF.
    QCOMPARE(written, "V\r\n" + field + "\r\n");
}

void tst_Export::csvRowsAsTheGridShowsThem()
{
    // The row being edited goes out with its pending values, rows the
    // filter hides not at all.
    TMemDataSet ds;
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("NAME", ftString, 20);
    ds.CreateDataSet();
    ds.AppendRecord({1, "one"});
    ds.AppendRecord({2, "two"});
    ds.AppendRecord({3, "three"});
    // The filter hides ID 2. Row 1 is then put into edit with a new name that is not posted.
    ds.SetOnFilterRecord([](TDataSet *d) { return d->FieldByName("ID")->AsInteger() != 2; });
    ds.SetFiltered(true);
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("new, one");
    TExportAsCSV csv;
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QCOMPARE(ExportRows(ds, ExportColumnsOf(ds), csv, buffer), qint64(2));
    // The pending "new, one" is written quoted, and ID 2 is missing.
    QCOMPARE(written, QByteArray("ID,NAME\r\n1,\"new, one\"\r\n3,three\r\n"));
    // The export neither posts nor cancels the edit.
    QCOMPARE(ds.State(), dsEdit);
}

void tst_Export::csvDatesKeepTheirCentury_data()
{
    // Under a locale whose short date has a two-digit year the year is
    // written with four; no right-to-left mark of an Arabic locale's
    // format gets into the field.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("field");
    // Under de_DE a year-1000 date-time must still be written with four digits.
    QTest::newRow("de_DE, year 1000") << "de_DE" << QVariant(WallClock(QDate(1000, 1, 1), QTime(12, 0)))
                                      << QByteArray("01.01.1000 12:00:00");
    QTest::newRow("de_DE, year 2030") << "de_DE" << QVariant(QDate(2030, 6, 15)) << QByteArray("15.06.2030");
    QTest::newRow("en_US, year 1") << "en_US" << QVariant(QDate(1, 1, 1)) << QByteArray("1/1/0001");
    QTest::newRow("en_US, year 9999") << "en_US" << QVariant(WallClock(QDate(9999, 12, 31), QTime(23, 59, 59)))
                                      << QByteArray("12/31/9999 11:59:59 PM");
    // The expected bytes are plain ASCII, so neither a direction mark nor other digit forms may
    // appear.
    QTest::newRow("ar_EG") << "ar_EG" << QVariant(QDate(2030, 6, 15)) << QByteArray("15/6/2030");
}

void tst_Export::csvDatesKeepTheirCentury()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, field);
    FormatSettings::setCurrent(FormatSettings::fromLocale(QLocale(locale)));
    const auto restore = qScopeGuard([] { FormatSettings::setCurrent(FormatSettings::invariant()); });
    TMemDataSet ds;
    // A QDate gets a date field, and a WallClock value a date-time field.
    ds.FieldDefs().Add("D", value.typeId() == QMetaType::QDate ? ftDate : ftDateTime);
    ds.CreateDataSet();
    ds.AppendRecord({value});
    TExportAsCSV csv;
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QCOMPARE(ExportRows(ds, ExportColumnsOf(ds), csv, buffer), qint64(1));
    QCOMPARE(written, "D\r\n" + field + "\r\n");
}

void tst_Export::dialog()
{
    ScopedUiRecorders ui;
    QTemporaryDir dir;
    auto ds = rows();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    TExportForm form;
    form.Grid = &grid;
    // A new dialog starts with CSV and ";" as delimiter.
    QVERIFY(form.rbCSV->isChecked());
    QCOMPARE(form.eDelimiter->text(), QStringLiteral(";"));
    // The delimiter box is disabled for XLS and enabled again for CSV.
    form.rbXLS->click();
    QVERIFY(!form.eDelimiter->isEnabled());
    form.rbCSV->click();
    QVERIFY(form.eDelimiter->isEnabled());

    // A cancelled file dialog keeps the dialog open with its choices.
    form.eDelimiter->setText(",");
    // No file answer is queued here, so the file dialog counts as cancelled. A result of 0 means
    // the dialog was not accepted.
    form.btnOk->click();
    QCOMPARE(form.result(), 0);
    QVERIFY(form.rbCSV->isChecked());

    // A name without extension gets ".csv"; the grid's columns go out with
    // the comma typed; the file is opened when asked.
    form.cbOpen->setChecked(true);
    // The path "people" has no extension, and the file is expected as people.csv.
    ui.files.answers.enqueue(dir.filePath("people"));
    form.btnOk->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QFile f(dir.filePath("people.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readLine().startsWith("ID,NAME,PRICE,BORN,OK,NOTE"));
    // The shell was asked to open exactly this one file.
    QCOMPARE(ui.shell.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("people.csv"))});
    QVERIFY(ui.messages.applicationErrors.isEmpty());

    // A desktop with no program for the file: the export stays and the
    // error box says why it did not open.
    ui.shell.opens = false;
    TExportForm unopened;
    unopened.Grid = &grid;
    unopened.rbHTML->click();
    unopened.cbOpen->setChecked(true);
    ui.files.answers.enqueue(dir.filePath("people.html"));
    unopened.btnOk->click();
    QCOMPARE(unopened.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(dir.filePath("people.html")).size() > 0);
    QCOMPARE(ui.shell.opened.last(), QUrl::fromLocalFile(dir.filePath("people.html")));
    QCOMPARE(ui.messages.applicationErrors,
             QStringList{"Cannot open " + QDir::toNativeSeparators(dir.filePath("people.html")) +
                         ": no program is set to open this kind of file."});
    ui.messages.applicationErrors.clear();
    ui.shell.opens = true;

    // A failing export shows its error and keeps the dialog open.
    TExportForm second;
    second.Grid = &grid;
    second.rbXLS->click();
    // The folder does not exist, so the export fails. Exactly one error must be shown, as a box or
    // as an application error.
    ui.files.answers.enqueue(dir.filePath("no/such/folder/x.xls"));
    second.btnOk->click();
    QCOMPARE(second.result(), 0);
    QCOMPARE(ui.messages.boxes.size() + ui.messages.applicationErrors.size(), 1);
}

QTEST_MAIN(tst_Export)
#include "tst_export.moc"
