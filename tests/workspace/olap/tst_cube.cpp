// The cube engine against SQL's own GROUP BY, and the cube file: round trip,
// atomic replacement, and damaged files.

#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>

#include "SalesFixture.h"
#include "Crc32.h"
#include "TestSupport.h"
#include "olap/CubeBuilder.h"
#include "olap/CubeFile.h"
#include "olap/OlapDimensions.h"
#include "qvDfmUtils.h"

using namespace testsupport;

namespace {

// Figures for one group as SQL computes them. Each list has one entry per fact, in the order qty,
// amount.
struct Expected {
    qint64 rows = 0;
    QList<qint64> count;
    QList<double> sum, min, max;
};

// A date member's labels as "yyyy-MM" (the SQL side's strftime), others as they are.
QString keyPart(const TCubeDimension &dim, quint32 member)
{
    // Labels hold one text per level. A date member is year, quarter and month name, for example
    // {"2021", "Q1", "January"}, which becomes "2021-01".
    const QStringList labels = dim.Members[member];
    if (!dim.IsDate || labels[0] == NullMemberLabel()) return labels[0];
    for (int m = 1; m <= 12; ++m)
        if (QLocale::c().monthName(m) == labels[2]) return QStringLiteral("%1-%2").arg(labels[0]).arg(m, 2, 10, QLatin1Char('0'));
    // A label that no SQL key can equal, so the mismatch fails the test with the odd month shown.
    return QStringLiteral("bad month %1").arg(labels[2]);
}

// A relative tolerance scaled by the larger value, and absolute for values below 1. It is used for
// sums, whose order of addition may differ from SQL's.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * qMax(1.0, qMax(std::fabs(a), std::fabs(b))); }

// Byte offset of the cell count in a cube file's bytes.
qsizetype cellCountOffset(const QByteArray &bytes, const TCube &cube)
{
    // Each cell takes KeySize four-byte member ids, 8 bytes, and 32 bytes per fact. The file ends
    // in a 4-byte checksum, and the 8-byte cell count sits just before the cells. For example, 10
    // cells with key size 2 and 2 facts take 10*(8+8+64) = 800 bytes, so the count is at size-812.
    const qsizetype cellBytes = qsizetype(cube.CellCount()) * (cube.KeySize() * 4 + 8 + cube.FactCount() * 32);
    return bytes.size() - 4 - cellBytes - 8;
}

QByteArray withChecksum(QByteArray bytes)
{
    // Recomputes the trailing CRC so that the structure checks, not the
    // checksum, meet the damage.
    bytes.chop(4);
    // The CRC covers every byte except the old trailing one and is appended little-endian.
    const quint32 c = crc32Of(bytes.constData(), bytes.size());
    char b[4];
    qToLittleEndian(c, b);
    bytes.append(b, 4);
    return bytes;
}

// The standard cube of these tests: region on rows, sale date on columns, product as page, and qty
// and amount as facts.
TCube salesCube(SalesFile &sales, bool forwardOnly = false)
{
    auto q = sales.query(QStringLiteral("SELECT * FROM sales"), forwardOnly);
    TCubeSpec spec;
    spec.Dimensions = {{"region", dgRow}, {"sold", dgCol}, {"product", dgPage}};
    spec.Facts = {"qty", "amount"};
    return BuildCube(*q, spec);
}

} // namespace

class TestCube : public QObject {
    Q_OBJECT
private slots:
    void groupByTotals_data();
    void groupByTotals();
    void members();
    void readsWithoutMovingTheCursor();
    void refusesBadFacts();
    void fileRoundTrip();
    void damagedFiles_data();
    void damagedFiles();
    void fuzzedFiles();
    void buildCubeFile();
    void definitionStream();
};

void TestCube::groupByTotals_data()
{
    // The number after the colon is cast to TDimGroup.
    QTest::addColumn<QStringList>("dims");   // field:group
    QTest::addColumn<QString>("sqlKeys");    // the same keys in SQL, as texts
    QTest::addColumn<bool>("forwardOnly");
    const QString region = "COALESCE(region, '(null)')";
    const QString product = "COALESCE(product, '(null)')";
    // The same year-month form that keyPart gives date members, with nulls folded into the null
    // label.
    const QString month = "COALESCE(strftime('%Y-%m', sold), '(null)')";
    QTest::newRow("rows, date columns, page") << QStringList{"region:0", "sold:1", "product:2"}
                                               << region + "," + month + "," + product << false;
    QTest::newRow("read forward only") << QStringList{"region:0", "sold:1", "product:2"}
                                       << region + "," + month + "," + product << true;
    QTest::newRow("date rows only") << QStringList{"sold:0"} << month << false;
    QTest::newRow("no dimensions") << QStringList{} << QString() << false;
    // Only product appears among the SQL keys, so the test expects the group-3 dimension to add no
    // key part.
    QTest::newRow("no-group dimension splits nothing") << QStringList{"product:1", "region:3"} << product << false;
}

