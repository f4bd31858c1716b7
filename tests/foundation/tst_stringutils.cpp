// Delimited items and the CSV token reader, including the quirks the text
// tables and the import loop depend on.
#include <QtTest>

#include "qvStringUtils.h"

// Each slot with a _data twin runs once for every row the twin adds, and QFETCH reads that row's
// columns by the names and types given to addColumn, so the two must match.
class TestStringUtils : public QObject {
    Q_OBJECT
private slots:
    void lastPos_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        // Positions are 1-based and 0 means no match, so the last '.' of "a.b.c" is at position 4.
        QTest::newRow("from the end") << "." << "a.b.c" << 0 << 4;
        // A positive start only admits matches that begin before it, so start 4 skips the '.' at 4
        // and finds the one at 2; start 0, a negative start or a start past the end searches the
        // whole text.
        QTest::newRow("one before start") << "." << "a.b.c" << 4 << 2;
        QTest::newRow("start on the match") << "." << "a.b.c" << 5 << 4;
        QTest::newRow("start beyond the end") << "." << "a.b.c" << 6 << 4;
        QTest::newRow("negative start") << "." << "a.b.c" << -3 << 4;
        // With start 1 no position lies before it, so even the "a" at position 1 is not found.
        QTest::newRow("start 1 searches nothing") << "a" << "a.b.c" << 1 << 0;
        QTest::newRow("longer substring") << "b.c" << "a.b.c" << 0 << 3;
        QTest::newRow("must fit before the end") << "c." << "a.b.c" << 0 << 0;
        QTest::newRow("letter case counts") << "A" << "a.b.c" << 0 << 0;
        QTest::newRow("empty text") << "." << "" << 0 << 0;
    }
    void lastPos()
    {
        QFETCH(QString, sub);
        QFETCH(QString, s);
        QFETCH(int, start);
        QFETCH(int, expected);
        QCOMPARE(LastPos(sub, s, start), expected);
    }

    void delimitedItems_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("items"); // GetDelimitedItem for 0, 1, 2, 3
        // ItemCount ignores one trailing separator ("a,b," has 2 items, "," has 1 empty item) and
        // gives 0 for an empty text; GetDelimitedItem counts from 0 and gives an empty string past
        // the last item.
        QTest::newRow("two") << "a,b" << 2 << QStringList{"a", "b", "", ""};
        QTest::newRow("trailing separator") << "a,b," << 2 << QStringList{"a", "b", "", ""};
        QTest::newRow("lone separator") << "," << 1 << QStringList{"", "", "", ""};
        QTest::newRow("leading separator") << ",a" << 2 << QStringList{"", "a", "", ""};
        QTest::newRow("empty") << "" << 0 << QStringList{"", "", "", ""};
        QTest::newRow("one") << "abc" << 1 << QStringList{"abc", "", "", ""};
        QTest::newRow("empty middle") << "a,,c,d" << 4 << QStringList{"a", "", "c", "d"};
    }
    void delimitedItems()
    {
        QFETCH(QString, s);
        QFETCH(int, count);
        QFETCH(QStringList, items);
        QCOMPARE(ItemCount(s, QLatin1Char(',')), count);
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(GetDelimitedItem(s, QLatin1Char(','), i), items.at(i));
        // A negative index also yields an empty string rather than failing.
        QCOMPARE(GetDelimitedItem(s, QLatin1Char(','), -1), QString());
    }

    void charAt()
    {
        // CharAt is 1-based; position 0, a position past the end and any position in an empty text
        // all give the character with code 0.
        QCOMPARE(CharAt("abc", 1), QLatin1Char('a'));
        QCOMPARE(CharAt("abc", 3), QLatin1Char('c'));
        QCOMPARE(CharAt("abc", 4), QChar(0));
        QCOMPARE(CharAt("abc", 0), QChar(0));
        QCOMPARE(CharAt("", 1), QChar(0));
    }

    void csvTokens_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QStringList>("tokens");
        const QChar comma(QLatin1Char(','));
        QTest::newRow("quoted separator") << "\"a,b\",c" << comma << true << QStringList{"a,b", "c"};
        QTest::newRow("doubled quotes") << "\"x\"\"y\"\"z\",w" << comma << true << QStringList{"x\"y\"z", "w"};
        // After the closing quote the reader takes the rest as plain text and keeps that quote, so
        // "\"ab\"cd" yields ab, the quote and c, and the final d is not in the token.
        QTest::newRow("quoted then unquoted") << "\"ab\"cd" << comma << true << QStringList{"ab\"c"};
        QTest::newRow("empty token") << "x,,y" << comma << true << QStringList{"x", "", "y"};
        // A trailing separator ends the text without adding an empty last token, whereas the empty
        // middle token of "x,,y" is kept.
        QTest::newRow("trailing separator") << "x,y," << comma << true << QStringList{"x", "y"};
        QTest::newRow("quotes off") << "\"a,b\",c" << comma << false << QStringList{"\"a", "b\"", "c"};
        QTest::newRow("quote inside unquoted token") << "a\"b,c" << comma << true << QStringList{"a\"b", "c"};
        QTest::newRow("empty quoted token") << "\"\",x" << comma << true << QStringList{"", "x"};
        QTest::newRow("lone quote") << "\"" << comma << true << QStringList{""};
        // A quote that is never closed takes the separator in as text up to the end, and here too
        // the last character is not in the token.
        QTest::newRow("unterminated quote runs to the end") << "\"ab,cd" << comma << true << QStringList{"ab,c"};
        QTest::newRow("tab separator") << "a b\t\"c\td\"" << QChar(QLatin1Char('\t')) << true << QStringList{"a b", "c\td"};
        QTest::newRow("empty text") << "" << comma << true << QStringList{};
    }
    void csvTokens()
    {
        QFETCH(QString, s);
        QFETCH(QChar, separator);
        QFETCH(bool, quoted);
        QFETCH(QStringList, tokens);
        QStringList read;
        // Positions are 1-based here too, so reading starts at 1 and stops once position passes
        // s.size().
        int position = 1;
        while (position <= s.size()) {
            const int before = position;
            // The marker exposes a call that leaves the token untouched, because every row expects
            // it to be replaced.
            QString token = QStringLiteral("<stale>");
            NextCsvToken(s, separator, position, quoted, token);
            // Each call must move position forward, or this loop would never end.
            QVERIFY(position > before);
            read << token;
        }
        QCOMPARE(read, tokens);
        // However the last token ends, a trailing separator included, position stops exactly one
        // past the last character.
        QCOMPARE(position, int(s.size()) + 1);

        QString token = QStringLiteral("<stale>");
        // A call at that position clears the token to empty and leaves position where it is.
        NextCsvToken(s, separator, position, quoted, token); // past the end
        QCOMPARE(token, QString());
        QCOMPARE(position, int(s.size()) + 1);
    }
};

QTEST_MAIN(TestStringUtils)
#include "tst_stringutils.moc"
