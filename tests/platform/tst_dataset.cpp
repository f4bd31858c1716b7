// The dataset layer over the memory dataset: cursor, editing states, fields
// and their conversions, searching, bookmarks, the record filter, view
// notifications, parameters and the compact record store.
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "AtomicFile.h"
#include "FormatSettings.h"
#include "dataset/MemDataSet.h"
#include "dataset/RecordStore.h"

namespace {

// ID integer, NAME string(20), AMOUNT float, BORN date.
std::unique_ptr<TMemDataSet> people(const QList<QVariantList> &rows)
{
    // Field definitions go in before CreateDataSet, and the dataset is active once it returns,
    // because rows are appended at once. The cursor is put back on the first record, so every test
    // built on this helper starts at RecNo 1 with Bof set.
    auto ds = std::make_unique<TMemDataSet>();
    ds->FieldDefs().Add("ID", ftInteger, 0, true);
    ds->FieldDefs().Add("NAME", ftString, 20);
    ds->FieldDefs().Add("AMOUNT", ftFloat);
    ds->FieldDefs().Add("BORN", ftDate);
    ds->CreateDataSet();
    for (const QVariantList &r : rows) ds->AppendRecord(r);
    ds->First();
    return ds;
}

// Row 2 has a null AMOUNT and row 3 a null BORN. "Smith" and "smithers" differ both in case and by
// prefix, so the searches below can tell exact, case-insensitive and partial matching apart.
QList<QVariantList> sample()
{
    return {{1, "Smith", 10.5, QDate(1970, 1, 2)},
            {2, "smithers", QVariant(), QDate(1980, 5, 6)},
            {3, "Jones", -2.0, QVariant()}};
}

// Walks every visible record, then puts the cursor back through a bookmark taken beforehand. The
// bookmark is used only when it is non-null and still valid. On an empty dataset, or after the
// saved record was deleted, the cursor is left at Eof instead.
QList<int> ids(TDataSet &ds)
{
    QList<int> list;
    const TBookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next()) list << ds.FieldByName("ID")->AsInteger();
    if (!here.isNull() && ds.BookmarkValid(here)) ds.GotoBookmark(here);
    return list;
}

// A storage that refuses negative ids, as a database constraint would.
class CheckedDataSet : public TMemDataSet {
public:
    using TMemDataSet::TMemDataSet;
    // Counts only the inserts that passed the check, so a test can confirm that a refused record
    // never reached the base storage.
    int inserts = 0;

protected:
    // Runs before the base class stores anything, so throwing here leaves the base records
    // untouched. QList::value yields a default QVariant for a missing slot, and an empty buffer
    // therefore reads as 0 and is accepted.
    int InternalInsert(int before, TRecordBuffer &buffer) override
    {
        if (buffer.values.value(0).toInt() < 0) throw EDatabaseError("ID must not be negative");
        ++inserts;
        return TMemDataSet::InternalInsert(before, buffer);
    }
};

} // namespace