void TestCube::groupByTotals()
{
    QFETCH(QStringList, dims);
    QFETCH(QString, sqlKeys);
    QFETCH(bool, forwardOnly);
    SalesFile sales;
    TCubeSpec spec;
    for (const QString &d : dims) spec.Dimensions << TCubeFieldSpec{d.section(':', 0, 0), TDimGroup(d.section(':', 1).toInt())};
    spec.Facts = {"qty", "amount"};
    auto source = sales.query(QStringLiteral("SELECT * FROM sales"), forwardOnly);
    QList<qint64> progress;
    // The callback gets running row counts, and its last call must report every source row.
    const TCube cube = BuildCube(*source, spec, [&](qint64 rows) { progress << rows; });
    QCOMPARE(cube.SourceRows, 3000);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 3000);

    // Each group of the SQL side, by its keys joined.
    QHash<QString, Expected> expected;
    QSqlQuery q(QSqlDatabase::database(sales.name));
    // With no dimensions, a constant stands in for the keys and GROUP BY is left out, so SQL
    // returns a single total row.
    const QString keys = sqlKeys.isEmpty() ? QStringLiteral("''") : sqlKeys;
    const QString sql = QStringLiteral("SELECT %1, COUNT(*), COUNT(qty), SUM(qty), MIN(qty), MAX(qty), "
                                       "COUNT(amount), SUM(amount), MIN(amount), MAX(amount) FROM sales %2")
                            .arg(keys, sqlKeys.isEmpty() ? QString() : QStringLiteral("GROUP BY ") + sqlKeys);
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    // Key columns are counted by their COALESCE, so each key expression must contain exactly one.
    const int keyCount = sqlKeys.isEmpty() ? 1 : int(sqlKeys.count(QStringLiteral("COALESCE")));
    while (q.next()) {
        QStringList parts;
        for (int k = 0; k < keyCount; ++k) parts << q.value(k).toString();
        Expected e;
        e.rows = q.value(keyCount).toLongLong();
        for (int f = 0; f < 2; ++f) {
            // Columns are the keys, then COUNT(*), then four per fact. With three keys, qty takes
            // 4..7 and amount takes 8..11.
            const int at = keyCount + 1 + f * 4;
            e.count << q.value(at).toLongLong();
            e.sum << q.value(at + 1).toDouble();
            e.min << q.value(at + 2).toDouble();
            e.max << q.value(at + 3).toDouble();
        }
        // Both sides join their key parts with the same separator, so each group compares as one
        // string.
        expected.insert(sqlKeys.isEmpty() ? QString() : parts.join(QChar(0x1f)), e);
    }

    const QList<int> keyDims = cube.KeyDimensions();
    QCOMPARE(cube.CellCount(), expected.size());
    for (qint64 cell = 0; cell < cube.CellCount(); ++cell) {
        QStringList parts;
        // Key(cell)[k] is the member id within the k-th key dimension.
        for (int k = 0; k < keyDims.size(); ++k) parts << keyPart(cube.Dimensions[keyDims[k]], cube.Key(cell)[k]);
        const QString key = sqlKeys.isEmpty() ? QString() : parts.join(QChar(0x1f));
        QVERIFY2(expected.contains(key), qPrintable(key));
        // Taking, not reading, the entry means a cube cell matching the same group twice fails.
        // The final isEmpty check shows every SQL group was met.
        const Expected e = expected.take(key);
        QCOMPARE(cube.Rows(cell), e.rows);
        for (int f = 0; f < 2; ++f) {
            QCOMPARE(cube.Count(cell, f), e.count[f]);
            // With only null values SQL gives null sum, min and max, so only the count is
            // compared.
            if (e.count[f] == 0) continue;
            QVERIFY2(near(cube.Sum(cell, f), e.sum[f]), qPrintable(key));
            // Min and max are exact copies of source values, so they are compared without
            // tolerance.
            QCOMPARE(cube.Min(cell, f), e.min[f]);
            QCOMPARE(cube.Max(cell, f), e.max[f]);
        }
    }
    QVERIFY(expected.isEmpty());
}

