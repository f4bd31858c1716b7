// Excel and Access files from elsewhere, opened the way the user opens them
// (an "Excel and Access files" connection): files that make their reading
// library hang or crash end in a clear error and the connection opens the
// next file as usual; an Access file reads exactly; workbooks that are small
// on disk but huge in what they name are refused, or read without widening
// every row to the sheet's last column.

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <memory>
#include <xlsxwriter.h>
#include <zip.h>

#include "ConnectionMDBXLS.h"
#include "IsolatedProcess.h"
#include "KindChecks.h"
#include "TestSupport.h"

using namespace testsupport;
using namespace kindchecks;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The Access fixture (tests/fixtures/office/make-access.py) with the
// long-value chain of its catalog's property blob pointing at itself: the
// page-7 row's next pointer (its first four bytes) names page 7, row 0.
QByteArray loopingCatalog()
{
    QByteArray mdb = readFile(fixturePath(QStringLiteral("office/people.mdb")));
    const qsizetype next = 7 * 2048 + 2048 - 8;
    if (mdb.size() != 8 * 2048 || mdb.mid(next, 4) != QByteArray(4, '\0')) return QByteArray();
    mdb.replace(next, 4, QByteArray("\x00\x07\x00\x00", 4));
    return mdb;
}

// A workbook put together from its parts, each deflated.
bool writeParts(const QString &path, const QList<QPair<const char *, QByteArray>> &parts)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    for (const auto &[name, data] : parts) {
        zip_source_t *source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0 || zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0) {
            if (index < 0) zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0; // the buffers are read here, while they live
}

// A workbook whose sheets all name one part of the archive that unpacks to
// partBytes (blanks inside the sheet's data, valid XML).
bool writeSharedPartWorkbook(const QString &path, int sheets, qsizetype partBytes)
{
    QByteArray workbook = "<workbook xmlns:r=\"r\"><sheets>";
    QByteArray rels = "<Relationships>";
    for (int i = 1; i <= sheets; ++i) {
        workbook += QStringLiteral("<sheet name=\"S%1\" r:id=\"rId%1\"/>").arg(i).toUtf8();
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Target=\"worksheets/sheet1.xml\"/>").arg(i).toUtf8();
    }
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    QByteArray sheet = "<worksheet><sheetData>";
    sheet += QByteArray(partBytes, ' ');
    sheet += "</sheetData></worksheet>";
    return writeParts(path, {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
                             {"xl/worksheets/sheet1.xml", sheet}});
}

