// Text table files: encodings, line ends, the two layouts, quoting, and the
// reader and writer of each data type.
#include <QTemporaryDir>
#include <QtTest>

#include "FormatSettings.h"
#include "TestSupport.h"
#include "TextFormReader.h"
#include "TextFormWriter.h"
#include "TxtCodec.h"
#include "TxtLines.h"
#include "TxtTypes.h"
#include "Variant.h"
#include "WallClock.h"

// A holder of the table vocabulary as connection files keep it.
class TTxtTableHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TTxtFields *Fields READ Fields)
    Q_PROPERTY(TxtEnums::TTxtFileType FileType READ FileType WRITE SetFileType)
    Q_PROPERTY(QChar Delimiter READ Delimiter WRITE SetDelimiter)
    Q_PROPERTY(TxtEnums::TTxtFileOptions Options READ Options WRITE SetOptions)
public:
    // The field list is created here with the holder passed in and never replaced, so Fields
    // returns the same collection for the holder's whole life; the text form reader has no setter
    // for Fields and must fill this collection in place.
    explicit TTxtTableHolder(TComponent *owner = nullptr) : TComponent(owner), m_fields(new TTxtFields(this)) {}
    TTxtFields *Fields() const { return m_fields; }
    TTxtFileType FileType() const { return m_fileType; }
    void SetFileType(TTxtFileType t) { m_fileType = t; }
    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar c) { m_delimiter = c; }
    TTxtFileOptions Options() const { return m_options; }
    void SetOptions(TTxtFileOptions o) { m_options = o; }

private:
    // Set once by the constructor; both the writer and the reader reach the fields only through
    // this pointer.
    TTxtFields *m_fields;
    // A holder that is never given a type stays a delimited table.
    TTxtFileType m_fileType = tftDelimiter;
    // Starts as a null QChar; the test sets a tab, which the text form writes as #9.
    QChar m_delimiter;
    TTxtFileOptions m_options;
};

namespace {
// One row for setFields; size is kept as int here and narrowed to the field's 16-bit Size when
// applied.
struct FieldSpec {
    QString name;
    TTxtDataType type;
    int size;
};

// Clears first, so the list always ends up holding exactly the given specs, in order, whatever it
// held before.
void setFields(TTxtFields &fields, const QList<FieldSpec> &specs)
{
    fields.Clear();
    for (const FieldSpec &s : specs) {
        TTxtField *f = fields.Add();
        f->SetFieldName(s.name);
        f->SetDataType(s.type);
        f->SetSize(quint16(s.size));
    }
}

// Adapts the vector-based ParseRecordLine to a QStringList so QCOMPARE can print both sides; the
// tests expect one text per field, missing tokens empty and extra tokens dropped.
QStringList parse(const TxtTableSettings &settings, const TTxtFields &fields, const QString &line)
{
    std::vector<QString> texts;
    ParseRecordLine(settings, fields, line, texts);
    return QStringList(texts.begin(), texts.end());
}

// The reverse of parse; FormatRecordLine throws ETxtException for a text the line cannot hold, and
// the exception passes straight out to the caller.
QString format(const TxtTableSettings &settings, const TTxtFields &fields, const QStringList &texts)
{
    return FormatRecordLine(settings, fields, std::vector<QString>(texts.begin(), texts.end()));
}

// Returns an empty array when the file cannot be opened, so a missing fixture shows up as a failed
// comparison, not a crash.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// True only when the file opened and every byte was written; callers wrap it in QVERIFY so a short
// write stops the test.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class TestTxtFile : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function, so each test starts from the invariant format
    // settings, whatever an earlier test made current.
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    void fieldListFindsNamesIgnoringAsciiCase()
    {
        TTxtFields fields;
        setFields(fields, {{"Name", tdtString, 10}, {"Qty", tdtInteger, 5}});
        // The lookup ignores ASCII case: "QTY" finds the second field, named "Qty". An unknown
        // name gives nullptr here, while FieldByName throws.
        QCOMPARE(fields.FindField("QTY"), fields.Items(1));
        QCOMPARE(fields.FindField("missing"), nullptr);
        try {
            fields.FieldByName("Price");
            QFAIL("no error");
        } catch (const ETxtException &e) {
            QCOMPARE(e.message(), QString("Field Price doesn't exists."));
        }
        TTxtFields copy;
        // Assign copies name, data type and size of every field, checked below on the second
        // field.
        copy.Assign(&fields);
        QCOMPARE(copy.Count(), 2);
        QCOMPARE(copy.Items(1)->FieldName(), QString("Qty"));
        QCOMPARE(copy.Items(1)->DataType(), tdtInteger);
        QCOMPARE(int(copy.Items(1)->Size()), 5);
        QCOMPARE(TxtDataTypeName(tdtWideString), QString("tdtWideString"));
    }

