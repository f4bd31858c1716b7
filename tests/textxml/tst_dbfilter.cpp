// The filter language: tokens, the compiled postfix list, the messages of
// every kind of syntax error, wildcards and the comparison of each type.
#include <QtTest>

#include "FormatSettings.h"
#include "dataset/MemDataSet.h"
#include "qvDBFilter.h"

namespace {
// Id Name City Qty Price Amount Flags Birth Active
struct Row {
    int id;
    const char *name;
    const char *city;
    // QVariant members let a row leave these fields null; a default QVariant stands for an empty
    // field.
    QVariant qty, price, amount;
    int flags;
    // Birth is left null in most rows, so date comparisons also meet empty fields.
    QVariant birth;
    bool active;
};

// Every filter test runs on these seven rows; the dataset name "People" is the prefix of most
// expected syntax-error messages.
void fill(TMemDataSet &ds)
{
    ds.SetName("People");
    ds.FieldDefs().Add("Id", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 20);
    ds.FieldDefs().Add("City", ftString, 20);
    ds.FieldDefs().Add("Qty", ftInteger);
    ds.FieldDefs().Add("Price", ftFloat);
    ds.FieldDefs().Add("Amount", ftCurrency);
    ds.FieldDefs().Add("Flags", ftInteger);
    ds.FieldDefs().Add("Birth", ftDate);
    ds.FieldDefs().Add("Active", ftBoolean);
    ds.CreateDataSet();
    // A default-constructed QVariant is null; it fills the fields meant to stay empty.
    const QVariant null;
    // Name "Sm*" in row 7 holds a literal star, so partial and exact comparison give different
    // results.
    const Row rows[] = {
        {1, "Smith", "Paris", 1, 2.5, 10.0, 4, QDate(1990, 1, 1), true},
        {2, "Sm", "Rome", 2, 3.0, null, 5, QDate(1899, 12, 30), false},
        {3, "Asmith", "London", 1, 2.0, 5.0, 6, null, true},
        {4, "Jones", "Paris", null, 1.5, 0.0, 7, QDate(2001, 6, 15), false},
        {5, "Abc", "Berlin", 3, null, 12.3456, 12, null, true},
        {6, "Ac", "Rome", 1, 2.75, null, 0, null, false},
        {7, "Sm*", "Oslo", 5, 9.99, 1.0, 8, null, true},
    };
    // Values are passed in the same order as the field definitions above.
    for (const Row &r : rows)
        ds.AppendRecord({r.id, QString(r.name), QString(r.city), r.qty, r.price, r.amount, r.flags, r.birth, r.active});
}

// Ids of the records the filter accepts.
QList<int> select(TMemDataSet &ds, TqvDBFilter &filter)
{
    QList<int> ids;
    // Evaluate tests the current record, so the loop moves the cursor through every record and
    // collects the Id of each accepted one.
    for (ds.First(); !ds.Eof(); ds.Next())
        if (filter.Evaluate()) ids << ds.FieldByName("Id")->AsInteger();
    return ids;
}
} // namespace

