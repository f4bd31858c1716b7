// The text-file dataset over real files: opening, reading, the filter,
// editing and saving, searching, sorting, bookmarks, and hostile files.
#include <QTemporaryDir>
#include <QtTest>

#include "AtomicFile.h"
#include "FormatSettings.h"
#include "TestSupport.h"
#include "qvTxtDataset.h"

namespace {
// One field of a table to build: its name, its text type and its size. setFields narrows the size
// to quint16.
struct FieldSpec {
    const char *name;
    TTxtDataType type;
    int size;
};

// Builds a TTxtFields list in the order of specs and passes its address to SetTxtFields. The tests
// read and write columns in this order.
void setFields(TqvTxtDataset &ds, const QList<FieldSpec> &specs)
{
    TTxtFields fields;
    for (const FieldSpec &s : specs) {
        TTxtField *f = fields.Add();
        f->SetFieldName(QString::fromLatin1(s.name));
        f->SetDataType(s.type);
        f->SetSize(quint16(s.size));
    }
    ds.SetTxtFields(&fields);
}

// Returns the whole file, or the marker "<missing>" when the file cannot be opened. A test
// expecting a file's bytes then fails visibly, instead of matching an empty file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Walks from First to Eof and collects each Id, so the cursor is left at Eof. With a filter
// active, only the records the filter shows are collected.
QList<int> ids(TqvTxtDataset &ds)
{
    QList<int> list;
    for (ds.First(); !ds.Eof(); ds.Next()) list << ds.FieldByName("Id")->AsInteger();
    return list;
}

// The header line as the saved people files are expected to begin, with the CRLF ending that saved
// lines carry.
const QByteArray kPeopleHeader = "Id;Name;City;Qty;Price;Born;Active\r\n";
} // namespace