void TestCube::members()
{
    // Sixty rows, where rows 0, 17, 34 and 51 have a null region.
    SalesFile sales(60);
    const TCube cube = salesCube(sales);
    const TCubeDimension &region = cube.Dimensions[0];
    QCOMPARE(region.LevelNames, QStringList{"region"});
    // Null first, then by text ignoring case.
    QCOMPARE(region.Members, (QList<QStringList>{{"(null)"}, {"East"}, {"North"}, {"south"}, {"West"}}));
    const TCubeDimension &sold = cube.Dimensions[1];
    QVERIFY(sold.IsDate);
    QCOMPARE(sold.LevelNames, (QStringList{"Year", "Quarter", "Month"}));
    QCOMPARE(sold.Members.first(), (QStringList{"(null)", "(null)", "(null)"}));
    QCOMPARE(sold.Members[1], (QStringList{"2021", "Q1", "January"}));
    // Chronological: every member after the previous one.
    for (int m = 2; m < sold.Members.size(); ++m) {
        const auto &a = sold.Members[m - 1], &b = sold.Members[m];
        // Month names are parsed back with the C locale, matching the labels keyPart reads.
        const int ma = QLocale::c().toDate(a[2], "MMMM").month(), mb = QLocale::c().toDate(b[2], "MMMM").month();
        QVERIFY(a[0].toInt() < b[0].toInt() || (a[0] == b[0] && ma < mb));
        // The quarter must follow from the month. May gives (5-1)/3+1 = 2, so "Q2".
        QCOMPARE(b[1], QStringLiteral("Q%1").arg((mb - 1) / 3 + 1));
    }
}

void TestCube::readsWithoutMovingTheCursor()
{
    SalesFile sales(500);
    auto q = sales.query();
    // The build must leave the cursor where it found it, here three rows in.
    q->MoveBy(3);
    const int row = q->CurrentRow();
    int changes = 0;
    connect(q.get(), &TDataSet::dataSetChanged, this, [&] { ++changes; });
    connect(q.get(), &TDataSet::recordsFetched, this, [&] { ++changes; });
    TCubeSpec spec;
    spec.Dimensions = {{"region", dgRow}};
    const TCube cube = BuildCube(*q, spec);
    QCOMPARE(cube.SourceRows, 500);
    QCOMPARE(q->CurrentRow(), row);
    // Controls were off while reading: at most the one notice at the end.
    QVERIFY(changes <= 1);
}

void TestCube::refusesBadFacts()
{
    SalesFile sales(10);
    auto q = sales.query();
    TCubeSpec spec;
    // It rejects a text field as a fact, a field that does not exist, and a closed dataset.
    spec.Facts = {"region"};
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, BuildCube(*q, spec));
    spec.Facts = {"nosuchfield"};
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, BuildCube(*q, spec));
    q->Close();
    spec.Facts = {"qty"};
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, BuildCube(*q, spec));
}

void TestCube::fileRoundTrip()
{
    SalesFile sales(400);
    const TCube cube = salesCube(sales);
    const QString path = sales.dir.filePath("sales.hcube");
    SaveCubeToFile(cube, path);
    const TCube back = LoadCubeFromFile(path);
    QCOMPARE(back.SourceRows, cube.SourceRows);
    QCOMPARE(back.Facts, cube.Facts);
    QCOMPARE(back.Dimensions.size(), cube.Dimensions.size());
    for (int d = 0; d < cube.Dimensions.size(); ++d) {
        QCOMPARE(back.Dimensions[d].Name, cube.Dimensions[d].Name);
        QCOMPARE(back.Dimensions[d].Group, cube.Dimensions[d].Group);
        QCOMPARE(back.Dimensions[d].IsDate, cube.Dimensions[d].IsDate);
        QCOMPARE(back.Dimensions[d].LevelNames, cube.Dimensions[d].LevelNames);
        QCOMPARE(back.Dimensions[d].Members, cube.Dimensions[d].Members);
    }
    QCOMPARE(back.CellCount(), cube.CellCount());
    // Raw cell arrays are compared whole, so order and values must come back identical.
    QVERIFY(back.KeyData() == cube.KeyData());
    QVERIFY(back.RowData() == cube.RowData());
    QVERIFY(back.CountData() == cube.CountData());
    QVERIFY(back.SumData() == cube.SumData());
    QVERIFY(back.MinData() == cube.MinData());
    QVERIFY(back.MaxData() == cube.MaxData());
}