    void fieldsAndSettingsTravelThroughTheTextForm()
    {
        TTxtTableHolder table;
        table.SetName("Table1");
        // The second field has no name; the expected text below leaves its FieldName line out, yet
        // still writes its Size of 0.
        setFields(*table.Fields(), {{"Name", tdtString, 20}, {"", tdtCurrency, 0}, {"When", tdtDateTime, 19}});
        table.SetFileType(tftFixed);
        table.SetDelimiter(QLatin1Char('\t'));
        table.SetOptions(tfoHeader | tfoSaveTableAfterPost);
        // Options are written as a set in brackets and the tab delimiter as #9; the reader below
        // must accept exactly this form.
        const QStringList lines = writeTextFormLines(&table);
        QCOMPARE(lines, QStringList({"object Table1: TTxtTableHolder",
                                     "  Fields = <",
                                     "    item",
                                     "      FieldName = 'Name'",
                                     "      DataType = tdtString",
                                     "      Size = 20",
                                     "    end",
                                     "    item",
                                     "      DataType = tdtCurrency",
                                     "      Size = 0",
                                     "    end",
                                     "    item",
                                     "      FieldName = 'When'",
                                     "      DataType = tdtDateTime",
                                     "      Size = 19",
                                     "    end>",
                                     "  FileType = tftFixed",
                                     "  Delimiter = #9",
                                     "  Options = [tfoHeader, tfoSaveTableAfterPost]",
                                     "end"}));
        TTxtTableHolder copy;
        // The lines are joined with CR LF, so the reader is fed the line ends a text form file
        // has.
        TReader().ReadRootComponent(&copy, lines.join("\r\n"));
        QCOMPARE(copy.Fields()->Count(), 3);
        QCOMPARE(copy.Fields()->Items(1)->DataType(), tdtCurrency);
        QCOMPARE(copy.Fields()->Items(2)->FieldName(), QString("When"));
        QCOMPARE(int(copy.Fields()->Items(2)->Size()), 19);
        QCOMPARE(copy.FileType(), tftFixed);
        QCOMPARE(copy.Delimiter(), QChar('\t'));
        QCOMPARE(copy.Options(), tfoHeader | tfoSaveTableAfterPost);
        // A field without a name shows its class name as its display name.
        QCOMPARE(copy.Fields()->Items(1)->DisplayName(), QString("TTxtField"));
    }