// A workbook of one empty sheet whose shared-string part declares
// uniqueCount strings and holds one.
bool writeDeclaredStringsWorkbook(const QString &path, qint64 uniqueCount)
{
    return writeParts(path, {{"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
                             {"xl/_rels/workbook.xml.rels",
                              "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                             {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"},
                             {"xl/sharedStrings.xml", QByteArray("<sst uniqueCount=\"") + QByteArray::number(uniqueCount) +
                                                          "\"><si><t>a</t></si></sst>"}});
}

// A workbook of sheets, each with the given cells (row, column, text), 0-based.
struct Cell {
    int row;
    int column;
    const char *text;
};
bool writeSheets(const QString &path, const QList<QPair<QByteArray, QList<Cell>>> &sheets)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book) return false;
    for (const auto &[name, cells] : sheets) {
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
        for (const Cell &c : cells) worksheet_write_string(sheet, lxw_row_t(c.row), lxw_col_t(c.column), c.text, nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

class TestOfficeFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString copyOf(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, data) ? path : QString();
    }

private slots:
    // The Access file reads exactly: names, types and values, a null date,
    // and a null text apart from a zero-length one.
    void accessFile()
    {
        const QString file = copyOf(QStringLiteral("people.mdb"), readFile(fixturePath(QStringLiteral("office/people.mdb"))));
        QVERIFY(!file.isEmpty());
        TConnectionMDBXLS c;
        c.SetFileName(file);
        c.Open();
        QStringList tables;
        c.GetTables(tables);
        QCOMPARE(tables, QStringList{"People"});
        QStringList fields;
        c.GetFields(QStringLiteral("People"), fields);
        QCOMPARE(fields, (QStringList{"Id", "Name", "Price", "Born"}));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT Id, Name, Price, Born FROM [People] WHERE Id < 3 ORDER BY Id")),
                 (QStringList{QStringLiteral("1|Zoë|12.5|1980-05-17T00:00:00.000"), "2|Bob|-3.25|2001-01-02T00:00:00.000"}));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT Price, Born FROM [People] WHERE Id = 3")), QStringList{"0|-"});
        QCOMPARE(queryRows(c, QStringLiteral("SELECT Id FROM [People] WHERE Name IS NULL")), QStringList{"3"});
        QCOMPARE(queryRows(c, QStringLiteral("SELECT Id, length(Name) FROM [People] WHERE Name = ''")), QStringList{"4|0"});
        QCOMPARE(queryRows(c, QStringLiteral("SELECT typeof(Id), typeof(Price) FROM [People] WHERE Id = 1")),
                 QStringList{"integer|real"});
    }

    // Files that make freexl read outside its buffer or libmdb loop for
    // ever: a clear error naming the file, and the same connection then
    // opens a sound file.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why"); // the end of the message; empty: any
        QTest::newRow("freexl reads outside its stack buffer")
            << "stack-read.xls" << readFile(fixturePath(QStringLiteral("hostile/freexl-stack-read.xls"))) << "";
        QTest::newRow("libmdb loops in the catalog")
            << "looping.mdb" << loopingCatalog()
            << "reading it made no progress for 5 seconds, the longest the reader may go without.";
    }
    void hostileFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QVERIFY(!content.isEmpty());
        const QString file = copyOf(name, content);
        TConnectionMDBXLS c;
        c.SetFileName(file);
        const QString error = errorOf([&] { c.Open(); });
        QVERIFY2(error.startsWith(QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + why), qPrintable(error));
        QVERIFY(!c.Active());

        const QString good = copyOf(QStringLiteral("after-") + name + QStringLiteral(".mdb"),
                                    readFile(fixturePath(QStringLiteral("office/people.mdb"))));
        c.SetFileName(good);
        c.Open();
        QCOMPARE(queryRows(c, QStringLiteral("SELECT count(*) FROM [People]")), QStringList{"4"});
    }

    // Small files that name far more than they hold.
    void workbooksBeyondTheirBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        // Six sheets naming one part of 180 MB: 1080 MB unpacked in all.
        const QString shared = m_dir.filePath(QStringLiteral("shared-part.xlsx"));
        QVERIFY(writeSharedPartWorkbook(shared, 6, qsizetype(180) << 20));
        QVERIFY(QFileInfo(shared).size() < (1 << 20));
        QTest::newRow("sheets naming one huge part")
            << shared << "it unpacks to more than 1024 MB, the most a workbook may unpack to here.";
        // One value in Excel's last column (XFD) on each of 5000 rows.
        const QString wide = m_dir.filePath(QStringLiteral("xfd.xlsx"));
        QList<Cell> cells;
        for (int r = 0; r < 5000; ++r) cells.append({r, 16383, "x"});
        QVERIFY(writeSheets(wide, {{"Data", cells}}));
        QTest::newRow("a value in column XFD on every row")
            << wide << "the table Data$ has 16384 columns; no more than 255 can be read.";
        const QString strings = m_dir.filePath(QStringLiteral("strings.xlsx"));
        QVERIFY(writeDeclaredStringsWorkbook(strings, 200'000'000));
        QTest::newRow("200 million shared strings")
            << strings << "it holds more than 20 million shared strings, the most a workbook may hold here.";
    }
    void workbooksBeyondTheirBounds()
    {
        QFETCH(QString, name);
        QFETCH(QString, why);
        TConnectionMDBXLS c;
        c.SetFileName(name);
        QCOMPARE(errorOf([&] { c.Open(); }), QStringLiteral("Cannot read ") + name + QStringLiteral(": ") + why);
    }

    // A sound workbook that only needs more memory than the reader may use
    // names that limit; it is not said to be damaged.
    void memoryLimitNamed()
    {
        const QString book = m_dir.filePath(QStringLiteral("big.xlsx"));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(QFile::encodeName(book).constData(), &options);
        QVERIFY(wb);
        lxw_worksheet *sheet = workbook_add_worksheet(wb, "Data");
        for (int r = 0; r < 400000; ++r)
            for (int c = 0; c < 6; ++c)
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), QByteArray::number(r * 6 + c).prepend("cell").constData(), nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        IsolatedProcess::Limits limits;
        limits.memoryBytes = quint64(192) << 20;
        const auto result = IsolatedProcess::Run({QStringLiteral("office"), book, m_dir.filePath(QStringLiteral("big.db"))}, limits);
        QVERIFY(result.status != IsolatedProcess::Result::Ok);
        QVERIFY2(result.text.endsWith(QStringLiteral("reading it needs more than the 192 MB of memory the reader may use.")),
                 qPrintable(result.text));
    }

    // Workbook dates are wall-clock values: whatever the machine's zone, each
    // reads as the day and time written, also where that zone skips the
    // hour (Berlin's spring night, Sao Paulo's midnight) or repeats it.
    void datesAsWallClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : {"Europe/Berlin", "America/Sao_Paulo", "Asia/Tokyo", "UTC"}) QTest::newRow(zone) << QByteArray(zone);
    }
    void datesAsWallClock()
    {
        QFETCH(QByteArray, zone);
        const QByteArray previous = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            previous.isNull() ? qunsetenv("TZ") : qputenv("TZ", previous);
            tzset();
        });
        qputenv("TZ", zone);
        tzset();
        const QString book = m_dir.filePath(QStringLiteral("dates.xlsx"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(book).constData());
        QVERIFY(wb);
        lxw_worksheet *sheet = workbook_add_worksheet(wb, "Dates");
        lxw_format *format = workbook_add_format(wb);
        format_set_num_format(format, "yyyy-mm-dd hh:mm:ss");
        worksheet_write_string(sheet, 0, 0, "at", nullptr);
        const QList<lxw_datetime> values{{2018, 11, 4, 0, 0, 0},  {2018, 11, 4, 0, 30, 0}, {2024, 3, 31, 2, 30, 0},
                                         {2021, 3, 28, 2, 30, 0}, {2024, 10, 27, 2, 30, 0}, {2024, 1, 1, 10, 0, 0},
                                         {9999, 12, 31, 23, 59, 59}};
        for (int i = 0; i < values.size(); ++i) {
            lxw_datetime at = values[i];
            worksheet_write_datetime(sheet, lxw_row_t(i + 1), 0, &at, format);
        }
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        TConnectionMDBXLS c;
        c.SetFileName(book);
        c.Open();
        QCOMPARE(queryRows(c, QStringLiteral("SELECT at || '' FROM [Dates$] ORDER BY rowid")),
                 (QStringList{"2018-11-04", "2018-11-04 00:30:00", "2024-03-31 02:30:00", "2021-03-28 02:30:00",
                              "2024-10-27 02:30:00", "2024-01-01 10:00:00", "9999-12-31 23:59:59"}));
    }

    // Values far to the right and far down read where they stand; the cells
    // between them stay empty.
    void farCells()
    {
        const QString file = m_dir.filePath(QStringLiteral("far.xlsx"));
        QVERIFY(writeSheets(file, {{"Wide", {{0, 0, "id"}, {0, 254, "far"}, {1, 0, "first"}, {1, 254, "right"}}},
                                   {"Tall", {{0, 0, "id"}, {1, 0, "first"}, {1048575, 0, "last"}}}}));
        TConnectionMDBXLS c;
        c.SetFileName(file);
        c.Open();
        QStringList fields;
        c.GetFields(QStringLiteral("Wide$"), fields);
        QCOMPARE(fields.size(), 255);
        QCOMPARE(fields.first(), QStringLiteral("id"));
        QCOMPARE(fields.at(1), QStringLiteral("F2"));
        QCOMPARE(fields.last(), QStringLiteral("far"));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT id, F2, F254, far FROM [Wide$]")), QStringList{"first|-|-|right"});
        QCOMPARE(queryRows(c, QStringLiteral("SELECT count(*), count(id) FROM [Tall$]")), QStringList{"1048575|2"});
        QCOMPARE(queryRows(c, QStringLiteral("SELECT rowid, id FROM [Tall$] WHERE id IS NOT NULL")),
                 (QStringList{"1|first", "1048575|last"}));
    }
};

QTEST_MAIN(TestOfficeFiles)
#include "tst_officefiles.moc"
