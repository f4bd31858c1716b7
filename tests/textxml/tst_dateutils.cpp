// Dates and times through masks, and the number and date conversions the
// text sources share.
#include <QtTest>

#include "FormatSettings.h"
#include "Persistent.h"
#include "TxtConvert.h"
#include "qvDateUtils.h"

namespace {
// Installed by initTestCase through SetTodayFunction, so a mask without a year takes the year
// 2024, which the "no year" row expects whatever day the test runs.
QDate fixedToday() { return QDate(2024, 6, 15); }
} // namespace

class TestDateUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Invariant settings are set before any row parses, so separators and date order do not
        // depend on the machine's locale.
        FormatSettings::setCurrent(FormatSettings::invariant());
        // Every parse in this test case now sees 15 June 2024 as today.
        SetTodayFunction(fixedToday);
    }
    // Clears the injected function so it does not outlive this test case.
    void cleanupTestCase() { SetTodayFunction(nullptr); }

    // The error column tells which exception a row must raise: empty for none, "convert" for
    // EConvertError, "mask" for any other Exception.
    void parsesDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QDate>("expected");
        QTest::addColumn<QString>("error"); // "", "mask" or "convert"
        QTest::newRow("fixed dmy") << "05.03.2021" << "dd.mm.yyyy" << QDate(2021, 3, 5) << "";
        QTest::newRow("fixed ymd") << "2021-03-05" << "yyyy-mm-dd" << QDate(2021, 3, 5) << "";
        // Two-digit years split at 80: "79" gives 2079 here and "80" gives 1980 on the next row.
        QTest::newRow("yy below 80") << "05.03.79" << "dd.mm.yy" << QDate(2079, 3, 5) << "";
        QTest::newRow("yy from 80") << "05.03.80" << "dd.mm.yy" << QDate(1980, 3, 5) << "";
        // With no year in the mask, the year comes from the injected today, so 05.03 becomes
        // 2024-03-05.
        QTest::newRow("no year: today's") << "05.03" << "dd.mm" << QDate(2024, 3, 5) << "";
        QTest::newRow("single d.m.yyyy") << "5.3.2021" << "d.m.yyyy" << QDate(2021, 3, 5) << "";
        QTest::newRow("single m/d/yyyy") << "3/5/2021" << "m/d/yyyy" << QDate(2021, 3, 5) << "";
        QTest::newRow("single yyyy-m-d") << "2021-3-5" << "yyyy-m-d" << QDate(2021, 3, 5) << "";
        QTest::newRow("single yyyy-d-m") << "2021-5-3" << "yyyy-d-m" << QDate(2021, 3, 5) << "";
        // Unlike "dd.mm.yy", the single-letter "yy" does not use the split at 80, so "21" stays
        // the year 21.
        QTest::newRow("single yy kept as written") << "5.3.21" << "d.m.yy" << QDate(21, 3, 5) << "";
        QTest::newRow("single, wider parts") << "15.11.1999" << "d.m.yyyy" << QDate(1999, 11, 15) << "";
        // Fixed-width pieces are cut by position: "dd" takes "5." from "5.3.2021", which is not a
        // number.
        QTest::newRow("piece no number") << "5.3.2021" << "dd.mm.yyyy" << QDate() << "convert";
        // Mask letters are lower case only; upper case is a mask error, not a conversion error.
        QTest::newRow("upper-case mask") << "05.03.2021" << "DD.MM.YYYY" << QDate() << "mask";
        // A single-letter mask without a year still fails on two-part text, so "5.3" is not
        // completed with today's year as the fixed "dd.mm" row is.
        QTest::newRow("d.m takes year from part 2") << "5.3" << "d.m" << QDate() << "convert";
        // A mask must start with a letter, and the next row shows that fixed and single-letter
        // pieces cannot be mixed.
        QTest::newRow("no letter first") << "x5.3.2021" << "xd.m.yyyy" << QDate() << "mask";
        QTest::newRow("dd with single m") << "05.3.2021" << "dd.m.yyyy" << QDate() << "mask";
        // Day and month are range-checked together, so 30 February raises a conversion error
        // rather than rolling over into March.
        QTest::newRow("impossible date") << "30.02.2021" << "dd.mm.yyyy" << QDate() << "convert";
        QTest::newRow("month 13") << "01.13.2021" << "dd.mm.yyyy" << QDate() << "convert";
        QTest::newRow("text shorter than mask") << "05.0" << "dd.mm.yyyy" << QDate() << "convert";
        QTest::newRow("empty text") << "" << "d.m.yyyy" << QDate() << "convert";
        // A sign in front of a piece makes it a conversion error, not a negative number.
        QTest::newRow("signed pieces") << "+5.-3.2021" << "d.m.yyyy" << QDate() << "convert";
        // 1899-12-30 parses like any other date; the filter tests treat this same date as the zero
        // date.
        QTest::newRow("day zero") << "30.12.1899" << "dd.mm.yyyy" << QDate(1899, 12, 30) << "";
    }
    // Each row either yields the expected date or lands in exactly one of the two handlers, and
    // that handler must agree with the row's error column.
    void parsesDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, mask);
        QFETCH(QDate, expected);
        QFETCH(QString, error);
        try {
            const QDate d = ParseDateByMask(text, mask);
            // Fails a row that expected an error but got a date, and shows the date in ISO form.
            QVERIFY2(error.isEmpty(), qPrintable("expected an error, got " + d.toString(Qt::ISODate)));
            QCOMPARE(d, expected);
        } catch (const EConvertError &) {
            QCOMPARE(error, QString("convert"));
        } catch (const Exception &e) {
            QCOMPARE(error, QString("mask"));
            // A mask error must carry this exact text, with the offending mask quoted.
            QCOMPARE(e.message(), "Unable to parse date mask " + mask + ".");
        }
    }

    // In time masks "n" is minutes, and the pieces may come in any order.
    void parsesTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QTime>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("fixed") << "12:34:56" << "hh:nn:ss" << QTime(12, 34, 56) << "";
        QTest::newRow("single") << "12:34:56" << "h:n:s" << QTime(12, 34, 56) << "";
        QTest::newRow("single short pieces") << "1:05:09" << "h:n:s" << QTime(1, 5, 9) << "";
        QTest::newRow("h s n") << "1:09:05" << "h:s:n" << QTime(1, 5, 9) << "";
        QTest::newRow("s n h") << "56.34.12" << "s.n.h" << QTime(12, 34, 56) << "";
        QTest::newRow("n first") << "34-12-56" << "n-h-s" << QTime(12, 34, 56) << "";
        // Only the time part is read from a mask that also holds a date.
        QTest::newRow("inside a date-time mask") << "05.03.2021 12:34:56" << "dd.mm.yyyy hh:nn:ss"
                                                 << QTime(12, 34, 56) << "";
        // A time mask must contain seconds; leaving them out is a mask error.
        QTest::newRow("no seconds") << "12:34" << "hh:nn" << QTime() << "mask";
        // Hours and minutes are range-checked, so 25 and 60 both raise a conversion error.
        QTest::newRow("hour 24") << "25:00:00" << "hh:nn:ss" << QTime() << "convert";
        QTest::newRow("minute 60") << "10:60:00" << "hh:nn:ss" << QTime() << "convert";
        QTest::newRow("letters") << "ab:cd:ef" << "hh:nn:ss" << QTime() << "convert";
    }
    void parsesTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, mask);
        QFETCH(QTime, expected);
        QFETCH(QString, error);
        try {
            // A row that raises neither exception and expects an error fails at the next check.
            const QTime t = ParseTimeByMask(text, mask);
            QVERIFY2(error.isEmpty(), qPrintable("expected an error, got " + t.toString()));
            QCOMPARE(t, expected);
        } catch (const EConvertError &) {
            QCOMPARE(error, QString("convert"));
        } catch (const Exception &e) {
            QCOMPARE(error, QString("mask"));
            QCOMPARE(e.message(), "Unable to parse time mask " + mask + ".");
        }
    }

    // In format masks ":" is replaced by the time separator and "/" by the date separator, while
    // "." and "-" are written as they are.
    void formatsThroughMasks()
    {
        FormatSettings fs = FormatSettings::invariant();
        fs.dateSeparator = QLatin1Char('-');
        fs.timeSeparator = QLatin1Char('.');
        FormatSettings::setCurrent(fs);
        const QDateTime dt(QDate(2021, 3, 5), QTime(7, 8, 9));
        // Trace: the dots between date parts stay dots, but each ":" becomes the time separator
        // ".", giving 07.08.09.
        QCOMPARE(FormatDateTimeByMask("dd.mm.yyyy hh:nn:ss", dt), QString("05.03.2021 07.08.09")); // ":" is the time separator
        // Single letters drop the leading zeros: "/" becomes "-" and ":" becomes ".", giving
        // 5-3-21 7.8.9.
        QCOMPARE(FormatDateTimeByMask("d/m/yy h:n:s", dt), QString("5-3-21 7.8.9"));
        QCOMPARE(FormatDateTimeByMask("yyyy-mm-dd", dt), QString("2021-03-05"));
        // Restores invariant settings so this test's separators do not reach tests that run after
        // it, since initTestCase set them only once.
        FormatSettings::setCurrent(FormatSettings::invariant());
        // What is written reads back through the same mask.
        QCOMPARE(ParseDateByMask(FormatDateTimeByMask("d.m.yyyy", dt), "d.m.yyyy"), dt.date());
    }

    // In a picture "0" is a digit that is always written, "#" a digit written only when needed,
    // and "," turns on thousands grouping.
    void formatsPictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // "#0.00##" writes between two and four decimals: 1234.5 gets a zero added, and 2.345678
        // on the next row is rounded at the fourth.
        QTest::newRow("two to four decimals") << "#0.00##" << 1234.5 << "1234.50";
        QTest::newRow("rounds at four") << "#0.00##" << 2.345678 << "2.3457";
        QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow("small grouping") << "#,##0.00" << 12.0 << "12.00";
        QTest::newRow("negative") << "#0.00##" << -0.5 << "-0.50";
        // 1.005 is not exact in binary, yet the expected 1.01 shows that rounding works on the
        // decimal digits.
        QTest::newRow("half away from zero on the decimal digits") << "0.00" << 1.005 << "1.01";
        // -0.001 rounds to zero, and a zero result is written without a minus sign.
        QTest::newRow("negative zero drops its sign") << "0.00" << -0.001 << "0.00";
        // Rounding 9.96 to one decimal carries into a new integer digit, giving 10.0.
        QTest::newRow("carry into a new digit") << "0.0" << 9.96 << "10.0";
        QTest::newRow("no integer digit required") << "#.##" << 0.5 << ".5";
        QTest::newRow("leading zeros") << "000" << 7.0 << "007";
        // The minus sign goes before the literal prefix, not between the prefix and the digits.
        QTest::newRow("literal prefix") << "$#0.00" << -3.0 << "-$3.00";
        // An empty picture selects the general form, which switches to an exponent for large
        // values such as 1e20.
        QTest::newRow("general form") << "" << 1234.5 << "1234.5";
        QTest::newRow("general large") << "" << 1e20 << "1E20";
    }
    void formatsPictures()
    {
        QFETCH(QString, picture);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // Formatting here uses the current settings that init and earlier tests leave in place.
        QCOMPARE(FormatFloatPicture(picture, value), expected);
    }
};

// Builds the test executable's main function around this test object.
QTEST_MAIN(TestDateUtils)
#include "tst_dateutils.moc"