void TestCube::damagedFiles_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "empty" << "is not a cube file";
    QTest::newRow("foreign") << "foreign" << "is not a cube file";
    QTest::newRow("newer version") << "version" << "has format version 7";
    QTest::newRow("cut short") << "truncate" << "checksum does not match";
    QTest::newRow("one byte changed") << "flip" << "checksum does not match";
    QTest::newRow("huge dimension count") << "dims" << "number of dimensions";
    QTest::newRow("member id out of range") << "member" << "names member";
    QTest::newRow("cells do not fill the file") << "cells" << "the cells do not fill the file";
    QTest::newRow("row counts do not add up") << "rows" << "row counts";
    QTest::newRow("unknown group") << "group" << "unknown group";
}

void TestCube::damagedFiles()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    SalesFile sales(200);
    const TCube cube = salesCube(sales);
    QByteArray bytes = CubeToBytes(cube);
    // Offsets: magic 8, version 4, flags 4, rows 8, dimension count 4, then
    // the first dimension's name (u32 size + "region"), group byte.
    const qsizetype dimCount = 24, firstGroup = 28 + 4 + 6;
    const qsizetype cells = cellCountOffset(bytes, cube);
    if (damage == "empty") bytes.clear();
    else if (damage == "foreign") bytes = "PK\x03\x04 not a cube at all";
    else if (damage == "version") {
        // The checksum is left stale, so the test expects the version check to report before the
        // checksum check.
        qToLittleEndian(quint32(7), bytes.data() + 8);
    } else if (damage == "truncate") bytes.chop(bytes.size() / 3);
    else if (damage == "flip") bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    else if (damage == "dims") bytes = withChecksum((qToLittleEndian(quint32(0x7FFFFFFF), bytes.data() + dimCount), bytes));
    else if (damage == "group") bytes = withChecksum((bytes[firstGroup] = 9, bytes));
    else if (damage == "member") bytes = withChecksum((qToLittleEndian(quint32(99999), bytes.data() + cells + 8), bytes));
    else if (damage == "cells") bytes = withChecksum((qToLittleEndian(quint64(1) << 60, bytes.data() + cells), bytes));
    else if (damage == "rows") {
        // The row counts follow all cells' key ids.
        const qsizetype rows = cells + 8 + qsizetype(cube.CellCount()) * cube.KeySize() * 4;
        bytes = withChecksum((qToLittleEndian(qint64(-5), bytes.data() + rows), bytes));
    }
    try {
        // Every damage must end in ECubeFileError whose message names the file given here.
        CubeFromBytes(bytes, "x.hcube");
        QFAIL("no error");
    } catch (const ECubeFileError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains("x.hcube"), qPrintable(e.message()));
    }
}

void TestCube::fuzzedFiles()
{
    SalesFile sales(150);
    const QByteArray good = CubeToBytes(salesCube(sales));
    // A fixed seed makes every run try the same damaged files.
    QRandomGenerator random(20);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        // Rounds rotate among truncation, byte changes under a stale CRC, and byte changes with
        // the CRC recomputed so the structure checks meet them.
        const int kind = round % 3;
        if (kind == 0) {
            bytes.truncate(random.bounded(int(bytes.size())));
        } else {
            const int flips = 1 + random.bounded(4);
            for (int i = 0; i < flips; ++i) {
                // Mostly the header and member table, where the counts are.
                const int limit = random.bounded(2) ? qMin(int(bytes.size()) - 4, 600) : int(bytes.size()) - 4;
                const int at = random.bounded(limit);
                // Either a random byte replaces the old one or a single bit of it flips.
                bytes[at] = char(random.bounded(2) ? random.bounded(256) : (bytes[at] ^ (1 << random.bounded(8))));
            }
            if (kind == 2) bytes = withChecksum(bytes);
        }
        try {
            const TCube cube = CubeFromBytes(bytes, "fuzz.hcube");
            // What passes must hold together.
            QVERIFY(cube.KeyData().size() == size_t(cube.CellCount()) * size_t(cube.KeySize()));
        } catch (const ECubeFileError &) {
            ++refused;
        }
    }
    // Most damage must be refused. Changes that pass are allowed only if the cube holds together.
    QVERIFY(refused > 2000);
}

