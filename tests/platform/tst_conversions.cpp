// Values to text and back with the user's format settings.
#include <QtTest>
#include <cstdlib>
#include <random>

#include "Conversions.h"
#include "FormatSettings.h"
#include "WallClock.h"
#include "dataset/FieldTypes.h"

class TestConversions : public QObject {
    Q_OBJECT
private slots:
    // Many rows compare exact text, so init puts the invariant settings back before each test
    // function; otherwise a test that changed them would affect the next one.
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    void floatText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // FloatToStr writes at most 15 significant digits, drops trailing zeros and the separator
        // when nothing follows it, and writes -0 as "0".
        QTest::newRow("whole") << 5.0 << "5";
        QTest::newRow("fraction") << 3.5 << "3.5";
        QTest::newRow("negative") << -0.25 << "-0.25";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("fifteen digits") << 1.0 / 3 << "0.333333333333333";
        QTest::newRow("large plain") << 123456789012345.0 << "123456789012345";
        // Scientific notation uses a capital E, with no plus sign and no leading zeros in the
        // exponent, and drops the mantissa's trailing zeros, so 1e20 is "1E20".
        QTest::newRow("large scientific") << 1e20 << "1E20";
        QTest::newRow("small scientific") << 0.00001 << "1E-5";
        // Plain notation runs from 0.0001 up to just below 1E15; 0.0000999 and 1e15 already switch
        // to E form, and 1.5e14 is filled out with zeros.
        QTest::newRow("small plain") << 0.0001 << "0.0001";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "INF";
        // Values past 15 digits are rounded as before, ties away from zero.
        QTest::newRow("tie at the 15th digit") << 603210546470474.5 << "603210546470475";
        // 0.1 + 0.2 is 0.30000000000000004 in a double, and rounding it to 15 digits leaves 0.3.
        QTest::newRow("seventeen digits") << 0.1 + 0.2 << "0.3";
        QTest::newRow("fifteen digits, scientific") << -1.23456789012345e-7 << "-1.23456789012345E-7";
        QTest::newRow("whole with zeros to fill") << 1.5e14 << "150000000000000";
        QTest::newRow("first scientific power") << 1e15 << "1E15";
        QTest::newRow("fifteen digits at that power") << -1.23456789012345e15 << "-1.23456789012345E15";
        // The 15 digits count from the first non-zero digit, so a plain fraction can run longer
        // than 15 characters.
        QTest::newRow("last plain fraction") << 0.000123456789012345 << "0.000123456789012345";
        QTest::newRow("tiny") << 2.5e-300 << "2.5E-300";
        QTest::newRow("huge") << 1.7976931348623157e308 << "1.79769313486232E308";
        QTest::newRow("short decimal") << 1234.25 << "1234.25";
        QTest::newRow("short negative fraction") << -0.001 << "-0.001";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("fifteen digits with a fraction") << 99999999999.9999 << "99999999999.9999";
        QTest::newRow("below the plain range") << 0.0000999 << "9.99E-5";
        // A subnormal's shortest text ("5e-324") is not its 15-digit rounding.
        QTest::newRow("subnormal") << 4.9406564584124654e-324 << "4.94065645841247E-324";
    }
    void floatText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FloatToStr(value), text);
    }

    // FloatToStr against Qt's own rounding to 15 digits, the exponent written
    // as FloatToStr writes it: numbers as people type them (1 to 17 digits,
    // small and huge powers) and as arithmetic leaves them.
    void floatTextMatchesQtRounding()
    {
        // Qt writes exponents as "e+20" or "e-05"; converting the part after e to an int turns
        // these into "E20" and "E-5", the form FloatToStr uses.
        const auto qtText = [](double v) {
            QString s = QString::number(v, 'g', 15);
            const qsizetype e = s.indexOf(QLatin1Char('e'));
            if (e >= 0) s = s.left(e) + QLatin1Char('E') + QString::number(s.mid(e + 1).toInt());
            return s;
        };
        // A fixed seed makes every run test the same values, so a failure can be repeated.
        std::mt19937_64 random(20261214);
        for (int i = 0; i < 100000; ++i) {
            // digits runs from 1 to 17 and limit becomes 10^digits, at most 10^17, which fits in a
            // quint64.
            const int digits = 1 + int(random() % 17);
            quint64 limit = 1;
            for (int d = 0; d < digits; ++d) limit *= 10;
            // Every tenth value takes a power from -300 to 299 to reach tiny and huge numbers; the
            // rest stay between -20 and 19, around the switch between plain and E form.
            const int power = i % 10 == 0 ? int(random() % 600) - 300 : int(random() % 40) - 20;
            // The integer has at most digits digits and the exponent is power minus digits, so the
            // value stays below 10^power: with 3 digits, 456 and power 5 the text is "456e2",
            // which is 45600.
            const QByteArray typed = QByteArray::number(random() % limit) + 'e' + QByteArray::number(power - digits);
            // Odd-numbered rounds test the negative value.
            const double value = (i % 2 ? -1 : 1) * std::strtod(typed.constData(), nullptr);
            // Dividing by 3 and multiplying by 1.1 give values that use all 17 digits, the way
            // arithmetic leaves them.
            for (double v : {value, value / 3, value * 1.1})
                if (FloatToStr(v) != qtText(v))
                    QFAIL(qPrintable(QStringLiteral("%1: %2, Qt %3").arg(QString::number(v, 'g', 17), FloatToStr(v), qtText(v))));
        }
    }

    void currencyText()
    {
        // Currency's integer counts ten-thousandths, so 15000 is 1.5 and -1 is -0.0001, and the
        // smallest qint64 comes out exactly.
        QCOMPARE(CurrToStr(Currency{15000}), "1.5");
        QCOMPARE(CurrToStr(Currency{-1}), "-0.0001");
        QCOMPARE(CurrToStr(Currency{std::numeric_limits<qint64>::min()}), "-922337203685477.5808");
        FormatSettings fs = FormatSettings::invariant();
        fs.decimalSeparator = ',';
        // CurrToStr and FloatToStr both use the decimal separator of the settings passed in.
        QCOMPARE(CurrToStr(Currency{12345}, fs), "1,2345");
        QCOMPARE(FloatToStr(2.5, fs), "2,5");
    }

    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        // Blanks and a sign may come first but a trailing blank is refused, and the value must fit
        // a 32-bit int.
        QTest::newRow("leading blanks and sign") << "  -17" << true << -17;
        QTest::newRow("trailing blank") << "5 " << false << 0;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("very long") << QString(1000, '9') << false << 0;
        // "$" and "0x" start hexadecimal; up to 32 bits are read as an int's bit pattern, so
        // "$FFFFFFFF" gives -1, and a ninth hex digit is refused.
        QTest::newRow("dollar hexadecimal") << "$1F" << true << 31;
        QTest::newRow("0x hexadecimal") << "0xff" << true << 255;
        QTest::newRow("hexadecimal wraps to 32 bits") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hexadecimal too large") << "$100000000" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("dollar alone") << "$" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        int v = 0;
        QCOMPARE(TryStrToInt(text, v), ok);
        if (ok) QCOMPARE(v, value);
    }

    void floats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1.5" << true << 1.5;
        // Unlike TryStrToInt, this accepts blanks on both sides.
        QTest::newRow("blanks around") << " -2.5 " << true << -2.5;
        QTest::newRow("leading separator") << ".5" << true << 0.5;
        QTest::newRow("trailing separator") << "5." << true << 5.0;
        QTest::newRow("exponent") << "1.5E3" << true << 1500.0;
        QTest::newRow("negative exponent") << "25e-1" << true << 2.5;
        // A thousands separator is refused, as are values beyond a double's range and words such
        // as inf.
        QTest::newRow("thousands separator") << "1,000" << false << 0.0;
        QTest::newRow("two separators") << "1.2.3" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        QTest::newRow("infinity word") << "inf" << false << 0.0;
        QTest::newRow("separator alone") << "." << false << 0.0;
        QTest::newRow("huge digits") << QString(5000, '9') << false << 0.0;
    }
    void floats()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double v = 0;
        QCOMPARE(TryStrToFloat(text, v), ok);
        if (ok) QCOMPARE(v, value);
    }

    void booleans()
    {
        bool b = false;
        // Words are matched regardless of case, "-1" reads as true and "0" as false, and another
        // word or a leading blank is refused.
        QVERIFY(TryStrToBool("true", b) && b);
        QVERIFY(TryStrToBool("FALSE", b) && !b);
        QVERIFY(TryStrToBool("-1", b) && b);
        QVERIFY(TryStrToBool("0", b) && !b);
        QVERIFY(!TryStrToBool("yes", b));
        QVERIFY(!TryStrToBool(" true", b));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: refused
        const QDateTime none;
        // Each row sets the short date format, whose order of day, month and year the text
        // follows, and a time may come after the date.
        QTest::newRow("month first") << "M/d/yyyy" << "3/15/2024" << WallClock(QDate(2024, 3, 15), QTime(0, 0));
        QTest::newRow("day first") << "dd/MM/yyyy" << "15/03/2024" << WallClock(QDate(2024, 3, 15), QTime(0, 0));
        QTest::newRow("year first") << "yyyy-MM-dd" << "2024-03-15" << WallClock(QDate(2024, 3, 15), QTime(0, 0));
        // A two-digit year is expected to land in the 2000s, so 24 reads as 2024.
        QTest::newRow("two-digit year") << "dd.MM.yy" << "15.03.24" << WallClock(QDate(2024, 3, 15), QTime(0, 0));
        QTest::newRow("blanks") << "M/d/yyyy" << " 3 / 15 / 2024 " << WallClock(QDate(2024, 3, 15), QTime(0, 0));
        QTest::newRow("with time") << "M/d/yyyy" << "3/15/2024 2:05:09 PM" << WallClock(QDate(2024, 3, 15), QTime(14, 5, 9));
        QTest::newRow("24-hour time") << "M/d/yyyy" << "3/15/2024 23:59" << WallClock(QDate(2024, 3, 15), QTime(23, 59));
        QTest::newRow("milliseconds") << "M/d/yyyy" << "3/15/2024 1:02:03.5" << WallClock(QDate(2024, 3, 15), QTime(1, 2, 3, 500));
        // A time without a date lands on zeroDate().
        QTest::newRow("time only") << "M/d/yyyy" << "12:30 AM" << WallClock(zeroDate(), QTime(0, 30));
        QTest::newRow("month names") << "d MMM yyyy" << "15 Mar 2024" << WallClock(QDate(2024, 3, 15), QTime(0, 0));
        QTest::newRow("impossible day") << "M/d/yyyy" << "2/30/2024" << none;
        QTest::newRow("month 13") << "M/d/yyyy" << "13/1/2024" << none;
        QTest::newRow("hour 24") << "M/d/yyyy" << "3/15/2024 24:00" << none;
        QTest::newRow("13 PM") << "M/d/yyyy" << "3/15/2024 13:00 PM" << none;
        QTest::newRow("year 0") << "M/d/yyyy" << "1/1/0000" << none;
        QTest::newRow("huge numbers") << "M/d/yyyy" << "99999999999/1/1" << none;
        QTest::newRow("trailing text") << "M/d/yyyy" << "3/15/2024 x" << none;
        QTest::newRow("text") << "M/d/yyyy" << "abc" << none;
        QTest::newRow("empty") << "M/d/yyyy" << "" << none;
    }
    void dates()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        FormatSettings fs = FormatSettings::invariant();
        fs.shortDateFormat = format;
        // The date separator is taken from the format: '.' or '-' when the format contains one,
        // otherwise '/'.
        fs.dateSeparator = format.contains('.') ? '.' : (format.contains('-') ? '-' : '/');
        QDateTime v;
        // A row whose expected value is invalid must be refused, and only accepted rows compare
        // the value read.
        QCOMPARE(TryStrToDateTime(text, v, fs), expected.isValid());
        if (expected.isValid()) QCOMPARE(v, expected);
    }

    void dateTextRoundTrips_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("invariant") << "";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("en_GB") << "en_GB";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("ja_JP") << "ja_JP";
        QTest::newRow("ar_EG") << "ar_EG";
        QTest::newRow("C") << "C";
        // The process's own locale, whatever the run sets (a locale whose
        // short date has a two-digit year among them).
        QTest::newRow("system") << "system";
    }
    void dateTextRoundTrips()
    {
        // What DateTimeToStr writes, TryStrToDateTime reads back, whatever
        // the locale: the year in four digits where the short date format
        // has two (dd.MM.yy, M/d/yy), so that no century is lost, and no
        // direction marks (ar_EG) in the text.
        QFETCH(QString, locale);
        // An empty name means the invariant settings, "system" the process's locale, and any other
        // name that locale.
        const FormatSettings fs = locale.isEmpty()              ? FormatSettings::invariant()
                                  : locale == QLatin1String("system") ? FormatSettings::fromLocale(QLocale::system())
                                                                      : FormatSettings::fromLocale(QLocale(locale));
        // The long time format must hold no 't' time zone pattern, and the next line requires a
        // date separator that is not an invisible format character.
        QVERIFY(!fs.longTimeFormat.contains('t'));
        QVERIFY(fs.dateSeparator.category() != QChar::Other_Format);
        for (const QDateTime &dt : {WallClock(QDate(2024, 3, 15), QTime(14, 5, 9)), WallClock(QDate(1999, 12, 31), QTime(0, 0)),
                                    WallClock(zeroDate(), QTime(23, 0, 1)), WallClock(QDate(1, 1, 1), QTime(12, 0)),
                                    WallClock(QDate(1000, 1, 1), QTime(12, 0)), WallClock(QDate(2030, 6, 15), QTime(0, 0)),
                                    WallClock(QDate(9999, 12, 31), QTime(23, 59, 59))}) {
            const QString text = DateTimeToStr(dt, fs);
            if (dt.date() != zeroDate())
                QVERIFY2(text.contains(QStringLiteral("%1").arg(dt.date().year(), 4, 10, QLatin1Char('0'))), qPrintable(text));
            // No character of the text may be of category Other_Format, the category that holds
            // direction marks.
            for (QChar c : text) QVERIFY2(c.category() != QChar::Other_Format, qPrintable(text));
            QDateTime back;
            QVERIFY2(TryStrToDateTime(text, back, fs), qPrintable(text));
            QCOMPARE(back, dt);
        }
        // Without a settings argument the current settings are used, here the invariant ones set
        // by init: a midnight time is left out, and a zeroDate() value shows only its time.
        QCOMPARE(DateTimeToStr(WallClock(QDate(2024, 3, 15), QTime(0, 0))), "3/15/2024");
        QCOMPARE(DateTimeToStr(WallClock(zeroDate(), QTime(9, 5))), "9:05:00 AM");
    }

    // Texts of the engines read as the wall clock they show, in every hour
    // of every zone (the skipped hours of Berlin and Sao Paulo included), to
    // the microsecond; with an offset, as the instant in local time.
    void isoTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // "" when refused
        // 02:30 on that day is in Berlin's skipped hour, yet it must be kept as written, as a wall
        // clock.
        QTest::newRow("skipped Berlin") << "2021-03-28 02:30:00" << "2021-03-28 02:30:00";
        QTest::newRow("skipped Sao Paulo") << "2018-11-04T00:30" << "2018-11-04 00:30:00";
        QTest::newRow("repeated Berlin") << "2021-10-31 02:30:00" << "2021-10-31 02:30:00";
        QTest::newRow("milliseconds") << " 2024-06-01 10:34:56.7 " << "2024-06-01 10:34:56.700";
        QTest::newRow("microseconds") << "2024-01-01 10:00:00.1234567" << "2024-01-01 10:00:00.123456";
        QTest::newRow("year 1000") << "1000-01-01 00:00:00.000001" << "1000-01-01 00:00:00.000001";
        QTest::newRow("year 9999") << "9999-12-31 23:59:59.999" << "9999-12-31 23:59:59.999";
        QTest::newRow("date") << "2018-11-04" << "2018-11-04 00:00:00";
        QTest::newRow("UTC") << "2024-06-01T10:34:56.789Z" << "instant";
        // Each instant row names the moment 10:34:56.789 UTC, as 12:34 at +02:00 and as 07:34 at
        // -03, a short offset of hours only.
        QTest::newRow("offset") << "2024-06-01 12:34:56.789+02:00" << "instant";
        QTest::newRow("short offset") << "2024-06-01 07:34:56.789-03" << "instant";
        QTest::newRow("no such day") << "2021-02-30 10:00" << "";
        QTest::newRow("hour 24") << "2021-03-28 24:00" << "";
        QTest::newRow("trailing text") << "2021-03-28 02:30 x" << "";
        QTest::newRow("empty fraction") << "2021-03-28 02:30:00." << "";
    }
    void isoTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QDateTime dt;
        qint64 micros = 0;
        // ParseIsoDateTime also fills micros with microseconds, which keeps precision that
        // QDateTime's milliseconds lose.
        QCOMPARE(ParseIsoDateTime(text, dt, &micros), !written.isEmpty());
        if (written.isEmpty()) return;
        if (written == QLatin1String("instant")) {
            // The same moment, shown at the local time of that moment.
            const QDateTime utc(QDate(2024, 6, 1), QTime(10, 34, 56, 789), Qt::UTC);
            // A text with Z or an offset is an instant rather than a wall clock, so it must match
            // the UTC moment to the millisecond.
            QVERIFY(!IsWallClock(dt));
            QCOMPARE(dt.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
            QCOMPARE(dt.time(), utc.toLocalTime().time());
            // For an instant, InstantText of the microseconds and DateTimeValueText of the
            // QDateTime must give the same text.
            QCOMPARE(InstantText(micros), DateTimeValueText(dt));
            return;
        }
        QVERIFY(IsWallClock(dt));
        // Fractions are cut at six digits, not rounded, so .1234567 is written .123456, and .7
        // becomes .700.
        QCOMPARE(WallClockText(micros), written);
        // The first 19 characters hold the date and time to the second, and the QDateTime must
        // show them too, even in Berlin's skipped hour.
        QCOMPARE(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), written.left(19));
        // A field reads the same text to the same value.
        QCOMPARE(VariantAsDateTime(text.trimmed()), dt);
    }

    void serials()
    {
        // Serial 0 is zeroDate() at midnight, each unit is a day and the fraction is the time of
        // day: 1900-01-01 at noon is 2.5, which puts day 0 on 1899-12-30.
        QCOMPARE(DateTimeToSerial(WallClock(zeroDate(), QTime(0, 0))), 0.0);
        QCOMPARE(DateTimeToSerial(WallClock(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
        // Before day 0 the whole days count back but the fraction still counts forward, so -1.25
        // is one day back, 1899-12-29, plus a quarter day, 06:00.
        QCOMPARE(DateTimeToSerial(WallClock(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
        QCOMPARE(SerialToDateTime(-1.25), WallClock(QDate(1899, 12, 29), QTime(6, 0)));
        QCOMPARE(SerialToDateTime(45366.5), WallClock(QDate(2024, 3, 15), QTime(12, 0)));
        // A fraction this close to 1 rounds to the next midnight, 1899-12-31 00:00, instead of a
        // time less than a millisecond before it.
        QCOMPARE(SerialToDateTime(0.99999999999), WallClock(QDate(1899, 12, 31), QTime(0, 0)));
        // A huge value, NaN and anything past 2958465.5 all give an invalid result, and 2958465.5
        // itself is 9999-12-31 at noon.
        QVERIFY(!SerialToDateTime(1e300).isValid());
        QVERIFY(!SerialToDateTime(std::nan("")).isValid());
        QVERIFY(!SerialToDateTime(2958466.0).isValid());
        QVERIFY(SerialToDateTime(2958465.5).isValid());
    }

    void valueTexts()
    {
        // An empty and a null variant both give an empty string, a bool gives "True" with a
        // capital, and a date uses the invariant short date.
        QCOMPARE(VarToStr(QVariant()), "");
        QCOMPARE(VarToStr(varNull()), "");
        QCOMPARE(VarToStr(true), "True");
        QCOMPARE(VarToStr(qint64(-7)), "-7");
        QCOMPARE(VarToStr(2.5), "2.5");
        // Currency 5 is five ten-thousandths, written 0.0005.
        QCOMPARE(VarToStr(QVariant::fromValue(Currency{5})), "0.0005");
        QCOMPARE(VarToStr(QDate(2024, 1, 2)), "1/2/2024");
        QCOMPARE(VarToStr(QString("x")), "x");
    }
};

QTEST_MAIN(TestConversions)
#include "tst_conversions.moc"