// Each private slot is one QtTest case. QtTest runs init before every one of them.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    // readsAsOtherTypes switches the decimal separator to a comma, so this reset keeps later cases
    // reading "." and the invariant date and time formats their expected texts assume.
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    void fieldTypeNumbersAreFixed()
    {
        // Stored files keep these numbers.
        QCOMPARE(int(ftString), 1);
        QCOMPARE(int(ftAutoInc), 14);
        QCOMPARE(int(ftFixedChar), 23);
        QCOMPARE(int(ftLargeint), 25);
        QCOMPARE(int(ftGuid), 35);
        QCOMPARE(int(ftTimeStamp), 36);
        QCOMPARE(int(ftFMTBcd), 37);
        QCOMPARE(int(ftWideMemo), 39);
        QCOMPARE(int(ftLongWord), 42);
        QCOMPARE(int(ftSingle), 51);
        // FieldTypeName returns the enumerator's own spelling. A number outside the known types
        // reads as ftUnknown rather than failing.
        QCOMPARE(FieldTypeName(ftFixedWideChar), QString("ftFixedWideChar"));
        QCOMPARE(FieldTypeName(TFieldType(99)), QString("ftUnknown"));
    }

    // Moving past either end sets Eof or Bof but leaves the cursor on the last or first record.
    // FieldByName ignores case, as the "id" read shows.
    void navigatesRecords()
    {
        auto ds = people(sample());
        QVERIFY(ds->Bof());
        QVERIFY(!ds->Eof());
        QCOMPARE(ds->RecNo(), 1);
        ds->Next();
        ds->Next();
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3);
        QVERIFY(!ds->Eof());
        ds->Next();
        QVERIFY(ds->Eof());
        QCOMPARE(ds->FieldByName("id")->AsInteger(), 3); // stays on the last record
        ds->Prior();
        QCOMPARE(ds->RecNo(), 2);
        // From row 2 only one step forward is possible, so MoveBy reports 1 rather than 5 and sets
        // Eof.
        QCOMPARE(ds->MoveBy(5), 1);
        QVERIFY(ds->Eof());
        // From row 3 back to row 1 is two steps, so MoveBy reports -2 and sets Bof.
        QCOMPARE(ds->MoveBy(-9), -2);
        QVERIFY(ds->Bof());
        // Last sets Eof as well as moving to row 3.
        ds->Last();
        QVERIFY(ds->Eof());
        QCOMPARE(ds->RecNo(), 3);
        ds->SetRecNo(2);
        QCOMPARE(ds->FieldByName("NAME")->AsString(), QString("smithers"));
        QCOMPARE(ds->RecordCount(), 3);
        QCOMPARE(ids(*ds), QList<int>({1, 2, 3}));
    }

    // An empty but open dataset has both Bof and Eof set and RecNo 0, and its fields read as null
    // instead of throwing. Once closed, the field objects are gone and navigation and counting
    // throw. A dataset with no field definitions refuses to open and stays inactive.
    void emptyAndClosedDataSets()
    {
        auto ds = people({});
        QVERIFY(ds->Bof() && ds->Eof());
        QVERIFY(ds->IsEmpty());
        QCOMPARE(ds->RecNo(), 0);
        QVERIFY(ds->FieldByName("NAME")->IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Delete());
        ds->Next();
        QVERIFY(ds->Eof());
        ds->Close();
        QVERIFY(!ds->Active());
        QCOMPARE(ds->FieldCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->First());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->RecordCount());
        TMemDataSet noFields;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, noFields.Open());
        QVERIFY(!noFields.Active());
    }

    // Closing and reopening with unchanged definitions keeps the records. Once a definition is
    // added, reopening starts with no records.
    void recordsSurviveReopening()
    {
        auto ds = people(sample());
        ds->Close();
        ds->Open();
        QCOMPARE(ds->RecordCount(), 3);
        ds->FieldDefs().Add("EXTRA", ftInteger);
        ds->Close();
        ds->Open();
        QCOMPARE(ds->RecordCount(), 0);
    }

    // The error text is prefixed by the name given through SetName. FindField answers nullptr
    // where FieldByName throws. FieldNo counts from 1, so AMOUNT, the third definition, is 3.
    // FieldNames keeps the spelling used in the definitions.
    void fieldByNameNamesTheMissingField()
    {
        auto ds = people(sample());
        ds->SetName("People");
        ds->Close();
        ds->Open();
        QVERIFY(ds->FindField("nope") == nullptr);
        try {
            ds->FieldByName("nope");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("People: Field 'nope' not found"));
        }
        QCOMPARE(ds->FieldByName("amount")->FieldNo(), 3);
        QCOMPARE(ds->FieldNames(), QStringList({"ID", "NAME", "AMOUNT", "BORN"}));
    }

    // Insert places the new record before the current one, so after Post it sits at RecNo 2 and
    // the old second record moves to 3. Append adds at the end. Edit keeps OldValue until Post or
    // Cancel, and moving the cursor while editing posts the change.
    void editsAppendsInsertsAndDeletes()
    {
        auto ds = people(sample());
        ds->Next(); // on 2
        ds->Insert();
        QCOMPARE(ds->State(), dsInsert);
        QVERIFY(ds->FieldByName("ID")->IsNull());
        ds->FieldByName("ID")->SetAsInteger(10);
        ds->FieldByName("NAME")->SetAsString("Inserted");
        ds->Post();
        QCOMPARE(ds->State(), dsBrowse);
        QCOMPARE(ds->RecNo(), 2);
        QCOMPARE(ids(*ds), QList<int>({1, 10, 2, 3}));

        ds->Append();
        ds->FieldByName("ID")->SetValue(20);
        ds->Post();
        QCOMPARE(ids(*ds), QList<int>({1, 10, 2, 3, 20}));
        QCOMPARE(ds->RecNo(), 5);

        ds->First();
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("Changed");
        QCOMPARE(ds->FieldByName("NAME")->OldValue().toString(), QString("Smith"));
        QVERIFY(ds->Modified());
        ds->Cancel();
        QCOMPARE(ds->FieldByName("NAME")->AsString(), QString("Smith"));
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("Changed");
        ds->Next(); // moving posts the change
        ds->First();
        QCOMPARE(ds->FieldByName("NAME")->AsString(), QString("Changed"));

        // The order is now 1, 10, 2, 3, 20, so row 3 is ID 2. Deleting it leaves 1, 10, 3, 20 with
        // the cursor on the record that followed.
        ds->SetRecNo(3);
        ds->Delete();
        QCOMPARE(ids(*ds), QList<int>({1, 10, 3, 20}));
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3); // the next record becomes current
        ds->Last();
        // With no record after the deleted one, the cursor falls back to the new last record, ID
        // 3, and three records remain.
        ds->Delete();
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3);
        QCOMPARE(ds->RecordCount(), 3);

        // An untouched insert is dropped when the cursor moves on.
        ds->Insert();
        ds->First();
        QCOMPARE(ds->RecordCount(), 3);
    }

    // A field can be written only in an editing state, so the first write throws in dsBrowse. A
    // read-only field refuses writes even during Edit. A read-only dataset refuses both Edit and
    // Append and stays in dsBrowse.
    void editingRules()
    {
        auto ds = people(sample());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->FieldByName("NAME")->SetAsString("x"));
        ds->FieldByName("ID")->SetReadOnly(true);
        ds->Edit();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->FieldByName("ID")->SetAsInteger(5));
        ds->Cancel();
        ds->SetReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Edit());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Append());
        QCOMPARE(ds->State(), dsBrowse);
        // Edit on an empty dataset inserts.
        auto empty = people({});
        empty->Edit();
        QCOMPARE(empty->State(), dsInsert);
    }

    // The EDatabaseError thrown by the overridden InternalInsert passes out of Post. The dataset
    // stays in dsInsert with the typed value intact, so the caller can correct it or Cancel.
    // AppendRecord cancels its own insert on failure and returns to dsBrowse. The counter ends at
    // 1 because only the ID 5 record reached the base storage.
    void failedPostKeepsTheEditSoItCanBeCancelled()
    {
        CheckedDataSet ds;
        ds.FieldDefs().Add("ID", ftInteger);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(-1);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Post());
        QCOMPARE(ds.State(), dsInsert);
        QCOMPARE(ds.FieldByName("ID")->AsInteger(), -1);
        ds.Cancel();
        QCOMPARE(ds.RecordCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.AppendRecord({-5}));
        QCOMPARE(ds.State(), dsBrowse);
        ds.AppendRecord({5});
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.inserts, 1);
    }

    // A null field's Value is Null, not Empty. The typed readers still give zero or an empty
    // string for it. Both SetValue(varNull()) and Clear make a field null again.
    void nullIsNotEmpty()
    {
        auto ds = people(sample());
        ds->Next();
        TField *amount = ds->FieldByName("AMOUNT");
        QVERIFY(amount->IsNull());
        QVERIFY(varIsNull(amount->Value()));
        QVERIFY(!varIsEmpty(amount->Value()));
        QCOMPARE(amount->AsFloat(), 0.0);
        QCOMPARE(amount->AsString(), QString());
        QCOMPARE(amount->DisplayText(), QString());
        ds->Edit();
        amount->SetValue(varNull());
        QVERIFY(amount->IsNull());
        amount->SetValue(7);
        amount->Clear();
        QVERIFY(amount->IsNull());
    }

    // A whole record at once reads what its fields read, nulls as Empty,
    // whatever the state: the stored record, the edit buffer, nothing.
    void currentValuesReadAsTheFields()
    {
        auto ds = people(sample());
        const auto check = [&](const char *when) {
            // Every slot starts as 1, so a slot CurrentValues left unwritten would fail the check.
            // The fifth slot has no field, and after Close there are no fields at all, so the
            // check requires those slots to come back invalid too.
            QVariant values[5] = {1, 1, 1, 1, 1};
            ds->CurrentValues(values, 5); // one more than there are fields
            for (int i = 0; i < 5; ++i) {
                const QVariant field = i < ds->FieldCount() ? ds->Fields()[i]->Value() : QVariant();
                QVERIFY2(varIsEmptyOrNull(field) ? !values[i].isValid() : values[i] == field,
                         qPrintable(QStringLiteral("%1, field %2").arg(when).arg(i)));
            }
        };
        check("first");
        ds->Next();
        check("a null amount");
        ds->Edit();
        ds->FieldByName("NAME")->SetValue("edited");
        ds->FieldByName("AMOUNT")->SetValue(3.5);
        check("editing");
        ds->Cancel();
        ds->Append();
        ds->FieldByName("ID")->SetValue(9);
        check("inserting");
        ds->Cancel();
        ds->Close();
        check("closed");
    }

    // Each row gives the field type, the value assigned, the stored value including its exact
    // metatype, and the display text under the invariant settings. The largeint input is beyond
    // what a double holds exactly, so it has to be parsed as an integer. The integer row with 2.5
    // stores 2, rounding half to even. Float text shows 15 significant digits, so 0.1 + 0.2
    // displays as "0.3".
    void convertsValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("int from text") << int(ftInteger) << QVariant(" 42 ") << QVariant(42) << "42";
        QTest::newRow("int from whole decimal text") << int(ftInteger) << QVariant("12.000") << QVariant(12) << "12";
        QTest::newRow("int rounds half to even") << int(ftInteger) << QVariant(2.5) << QVariant(2) << "2";
        QTest::newRow("smallint edge") << int(ftSmallint) << QVariant(-32768) << QVariant(-32768) << "-32768";
        QTest::newRow("largeint") << int(ftLargeint) << QVariant("9007199254740993")
                                  << QVariant(qint64(9007199254740993LL)) << "9007199254740993";
        QTest::newRow("float from text") << int(ftFloat) << QVariant("1.25") << QVariant(1.25) << "1.25";
        QTest::newRow("float 15 digits") << int(ftFloat) << QVariant(0.1 + 0.2) << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("boolean from text") << int(ftBoolean) << QVariant("yes") << QVariant(true) << "True";
        QTest::newRow("boolean from number") << int(ftBoolean) << QVariant(0) << QVariant(false) << "False";
        QTest::newRow("date from iso") << int(ftDate) << QVariant("2024-02-29") << QVariant(QDate(2024, 2, 29))
                                       << "2/29/2024";
        QTest::newRow("date from user format") << int(ftDate) << QVariant("3/4/2021") << QVariant(QDate(2021, 3, 4))
                                               << "3/4/2021";
        QTest::newRow("time") << int(ftTime) << QVariant("13:45:10") << QVariant(QTime(13, 45, 10)) << "1:45:10 PM";
        QTest::newRow("datetime from sqlite text")
            << int(ftDateTime) << QVariant("2020-01-02 03:04:05") << QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)))
            << "1/2/2020 3:04:05 AM";
        QTest::newRow("datetime at midnight shows the date") << int(ftDateTime) << QVariant(QDate(2020, 1, 2))
                                                             << QVariant(QDateTime(QDate(2020, 1, 2), QTime(0, 0)))
                                                             << "1/2/2020";
        // BCD is held as a Currency with four implied decimals: 12345678901.2345 is stored as
        // 123456789012345.
        QTest::newRow("bcd exact") << int(ftBCD) << QVariant("12345678901.2345")
                                   << QVariant::fromValue(Currency{123456789012345LL}) << "12345678901.2345";
        // FMTBcd is stored as text, so digits beyond double precision survive. A double input is
        // stored as its shortest written form, "1.1".
        QTest::newRow("fmtbcd keeps digits") << int(ftFMTBcd) << QVariant("123456789012345678901234.5")
                                             << QVariant("123456789012345678901234.5")
                                             << "123456789012345678901234.5";
        QTest::newRow("fmtbcd from a double, as written") << int(ftFMTBcd) << QVariant(1.1) << QVariant("1.1") << "1.1";
        // Bytes assigned to a memo are decoded as UTF-8. A blob keeps its raw bytes and displays
        // only the "(BLOB)" tag.
        QTest::newRow("memo from bytes") << int(ftMemo) << QVariant(QByteArray("h\xc3\xa9")) << QVariant("hé") << "hé";
        QTest::newRow("blob shows a tag") << int(ftBlob) << QVariant(QByteArray("\x01\x02", 2))
                                          << QVariant(QByteArray("\x01\x02", 2)) << "(BLOB)";
    }

    // The size 40 is passed for every type. The metatype is compared first because QVariant
    // equality alone can match values of different numeric types.
    void convertsValues()
    {
        QFETCH(int, type);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        QFETCH(QString, text);
        TMemDataSet ds;
        ds.FieldDefs().Add("F", TFieldType(type), 40);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName("F")->SetValue(input);
        ds.Post();
        const QVariant v = ds.FieldByName("F")->Value();
        QCOMPARE(v.metaType(), stored.metaType());
        QCOMPARE(v, stored);
        QCOMPARE(ds.FieldByName("F")->DisplayText(), text);
    }

    void refusesValuesThatDoNotConvert_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("message");
        // Messages quote the input as text and name the field. The range messages also give the
        // limits of the target type, such as 0 to 65535 for a word.
        QTest::newRow("int") << int(ftInteger) << QVariant("abc") << "'abc' is not a valid integer value for 'F'";
        QTest::newRow("int overflow") << int(ftInteger) << QVariant(qint64(1) << 40)
                                      << "'1099511627776' is out of range (-2147483648 to 2147483647) for 'F'";
        QTest::newRow("smallint") << int(ftSmallint) << QVariant(40000)
                                  << "'40000' is out of range (-32768 to 32767) for 'F'";
        QTest::newRow("word negative") << int(ftWord) << QVariant(-1) << "'-1' is out of range (0 to 65535) for 'F'";
        QTest::newRow("float") << int(ftFloat) << QVariant("1,2,3") << "'1,2,3' is not a valid floating point value for 'F'";
        QTest::newRow("date") << int(ftDate) << QVariant("31/31/2020")
                              << "'31/31/2020' is not a valid date and time value for 'F'";
        QTest::newRow("boolean") << int(ftBoolean) << QVariant("maybe") << "'maybe' is not a valid boolean value for 'F'";
        // Unreadable BCD text is reported as an invalid floating point value.
        QTest::newRow("bcd") << int(ftBCD) << QVariant("x1") << "'x1' is not a valid floating point value for 'F'";
    }

    void refusesValuesThatDoNotConvert()
    {
        QFETCH(int, type);
        QFETCH(QVariant, input);
        QFETCH(QString, message);
        TMemDataSet ds;
        ds.FieldDefs().Add("F", TFieldType(type));
        ds.CreateDataSet();
        ds.Append();
        try {
            ds.FieldByName("F")->SetValue(input);
            QFAIL("no error");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), message);
        }
        // A refused conversion writes nothing, so the appended field is still null.
        QVERIFY(ds.FieldByName("F")->IsNull());
    }

    // Reading text as an integer throws. A float read as an integer rounds half to even, so 10.5
    // gives 10. AsCurrency of 10.5 is 105000 in four implied decimals.
    void readsAsOtherTypes()
    {
        auto ds = people(sample());
        TField *name = ds->FieldByName("NAME");
        QVERIFY_THROWS_EXCEPTION(EConvertError, name->AsInteger());
        QCOMPARE(ds->FieldByName("AMOUNT")->AsInteger(), 10); // 10.5 rounds to even
        QCOMPARE(ds->FieldByName("AMOUNT")->AsCurrency().value, 105000);
        QCOMPARE(ds->FieldByName("BORN")->AsDateTime(), QDateTime(QDate(1970, 1, 2), QTime(0, 0)));
        QCOMPARE(ds->FieldByName("BORN")->AsFloat(), 25570.0); // days from 1899-12-30
        QCOMPARE(ds->FieldByName("ID")->AsString(), QString("1"));
        FormatSettings fs = FormatSettings::invariant();
        fs.decimalSeparator = ',';
        // The current settings are global, so from here on both DisplayText and SetAsString use
        // the comma. init restores the invariant settings for the next case.
        FormatSettings::setCurrent(fs);
        QCOMPARE(ds->FieldByName("AMOUNT")->DisplayText(), QString("10,5"));
        ds->Edit();
        ds->FieldByName("AMOUNT")->SetAsString("3,25");
        QCOMPARE(ds->FieldByName("AMOUNT")->AsFloat(), 3.25);
        // Note the difference from convertsValues, where the text " 42 " was parsed. Here an empty
        // text makes the number null rather than raising a conversion error.
        ds->FieldByName("AMOUNT")->SetAsString(""); // an empty text clears a number
        QVERIFY(ds->FieldByName("AMOUNT")->IsNull());
        ds->Cancel();
    }

    void blobsToAndFromFiles()
    {
        QTemporaryDir dir;
        TMemDataSet ds;
        ds.FieldDefs().Add("DATA", ftBlob);
        ds.FieldDefs().Add("NOTE", ftMemo);
        ds.CreateDataSet();
        QByteArray bytes;
        // Since 7 and 256 share no factor, i * 7 wraps through every byte value, zero included.
        // The round trip through the files therefore has to keep all 300000 bytes, not stop at a
        // zero byte.
        for (int i = 0; i < 300000; ++i) bytes += char(i * 7);
        const QString in = dir.filePath("in.bin");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ds.Append();
        ds.FieldByName("DATA")->LoadFromFile(in);
        ds.FieldByName("NOTE")->SetAsBytes("caf\xc3\xa9");
        ds.Post();
        QCOMPARE(ds.FieldByName("DATA")->AsBytes(), bytes);
        QCOMPARE(ds.FieldByName("NOTE")->AsString(), QString("café"));
        const QString out = dir.filePath("out.bin");
        ds.FieldByName("DATA")->SaveToFile(out);
        QFile g(out);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), bytes);
        ds.Edit();
        // A missing source file raises EFileError while the record is being edited.
        QVERIFY_THROWS_EXCEPTION(EFileError, ds.FieldByName("DATA")->LoadFromFile(dir.filePath("missing")));
    }

    // The found column is the ID the cursor must land on, or 0 for no match. The case-sensitive
    // partial key "smith" matches smithers, ID 2, not Smith. Made case-insensitive, it finds Smith
    // first. Blanks around the names are accepted, since an unknown name would throw. That row
    // finds nothing only because record 2 is smithers, not Smith. Keys are converted to the
    // field's type, so "3" and 2.0 match integer IDs. A key that cannot convert, such as "x",
    // simply finds nothing.
    void locatesAndLooksUp_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("found"); // ID, 0 for none
        QTest::newRow("exact text") << "NAME" << QVariant("Jones") << 0 << 3;
        QTest::newRow("case counts") << "NAME" << QVariant("jones") << 0 << 0;
        QTest::newRow("case insensitive") << "NAME" << QVariant("JONES") << int(loCaseInsensitive) << 3;
        QTest::newRow("partial") << "NAME" << QVariant("smith") << int(loPartialKey) << 2;
        QTest::newRow("partial case insensitive") << "name" << QVariant("SMITH")
                                                  << int(loPartialKey | loCaseInsensitive) << 1;
        QTest::newRow("two fields as list") << "ID;NAME" << QVariant(QVariantList{2, "smithers"}) << 0 << 2;
        QTest::newRow("two fields, blanks") << " ID ; NAME " << QVariant(QVariantList{2, "Smith"}) << 0 << 0;
        QTest::newRow("number given as text") << "ID" << QVariant("3") << 0 << 3;
        QTest::newRow("number as float") << "ID" << QVariant(2.0) << 0 << 2;
        QTest::newRow("single value in a list") << "ID" << QVariant(QVariantList{1}) << 0 << 1;
        QTest::newRow("null key matches null") << "AMOUNT" << varNull() << 0 << 2;
        QTest::newRow("date") << "BORN" << QVariant(QDate(1980, 5, 6)) << 0 << 2;
        QTest::newRow("key that fits no value") << "ID" << QVariant("x") << 0 << 0;
    }

    // Starting from the last record makes a failed search visible: the cursor must stay on ID 3.
    // Lookup takes no options, so it is checked only for the plain rows. It returns Null on no
    // match and never moves the cursor.
    void locatesAndLooksUp()
    {
        QFETCH(QString, keys);
        QFETCH(QVariant, values);
        QFETCH(int, options);
        QFETCH(int, found);
        auto ds = people(sample());
        ds->Last();
        const bool ok = ds->Locate(keys, values, TLocateOptions(options));
        QCOMPARE(ok, found != 0);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), found ? found : 3); // not found: stays
        ds->First();
        if (options == 0) {
            const QVariant id = ds->Lookup(keys, values, "ID");
            QCOMPARE(varIsNull(id), found == 0);
            if (found) QCOMPARE(id.toInt(), found);
            QCOMPARE(ds->RecNo(), 1);
        }
    }

    // Repeated searches on the same fields (the import loop's) answer what a
    // row-by-row search would, through inserts, edits and deletes.
    void repeatedLocatesFollowChanges()
    {
        // The model holds (ID, NAME) pairs in record order. The lambda returns the 1-based
        // position of the first matching pair, or 0, which is what a row-by-row Locate finds. The
        // fixed seed makes every run repeat the same steps.
        auto ds = people({});
        QRandomGenerator rng(5);
        QList<QPair<int, QString>> model; // (ID, NAME) in record order
        auto expected = [&](int id, const QString &name, bool ci) {
            for (int i = 0; i < model.size(); ++i)
                if (model.at(i).first == id && model.at(i).second.compare(name, ci ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
                    return i + 1;
            return 0;
        };
        // With IDs 0 to 39 and only three names, duplicate keys are common. Locate must therefore
        // return the first match in record order, not just any one. Every seventh step searches
        // case-insensitively with an upper-cased probe, and the mixed-case "Name" checks that
        // field names ignore case.
        for (int step = 0; step < 3000; ++step) {
            const int id = int(rng.bounded(40));
            const QString name = QString("n%1").arg(rng.bounded(3));
            const bool ci = step % 7 == 0;
            const QString probe = ci ? name.toUpper() : name;
            const int want = expected(id, probe, ci);
            const bool found = ds->Locate("ID;Name", QVariantList{id, probe}, ci ? TLocateOptions(loCaseInsensitive) : TLocateOptions());
            QVERIFY2(found == (want != 0), qPrintable(QString("step %1").arg(step)));
            if (found) QCOMPARE(ds->RecNo(), want);
            switch (rng.bounded(4)) {
            case 0: // the SKIP mode: insert when missing
                if (!found) {
                    ds->Append();
                    ds->FieldByName("ID")->SetAsInteger(id);
                    ds->FieldByName("NAME")->SetAsString(name);
                    ds->Post();
                    model.append({id, name});
                }
                break;
            case 1: // the OVERWRITE mode: change the key of the found row
                if (found) {
                    const int newId = int(rng.bounded(40));
                    ds->Edit();
                    ds->FieldByName("ID")->SetAsInteger(newId);
                    ds->Post();
                    // Changing a found row's ID must be reflected by any search index built from
                    // earlier Locate calls.
                    model[want - 1].first = newId;
                }
                break;
            case 2: // the DELETE mode
                if (found) {
                    ds->Delete();
                    model.removeAt(want - 1);
                }
                break;
            default: // an insert in the middle
                if (!model.isEmpty()) {
                    // Insert puts the new record before the current one, so it takes model index
                    // RecNo - 1.
                    ds->SetRecNo(int(rng.bounded(model.size())) + 1);
                    const int at = ds->RecNo() - 1;
                    ds->Insert();
                    ds->FieldByName("ID")->SetAsInteger(id);
                    ds->FieldByName("NAME")->SetAsString(name);
                    ds->Post();
                    model.insert(at, {id, name});
                }
                break;
            }
        }
        // The per-step QCOMPARE of RecNo already checked positions, so this final count confirms
        // no record was lost or duplicated.
        QCOMPARE(ds->RecordCount(), model.size());
    }

    // An unknown field throws. So does a two-field key given a single value instead of a list. A
    // Lookup naming several result fields returns their values as a list in the order named.
    void locateRefusesBadArguments()
    {
        auto ds = people(sample());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate("NOPE", 1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate("ID;NAME", 1));
        const QVariant both = ds->Lookup("ID", 3, "NAME;AMOUNT");
        QCOMPARE(both.toList(), QVariantList({"Jones", -2.0}));
    }

    // Bookmarks stay with their records through inserts and deletes elsewhere. Tracing it: the ID
    // 0 record is inserted before Smith, giving 0, 1, 2, 3. Deleting smithers leaves 0, 1, 3.
    // Deleting Smith then makes ID 3 current, which is why the current bookmark equals jones. Once
    // its record is gone, a bookmark is invalid and GotoBookmark throws.
    void bookmarksFollowTheirRecords()
    {
        auto ds = people(sample());
        ds->Last();
        const TBookmark jones = ds->GetBookmark();
        ds->First();
        const TBookmark smith = ds->GetBookmark();
        ds->Insert();
        ds->FieldByName("ID")->SetAsInteger(0);
        ds->Post();
        ds->Next();
        ds->Next();
        ds->Delete(); // smithers
        ds->GotoBookmark(jones);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3);
        ds->GotoBookmark(smith);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
        ds->Delete();
        QVERIFY(!ds->BookmarkValid(smith));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->GotoBookmark(smith));
        QVERIFY(ds->GetBookmark() == jones);
    }

    // Records deleted together, among filtered rows: the others keep their
    // order, their bookmarks and their place in searches; the cursor keeps
    // its row number; an index that is no record deletes nothing.
    void deletesManyRecordsAtOnce()
    {
        // The storage order is Smith, smithers, Jones, Smythe, Sims, Brown. The filter keeps names
        // starting with S, so IDs 1, 2, 4 and 5 are visible.
        auto ds = people(sample());
        ds->AppendRecord({4, "Smythe", 1.0, QVariant()});
        ds->AppendRecord({5, "Sims", 2.0, QVariant()});
        ds->AppendRecord({6, "Brown", 3.0, QVariant()});
        ds->SetOnFilterRecord([](TDataSet *d) { return d->FieldByName("NAME")->AsString().startsWith('S', Qt::CaseInsensitive); });
        ds->SetFiltered(true);
        QCOMPARE(ids(*ds), QList<int>({1, 2, 4, 5}));
        QVERIFY(ds->Locate("ID", 4));
        QVERIFY(ds->Locate("ID", 5)); // a second search on ID builds its index
        const TBookmark sims = ds->GetBookmark();
        ds->First();
        const TBookmark smith = ds->GetBookmark();
        ds->Next();
        const TBookmark smithers = ds->GetBookmark();
        ds->Next(); // row 3: Smythe
        // DeleteRecords takes 0-based storage indices, and index 6 is past the six records, 0 to
        // 5. The whole call throws and nothing is deleted, not even index 1.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->DeleteRecords({1, 6}));
        QCOMPARE(ds->RecordCount(), 4);
        // Smithers (shown), Jones (hidden) and Smythe (shown), in any order
        // and once too often.
        QSignalSpy changed(ds.get(), &TDataSet::dataSetChanged);
        // Indices 1, 2 and 3 are smithers, Jones and Smythe, whatever their order. The repeated 1
        // is ignored. One dataSetChanged covers the whole batch.
        ds->DeleteRecords({3, 1, 2, 1});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ds->RecNo(), 2);
        // Smythe was current, so the cursor moves to the next visible record, Sims, now visible
        // row 2.
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 5);
        QCOMPARE(ids(*ds), QList<int>({1, 5}));
        QVERIFY(!ds->BookmarkValid(smithers));
        ds->GotoBookmark(smith);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
        ds->GotoBookmark(sims);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 5);
        // The ID index built by the second Locate must no longer find the deleted ID 4.
        QVERIFY(!ds->Locate("ID", 4));
        QVERIFY(ds->Locate("ID", 1));
        QCOMPARE(ds->RecNo(), 1);
        ds->SetFiltered(false);
        QCOMPARE(ids(*ds), QList<int>({1, 5, 6}));
        // After the deletion the indices renumber from 0, so 0, 1 and 2 are the three records
        // left, and removing them empties the dataset.
        ds->DeleteRecords({0, 1, 2});
        QVERIFY(ds->IsEmpty());
        QCOMPARE(ds->RecNo(), 0);
    }

    // Setting the filter callback changes nothing until Filtered is turned on. After that,
    // RecordCount and Locate see only the records the callback accepts, so Jones, ID 3, is not
    // found.
    void filtersRecords()
    {
        auto ds = people(sample());
        ds->AppendRecord({4, "Smythe", 1.0, QVariant()});
        ds->SetOnFilterRecord([](TDataSet *d) { return d->FieldByName("NAME")->AsString().startsWith('S', Qt::CaseInsensitive); });
        QCOMPARE(ds->RecordCount(), 4); // not filtered yet
        ds->SetFiltered(true);
        QCOMPARE(ds->RecordCount(), 3);
        QCOMPARE(ids(*ds), QList<int>({1, 2, 4}));
        QVERIFY(!ds->Locate("ID", 3));
        QVERIFY(ds->Locate("ID", 4));
        QCOMPARE(ds->RecNo(), 3);
        // A new record stays visible until the filter is applied again.
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(5);
        ds->FieldByName("NAME")->SetAsString("Brown");
        ds->Post();
        QCOMPARE(ids(*ds), QList<int>({1, 2, 4, 5}));
        ds->First();
        // Deleting Smith leaves the posted Brown visible, since the filter has not been applied
        // again.
        ds->Delete();
        QCOMPARE(ids(*ds), QList<int>({2, 4, 5}));
        ds->SetFiltered(false);
        QCOMPARE(ids(*ds), QList<int>({2, 3, 4, 5}));
        ds->SetFiltered(true);
        // Turning the filter on again applies it afresh, which now hides Brown as well as Jones.
        QCOMPARE(ids(*ds), QList<int>({2, 4}));
        QCOMPARE(ds->State(), dsBrowse);
    }

    // The signals carry 0-based row indices, so moving to the second record reports 1.
    void notifiesViews()
    {
        auto ds = people(sample());
        QSignalSpy inserted(ds.get(), &TDataSet::recordInserted);
        QSignalSpy deleted(ds.get(), &TDataSet::recordDeleted);
        QSignalSpy changed(ds.get(), &TDataSet::recordChanged);
        QSignalSpy reset(ds.get(), &TDataSet::dataSetChanged);
        QSignalSpy scrolled(ds.get(), &TDataSet::scrolled);
        ds->Next();
        QCOMPARE(scrolled.takeLast().at(0).toInt(), 1);
        ds->Insert();
        // The new record goes before row index 1. While it is edited it counts as a fetched row,
        // and ValueAt reads its edit buffer: empty until ID is set, then 9. The old second record
        // shows at index 2.
        QCOMPARE(inserted.takeFirst().at(0).toInt(), 1);
        QCOMPARE(ds->FetchedRecordCount(), 4); // the new row shows while it is edited
        QVERIFY(!ds->ValueAt(1, 0).isValid());
        QCOMPARE(ds->ValueAt(2, 0).toInt(), 2);
        ds->FieldByName("ID")->SetAsInteger(9);
        QCOMPARE(ds->ValueAt(1, 0).toInt(), 9);
        ds->Cancel();
        // Cancelling an insert removes its row again and reports it as deleted at the same index.
        QCOMPARE(deleted.takeFirst().at(0).toInt(), 1);
        QCOMPARE(ds->FetchedRecordCount(), 3);
        changed.clear();
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("x");
        ds->Post();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toInt(), 1);
        QCOMPARE(ds->ValueAt(1, 1).toString(), QString("x"));

        reset.clear();
        scrolled.clear();
        // DisableControls nests, so the first EnableControls still leaves controls disabled. While
        // disabled, scrolling and inserts emit nothing. The final EnableControls emits a single
        // dataSetChanged in their place.
        ds->DisableControls();
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next()) {
        }
        ds->AppendRecord({7, "y", 1.0, QVariant()});
        ds->EnableControls();
        QVERIFY(ds->ControlsDisabled());
        QCOMPARE(reset.size(), 0);
        ds->EnableControls();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(scrolled.size(), 0);
        QCOMPARE(inserted.size(), 0);
    }

    // SetNames drops names that repeat another one ignoring case, keeping the first spelling, so
    // "A" goes and "a" stays. ParamByName and FindParam also ignore case.
    void paramsKeepEmptyApartFromNull()
    {
        TParams params;
        params.SetNames({"a", "B", "A", "c"});
        QCOMPARE(params.Names(), QStringList({"a", "B", "c"}));
        TParam *a = params.ParamByName("A");
        // A parameter that was never set is unbound and reads Empty. Clear binds it, with Null as
        // its value.
        QVERIFY(!a->Bound());
        QVERIFY(varIsEmpty(a->Value()));
        a->Clear();
        QVERIFY(a->Bound());
        QVERIFY(varIsNull(a->Value()));
        params.FindParam("b")->SetAsInteger(5);
        // Renaming keeps an existing parameter with its value and type when its name reappears,
        // now in the new spelling and order. Names not listed are dropped.
        params.SetNames({"c", "b"});
        QCOMPARE(params.Names(), QStringList({"c", "b"}));
        QCOMPARE(params.ParamByName("b")->AsInteger(), 5);
        QCOMPARE(params.ParamByName("b")->DataType(), ftInteger);
        QVERIFY(params.FindParam("a") == nullptr);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, params.ParamByName("a"));
        TParam p("x");
        // Setting a value also sets DataType from the value's type, and reading a date as an
        // integer throws.
        p.SetValue(QDate(2020, 1, 1));
        QCOMPARE(p.DataType(), ftDate);
        QVERIFY_THROWS_EXCEPTION(EConvertError, p.AsInteger());
    }

    // The chunked store against a plain list, through random inserts,
    // deletes and rewrites that cross chunk borders; long texts take a
    // chunk's text offsets past 16 bits.
    void recordStoreMatchesAPlainList_data()
    {
        // The first run stores 20000 rows with texts of 0 to 3 repeats. The second stores 9000
        // rows with up to 180 repeats per text.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("textRepeat");
        QTest::newRow("short texts") << 20000 << 1;
        QTest::newRow("texts of kilobytes") << 9000 << 60;
    }
    void recordStoreMatchesAPlainList()
    {
        QFETCH(int, rows);
        QFETCH(int, textRepeat);
        const QList<TFieldType> types = {ftInteger, ftString, ftFloat, ftBlob, ftDateTime, ftBoolean, ftVariant};
        TRecordStore store(types);
        QList<QVariantList> model;
        QRandomGenerator rng(11);
        auto randomRow = [&](int n) {
            const bool null = rng.bounded(5) == 0;
            return QVariantList{n,
                                null ? QVariant() : QVariant(QString("row %1 é").arg(n).repeated(textRepeat * int(rng.bounded(4)))),
                                double(n) / 3,
                                QByteArray(int(rng.bounded(20)), char(n)),
                                QDateTime(QDate(2000, 1, 1).addDays(n % 5000), QTime::fromMSecsSinceStartOfDay(n * 1000 % 86400000)),
                                n % 2 == 0,
                                null ? QVariant() : QVariant(QStringList{"v"})};
        };
        for (int i = 0; i < rows; ++i) {
            store.append(randomRow(i));
            model.append(randomRow(i));
        }
        // randomRow is random: make the model match what was stored.
        for (int i = 0; i < model.size(); ++i)
            for (int c = 0; c < types.size(); ++c) model[i][c] = store.value(i, c);
        // There are 30% as many operations as rows. Each one is an insert, a delete or a
        // single-column rewrite at a random position, and an empty store always takes an insert.
        for (int op = 0; op < rows * 3 / 10; ++op) {
            const int kind = int(rng.bounded(3));
            const int at = model.isEmpty() ? 0 : int(rng.bounded(model.size()));
            const QVariantList row = randomRow(100000 + op);
            if (kind == 0 || model.isEmpty()) {
                store.insert(at, row);
                model.insert(at, row);
            } else if (kind == 1) {
                store.remove(at);
                model.removeAt(at);
            } else {
                const int c = int(rng.bounded(types.size()));
                store.setValue(at, c, row.at(c));
                model[at][c] = row.at(c);
            }
        }
        QCOMPARE(store.recordCount(), model.size());
        for (int i = 0; i < model.size(); ++i)
            for (int c = 0; c < types.size(); ++c) {
                const QVariant expected = model.at(i).at(c);
                const QVariant got = store.value(i, c);
                // A null in the model must read as an invalid QVariant and be reported by isNull.
                if (!expected.isValid()) {
                    QVERIFY2(!got.isValid(), qPrintable(QString("row %1 col %2").arg(i).arg(c)));
                    QVERIFY(store.isNull(i, c));
                } else {
                    QVERIFY2(got == expected, qPrintable(QString("row %1 col %2").arg(i).arg(c)));
                }
            }
        // Releasing keeps the numbering of what is left.
        const int keep = rows * 3 / 4;
        // The store may keep some records before keep, since the test only requires firstRecord
        // not to pass it. Record counts and indices stay as before. Reading a released record such
        // as 0 throws EListError.
        store.releaseBefore(keep);
        QVERIFY(store.firstRecord() <= keep);
        QCOMPARE(store.value(keep, 0), model.at(keep).at(0));
        QCOMPARE(store.recordCount(), model.size());
        QVERIFY_THROWS_EXCEPTION(EListError, store.value(0, 0));
    }

    // Values take about their own size; a forward-only reader that releases
    // what it has read holds a few blocks at most, however many rows pass.
    void recordStoreMemoryFollowsTheValues()
    {
        const QList<TFieldType> types = {ftLargeint, ftFloat, ftWideMemo};
        const QByteArray text = "twelve bytes";
        // beginRecord, one put per column and endRecord build each record. Releasing every 1000
        // rows up to the current one keeps only recent records, as a forward-only reader would.
        auto fill = [&](TRecordStore &store, int rows, bool release) {
            for (int i = 0; i < rows; ++i) {
                store.beginRecord();
                store.putInt(0, i);
                store.putDouble(1, i / 4.0);
                store.putText(2, text.constData(), int(text.size()));
                store.endRecord();
                if (release && i % 1000 == 999) store.releaseBefore(i);
            }
        };
        const int rows = 400000;
        // 8 + 8 bytes of numbers, the text and its offset.
        const qint64 values = qint64(rows) * (8 + 8 + text.size() + 4);
        TRecordStore kept(types);
        fill(kept, rows, false);
        QVERIFY2(kept.memoryUsed() < values * 5 / 4 + (qint64(4) << 20), qPrintable(QString::number(kept.memoryUsed())));
        QCOMPARE(kept.value(rows - 1, 0).toLongLong(), qint64(rows - 1));
        QCOMPARE(kept.value(rows / 2, 2).toString(), QString::fromUtf8(text));

        TRecordStore streamed(types);
        fill(streamed, rows, true);
        // The streamed store must stay under 8 MiB, 8,388,608 bytes. The last row is still
        // readable, because releaseBefore(i) keeps record i itself.
        QVERIFY2(streamed.memoryUsed() < qint64(8) << 20, qPrintable(QString::number(streamed.memoryUsed())));
        QCOMPARE(streamed.value(rows - 1, 1).toDouble(), (rows - 1) / 4.0);
    }
};

// QTEST_MAIN supplies main for this test class. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestDataSet)
#include "tst_dataset.moc"