void TestCube::buildCubeFile()
{
    SalesFile sales(300);
    // The recorder collects message boxes until it is unset at the end.
    RecordingMessages messages;
    UiServices::setMessages(&messages);
    auto q = sales.query();
    TOlapFile definition;
    definition.SetDataset(q.get());
    definition.VerticalDimensions()->Add()->SetFieldName("region");
    definition.HorizontalDimensions()->Add()->SetFieldName("product");
    definition.Facts()->Add()->SetFieldName("qty");
    definition.Facts()->Add()->SetFieldName("sold"); // a date fact: a dimension of no group
    const QString path = sales.dir.filePath("out.hcube");
    definition.SetDestinationFile(path);
    QList<qint64> progress;
    // It returns 0 on success, 2 when the build fails and 3 when the dataset is inactive, as
    // checked below.
    QCOMPARE(BuildCubeFile(&definition, [&](QObject *, qint64 rows) { progress << rows; }), 0);
    QCOMPARE(progress.last(), 300);
    const TCube cube = LoadCubeFromFile(path);
    QCOMPARE(cube.Facts, QStringList{"qty"});
    QCOMPARE(cube.Dimensions.size(), 3);
    // Horizontal dimensions come first as column dimensions, vertical ones after as row
    // dimensions.
    QCOMPARE(cube.Dimensions[0].Group, dgCol);
    QCOMPARE(cube.Dimensions[1].Group, dgRow);
    QCOMPARE(cube.Dimensions[2].Name, QStringLiteral("sold"));
    QCOMPARE(cube.Dimensions[2].Group, dgNone);
    // Only region and product form keys. The ungrouped date dimension adds none.
    QCOMPARE(cube.KeySize(), 2);

    // A failing build reports and leaves the old file as it was.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    definition.VerticalDimensions()->Add()->SetFieldName("missing");
    QCOMPARE(BuildCubeFile(&definition, {}), 2);
    QCOMPARE(messages.boxes.size(), 1);
    QVERIFY(messages.boxes[0].text.contains("missing"));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    // Hidden files are counted too, so a leftover temporary file would also fail this.
    QCOMPARE(QDir(sales.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // the database and the cube

    // Removing the missing field restores a valid definition, so the next failure comes only from
    // the destination folder.
    definition.VerticalDimensions()->Delete(1);
    definition.SetDestinationFile(sales.dir.filePath("no/such/folder/x.hcube"));
    QCOMPARE(BuildCubeFile(&definition, {}), 2);
    definition.SetDataset(nullptr);
    QCOMPARE(BuildCubeFile(&definition, {}), 3);
    QCOMPARE(messages.boxes.last().text, QStringLiteral("Dataset is not active."));
    UiServices::setMessages(nullptr);
}

void TestCube::definitionStream()
{
    TOlapFile file;
    TDimension *d = file.HorizontalDimensions()->Add();
    d->SetFieldName("sold");
    d->SetModifiers(dmYear | dmMonth);
    d->SetDisplayName("Sold on");
    TDimension *f = file.Facts()->Add();
    f->SetFieldName("qty");
    f->SetFactOperator(foAverage);
    file.SetDestinationFile("/tmp/a.hcube");
    TStringList lines;
    // The stream writes modifiers as a set and the operator as its name. It must not write Hidden,
    // which was left unset.
    QVERIFY(ComponentToStrings(&file, &lines));
    const QString text = lines.Text();
    QVERIFY2(text.contains("Modifiers = [dmYear, dmMonth]"), qPrintable(text));
    QVERIFY2(text.contains("FactOperator = foAverage"), qPrintable(text));
    QVERIFY2(!text.contains("Hidden"), qPrintable(text));
    TOlapFile back;
    QVERIFY(StringsToComponent(&back, &lines));
    QCOMPARE(back.HorizontalDimensions()->Count(), 1);
    QCOMPARE(back.HorizontalDimensions()->Items(0)->Modifiers(), dmYear | dmMonth);
    QCOMPARE(back.HorizontalDimensions()->Items(0)->DisplayName(), QStringLiteral("Sold on"));
    QCOMPARE(back.Facts()->Items(0)->FactOperator(), foAverage);
    QCOMPARE(back.DestinationFile(), QStringLiteral("/tmp/a.hcube"));
    // The lookup is expected to ignore case: "QTY" finds the "qty" fact.
    QVERIFY(back.Facts()->FindDimension("QTY"));
}

QTEST_MAIN(TestCube)
#include "tst_cube.moc"