class TestDBFilter : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, undoing the custom separators set by
    // numbersUseTheSystemDecimalSeparator.
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    // Each row gives a filter text, filter options as an int and the Ids expected in record order.
    void selectsRecords_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("options");
        QTest::addColumn<QList<int>>("ids");
        const int none = 0;
        QTest::newRow("empty selects all") << "" << none << QList<int>{1, 2, 3, 4, 5, 6, 7};
        // A trailing star makes a prefix match: Smith, Sm and Sm* start with "Sm", but Asmith does
        // not.
        QTest::newRow("prefix wildcard") << "Name = 'Sm*'" << none << QList<int>{1, 2, 7};
        QTest::newRow("one-character wildcard") << "Name = 'A?c'" << none << QList<int>{5};
        QTest::newRow("not equal with wildcard") << "Name <> 'Sm*'" << none << QList<int>{3, 4, 5, 6};
        QTest::newRow("star matches every non-null") << "Name = '*'" << none << QList<int>{1, 2, 3, 4, 5, 6, 7};
        // With foNoPartialCompare the star is an ordinary character, so only the record named
        // "Sm*" matches.
        QTest::newRow("no partial compare") << "Name = 'Sm*'" << int(foNoPartialCompare) << QList<int>{7};
        QTest::newRow("case-insensitive") << "Name = 'SMITH'" << int(foCaseInsensitive) << QList<int>{1};
        QTest::newRow("case-sensitive by default") << "Name = 'SMITH'" << none << QList<int>{};
        QTest::newRow("greater or equal, wildcard walk") << "Name >= 'Sm'" << none << QList<int>{1, 2, 7};
        QTest::newRow("less than") << "Name < 'B'" << none << QList<int>{3, 5, 6};
        // Sm equals "Sm" and the other three names sort below it, while Smith and Sm* sort above
        // it.
        QTest::newRow("less or equal") << "Name <= 'Sm'" << none << QList<int>{2, 3, 4, 5, 6};
        QTest::newRow("less, equal text is not less") << "Name < 'Sm'" << none << QList<int>{3, 4, 5, 6};
        QTest::newRow("exact less by code units") << "Name < 'Sm'" << int(foNoPartialCompare) << QList<int>{3, 4, 5, 6};
        // NOT applies to the whole OR: not (Paris or Rome) leaves London, Berlin and Oslo, Ids 3,
        // 5 and 7.
        QTest::newRow("NOT covers the whole OR") << "NOT City = 'Paris' OR City = 'Rome'" << none << QList<int>{3, 5, 7};
        // Within the Paris rows, Id 1 has Qty 1 and Id 4 a null Qty, so both pass.
        QTest::newRow("parentheses") << "City = 'Paris' AND (Qty = 1 OR Qty = NULL)" << none << QList<int>{1, 4};
        // Read as (Qty = 1 AND City = 'Rome') OR Id = 7: Id 6 meets the first part and Id 7 the
        // second.
        QTest::newRow("AND binds before OR") << "Qty = 1 AND City = 'Rome' OR Id = 7" << none << QList<int>{6, 7};
        // Lower-case keywords work: Qty 1 picks Ids 1, 3 and 6, and NOT Paris then drops Id 1.
        QTest::newRow("keywords in any case") << "qty = 1 and not city = 'Paris'" << none << QList<int>{3, 6};
        QTest::newRow("null on the right") << "Qty = NULL" << none << QList<int>{4};
        // Id 4, whose Qty is null, is not greater than 0 and is left out.
        QTest::newRow("null field is no greater") << "Qty > 0" << none << QList<int>{1, 2, 3, 5, 6, 7};
        // "&&" tests for shared bits: Flags 4, 5, 6, 7 and 12 share bit 4, while 0 and 8 do not.
        QTest::newRow("bits set") << "Flags && 4" << none << QList<int>{1, 2, 3, 4, 5};
        // 2.5 and 2.75 fall in the range; 3.0 is excluded by the strict upper bound, and the null
        // Price of Id 5 fails.
        QTest::newRow("float range") << "Price >= 2.5 AND Price < 3" << none << QList<int>{1, 6};
        QTest::newRow("currency exact") << "Amount = 12.3456" << none << QList<int>{5};
        QTest::newRow("boolean") << "Active = TRUE" << none << QList<int>{1, 3, 5, 7};
        QTest::newRow("boolean order") << "Active < true" << none << QList<int>{2, 4, 6};
        QTest::newRow("two fields") << "Qty = Id" << none << QList<int>{1, 2};
        // A null on either side gives false: Ids 2, 5 and 6 drop out, and of the rest only 1.5 > 0
        // and 9.99 > 1 hold.
        QTest::newRow("second field null is false") << "Price > Amount" << none << QList<int>{4, 7};
        // Date literals go in double quotes and are read as month/day/year under invariant
        // settings; only 1990 is before 2000.
        QTest::newRow("date literal") << "Birth < \"01/01/2000\"" << none << QList<int>{1};
        // 1899-12-30 counts as the zero date: "<=" rejects it, yet "=" on the next row accepts it.
        QTest::newRow("zero date is never less") << "Birth <= \"12/30/1899\"" << none << QList<int>{};
        QTest::newRow("zero date is equal") << "Birth = \"12/30/1899\"" << none << QList<int>{2};
        // An empty date literal means the zero date; Id 2 is not greater than it, and null Births
        // fail.
        QTest::newRow("empty date literal is zero") << "Birth > \"\"" << none << QList<int>{1, 4};
        // Text after one complete comparison is dropped, so this filter acts as "Qty = 1" alone.
        QTest::newRow("tokens after an expression ignored") << "Qty = 1 Price = 2" << none << QList<int>{1, 3, 6};
        QTest::newRow("stray close ignored") << "Qty = 5 )" << none << QList<int>{7};
        // A quoted string compared with an integer field is converted to a number.
        QTest::newRow("string literal to integer") << "Qty = '2'" << none << QList<int>{2};
        // One parenthesis fewer than kFilterMaxDepth still compiles and filters as usual.
        QTest::newRow("nested as deep as allowed")
            << QString(kFilterMaxDepth - 1, QLatin1Char('(')) + "Qty = 5" + QString(kFilterMaxDepth - 1, QLatin1Char(')'))
            << none << QList<int>{7};
    }
    // Each row gets a fresh dataset and filter, so no compiled state carries over between rows.
    void selectsRecords()
    {
        QFETCH(QString, filter);
        QFETCH(int, options);
        QFETCH(QList<int>, ids);
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        f.SetOptions(TFilterOptions(options));
        f.SetFilter(filter);
        QCOMPARE(select(ds, f), ids);
    }

    // An empty message column expects an EConvertError instead of a syntax error.
    void reportsSyntaxErrors_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("message"); // empty: a conversion error
        QTest::newRow("unknown field") << "Nme = 1" << "People: Field 'Nme' not found.";
        QTest::newRow("unknown right field") << "Qty = Nme" << "People: Field 'Nme' not found.";
        QTest::newRow("missing operator") << "Name 'x'" << "People: Compare operator expected but 'x' found.";
        QTest::newRow("missing value") << "Name = " << "People: NULL, FieldName, string, number, date, time or bool expected but '' found.";
        QTest::newRow("value is a keyword") << "Name = AND" << "People: NULL, FieldName, string, number, date, time or bool expected but 'AND' found.";
        // When the text runs out, the found part shows a blank.
        QTest::newRow("unclosed parenthesis") << "(Name = 'a'" << "People: ) expected but ' ' found.";
        QTest::newRow("AND first") << "AND Name = 'a'" << "People: NOT operator expected but 'AND ' found.";
        QTest::newRow("NOT inside a term") << "Name = 'a' NOT Qty = 1" << "People: Unexpected token 'NOT'";
        // For an operator token the expected message holds the character QChar(1) where the token
        // would be.
        QTest::newRow("operator first") << "= 1" << QString("People: Unexpected token '") + QChar(1) + "'";
        QTest::newRow("other character") << "# = 1" << "People: Unexpected token '#'";
        QTest::newRow("number first") << "1 = Qty" << "People: Unexpected token '1'";
        QTest::newRow("empty parentheses") << "()" << "People: Unexpected token ')'";
        QTest::newRow("only blanks") << "   " << "People: Unexpected token ''";
        // Unterminated strings and dates give messages without the dataset prefix.
        QTest::newRow("open string") << "Name = 'abc" << "String not terminated.";
        QTest::newRow("open date") << "Birth = \"01/01" << "Date not terminated.";
        // The message is the same as for "= 1", so the Cyrillic name is passed over and the
        // operator becomes the first token.
        QTest::newRow("letters above U+02DA are skipped") << QString::fromUtf8("Имя = 1") << QString("People: Unexpected token '") + QChar(1) + "'";
        // "1-2" and "hello" pass the syntax check but fail conversion into a number and a date.
        QTest::newRow("bad number") << "Qty = 1-2" << "";
        QTest::newRow("bad date") << "Birth = \"hello\"" << "";
        QTest::newRow("nested unclosed") << "((Qty = 1) OR (Qty = 2)" << "People: ) expected but ' ' found.";
        QTest::newRow("dangling OR") << "Qty = 1 OR" << "People: Unexpected token ''";
        // Deeper texts must fail cleanly, not exhaust the stack.
        QTest::newRow("parentheses nested too deeply")
            << QString(kFilterMaxDepth, QLatin1Char('(')) + "Qty = 1" << "People: Filter nested too deeply.";
        // A million unclosed parentheses must stop at the depth limit rather than run out of
        // stack.
        QTest::newRow("a million parentheses") << QString(1000000, QLatin1Char('(')) << "People: Filter nested too deeply.";
        // NOT also counts toward the depth limit, so a long chain of them fails the same way.
        QTest::newRow("a hundred thousand NOTs")
            << QString("NOT ").repeated(100000) + "Qty = 1" << "People: Filter nested too deeply.";
    }
    void reportsSyntaxErrors()
    {
        QFETCH(QString, filter);
        QFETCH(QString, message);
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        // SetFilter raises nothing; errors appear only when Evaluate compiles the text.
        f.SetFilter(filter);
        // A failed compile keeps no partial list, so the second Evaluate compiles again and raises
        // the same error.
        for (int attempt = 0; attempt < 2; ++attempt) { // the error comes again at every evaluation
            try {
                f.Evaluate();
                QFAIL("compiled");
            } catch (const EConvertError &) {
                // A conversion error is accepted only for rows with an empty message.
                QVERIFY2(message.isEmpty(), "a conversion error instead of a syntax error");
            } catch (const Exception &e) {
                QCOMPARE(e.message(), message);
            }
            // After a failure the compiled list is empty.
            QVERIFY(f.IsEmpty());
        }
    }

    // Compilation gives a postfix list: comparisons in text order, then operators, with NOT bound
    // to Flags = 3 and AND binding before OR.
    void buildsPostfixList()
    {
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        f.SetFilter("Id = 1 OR Qty = 2 AND NOT Flags = 3");
        // BuildFilter compiles without evaluating any record.
        f.BuildFilter();
        QStringList items;
        // Entries with RecType 1 are comparisons, printed as field=value; the others are printed
        // by their operator.
        for (const TCustomExpr &e : f.List())
            items << (e.RecType == 1 ? e.FieldName + "=" + e.Value.toString()
                                     : QString(e.Operator == fcAnd ? "AND" : e.Operator == fcOr ? "OR" : "NOT"));
        QCOMPARE(items, QStringList({"Id=1", "Qty=2", "Flags=3", "NOT", "AND", "OR"}));
        const TCustomExpr &first = f.List().first();
        // A comparison entry holds the dataset's field object itself, found when the filter
        // compiles.
        QCOMPARE(first.Field, ds.FieldByName("Id"));
        QCOMPARE(int(first.Operator), int(fcEqual));
        // A new text drops the compiled list.
        f.SetFilter("Qty = NULL");
        // Setting a new text discards the compiled list until the next compile.
        QVERIFY(f.IsEmpty());
    }

    void undefinedOperatorsFailWhenEvaluated()
    {
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        f.SetFilter("Amount == 5"); // compiles: the operator's first character is kept
        f.BuildFilter();
        // "==" keeps only its first character, so the stored operator is the character code of
        // '=', not fcEqual.
        QCOMPARE(int(f.List().first().Operator), int('='));
        ds.First(); // Amount 10
        // With a non-null Amount, that operator raises an Exception during evaluation.
        QVERIFY_THROWS_EXCEPTION(Exception, f.Evaluate());
        ds.Next(); // Amount empty
        // With Amount empty, the comparison is false and nothing is raised.
        QVERIFY(!f.Evaluate());
        f.SetFilter("Name && 4");
        ds.First();
        try {
            f.Evaluate();
            QFAIL("evaluated");
        } catch (const Exception &e) {
            // "&&" on a string field has no definition, and the message states that.
            QCOMPARE(e.message(), QString("Undefined operator."));
        }
        f.SetFilter("Qty = 'abc'");
        // "abc" cannot become an integer, so evaluation raises EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, f.Evaluate());
    }

    void numbersUseTheSystemDecimalSeparator()
    {
        FormatSettings fs = FormatSettings::invariant();
        fs.decimalSeparator = QLatin1Char(',');
        fs.thousandSeparator = QLatin1Char('.');
        // Numbers in filters are read with the current decimal separator, here ','.
        FormatSettings::setCurrent(fs);
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        // The number ends before the '.', and the name ".5" after it is ignored.
        f.SetFilter("Price > 2.5");
        // Read as Price > 2, this takes 2.5, 3.0, 2.75 and 9.99; Id 3 with exactly 2.0 is left
        // out.
        QCOMPARE(select(ds, f), QList<int>({1, 2, 6, 7}));
        f.SetFilter("Price > 2,5");
        // With the comma, 2.5 is read whole, so Id 1's Price of 2.5 no longer passes.
        QCOMPARE(select(ds, f), QList<int>({2, 6, 7}));
    }

    void findsFieldsThroughTheHandler()
    {
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        QStringList asked;
        // The handler replaces the dataset's own field lookup and here maps the alias Town to
        // City.
        f.SetOnFindField([&](const QString &name) {
            asked << name;
            return ds.FindField(name == "Town" ? "City" : name);
        });
        f.SetFilter("Town = 'Rome'");
        QCOMPARE(select(ds, f), QList<int>({2, 6}));
        // One lookup for each of the seven records shows that the field is looked up at every
        // evaluation, not once at compile time.
        QCOMPARE(asked.size(), 7); // looked up at every evaluation
    }

    void matchesWildcards_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact") << "abc" << "abc" << true;
        QTest::newRow("different") << "abc" << "abd" << false;
        // A lone star matches empty text, but two stars need at least one character, which the
        // "ab**" row confirms.
        QTest::newRow("star alone") << "" << "*" << true;
        QTest::newRow("empty text, double star") << "" << "**" << false;
        QTest::newRow("empty both") << "" << "" << true;
        // An empty pattern matches only empty text.
        QTest::newRow("empty pattern") << "a" << "" << false;
        QTest::newRow("star in the middle") << "abxyzc" << "ab*c" << true;
        QTest::newRow("star at the end") << "ab" << "ab*" << true;
        QTest::newRow("two stars at the end, nothing left") << "ab" << "ab**" << false;
        QTest::newRow("question needs a character") << "ac" << "a?c" << false;
        QTest::newRow("question") << "abc" << "a?c" << true;
        // The first star must give back characters so that "a" and then "b" can still match the
        // end of the text.
        QTest::newRow("backtracking") << "aaab" << "*a*b" << true;
        QTest::newRow("no b") << "aaaa" << "*a*a*a*a*b" << false;
        QTest::newRow("surrounded") << "xxaxxaxxb" << "*a*a*b" << true;
    }
    void matchesWildcards()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(MatchWildcard(text, pattern), match);
    }

    void randomTextsNeverCrash()
    {
        // Every text either compiles and evaluates or raises an exception.
        TMemDataSet ds;
        fill(ds);
        TqvDBFilter f(&ds);
        const QStringList pieces = {"Name", "Qty", "Birth", "Active", "AND", "OR", "NOT", "(", ")", "=", "<",
                                    ">", "&&", "<>", "'S*'", "'", "\"", "\"01/01/2000\"", "1", "-2", "2.5",
                                    "NULL", "TRUE", "#", " ", "?", "$x", QString::fromUtf8("Ж")};
        // A fixed seed makes the 3000 texts the same on every run.
        QRandomGenerator rng(11);
        int compiled = 0;
        for (int n = 0; n < 3000; ++n) {
            QString text;
            // Each text joins between zero and eight pieces, each followed by a blank.
            const int count = int(rng.bounded(9));
            for (int i = 0; i < count; ++i) text += pieces.at(int(rng.bounded(pieces.size()))) + " ";
            f.SetFilter(text);
            try {
                // The cursor is placed on the first record so Evaluate has a record to test.
                ds.First();
                f.Evaluate();
                ++compiled;
            } catch (const Exception &) {
            }
        }
        // At least one random text must compile and evaluate, so the check is not passed by errors
        // alone.
        QVERIFY(compiled > 0);
    }

    void wildcardsStayPolynomialOnLongTexts()
    {
        // Naive backtracking would take exponential time here.
        const QString text(60000, QLatin1Char('a'));
        // Sixty thousand "a" without a final "b" make every star placement fail; the test finishes
        // only if matching does not try them one by one.
        QVERIFY(!MatchWildcard(text, QStringLiteral("*a*a*a*a*b")));
        QVERIFY(MatchWildcard(text + "b", QStringLiteral("*a*a*a*a*b")));
        // Twenty stars would multiply the placements far beyond the four-star case.
        QVERIFY(!MatchWildcard(text, QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b")));
    }
};

// Builds the test executable's main function around this test object.
QTEST_MAIN(TestDBFilter)
#include "tst_dbfilter.moc"