// Each test works on its own dataset and on copies of fixtures inside m_dir. The shared fixtures
// are never written.
class TestTxtDataset : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A copy of a fixture in the temporary folder, so the test may write it.
    QString copyFixture(const QString &name)
    {
        // QFile::copy does not overwrite an existing file, so any copy left by an earlier test is
        // removed first.
        const QString target = m_dir.filePath(name);
        QFile::remove(target);
        if (!QFile::copy(testsupport::fixturePath("text/" + name), target)) qFatal("cannot copy fixture");
        // Makes the copy writable by its owner, whatever permissions the fixture itself carries.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    // The people table: ';'-delimited with a header, numbers written with
    // ',' as decimal and '.' as thousand separator.
    void setupPeople(TqvTxtDataset &ds, const QString &path)
    {
        ds.SetName("People");
        ds.SetFileName(path);
        setFields(ds, {{"Id", tdtInteger, 4},
                       {"Name", tdtString, 10},
                       {"City", tdtString, 10},
                       {"Qty", tdtInteger, 4},
                       {"Price", tdtFloat, 10},
                       {"Born", tdtDate, 10},
                       {"Active", tdtBool, 1}});
        // With these separators a stored "1.003,00" reads as 1003.0, and a posted 1234.5 is
        // written as "1234,50".
        ds.SetDelimiter(QLatin1Char(';'));
        ds.SetOptions(tfoHeader);
        ds.SetDecimalSeparator(QLatin1Char(','));
        ds.SetThousandSeparator(QLatin1Char('.'));
    }

private slots:
    // Runs before every test function. The invariant format settings keep parsing and formatting
    // independent of the machine's locale.
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    // An unknown type value, here 42, throws ETxtException with a message naming that value.
    void mapsDataTypesToFieldTypes()
    {
        QCOMPARE(TxtTypeToFieldType(tdtString), ftString);
        QCOMPARE(TxtTypeToFieldType(tdtCurrency), ftCurrency);
        QCOMPARE(TxtTypeToFieldType(tdtWideString), ftWideString);
        try {
            TxtTypeToFieldType(TTxtDataType(42));
            QFAIL("converted");
        } catch (const ETxtException &e) {
            QCOMPARE(e.message(), QString("Can not convert 42 into TFieldType."));
        }
    }

    // Reads the four records of the people fixture through the typed fields, then checks that a
    // reopen rereads the file.
    void opensAndReadsTypedValues()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.Open();
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(ds.Header(), QString("Id;Name;City;Qty;Price;Born;Active"));
        QCOMPARE(ds.FieldByName("Name")->DataType(), ftString);
        QCOMPARE(ds.FieldByName("Name")->Size(), 10);
        QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Smith"));
        // The stored "2,50" is read with ',' as the decimal separator.
        QCOMPARE(ds.FieldByName("Price")->AsFloat(), 2.5);
        QCOMPARE(ds.FieldByName("Born")->Value(), QVariant(QDate(1990, 1, 1)));
        QCOMPARE(ds.FieldByName("Active")->AsBoolean(), true);
        ds.Next();
        QCOMPARE(ds.FieldByName("Price")->AsFloat(), 1003.0); // thousand separator removed
        ds.Next();
        // The third record has empty Qty and Born texts, and both read as null rather than zero or
        // a default date.
        QVERIFY(ds.FieldByName("Qty")->IsNull());
        QVERIFY(ds.FieldByName("Born")->IsNull());
        // RecNo counts from 1: after two Next calls from the first record it is 3.
        QCOMPARE(ds.RecNo(), 3);

        // Opening again reads the file again, and sets its header aside again.
        ds.Close();
        // Appends a fifth record while the dataset is closed, so the later count of 5 proves that
        // Open reads the file again.
        QFile f(ds.FileName());
        QVERIFY(f.open(QIODevice::Append));
        f.write("5;Green;Oslo;1;1,00;;F\r\n");
        f.close();
        ds.Open();
        QCOMPARE(ds.RecordCount(), 5);
        QCOMPARE(ds.Header(), QString("Id;Name;City;Qty;Price;Born;Active"));
    }

    // A file holding only a header opens as an empty table positioned at Eof. A path that does not
    // exist makes Open throw and leaves the dataset inactive.
    void opensHeaderOnlyAndRefusesMissingFiles()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("header_only.csv"));
        ds.Open();
        QCOMPARE(ds.RecordCount(), 0);
        QVERIFY(ds.Eof());
        ds.Close();

        const QString missing = m_dir.filePath("missing.csv");
        ds.SetFileName(missing);
        try {
            ds.Open();
            QFAIL("opened");
        } catch (const ETxtException &e) {
            // The message quotes the full path that was looked for.
            QCOMPARE(e.message(), "TqvTxtDataset.InternalOpen: File : \"" + missing + "\" doesn't exists.");
        }
        QVERIFY(!ds.Active());
    }

    // A character-zero delimiter or decimal separator is refused at Open, and after each refusal
    // the dataset stays inactive.
    void refusesTablesThatWouldLoseText()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.SetDelimiter(QChar(0));
        QVERIFY_THROWS_EXCEPTION(ETxtException, ds.Open());
        QVERIFY(!ds.Active());
        ds.SetDelimiter(QLatin1Char(';'));
        ds.SetDecimalSeparator(QChar(0));
        QVERIFY_THROWS_EXCEPTION(ETxtException, ds.Open());
        QVERIFY(!ds.Active());
    }

    // The first line keeps its ';' and ',' as plain text on save. The edited line is written back
    // whole, with a CRLF ending.
    void oneFieldTableNeedsNoDelimiter()
    {
        // A list of lines: no delimiter, every line is the field's text.
        const QString path = m_dir.filePath("list.txt");
        writeFileAtomically(path, "a;b, c\r\nsecond\r\n");
        TqvTxtDataset ds;
        ds.SetFileName(path);
        setFields(ds, {{"Line", tdtString, 20}});
        ds.Open();
        QCOMPARE(ds.FieldByName("Line")->AsString(), QString("a;b, c"));
        ds.Last();
        ds.Edit();
        ds.FieldByName("Line")->SetAsString("changed, too");
        ds.Post();
        ds.SaveTable();
        QCOMPARE(readBytes(path), QByteArray("a;b, c\r\nchanged, too\r\n"));
    }

    // Posts changes to the second record and checks both the in-memory line and the saved file.
    void editsAndSaves()
    {
        const QString path = copyFixture("people.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.Open();
        ds.Next();
        ds.Edit();
        ds.FieldByName("Qty")->SetAsInteger(7);
        // An edited value reads back from the field before Post.
        QCOMPARE(ds.FieldByName("Qty")->AsInteger(), 7); // before the post
        ds.FieldByName("Price")->SetAsFloat(1234.5);
        ds.Post();
        // Line takes a 0-based index. The new price 1234.5 is written with two decimals and ',' as
        // decimal: "1234,50", with no thousand separator.
        QCOMPARE(ds.Line(1), QString("2;Jones;Rome;7;1234,50;15.06.2001;F"));
        QVERIFY(ds.Changed());
        ds.SaveTable();
        QVERIFY(!ds.Changed());
        // Saving twice must give the same bytes as saving once. The untouched lines keep their
        // original text, "1.003,00" included.
        ds.SaveTable(); // the header is written once, however often the table is saved
        QCOMPARE(readBytes(path), kPeopleHeader + "1;Smith;Paris;1;2,50;01.01.1990;T\r\n"
                                                  "2;Jones;Rome;7;1234,50;15.06.2001;F\r\n"
                                                  "3;Smythe;London;;1,50;;T\r\n"
                                                  "4;Brown;Paris;3;10,00;05.03.2021;F\r\n");
    }

    // Insert is called with the cursor on the second record, yet the new line becomes the fifth.
    void insertsAtTheEndOfTheFile()
    {
        const QString path = copyFixture("people.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.Open();
        ds.Next(); // in the middle of the grid
        ds.Insert();
        ds.FieldByName("Id")->SetAsInteger(9);
        ds.FieldByName("Name")->SetAsString("New");
        ds.FieldByName("Born")->SetValue(QDate(2020, 2, 29));
        ds.Post();
        QCOMPARE(ds.LineCount(), 5);
        // Unset fields leave nothing between their delimiters. The date goes out in the dd.mm.yyyy
        // form that the fixture's dates use.
        QCOMPARE(ds.Line(4), QString("9;New;;;;29.02.2020;"));
        ds.SaveTable();
        ds.Close();
        ds.Open();
        QCOMPARE(ids(ds), QList<int>({1, 2, 3, 4, 9}));
    }

    // With AutoSave the file is written at Close; Delete alone leaves the copy byte for byte equal
    // to the fixture.
    void deletesAndSavesAtCloseWithAutoSave()
    {
        const QString path = copyFixture("people.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.SetAutoSave(true);
        ds.Open();
        ds.Delete();
        QCOMPARE(readBytes(path), readBytes(testsupport::fixturePath("text/people.csv"))); // not yet
        ds.Close();
        QCOMPARE(readBytes(path), kPeopleHeader + "2;Jones;Rome;2;1.003,00;15.06.2001;F\r\n"
                                                  "3;Smythe;London;;1,50;;T\r\n"
                                                  "4;Brown;Paris;3;10,00;05.03.2021;F\r\n");
    }

    // Read-only wins over AutoSave and save-after-post. Edit and clearing read-only throw while
    // the dataset is open. SaveTable writes nothing, since the removed file is still absent after
    // Close.
    void readOnlyNeverWrites()
    {
        const QString path = copyFixture("people.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.SetReadOnly(true);
        ds.SetAutoSave(true);
        ds.SetOptions(tfoHeader | tfoSaveTableAfterPost);
        ds.Open();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Edit());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetReadOnly(false));
        QFile::remove(path);
        ds.SaveTable();
        try {
            ds.Sort({"Name"}, false);
            QFAIL("sorted");
        } catch (const ETxtException &e) {
            QCOMPARE(e.message(), QString("Dataset must be opened for read/write to perform sort."));
        }
        ds.Close();
        QVERIFY(!QFile::exists(path));
    }

    // tfoSaveTableAfterPost writes the file during Post, so Changed is already false afterwards.
    void savesAfterEveryPostOnRequest()
    {
        const QString path = copyFixture("people.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.SetOptions(tfoHeader | tfoSaveTableAfterPost);
        ds.Open();
        ds.Edit();
        ds.FieldByName("City")->SetAsString("Lyon");
        ds.Post();
        QVERIFY(readBytes(path).contains("1;Smith;Lyon;1;2,50;01.01.1990;T\r\n"));
        QVERIFY(!ds.Changed());
    }

    // FileName is pointed at a folder that does not exist, so the save inside Post fails with
    // EFileError.
    void aFailedSaveRefusesThePost()
    {
        const QString path = copyFixture("people.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.SetOptions(tfoHeader | tfoSaveTableAfterPost);
        ds.Open();
        ds.SetFileName(m_dir.filePath("no/such/folder/people.csv"));
        ds.Edit();
        ds.FieldByName("City")->SetAsString("Lyon");
        QVERIFY_THROWS_EXCEPTION(EFileError, ds.Post());
        // After the failed post the record is still being edited, its stored line is untouched,
        // and Changed stays false.
        QCOMPARE(ds.State(), dsEdit);
        QCOMPARE(ds.Line(0), QString("1;Smith;Paris;1;2,50;01.01.1990;T"));
        QVERIFY(!ds.Changed());
        ds.Cancel();
        ds.Append();
        ds.FieldByName("Id")->SetAsInteger(5);
        // A failed post of an appended record adds no line. After Cancel the four original records
        // remain.
        QVERIFY_THROWS_EXCEPTION(EFileError, ds.Post());
        QCOMPARE(ds.LineCount(), 4);
        ds.Cancel();
        QCOMPARE(ids(ds), QList<int>({1, 2, 3, 4}));
    }

    // Each row posts a value whose text would break the line or be cut. A line break, or the
    // delimiter outside CSV format, would split the record.
    void refusesValuesThatBreakTheLineAtPost_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QString>("boolTrue");
        QTest::newRow("line break") << "Name" << QVariant("two\nlines") << "" << "";
        QTest::newRow("delimiter") << "City" << QVariant("a;b") << "" << "";
        // Cut to the field's size these would read back as other values.
        QTest::newRow("date wider than its field") << "Born" << QVariant(QDate(2020, 10, 15)) << "dd. mm. yyyy" << "";
        QTest::newRow("Boolean wider than its field") << "Active" << QVariant(true) << "" << "Yes";
    }
    void refusesValuesThatBreakTheLineAtPost()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, dateFormat);
        QFETCH(QString, boolTrue);
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        if (!dateFormat.isEmpty()) ds.SetDateFormat(dateFormat);
        if (!boolTrue.isEmpty()) ds.SetBoolTrue(boolTrue);
        ds.Open();
        ds.Edit();
        ds.FieldByName(field)->SetValue(value);
        try {
            ds.Post();
            QFAIL("posted");
        } catch (const ETxtException &e) {
            QVERIFY2(e.message().startsWith("Field " + field + ": "), qPrintable(e.message()));
        }
        QCOMPARE(ds.State(), dsEdit);
        QCOMPARE(ds.Line(0), QString("1;Smith;Paris;1;2,50;01.01.1990;T"));
        ds.FieldByName(field)->Clear();
        ds.Post();
        QCOMPARE(ds.LineCount(), 4);
    }

    // In the delimited layout a number is read and written whole, however
    // small its field's size (a size taken from a sample of small numbers);
    // only the fixed-width layout, where the width is the format, refuses it.
    void numbersOfTheDelimitedLayoutStayWhole_data()
    {
        // Both fields have size 1, yet values of up to seven digits are read and written without
        // being cut or refused.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QString>("line");
        QTest::newRow("integer") << int(tdtInteger) << "25" << QVariant(25) << QVariant(1234567) << "2;1234567";
        // Floats and currency are written with two decimals and no thousand separator, even though
        // ',' is set as one: 1234567.5 becomes "1234567.50".
        QTest::newRow("float") << int(tdtFloat) << "2.5" << QVariant(2.5) << QVariant(1234567.5) << "2;1234567.50";
        QTest::newRow("currency") << int(tdtCurrency) << "12.25" << QVariant(12.25) << QVariant(1234567.5)
                                  << "2;1234567.50";
    }
    void numbersOfTheDelimitedLayoutStayWhole()
    {
        QFETCH(int, type);
        QFETCH(QString, stored);
        QFETCH(QVariant, read);
        QFETCH(QVariant, written);
        QFETCH(QString, line);
        TqvTxtDataset ds;
        // In-memory table: LoadFormStrings supplies the lines, and with tfoHeader the first string
        // is taken as the header.
        ds.SetIsMemory(true);
        ds.SetOptions(tfoHeader);
        ds.SetDelimiter(QLatin1Char(';'));
        ds.SetDecimalSeparator(QLatin1Char('.'));
        ds.SetThousandSeparator(QLatin1Char(','));
        setFields(ds, {{"Id", tdtInteger, 1}, {"N", TTxtDataType(type), 1}});
        ds.LoadFormStrings({"Id;N", "1;" + stored});
        ds.Open();
        QCOMPARE(ds.FieldByName("N")->Value().toDouble(), read.toDouble());
        ds.Append();
        ds.FieldByName("Id")->SetAsInteger(2);
        ds.FieldByName("N")->SetValue(written);
        ds.Post();
        QCOMPARE(ds.Line(1), line);
        // Moving away and back makes the check read the posted record anew, not the values just
        // assigned.
        ds.First();
        ds.Last();
        QCOMPARE(ds.FieldByName("N")->Value().toDouble(), written.toDouble());
    }

    // Emptying the table while a record is edited cancels the edit, so no
    // post reaches for a line that is gone.
    void emptyTableCancelsTheEdit()
    {
        // After EmptyTable there is no edit left to post, so Post throws EDatabaseError. A fresh
        // Append then becomes the only line.
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.Open();
        ds.Last();
        ds.Edit();
        ds.FieldByName("Name")->SetAsString("Gone");
        ds.EmptyTable();
        QCOMPARE(ds.State(), dsBrowse);
        QCOMPARE(ds.LineCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Post());
        ds.Append();
        ds.FieldByName("Id")->SetAsInteger(9);
        ds.Post();
        QCOMPARE(ds.LineCount(), 1);
        // Only Id was set, so six empty fields follow it.
        QCOMPARE(ds.Line(0), QString("9;;;;;;"));
    }

    // The values read straight from the bytes are the values the fields
    // read, wherever that way is taken at all.
    void fastValuesAgreeWithFields_data()
    {
        // Fields are Id size 6, Name size 8, Price size 8, with ';' delimiter and ',' decimal. A
        // row is fast only when no field declines the fast way.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<bool>("fast"); // whether every field takes the fast way
        QTest::newRow("plain") << QByteArray("12;Ann;1,50") << false << true;
        QTest::newRow("signs and blanks") << QByteArray(" -7 ; Bo ; -0,25 ") << false << true;
        QTest::newRow("missing fields") << QByteArray("3") << false << true;
        QTest::newRow("empty fields") << QByteArray(";;") << false << true;
        // "1234567" has 7 digits against size 6, and the 12-letter name exceeds size 8, so at
        // least one field declines.
        QTest::newRow("too wide") << QByteArray("1234567;abcdefghijkl;1,5") << false << false;
        QTest::newRow("thousands") << QByteArray("1;x;1.234,5") << false << false;
        QTest::newRow("not a number") << QByteArray("1x;y;z") << false << false;
        QTest::newRow("quoted") << QByteArray("1;\"a;b\";2,5") << true << false;
        // A name with non-ASCII bytes declines.
        QTest::newRow("non-ASCII") << QByteArray("1;M\xc3\xbcller;2") << false << false;
        QTest::newRow("hex") << QByteArray("$1F;x;1") << false << false;
    }
    // For each of the three fields of record 0, FastFieldValue either declines by returning false
    // or yields a value that matches the field.
    void fastValuesAgreeWithFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, csv);
        QFETCH(bool, fast);
        const QString path = m_dir.filePath("fast.csv");
        writeFileAtomically(path, line + "\r\n");
        TqvTxtDataset ds;
        ds.SetFileName(path);
        setFields(ds, {{"Id", tdtInteger, 6}, {"Name", tdtString, 8}, {"Price", tdtFloat, 8}});
        ds.SetDelimiter(QLatin1Char(';'));
        ds.SetCsvFormat(csv);
        ds.SetDecimalSeparator(QLatin1Char(','));
        ds.SetThousandSeparator(QLatin1Char('.'));
        ds.Open();
        bool allFast = true;
        for (int f = 0; f < 3; ++f) {
            TqvTxtDataset::FastValue v;
            if (!ds.FastFieldValue(0, f, v)) {
                allFast = false;
                continue;
            }
            const TField *field = ds.Fields()[f];
            QVariant got;
            // A kind other than the three tested leaves got invalid, which must coincide with the
            // field being null.
            if (v.kind == TqvTxtDataset::FastValue::Integer) got = v.integer;
            else if (v.kind == TqvTxtDataset::FastValue::Real) got = v.real;
            else if (v.kind == TqvTxtDataset::FastValue::Text) got = QString::fromUtf8(v.text);
            QCOMPARE(got.isValid(), !field->IsNull());
            if (got.isValid()) QCOMPARE(got.toString(), field->Value().toString());
        }
        // Compares the row's expectation with whether every field took the fast way.
        QCOMPARE(allFast, fast);
    }

    // empty.csv has no lines at all. With tfoHeader the saved file begins with the field names
    // joined by the delimiter, and the five fields not given to AppendRecord are left empty.
    void writesTheFieldNamesForAFileWithoutHeader()
    {
        const QString path = copyFixture("empty.csv");
        TqvTxtDataset ds;
        setupPeople(ds, path);
        ds.SetAutoSave(true);
        ds.Open();
        ds.AppendRecord({1, "Ann"});
        ds.Close();
        QCOMPARE(readBytes(path), kPeopleHeader + "1;Ann;;;;;\r\n");
        ds.Open();
        QCOMPARE(ids(ds), QList<int>({1}));
    }

    // SetFilter alone changes nothing until SetFiltered(true). Even then RecordCount and RecNo
    // still count every line.
    void filtersWithoutChangingCountsOrNumbers()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.Open();
        ds.SetFilter("City = 'Paris'");
        QCOMPARE(ids(ds), QList<int>({1, 2, 3, 4})); // not filtered yet
        ds.SetFiltered(true);
        QCOMPARE(ids(ds), QList<int>({1, 4}));
        QCOMPARE(ds.RecordCount(), 4);
        ds.Last();
        // Record 4 is a Paris record, so Last lands on it with RecNo 4.
        QCOMPARE(ds.RecNo(), 4);
        // Records 2 and 3 are Rome and London, so a move to record 2 lands on record 4.
        ds.SetRecNo(2); // line 2 is hidden: the next visible line
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 4);
        // Prices are 2.5, 1003, 1.5 and 10, so "Price > 2" keeps Ids 1, 2 and 4. The NULL test
        // would also drop record 3, whose Qty is empty.
        ds.SetFilter("Price > 2 AND NOT Qty = NULL");
        QCOMPARE(ids(ds), QList<int>({1, 2, 4}));
        ds.SetFilterOptions(foCaseInsensitive);
        // With foCaseInsensitive, the field name "name" and the pattern 'sm*' match Smith and
        // Smythe.
        ds.SetFilter("name = 'sm*'");
        QCOMPARE(ids(ds), QList<int>({1, 3}));
        // An unterminated quote in the filter text throws.
        QVERIFY_THROWS_EXCEPTION(Exception, ds.SetFilter("Name = 'open"));
        ds.SetFilter("Name = 'Brown'");
        QCOMPARE(ids(ds), QList<int>({4}));
        ds.Close();
        // The filter set before Close still applies after Open.
        ds.Open(); // the filter is compiled again for the new fields
        QCOMPARE(ids(ds), QList<int>({4}));
    }

    // Locate and LocateNext move the cursor to the match. Lookup returns the result fields and
    // leaves the cursor where it was.
    void searches()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.Open();
        QVERIFY(ds.Locate("Name", "Sm", loPartialKey));
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 1);
        // LocateNext starts with the current record, so it stays on Id 1. After Next it starts at
        // record 2 and finds Smythe.
        QVERIFY(ds.LocateNext("Name", "Sm", loPartialKey)); // the current record matches
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 1);
        ds.Next();
        QVERIFY(ds.LocateNext("Name", "Sm", loPartialKey));
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 3);
        QVERIFY(ds.Locate("name", "JONES", loCaseInsensitive));
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 2);
        // Several key fields are joined with ';' and matched against a list with one value for
        // each field.
        QVERIFY(ds.Locate("City;Qty", QVariantList{"Paris", 3}));
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 4);
        QVERIFY(ds.Locate("Price", 10.0)); // values compared as text in the user's formats
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 4);
        QVERIFY(!ds.Locate("Name", "Nobody"));
        // A failed Locate leaves the cursor at Eof, and an unknown field name throws
        // EDatabaseError.
        QVERIFY(ds.Eof());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Locate("Nope", 1));

        ds.First();
        ds.Next();
        QCOMPARE(ds.Lookup("Name", "Brown", "City"), QVariant("Paris"));
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 2);
        // A Lookup that finds nothing returns null and does not move the cursor.
        QVERIFY(varIsNull(ds.Lookup("Name", "Nobody", "City")));
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 2);
        // Two result fields give a list with one value per field.
        QCOMPARE(ds.Lookup("Id", 3, "Name;City"), QVariant(QVariantList{"Smythe", "London"}));
    }

    void sorts_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("desc");
        QTest::addColumn<QList<int>>("expected");
        // Qty values are 1, 2, empty and 3, so ascending puts the empty Id 3 first: 3, 1, 2, 4.
        QTest::newRow("integer, empty first") << QStringList{"Qty"} << false << QList<int>{3, 1, 2, 4};
        QTest::newRow("integer descending") << QStringList{"Qty"} << true << QList<int>{4, 2, 1, 3};
        QTest::newRow("text") << QStringList{"Name"} << false << QList<int>{4, 2, 1, 3};
        // Compared as numbers, 1.5, 2.5, 10 and 1003 give 3, 1, 4, 2.
        QTest::newRow("float, not text") << QStringList{"Price"} << false << QList<int>{3, 1, 4, 2};
        // Born descending gives 2021, 2001, 1990, then the empty date of Id 3 last.
        QTest::newRow("date") << QStringList{"Born"} << true << QList<int>{4, 2, 1, 3};
        // City descending gives Rome, Paris, London. Within Paris, Id descending gives 4 before 1,
        // so the order is 2, 4, 1, 3.
        QTest::newRow("two keys") << QStringList{"City", "Id"} << true << QList<int>{2, 4, 1, 3};
    }
    void sorts()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, desc);
        QFETCH(QList<int>, expected);
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.Open();
        ds.Last();
        ds.Sort(fields, desc);
        // The cursor was on the last record before Sort, and after the sort it is on record 1.
        QCOMPARE(ds.RecNo(), 1);
        QCOMPARE(ids(ds), expected);
        // Sorting alone does not mark the table changed.
        QVERIFY(!ds.Changed());
        // Lines move as they are.
        QVERIFY(ds.Line(expected.indexOf(2)) == "2;Jones;Rome;2;1.003,00;15.06.2001;F");
    }

    void bookmarks()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.Open();
        // MoveBy(2) from the first record reaches the third, Id 3, where the bookmark is taken.
        ds.MoveBy(2);
        const TBookmark bm = ds.GetBookmark();
        ds.First();
        ds.GotoBookmark(bm);
        QCOMPARE(ds.FieldByName("Id")->AsInteger(), 3);
        // After the bookmarked record is deleted, GotoBookmark throws ETxtException, and the
        // message names the bookmark.
        ds.Delete();
        try {
            ds.GotoBookmark(bm);
            QFAIL("went to a deleted record");
        } catch (const ETxtException &e) {
            QCOMPARE(e.message(), QString("Bookmark 2 not found"));
        }
    }

    // CSV format with ',' delimiter over ragged lines. Null fields are shown as "-" so that empty
    // and missing can be told apart in the joined rows.
    void readsEveryLineOfAHostileFile()
    {
        TqvTxtDataset ds;
        ds.SetFileName(copyFixture("ragged.csv"));
        setFields(ds, {{"Id", tdtInteger, 4}, {"B", tdtString, 5}, {"C", tdtString, 5}});
        ds.SetDelimiter(QLatin1Char(','));
        ds.SetCsvFormat(true);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 5);
        QStringList rows;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList values;
            for (TField *f : ds.Fields()) values << (f->IsNull() ? "-" : f->AsString());
            rows << values.join('|');
        }
        // Too few fields stay empty, extra tokens are ignored, an unterminated
        // quote runs to the end of its line.
        QCOMPARE(rows, QStringList({"1|a|x", "2|-|-", "3|b|y", "-|-|-", "-|-|-"}));
    }

    // A character zero in the file makes Open throw and leaves the dataset inactive.
    void refusesAFileWithACharacterZero()
    {
        TqvTxtDataset ds;
        ds.SetFileName(copyFixture("nul_inside.txt"));
        setFields(ds, {{"A", tdtString, 5}});
        ds.SetDelimiter(QLatin1Char(','));
        QVERIFY_THROWS_EXCEPTION(ETxtException, ds.Open());
        QVERIFY(!ds.Active());
    }

    // One file starts with a UTF-8 signature and the other holds bytes of another code page. After
    // one edit, only the first record's line changes.
    void keepsEncodingAndUntouchedLines_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("utf-8 with signature")
            << "utf8_bom.csv" << QByteArray("\xef\xbb\xbfName;City\r\nM\xc3\xbcller;Bern\r\n\"Smith; Jr.\";Paris\r\n");
        QTest::newRow("bytes of another code page") << "latin1.txt" << QByteArray("caf\xe9,1;Bern\r\nna\xefve,2\r\n");
    }
    void keepsEncodingAndUntouchedLines()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, expected);
        const QString path = copyFixture(fixture);
        TqvTxtDataset ds;
        ds.SetFileName(path);
        setFields(ds, {{"Name", tdtString, 20}, {"City", tdtString, 20}});
        ds.SetDelimiter(QLatin1Char(';'));
        ds.SetCsvFormat(true);
        // Only the .csv fixture has a header line.
        ds.SetOptions(fixture.endsWith(".csv") ? TTxtFileOptions(tfoHeader) : TTxtFileOptions());
        ds.Open();
        ds.Edit();
        ds.FieldByName("City")->SetAsString("Bern");
        ds.Post();
        ds.SaveTable();
        QCOMPARE(readBytes(path), expected);
    }

    // Fixed widths 6, 3 and 5, with no delimiter. Text values are padded on the right and numbers
    // are aligned to the right of their width.
    void fixedWidthTable()
    {
        const QString path = copyFixture("fixed_people.txt");
        TqvTxtDataset ds;
        ds.SetFileName(path);
        ds.SetFileType(tftFixed);
        setFields(ds, {{"Name", tdtString, 6}, {"Qty", tdtInteger, 3}, {"Price", tdtFloat, 5}});
        ds.Open();
        QCOMPARE(ds.FieldByName("Name")->AsString(), QString("Smith"));
        ds.Last();
        QVERIFY(ds.FieldByName("Qty")->IsNull());
        QCOMPARE(ds.FieldByName("Price")->AsFloat(), 0.75);
        ds.Prior();
        ds.Edit();
        ds.FieldByName("Qty")->SetAsInteger(1234);
        // 1234 needs 4 characters but Qty is 3 wide, so Post refuses it.
        QVERIFY_THROWS_EXCEPTION(ETxtException, ds.Post());
        ds.FieldByName("Qty")->SetAsInteger(99);
        ds.Post();
        // "Jones " (6) + " 99" (3) + " 3.00" (5) make the 14 characters of the line.
        QCOMPARE(ds.Line(1), QString("Jones  99 3.00"));
    }

    // In memory, Close restores the header to the lines and Open sets it aside again, so reopening
    // does not read the header as a record.
    void tablesInMemoryKeepTheirHeaderAcrossOpens()
    {
        TqvTxtDataset ds;
        ds.SetIsMemory(true);
        ds.SetOptions(tfoHeader);
        ds.SetDelimiter(QLatin1Char(';'));
        setFields(ds, {{"Id", tdtInteger, 4}, {"Name", tdtString, 5}});
        ds.LoadFormStrings({"Id;Name", "1;a", "2;b"});
        ds.Open();
        QCOMPARE(ids(ds), QList<int>({1, 2}));
        ds.Close();
        ds.Open();
        QCOMPARE(ids(ds), QList<int>({1, 2}));
        // Closed, the lines are the whole text again: saved as they stand.
        ds.Close();
        ds.SetFileName(m_dir.filePath("memory.csv"));
        ds.SaveTable();
        // SaveTable while closed writes the lines as they stand, header first, with CRLF endings.
        QCOMPARE(readBytes(ds.FileName()), QByteArray("Id;Name\r\n1;a\r\n2;b\r\n"));
        // An empty first line is a header as well.
        ds.LoadFormStrings({"", "3;c"});
        ds.Open();
        ds.Close();
        ds.Open();
        QCOMPARE(ids(ds), QList<int>({3}));
        ds.EmptyTable();
        QCOMPARE(ds.RecordCount(), 0);
        QVERIFY(ds.Eof());
    }

    // The get handler changes the text read into a field, and the set handler changes the text
    // written to the line.
    void correctsFieldTextsThroughHandlers()
    {
        TqvTxtDataset ds;
        setupPeople(ds, copyFixture("people.csv"));
        ds.SetOnGetFieldDataCorrect([](TField *field, TTxtField *txtField, QString &s) {
            if (txtField->FieldName() == "Name") s = s.toUpper();
            Q_UNUSED(field);
        });
        ds.SetOnSetFieldDataCorrect([](TField *, TTxtField *txtField, QString &s) {
            if (txtField->FieldName() == "City") s += "!";
        });
        ds.Open();
        QCOMPARE(ds.FieldByName("Name")->AsString(), QString("SMITH"));
        ds.Edit();
        ds.FieldByName("City")->SetAsString("Nice");
        ds.Post();
        // Name reads as SMITH but its stored text stays "Smith". The posted City gains the
        // handler's "!".
        QCOMPARE(ds.Line(0), QString("1;Smith;Nice!;1;2,50;01.01.1990;T"));
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot of
// TestTxtDataset.
QTEST_MAIN(TestTxtDataset)
#include "tst_txtdataset.moc"