    void decodesDelimitedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QStringList>("expected");
        // Each row uses three string fields of Size 8 and ';' as delimiter; the csv column
        // switches quote handling on.
        QTest::newRow("plain") << "a;b;c" << false << QStringList{"a", "b", "c"};
        QTest::newRow("empty first") << ";b;c" << false << QStringList{"", "b", "c"};
        // Missing tokens come back as empty texts and tokens past the third field are dropped, so
        // the result always has three entries.
        QTest::newRow("too few tokens") << "a" << false << QStringList{"a", "", ""};
        QTest::newRow("too many tokens") << "a;b;c;d;e" << false << QStringList{"a", "b", "c"};
        QTest::newRow("empty line") << "" << false << QStringList{"", "", ""};
        QTest::newRow("quoted delimiter") << "\"a;b\";c;d" << true << QStringList{"a;b", "c", "d"};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\";x;y" << true << QStringList{"say \"hi\"", "x", "y"};
        // Without csv a quote is an ordinary character, so the delimiter inside the quotes still
        // splits the token.
        QTest::newRow("quotes without csv") << "\"a;b\";c" << false << QStringList{"\"a", "b\"", "c"};
        QTest::newRow("unterminated quote") << "\"a;b;c" << true << QStringList{"a;b;", "", ""};
        // A quote in the middle of a token does not start quoting; only a quote at the start of a
        // token does.
        QTest::newRow("quote inside token") << "a\"b;c;d" << true << QStringList{"a\"b", "c", "d"};
        // Texts are cut to the field Size: "abcdefghijkl" has 12 characters and Size 8 keeps
        // "abcdefgh".
        QTest::newRow("cut to size") << "abcdefghijkl;b;c" << false << QStringList{"abcdefgh", "b", "c"};
    }
    void decodesDelimitedLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, csv);
        QFETCH(QStringList, expected);
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(';');
        s.CsvFormat = csv;
        TTxtFields fields;
        setFields(fields, {{"A", tdtString, 8}, {"B", tdtString, 8}, {"C", tdtString, 8}});
        QCOMPARE(parse(s, fields, line), expected);
        // Reading a line in steps gives the same texts.
        for (int first = 0; first < 3; ++first) {
            std::vector<QString> texts;
            TxtLineReader reader;
            // The reader is given the line and the count of three fields before the first
            // ReadRecordFields call.
            reader.start(line, texts, 3);
            // Reads fields up to index first; the second call with 2 must carry on from where this
            // one stopped, so both together give the same texts as one parse.
            ReadRecordFields(s, fields, reader, texts, first);
            QCOMPARE(texts.at(size_t(first)), expected.at(first));
            ReadRecordFields(s, fields, reader, texts, 2);
            QCOMPARE(QStringList(texts.begin(), texts.end()), expected);
        }
    }

    void writtenLinesReadBackTheSame_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::newRow("csv") << true;
        QTest::newRow("plain") << false;
    }
    void writtenLinesReadBackTheSame()
    {
        // Any line, read and written again, reads back as the same texts.
        QFETCH(bool, csv);
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(',');
        s.CsvFormat = csv;
        TTxtFields fields;
        setFields(fields, {{"A", tdtString, 6}, {"B", tdtString, 6}, {"C", tdtString, 6}, {"D", tdtString, 6}});
        // A fixed seed makes every run try the same 3000 lines, so a failure can be repeated.
        QRandomGenerator rng(7);
        // The alphabet holds the delimiter and the quote, so the lines hit quoted tokens, doubled
        // quotes, unterminated quotes and empty tokens.
        const QString alphabet = QStringLiteral("ab,\"x");
        for (int n = 0; n < 3000; ++n) {
            QString line;
            // bounded(14) gives lengths 0 to 13, and the empty line is included.
            const int length = int(rng.bounded(14));
            for (int i = 0; i < length; ++i) line += alphabet.at(int(rng.bounded(alphabet.size())));
            const QStringList texts = parse(s, fields, line);
            const QString written = format(s, fields, texts);
            // Compares the parsed texts, not the lines: "a,,," and "a" parse alike, so the written
            // line need not equal the random one. In the plain case a parsed text never holds ',',
            // because parsing splits on it even inside quotes, so format is never refused here.
            QVERIFY2(parse(s, fields, written) == texts, qPrintable(line + " -> " + written));
        }
    }

    void encodesDelimitedLines()
    {
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(',');
        TTxtFields fields;
        setFields(fields, {{"A", tdtString, 10}, {"B", tdtString, 10}, {"C", tdtString, 10}});
        // Delimiters are written between all fields even when texts are empty, so three empty
        // texts give two commas.
        QCOMPARE(format(s, fields, {"", "b", "c"}), QString(",b,c"));
        QCOMPARE(format(s, fields, {"", "", ""}), QString(",,"));
        // Leading and trailing blanks, tab included, are trimmed off each text on write.
        QCOMPARE(format(s, fields, {"  a ", "\tb", "c"}), QString("a,b,c")); // trimmed

        s.Delimiter = QLatin1Char(';');
        s.CsvFormat = true;
        const QStringList values{"a;b", "say \"hi\"", "plain"};
        const QString line = format(s, fields, values);
        // Only texts holding the delimiter or a quote are quoted, and inner quotes are doubled;
        // "plain" is written bare.
        QCOMPARE(line, QString("\"a;b\";\"say \"\"hi\"\"\";plain"));
        QCOMPARE(parse(s, fields, line), values);
    }

    void fixedWidthLayout()
    {
        TxtTableSettings s;
        s.FileType = tftFixed;
        TTxtFields fields;
        setFields(fields, {{"S", tdtString, 3}, {"N", tdtInteger, 4}});
        // Each field takes exactly Size characters: S takes 3 and N takes 4, so a line of 7 splits
        // as "abc" and "defg".
        QCOMPARE(parse(s, fields, "abcdefg"), QStringList({"abc", "defg"}));
        // A short line gives what is there and empty texts for the rest; characters past the 7th
        // are ignored, as the next check shows.
        QCOMPARE(parse(s, fields, "ab"), QStringList({"ab", ""}));
        QCOMPARE(parse(s, fields, "abcdefghij"), QStringList({"abc", "defg"}));
        const QString texts[] = {WriteTxtField(s, *fields.Items(0), QString("x")),
                                 WriteTxtField(s, *fields.Items(1), 42)};
        // An integer is right-aligned in its field: 42 in Size 4 becomes two blanks and "42".
        QCOMPARE(texts[1], QString("  42"));
        // The string "x" is padded to its Size of 3, so the line is "x", two blanks from S, then "
        // 42": seven characters in all.
        QCOMPARE(format(s, fields, {texts[0], texts[1]}), QString("x    42"));
        // A fixed-width string loses its padding when read; a blank field is null.
        QCOMPARE(ReadTxtField(s, *fields.Items(0), "ab "), QVariant(QString("ab")));
        // In the fixed layout a string field of blanks is null, unlike the delimited case in
        // readsFieldTexts, where blanks stay a value.
        QVERIFY(IsTxtFieldNull(s, *fields.Items(0), "   "));
        QCOMPARE(ReadTxtField(s, *fields.Items(1), "  42"), QVariant(42));
    }

    void refusesValuesThatBreakTheLine_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("field");
        // A line feed or carriage return in a text would split the record, so it is refused in
        // either layout, even with csv quoting on.
        QTest::newRow("line feed, delimited") << int(tftDelimiter) << true << QStringList{"a\nb", "1"} << "Name";
        QTest::newRow("carriage return, fixed") << int(tftFixed) << false << QStringList{"a\rb", "1"} << "Name";
        // Without csv a comma in a text cannot be quoted, so the text is refused rather than
        // written as two tokens.
        QTest::newRow("delimiter without csv") << int(tftDelimiter) << false << QStringList{"a,b", "1"} << "Name";
        // "123456" has 6 digits but Qty has Size 4 in the fixed layout, so the error names Qty,
        // not Name.
        QTest::newRow("number wider than its field") << int(tftFixed) << false << QStringList{"a", "123456"} << "Qty";
    }
    void refusesValuesThatBreakTheLine()
    {
        QFETCH(int, fileType);
        QFETCH(bool, csv);
        QFETCH(QStringList, texts);
        QFETCH(QString, field);
        TxtTableSettings s;
        s.FileType = TTxtFileType(fileType);
        s.Delimiter = QLatin1Char(',');
        s.CsvFormat = csv;
        TTxtFields fields;
        setFields(fields, {{"Name", tdtString, 6}, {"Qty", tdtInteger, 4}});
        try {
            format(s, fields, texts);
            QFAIL("the line was written");
        } catch (const ETxtException &e) {
            // The message starts with "Field <name>:", so the test can tell which field was
            // refused.
            QVERIFY2(e.message().startsWith("Field " + field + ":"), qPrintable(e.message()));
        }
    }

    void refusesSettingsThatLoseText_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QChar>("delimiter");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QChar>("thousand");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("oneField");
        // Each row gives file type, delimiter, decimal and thousand separators, whether Price is a
        // number field, whether CheckTableSettings must pass, and whether Price is removed.
        QTest::newRow("no delimiter") << int(tftDelimiter) << QChar(0) << QChar('.') << QChar(',') << false << false << false;
        QTest::newRow("line feed delimiter") << int(tftDelimiter) << QChar('\n') << QChar('.') << QChar(',') << false << false << false;
        // A fixed layout passes with no delimiter at all.
        QTest::newRow("fixed needs none") << int(tftFixed) << QChar(0) << QChar('.') << QChar(',') << true << true << false;
        // A zero separator fails only while a number field exists; the "no numbers" row below has
        // both separators zero and still passes.
        QTest::newRow("decimal separator 0") << int(tftFixed) << QChar(0) << QChar(0) << QChar(',') << true << false << false;
        QTest::newRow("thousand separator 0") << int(tftDelimiter) << QChar(';') << QChar(',') << QChar(0) << true << false << false;
        QTest::newRow("separators 0, no numbers") << int(tftDelimiter) << QChar(';') << QChar(0) << QChar(0) << false << true << false;
        // One field: no delimiter is ever written, each line is read whole.
        QTest::newRow("one field, no delimiter") << int(tftDelimiter) << QChar(0) << QChar('.') << QChar(',') << false << true << true;
        // With only one field the delimiter is not checked, even a line feed.
        QTest::newRow("one field, line feed delimiter") << int(tftDelimiter) << QChar('\n') << QChar('.') << QChar(',') << false << true << true;
        QTest::newRow("sound") << int(tftDelimiter) << QChar(';') << QChar(',') << QChar('.') << true << true << false;
    }
    void refusesSettingsThatLoseText()
    {
        QFETCH(int, fileType);
        QFETCH(QChar, delimiter);
        QFETCH(QChar, decimal);
        QFETCH(QChar, thousand);
        QFETCH(bool, numbers);
        QFETCH(bool, ok);
        QFETCH(bool, oneField);
        TxtTableSettings s;
        s.FileType = TTxtFileType(fileType);
        s.Delimiter = delimiter;
        s.DecimalSeparator = decimal;
        s.ThousandSeparator = thousand;
        TTxtFields fields;
        setFields(fields, {{"Name", tdtString, 6}, {"Price", numbers ? tdtCurrency : tdtString, 10}});
        // Removes Price, leaving only the string field Name.
        if (oneField) fields.Delete(1);
        bool raised = false;
        try {
            CheckTableSettings(s, fields);
        } catch (const ETxtException &) {
            raised = true;
        }
        // Passing rows must not throw and failing rows must throw; raised has to equal !ok
        // exactly.
        QCOMPARE(raised, !ok);
    }

    void readsFieldTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // An invalid QVariant stands for no value; the null column is what IsTxtFieldNull must
        // report for the same text.
        QTest::addColumn<QVariant>("expected"); // invalid: no value
        QTest::addColumn<bool>("null");
        // Blanks around an integer are skipped, so " 42 " reads as 42.
        QTest::newRow("integer") << int(tdtInteger) << " 42 " << QVariant(42) << false;
        // Text that is no number gives no value and is still not null: only blank text is null.
        QTest::newRow("integer, no number") << int(tdtInteger) << "4x" << QVariant() << false;
        QTest::newRow("integer, blanks") << int(tdtInteger) << "   " << QVariant() << true;
        QTest::newRow("float") << int(tdtFloat) << "2.5" << QVariant(2.5) << false;
        // Currency is held in ten-thousandths, as writesFieldValues shows with 12345 written as
        // 1.2345; 1.23456 rounds to 1.2346, that is 12346.
        QTest::newRow("currency") << int(tdtCurrency) << "1.23456" << QVariant::fromValue(Currency{12346}) << false;
        QTest::newRow("bool true") << int(tdtBool) << "Y" << QVariant(true) << false;
        // The bool text must match BoolTrue exactly, so lower-case "y" and "yes" read as false;
        // only an empty text is null.
        QTest::newRow("bool lower case") << int(tdtBool) << "y" << QVariant(false) << false;
        QTest::newRow("bool N") << int(tdtBool) << "N" << QVariant(false) << false;
        QTest::newRow("bool yes") << int(tdtBool) << "yes" << QVariant(false) << false;
        QTest::newRow("bool empty") << int(tdtBool) << "" << QVariant() << true;
        QTest::newRow("date") << int(tdtDate) << "05.03.2021" << QVariant(QDate(2021, 3, 5)) << false;
        // This day gives no value while its text is not null; the same holds for the date-time row
        // at that day and midnight.
        QTest::newRow("date zero") << int(tdtDate) << "30.12.1899" << QVariant() << false;
        // Day and month need two digits each, so "5.3.2021" gives no value.
        QTest::newRow("date wrong") << int(tdtDate) << "5.3.2021" << QVariant() << false;
        QTest::newRow("time") << int(tdtTime) << "12:34:56" << QVariant(QTime(12, 34, 56)) << false;
        // Midnight still reads as a valid time, unlike the date rows above.
        QTest::newRow("midnight") << int(tdtTime) << "00:00:00" << QVariant(QTime(0, 0)) << false;
        QTest::newRow("date-time") << int(tdtDateTime) << "05.03.2021 12:34:56"
                                   << QVariant(WallClock(2021, 3, 5, 12, 34, 56)) << false;
        QTest::newRow("date-time zero") << int(tdtDateTime) << "30.12.1899 00:00:00" << QVariant() << false;
        // Strings are kept exactly as written, blanks included, and a text of blanks is not null
        // here.
        QTest::newRow("string kept as is") << int(tdtString) << " a " << QVariant(" a ") << false;
        QTest::newRow("string of blanks") << int(tdtString) << "  " << QVariant("  ") << false;
    }
    void readsFieldTexts()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        QFETCH(bool, null);
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(',');
        s.BoolTrue = "Y";
        s.BoolFalse = "N";
        TTxtField field;
        field.SetDataType(TTxtDataType(type));
        // Size 20 is wider than any text in the rows, so no value is cut.
        field.SetSize(20);
        QCOMPARE(IsTxtFieldNull(s, field, text), null);
        QCOMPARE(ReadTxtField(s, field, text), expected);
    }

    void writesFieldValues()
    {
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(',');
        TTxtField field;
        field.SetSize(8);
        // Changes the type of the one shared field on each call, so every check uses Size 8 until
        // the Size is changed below.
        const auto write = [&](TTxtDataType type, const QVariant &v) {
            field.SetDataType(type);
            return WriteTxtField(s, field, v);
        };
        QCOMPARE(write(tdtInteger, 7), QString("7"));
        QCOMPARE(write(tdtInteger, -12), QString("-12"));
        // Floats are written with two decimals, so 2.5 becomes "2.50".
        QCOMPARE(write(tdtFloat, 2.5), QString("2.50"));
        QCOMPARE(write(tdtCurrency, QVariant::fromValue(Currency{12345})), QString("1.2345"));
        // With the default settings true is written as "T".
        QCOMPARE(write(tdtBool, true), QString("T"));
        // Not cut to Size: a cut date would read back as another date, so the
        // line refuses it (tst_txtdataset).
        QCOMPARE(write(tdtDate, QDate(2021, 3, 5)), QString("05.03.2021"));
        QCOMPARE(write(tdtTime, QTime(1, 2, 3)), QString("01:02:03"));
        // Strings are cut to Size: ten characters become the first 8.
        QCOMPARE(write(tdtString, QString("abcdefghij")), QString("abcdefgh"));
        // Only "ab" is written: the text ends at the character 0 and "cd" is lost.
        QCOMPARE(write(tdtString, QString("ab") + QChar(0) + "cd"), QString("ab")); // a 0 ends the text
        // A null value gives an empty string.
        QCOMPARE(write(tdtString, varNull()), QString());
        // A surrogate pair is never cut in half.
        field.SetSize(2);
        // The emoji takes two UTF-16 units; "a" plus its first unit would fill Size 2, so the
        // whole pair is dropped and only "a" is left.
        QCOMPARE(write(tdtWideString, QString("a") + QString::fromUcs4(U"\U0001F600")), QString("a"));
    }

    void convertsSeparators()
    {
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(';');
        s.DecimalSeparator = QLatin1Char(',');
        s.ThousandSeparator = QLatin1Char('.');
        TTxtField field;
        field.SetDataType(tdtFloat);
        field.SetSize(20);
        // With ',' as decimal and '.' as thousand separator, "1.234,5" is read as 1234.5.
        QCOMPARE(ReadTxtField(s, field, "1.234,5"), QVariant(1234.5));
        s.FloatFormat = "#,##0.00";
        // The format's grouping and decimal marks are swapped for the set separators, giving
        // "1.234,50".
        QCOMPARE(WriteTxtField(s, field, 1234.5), QString("1.234,50"));
        // With the system's own decimal separator nothing is converted.
        s.DecimalSeparator = QLatin1Char('.');
        s.ThousandSeparator = QLatin1Char(' ');
        // No conversion happens, so the blank in "1 234.5" stays and the text gives no value.
        QCOMPARE(ReadTxtField(s, field, "1 234.5"), QVariant());
        // The format's own ',' grouping is left as is, so the blank thousand separator never
        // appears.
        QCOMPARE(WriteTxtField(s, field, 1234.5), QString("1,234.50"));
    }

    void trimsTextFieldsOnRequest()
    {
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(',');
        s.Options = tfoTrimStrFields;
        TTxtFields fields;
        setFields(fields, {{"A", tdtString, 5}, {"B", tdtWideString, 5}, {"C", tdtInteger, 5}});
        // Only string and wide string fields are trimmed; the integer text "  3 " is kept with its
        // blanks.
        QCOMPARE(parse(s, fields, "  ab  ,\tcd ,  3 "), QStringList({"ab", "cd", "  3 "}));
        // A string of blanks trims to an empty text.
        QCOMPARE(parse(s, fields, "   ,x,1"), QStringList({"", "x", "1"}));
    }

    void headerFromFieldNames()
    {
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(';');
        s.CsvFormat = true;
        TTxtFields fields;
        setFields(fields, {{"Id", tdtInteger, 4}, {"Name;Full", tdtString, 6}});
        // Field names are written like values: the name holding the delimiter is quoted in csv.
        QCOMPARE(FieldNamesLine(s, fields), QString("Id;\"Name;Full\""));
        s.FileType = tftFixed;
        // In the fixed layout each name is padded or cut to its field's Size: "Id" is padded to 4
        // and "Name;Full" is cut to 6, with no quoting.
        QCOMPARE(FieldNamesLine(s, fields), QString("Id  Name;F"));
    }

    // --- files -------------------------------------------------------------

    void readsEncodingsAndWritesThemBack_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("utf-8 signature") << "utf8_bom.csv" << int(TxtEncoding::Utf8)
                                         << QStringList{"Name;City", "Müller;Zürich", "\"Smith; Jr.\";Paris"};
        QTest::newRow("utf-16 le") << "utf16le_bom.txt" << int(TxtEncoding::Utf16LE)
                                   << QStringList{"Id,Name", "1,Ærø", "2,日本"};
        QTest::newRow("utf-16 be") << "utf16be_bom.txt" << int(TxtEncoding::Utf16BE) << QStringList{"Id,Name", "1,x"};
        // Without a signature the file reads as Ansi; an empty file gives no lines and also Ansi.
        QTest::newRow("no signature") << "header_only.csv" << int(TxtEncoding::Ansi) << QStringList{"Id,Name"};
        QTest::newRow("empty") << "empty.csv" << int(TxtEncoding::Ansi) << QStringList{};
    }
    void readsEncodingsAndWritesThemBack()
    {
        QFETCH(QString, fixture);
        QFETCH(int, encoding);
        QFETCH(QStringList, lines);
        const QString path = testsupport::fixturePath("text/" + fixture);
        TxtLines l;
        TxtEncoding found;
        // found is set from the file's signature, and SaveToBytes below takes it back to write the
        // same signature.
        l.LoadFromFile(path, found);
        QCOMPARE(int(found), encoding);
        QCOMPARE(l.Strings(), lines);
        // Every fixture ends its lines with CR LF, so writing gives the same bytes.
        QCOMPARE(l.SaveToBytes(nullptr, found), readBytes(path));
    }

    void splitsEveryKindOfLineEnd()
    {
        TxtLines l;
        TxtEncoding e;
        // The fixture mixes all the line ends, in the order the comment below gives.
        l.LoadFromFile(testsupport::fixturePath("text/mixed_line_ends.txt"), e);
        // CR LF, LF, CR, then LF CR (two ends: an empty line between).
        QCOMPARE(l.Strings(), QStringList({"a,1", "b,2", "c,3", "d,4", "", "e,5"}));
        const QString header = "h";
        // The header string is written as the first line, and every line, the last one included,
        // ends with CR LF.
        QCOMPARE(l.SaveToBytes(&header, e), QByteArray("h\r\na,1\r\nb,2\r\nc,3\r\nd,4\r\n\r\ne,5\r\n"));
    }

    // Line ends and a 0 are found many bytes at a time: put them at every
    // place of a block, also a CR LF split across two. Lines are found while
    // they are read in order, before a list of them is made.
    void findsLineEndsAtEveryOffset_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("CR") << QByteArray("\r");
    }
    void findsLineEndsAtEveryOffset()
    {
        QFETCH(QByteArray, end);
        QTemporaryDir dir;
        const QString path = dir.filePath("ends.txt");
        // For length 0 to 40 the first line end moves one byte further each time, while the bytes
        // before the second end stay 41 more than the first, so each end lands at every offset of
        // the block.
        for (int length = 0; length <= 40; ++length) {
            const QByteArray first(length, 'a');
            const QByteArray second = QByteArray(40 - length, 'b') + "c";
            // The last line has no end; it must still be read as the third line.
            QVERIFY(writeBytes(path, first + end + second + end + "last"));
            TxtLines l;
            TxtEncoding e;
            l.LoadFromFile(path, e);
            // Read in order before the list of lines exists, then again.
            QCOMPARE(l.Count(), 3);
            QCOMPARE(l.LineBytes(0), first);
            QCOMPARE(l.LineBytes(1), second);
            QCOMPARE(l.LineBytes(0), first);
            QCOMPARE(l.Strings(), QStringList({QString::fromLatin1(first), QString::fromLatin1(second), "last"}));
            // LineEnd reports the kind of end the file uses, which SaveToBytes then writes after
            // every line.
            QCOMPARE(l.LineEnd(), end);
            // A header taken off before any line is read.
            l.LoadFromFile(path, e);
            // The first line is deleted before any line has been read.
            l.Delete(0);
            QCOMPARE(l.Count(), 2);
            QCOMPARE(l.LineBytes(0), second);
            QCOMPARE(l.LineBytes(1), QByteArray("last"));
            l.SetLine(0, "x");
            // The file's own end kind is used, and the last line gains one on save.
            QCOMPARE(l.SaveToBytes(nullptr, e), "x" + end + "last" + end);

            QVERIFY(writeBytes(path, first + end + second + '\0' + end + "last"));
            try {
                l.LoadFromFile(path, e);
                QFAIL("read a file with a 0");
            } catch (const ETxtException &ex) {
                QVERIFY2(ex.message().contains("character 0 on line 2"), qPrintable(ex.message()));
            }
        }
    }

    void refusesAFileWithACharacterZero()
    {
        TxtLines l;
        TxtEncoding e;
        try {
            l.LoadFromFile(testsupport::fixturePath("text/nul_inside.txt"), e);
            QFAIL("read");
        } catch (const ETxtException &ex) {
            QVERIFY2(ex.message().contains("character 0 on line 3"), qPrintable(ex.message()));
        }
        // A load that fails on a 0 leaves no lines behind.
        QCOMPARE(l.Count(), 0);
        // A missing file throws EFileError, not ETxtException.
        QVERIFY_THROWS_EXCEPTION(EFileError, l.LoadFromFile(testsupport::fixturePath("text/missing.txt"), e));
    }

    void keepsBytesThatAreNoUtf8()
    {
        const QString path = testsupport::fixturePath("text/latin1.txt");
        TxtLines l;
        TxtEncoding e;
        l.LoadFromFile(path, e);
        QCOMPARE(l.Count(), 2);
        const QString first = l.Line(0);
        // The first line decodes to 6 characters; the checks below compare bytes, so no character
        // is assumed beyond "caf".
        QCOMPARE(first.size(), 6);
        QCOMPARE(first.left(3), QString("caf"));
        // The line can be edited and written back without losing the byte.
        l.SetLine(0, first + "x");
        l.SetLine(0, first);
        QCOMPARE(l.SaveToBytes(nullptr, e), readBytes(path));
        // Invalid sequences of every kind survive a decode and encode.
        static const char oddBytes[] = "\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82|\xFF|ok\xC3\xA9";
        // sizeof counts the terminating 0 of the literal, so 1 is taken off to keep only the
        // listed bytes.
        const QByteArray odd(oddBytes, sizeof oddBytes - 1);
        QCOMPARE(encodeLineText(decodeLineBytes(odd)), odd);
        // Valid UTF-8 still decodes normally: these two bytes give é.
        QCOMPARE(decodeLineBytes(QByteArray("\xC3\xA9")), QString::fromUtf8("é"));
    }

    void editsLinesAndPutsASnapshotBack()
    {
        // LF ends and a last line without one: the lines point into the
        // file's bytes until changed.
        QTemporaryDir dir;
        const QString path = dir.filePath("t.txt");
        const QByteArray original("a,1\nb,2\nc,3");
        QVERIFY(writeBytes(path, original));
        TxtLines l;
        TxtEncoding e;
        l.LoadFromFile(path, e);
        QCOMPARE(l.Strings(), QStringList({"a,1", "b,2", "c,3"}));
        // Snapshots are taken before and after the edit; each Restore below brings the lines back
        // to one of them.
        const TxtLines::Snapshot start = l.Save();
        l.SetLine(1, "b,22");
        // Keeps the edited line's data so it can be put back at another index below.
        const QByteArray kept = l.LineData(1);
        const TxtLines::Snapshot edited = l.Save();
        // Changed again in place, deleted (its bytes freed), and the freed
        // bytes taken by a new line.
        l.SetLine(1, "b,222");
        // The line changed a second time must read as its new text.
        QCOMPARE(l.LineBytes(1), QByteArrayView("b,222"));
        l.Delete(1);
        l.Append("d,4");
        l.Insert(0, "z,0");
        // The lines are now z,0 / a,1 / c,3 / d,4; putting the kept data at index 2 replaces c,3
        // with b,22.
        l.SetLineData(2, kept);
        // The file used LF, so each line is written with LF, the last one included.
        QCOMPARE(l.SaveToBytes(nullptr, e), QByteArray("z,0\na,1\nb,22\nd,4\n"));
        l.Restore(edited);
        QCOMPARE(l.SaveToBytes(nullptr, e), QByteArray("a,1\nb,22\nc,3\n"));
        l.Restore(start);
        // The original had no end after its last line, so the saved bytes gain one "\n".
        QCOMPARE(l.SaveToBytes(nullptr, e), original + "\n");
        // A new load replaces the block the snapshot still holds.
        l.LoadFromFile(testsupport::fixturePath("text/mixed_line_ends.txt"), e);
        // The snapshot keeps its own block, so loading another file does not change what Restore
        // gives.
        l.Restore(edited);
        QCOMPARE(l.Strings(), QStringList({"a,1", "b,22", "c,3"}));
    }

    // Lines deleted together, among lines of the file, changed lines and
    // added ones: the others keep their order and bytes, and the bytes of
    // deleted own lines are used again. Lines still read in order (before a
    // list of them exists) and lines of a list behave alike.
    void deletesManyLinesAtOnce_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QList<int>>("gone");
        QTest::addColumn<QByteArray>("after");
        // Indexes refer to the seven lines after the edits in the test function; "changed and
        // added ones" removes B at 1 and F at 5.
        const QList<QPair<const char *, QList<int>>> cases{
            {"none", {}}, {"first", {0}}, {"last", {6}}, {"every other", {0, 2, 4, 6}},
            {"changed and added ones", {1, 5}}, {"all", {0, 1, 2, 3, 4, 5, 6}}};
        // The lines: a, B (changed), c, (empty), e, F (added), g.
        const QList<QByteArray> lines{"a", "B", "c", "", "e", "F", "g"};
        for (const bool listed : {false, true}) {
            for (const auto &[name, gone] : cases) {
                QByteArray after;
                for (int i = 0; i < lines.size(); ++i)
                    if (!gone.contains(i)) after += lines.at(i) + "\n";
                QTest::addRow("%s, %s", name, listed ? "listed" : "read in order") << listed << gone << after;
            }
        }
    }
    void deletesManyLinesAtOnce()
    {
        QFETCH(bool, listed);
        QFETCH(QList<int>, gone);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.txt");
        // Six lines, the fourth empty and the last without an end; the test then changes b to B
        // and inserts F at 5, giving the seven lines listed in the data function.
        QVERIFY(writeBytes(path, "a\nb\nc\n\ne\ng"));
        TxtLines l;
        TxtEncoding e;
        l.LoadFromFile(path, e);
        if (!listed) {
            QCOMPARE(l.LineBytes(0), QByteArrayView("a"));
            l.DeleteLines({});
        }
        l.SetLine(1, "B");
        l.Insert(5, "F");
        QCOMPARE(l.Count(), 7);
        // All given indexes are taken off in one call, so each refers to the line list before any
        // of them is removed.
        l.DeleteLines(std::vector<int>(gone.cbegin(), gone.cend()));
        QCOMPARE(l.Count(), 7 - gone.size());
        QCOMPARE(l.SaveToBytes(nullptr, e), after);
        // split leaves an empty last part after the final LF, but i stops at Count, so that part
        // is never compared.
        for (int i = 0; i < l.Count(); ++i) QCOMPARE(l.LineBytes(i), QByteArrayView(after.split('\n').at(i)));
        l.Append("h");
        // An appended line goes after the remaining ones, including when every line was deleted.
        QCOMPARE(l.SaveToBytes(nullptr, e), after + "h\n");
    }

    void holdsVeryLongLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.txt");
        // A single line of 10 MiB, followed by a short line, both ended with CR LF.
        QByteArray big(10 * 1024 * 1024, 'x');
        big.append("\r\nshort\r\n");
        QVERIFY(writeBytes(path, big));
        TxtLines l;
        TxtEncoding e;
        l.LoadFromFile(path, e);
        QCOMPARE(l.Count(), 2);
        QCOMPARE(l.LineBytes(0).size(), 10 * 1024 * 1024);
        TxtTableSettings s;
        s.Delimiter = QLatin1Char(',');
        TTxtFields fields;
        setFields(fields, {{"A", tdtString, 5}});
        // The one string field has Size 5, so parsing the huge line keeps only its first five
        // characters.
        QCOMPARE(parse(s, fields, l.Line(0)), QStringList({"xxxxx"}));
    }
};

// Runs each private slot of TestTxtFile as a test, calling init before every one.
QTEST_MAIN(TestTxtFile)
#include "tst_txtfile.moc"
