/*
 * Converts values to text and back under a FormatSettings, and converts date-times to and from day
 * serials counted from zeroDate(). Parsing uses small scanners that advance one shared position
 * index through the string: skipBlanks, scanNumber and scanChar, built up into scanDate and
 * scanTime. Each TryStrTo function first tries these lenient scanners and requires atEnd
 * afterwards; if that fails, it falls back to QLocale's exact format parsing. Numbers are written
 * by floatText as ASCII with '.', and FloatToStr and FloatToUtf8 then swap in the decimal
 * separator. ShownDateFormat keeps a per-thread copy of its last answer and is used both when
 * dates are written and when they are read back.
 */
#include "Conversions.h"

#include <QLocale>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "WallClock.h"

namespace {

// Milliseconds in a day. It is the divisor that turns a time of day into the fraction of a serial,
// and the bound at which a rounded fraction carries into the next day.
constexpr qint64 msecsPerDay = 86400000;

// Every control character counts as a blank, as does the space, so tabs and line breaks are
// skipped too.
bool isBlank(QChar c) { return c.unicode() <= 32; }

void skipBlanks(const QString &s, qsizetype &pos)
{
    while (pos < s.size() && isBlank(s.at(pos))) ++pos;
}

// Reads decimal digits at pos; digits counts them. Numbers beyond nine digits
// are refused rather than overflowing: no date or time part needs them.
bool scanNumber(const QString &s, qsizetype &pos, int &value, int &digits)
{
    value = 0;
    digits = 0;
    // Only ASCII digits are accepted. isDigit alone would also accept digits of other scripts,
    // whose code minus '0' is not their value.
    while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
        // A tenth digit is refused before it is added, so value stays below 10^9 and always fits
        // an int.
        if (digits == 9) return false;
        value = value * 10 + (s.at(pos).unicode() - '0');
        ++digits;
        ++pos;
    }
    // A run of no digits fails and leaves pos unchanged.
    return digits > 0;
}

bool scanChar(const QString &s, qsizetype &pos, QChar c)
{
    // Blanks before the character are skipped, so "1 / 2" reads like "1/2". On failure, pos still
    // stays past those blanks.
    skipBlanks(s, pos);
    if (pos < s.size() && s.at(pos) == c) {
        ++pos;
        return true;
    }
    return false;
}

// The order of day, month and year in a date format: "DMY", "MDY" or "YMD".
QString dateOrder(const QString &format)
{
    // The year comes first only when y stands before every d and M that is present. For example,
    // "yyyy-MM-dd" gives YMD, "dd.MM.yy" gives DMY, and "M/d/yy" gives MDY. A format with none of
    // the three letters falls through to MDY.
    const qsizetype d = format.indexOf(QLatin1Char('d'));
    const qsizetype m = format.indexOf(QLatin1Char('M'));
    const qsizetype y = format.indexOf(QLatin1Char('y'));
    if (y >= 0 && (m < 0 || y < m) && (d < 0 || y < d)) return QStringLiteral("YMD");
    if (d >= 0 && m >= 0 && d < m) return QStringLiteral("DMY");
    return QStringLiteral("MDY");
}

int expandTwoDigitYear(int year)
{
    // Two-digit years land within fifty years of today.
    const int centuryBase = QDate::currentDate().year() - 50;
    // Puts the year into the century of centuryBase and moves it up one century if it would fall
    // below. With a base of 1980, 85 becomes 1985, while 25 becomes 1925 and then 2025.
    year += centuryBase / 100 * 100;
    if (year < centuryBase) year += 100;
    return year;
}

bool scanDate(const QString &s, qsizetype &pos, QDate &date, const FormatSettings &fs)
{
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    skipBlanks(s, pos);
    // The first number must be followed by the date separator, so a lone number never reads as a
    // date.
    if (!scanNumber(s, pos, n1, l1) || !scanChar(s, pos, fs.dateSeparator)) return false;
    skipBlanks(s, pos);
    if (!scanNumber(s, pos, n2, l2)) return false;
    const QString order = dateOrder(fs.shortDateFormat);
    int y, m, d, yearDigits;
    // If no third part follows, pos goes back here. This undoes the blanks scanChar skipped, so
    // the caller's atEnd or scanTime sees the text right after the second number.
    const qsizetype afterTwo = pos;
    if (scanChar(s, pos, fs.dateSeparator)) {
        skipBlanks(s, pos);
        if (!scanNumber(s, pos, n3, l3)) return false;
        // In YMD the year's digit count comes from the first number; in the other orders it comes
        // from the third. For example, "1/2/25" under MDY gives month 1, day 2 and year 25, which
        // is expanded below.
        if (order == QLatin1String("YMD")) {
            y = n1; yearDigits = l1; m = n2; d = n3;
        } else if (order == QLatin1String("DMY")) {
            d = n1; m = n2; y = n3; yearDigits = l3;
        } else {
            m = n1; d = n2; y = n3; yearDigits = l3;
        }
    } else {
        pos = afterTwo;
        // Two numbers mean a day of the current year. Setting yearDigits to 4 keeps that year from
        // being expanded. A YMD format also reads month then day here.
        y = QDate::currentDate().year();
        yearDigits = 4;
        if (order == QLatin1String("DMY")) {
            d = n1; m = n2;
        } else {
            m = n1; d = n2;
        }
    }
    if (yearDigits <= 2) y = expandTwoDigitYear(y);
    // Years outside 1 to 9999 are refused, the same range SerialToDateTime accepts.
    if (y < 1 || y > 9999) return false;
    // QDate rejects a month above 12 or a day its month lacks, such as day 31 of month 2. The date
    // is then invalid and the scan fails.
    date = QDate(y, m, d);
    return date.isValid();
}

// An AM or PM marker at pos: 1 for AM, 2 for PM, 0 for none.
int scanAmPm(const QString &s, qsizetype &pos, const FormatSettings &fs)
{
    skipBlanks(s, pos);
    // Locale markers are tried before the English ones, matched case-insensitively. Even indices
    // are AM and odd indices are PM, hence i % 2. Empty locale markers are skipped, since an empty
    // string would match at any position.
    const QString candidates[] = {fs.timeAMString, fs.timePMString, QStringLiteral("AM"), QStringLiteral("PM")};
    for (int i = 0; i < 4; ++i) {
        const QString &c = candidates[i];
        if (!c.isEmpty() && s.mid(pos, c.size()).compare(c, Qt::CaseInsensitive) == 0) {
            pos += c.size();
            return i % 2 == 0 ? 1 : 2;
        }
    }
    return 0;
}

bool scanTime(const QString &s, qsizetype &pos, QTime &time, const FormatSettings &fs)
{
    // A marker may stand before the hour or after the time. It is looked for after the time only
    // when none came before.
    int ampm = scanAmPm(s, pos, fs);
    int hour, minute = 0, second = 0, msec = 0, digits;
    skipBlanks(s, pos);
    // Only the hour is required, so "7" alone reads as 07:00:00.
    if (!scanNumber(s, pos, hour, digits)) return false;
    if (scanChar(s, pos, fs.timeSeparator)) {
        skipBlanks(s, pos);
        if (!scanNumber(s, pos, minute, digits)) return false;
        if (scanChar(s, pos, fs.timeSeparator)) {
            skipBlanks(s, pos);
            if (!scanNumber(s, pos, second, digits)) return false;
            if (scanChar(s, pos, fs.decimalSeparator)) {
                // The fraction's digits must follow the separator directly; no blanks are skipped
                // here.
                if (!scanNumber(s, pos, msec, digits)) return false;
                // Only milliseconds count: ".5" is half a second.
                while (digits < 3) { msec *= 10; ++digits; }
                // Digits beyond the third are cut off, not rounded, so ".1239" gives 123 ms.
                while (digits > 3) { msec /= 10; --digits; }
            }
        }
    }
    if (ampm == 0) ampm = scanAmPm(s, pos, fs);
    if (ampm != 0) {
        // With a marker the hour may not exceed 12. 12 AM becomes midnight, 12 PM stays noon, and
        // 1 to 11 PM gain 12, so "3 PM" gives 15.
        if (hour > 12) return false;
        if (ampm == 1 && hour == 12) hour = 0;
        else if (ampm == 2 && hour < 12) hour += 12;
    }
    // msec needs no check, since the digit adjustment above keeps it at or below 999.
    if (hour > 23 || minute > 59 || second > 59) return false;
    time = QTime(hour, minute, second, msec);
    return time.isValid();
}

// pos is taken by value, so this checks that only blanks remain without moving the caller's
// position.
bool atEnd(const QString &s, qsizetype pos)
{
    skipBlanks(s, pos);
    return pos >= s.size();
}

} // namespace

// Serial 0 falls on this day. A date-time on this day is written and read as a time alone.
QDate zeroDate() { return QDate(1899, 12, 30); }

double DateTimeToSerial(const QDateTime &dt)
{
    const qint64 days = zeroDate().daysTo(dt.date());
    const double fraction = double(dt.time().msecsSinceStartOfDay()) / double(msecsPerDay);
    // Before zeroDate the fraction is subtracted, so the integer part remains the day and the
    // fraction's magnitude remains the time. For example, 6:00 on the day before gives -1.25, not
    // -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime SerialToDateTime(double serial)
{
    // Years 1 to 9999, the range of dates the program reads and writes.
    if (!std::isfinite(serial) || serial < -693594.0 || serial >= 2958466.0) return QDateTime();
    // trunc, not floor, reads that sign-magnitude form back: -1.25 gives day -1 and a quarter of a
    // day.
    qint64 days = qint64(std::trunc(serial));
    // The fraction is rounded to whole milliseconds, to the nearest in the default rounding mode.
    qint64 msecs = qint64(std::nearbyint(std::fabs(serial - double(days)) * double(msecsPerDay)));
    // A fraction that rounds up to a whole day carries one day further from zeroDate, in the
    // serial's own direction, and the time becomes midnight.
    if (msecs >= msecsPerDay) {
        msecs = 0;
        days += serial >= 0 ? 1 : -1;
    }
    const QDate date = zeroDate().addDays(days);
    // The range is checked again on the date itself, after any carry.
    if (date.year() < 1 || date.year() > 9999) return QDateTime();
    return WallClock(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

namespace {

// printf's "%.15g" layout of significant digits (no trailing zeros) whose
// first stands at the power exponent of ten, in FloatToStr's exponent form.
int layOutDigits(bool negative, const char *digits, int count, int exponent, char *out)
{
    int length = 0;
    if (negative) out[length++] = '-';
    // The switch to scientific form is the one %.15g makes. Exponent 20 gives "1E20" and -5 gives
    // "1E-5", while -4 still writes "0.0001". There is no '+' and no leading zero in the exponent.
    if (exponent < -4 || exponent >= 15) {
        out[length++] = digits[0];
        if (count > 1) {
            out[length++] = '.';
            for (int k = 1; k < count; ++k) out[length++] = digits[k];
        }
        out[length++] = 'E';
        if (exponent < 0) out[length++] = '-';
        // to_chars writes the exponent's magnitude, at most three digits for a double, and its end
        // pointer gives the total length.
        return int(std::to_chars(out + length, out + length + 4, std::abs(exponent)).ptr - out);
    }
    if (exponent < 0) {
        out[length++] = '0';
        out[length++] = '.';
        // Exponent -1 needs no zeros after the point, and each lower exponent needs one more. For
        // example, digits "12" at exponent -3 give "0.0012".
        for (int k = exponent; k < -1; ++k) out[length++] = '0';
        for (int k = 0; k < count; ++k) out[length++] = digits[k];
        return length;
    }
    // The integer part takes exponent + 1 places, padded with zeros once the digits run out. For
    // example, "12" at exponent 3 gives "1200".
    for (int k = 0; k <= exponent; ++k) out[length++] = k < count ? digits[k] : '0';
    if (count > exponent + 1) {
        out[length++] = '.';
        // The remaining digits follow the point, so "125" at exponent 0 gives "1.25".
        for (int k = exponent + 1; k < count; ++k) out[length++] = digits[k];
    }
    return length;
}

// FloatToStr's text with '.' for the decimal separator, in ASCII; answers
// its length (at most 24).
int floatText(double value, char *out)
{
    // Copies without a terminator and answers the byte count.
    auto put = [out](const char *s) {
        const size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        return int(n);
    };
    if (std::isnan(value)) return put("NAN");
    if (std::isinf(value)) return put(value > 0 ? "INF" : "-INF");
    // This catches both +0 and -0, which compare equal to 0, so neither ever prints a sign.
    if (value == 0) return put("0");
    // Most stored numbers are short decimals (prices, quantities): a whole
    // number of 10^-k with at most 15 digits that reads back as the value is
    // its 15-digit rounding (as below), found without to_chars. The
    // division tells exactly whether it reads back.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
        for (int k = 0; k < int(std::size(powers)); ++k) {
            const double scaled = magnitude * powers[k];
            // scaled only grows with k, so once 15 digits would be needed no larger k can succeed.
            if (scaled >= 1e15) break;
            const double whole = std::nearbyint(scaled);
            // For example, with 1.25, k = 0 and k = 1 fail this test. k = 2 gives 125, and 125 /
            // 100 equals 1.25 exactly, so n = 125 with two decimals, laid out at exponent 0 as
            // "1.25".
            if (whole / powers[k] != magnitude) continue;
            qint64 n = qint64(whole);
            int decimals = k;
            // Only zeros standing for decimals are dropped. With decimals at 0, a whole number
            // such as 1200 keeps its digits, and layOutDigits prints them as they stand.
            for (; decimals > 0 && n % 10 == 0; --decimals) n /= 10;
            char digits[20];
            const int count = int(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
            // count - decimals digits stand before the point.
            return layOutDigits(value < 0, digits, count, count - decimals - 1, out);
        }
    }
    // The value to 15 significant digits as QString::number(value, 'g', 15)
    // writes it. A normal (not subnormal) value whose shortest exact text
    // ("-d.ddde-XX") has at most 15 digits (what people type and most stored
    // values) lies closer to that text than half a step of the 15th digit:
    // the text is the answer, only laid out anew, many times faster. Longer
    // ones keep Qt's rounding of ties; subnormals have too few bits for it.
    char shortest[40];
    // The shortest digits that read back as the value, in scientific form such as "-1.2345e-07".
    const char *end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
    const char *p = shortest;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[20];
    int count = 0;
    // Collects the mantissa digits without the point, at most 20 of them, and leaves p on the 'e'.
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') {
            if (count == int(sizeof digits)) break;
            digits[count++] = *p;
        }
    if (count <= 15 && p < end && std::fabs(value) >= std::numeric_limits<double>::min()) {
        int exponent = 0;
        // A leading '+' is stepped over before from_chars reads the exponent, so "e-07" reads as
        // -7 and "e+20" as 20.
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
        return layOutDigits(negative, digits, count, exponent, out);
    }
    const QByteArray qt = QString::number(value, 'g', 15).toLatin1();
    const char *text = qt.constData();
    const int n = int(qt.size());
    int length = 0;
    for (int k = 0; k < n; ++k) {
        if (text[k] != 'e') {
            out[length++] = text[k];
            continue;
        }
        // "e+20" becomes "E20", "e-05" "E-5".
        out[length++] = 'E';
        ++k;
        if (k < n && (text[k] == '-' || text[k] == '+')) {
            if (text[k] == '-') out[length++] = '-';
            ++k;
        }
        while (k < n - 1 && text[k] == '0') ++k;
        while (k < n) out[length++] = text[k++];
    }
    return length;
}

} // namespace

QString FloatToStr(double value, const FormatSettings &fs)
{
    // floatText writes at most 24 bytes, so 40 leaves room.
    char text[40];
    QString s = QString::fromLatin1(text, floatText(value, text));
    // Only the point changes; every other character of the text is already final.
    if (fs.decimalSeparator != QLatin1Char('.')) s.replace(QLatin1Char('.'), fs.decimalSeparator);
    return s;
}

int FloatToUtf8(double value, char *buffer, const FormatSettings &fs)
{
    char text[40];
    const int n = floatText(value, text);
    const char16_t separator = fs.decimalSeparator.unicode();
    if (separator == u'.') {
        std::memcpy(buffer, text, size_t(n));
        return n;
    }
    char encoded[8];
    int width = 0;
    // The text holds at most one '.', and it is replaced by the separator's UTF-8 bytes. A
    // separator outside ASCII takes several bytes.
    if (separator < 0x80) {
        encoded[width++] = char(separator);
    } else {
        const QByteArray utf8 = QString(fs.decimalSeparator).toUtf8();
        // The bytes are capped at the size of encoded, which is more than one UTF-16 unit ever
        // encodes to.
        width = int(qMin<qsizetype>(utf8.size(), sizeof encoded));
        std::memcpy(encoded, utf8.constData(), size_t(width));
    }
    int length = 0;
    for (int k = 0; k < n; ++k) {
        if (text[k] != '.') {
            buffer[length++] = text[k];
            continue;
        }
        std::memcpy(buffer + length, encoded, size_t(width));
        length += width;
    }
    return length;
}

QString CurrToStr(Currency value, const FormatSettings &fs)
{
    // value.value counts ten-thousandths. For example, 12345 gives "1" and fraction "2345", and
    // 15000 gives "1.5".
    const bool negative = value.value < 0;
    // Magnitude in unsigned arithmetic: the smallest value has no positive twin.
    const quint64 magnitude = negative ? quint64(0) - quint64(value.value) : quint64(value.value);
    QString s = QString::number(magnitude / 10000);
    // The fraction is padded to four digits before trimming, so 100 becomes "0100" and then "01",
    // giving "0.01". A whole amount such as 20000 ends with an empty fraction and no separator.
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (!fraction.isEmpty()) s += fs.decimalSeparator + fraction;
    return negative ? QLatin1Char('-') + s : s;
}

QString ShownDateFormat(const QString &format)
{
    // Called for every date shown: the last answer is kept.
    thread_local QString lastFormat, lastShown;
    // Each thread keeps its own last format and answer.
    if (format == lastFormat && !lastShown.isEmpty()) return lastShown;
    QString shown;
    shown.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        // A quote toggles literal text, and a 'y' inside quotes is copied as it stands.
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c != QLatin1Char('y')) {
            shown += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y')) ++run;
        // A run of fewer than four y becomes yyyy, and longer runs are kept. For example,
        // "dd.MM.yy" gives "dd.MM.yyyy".
        shown += run < 4 ? QStringLiteral("yyyy") : format.mid(i, run);
        i += run;
    }
    lastFormat = format;
    lastShown = shown;
    return shown;
}

QString DateTimeToStr(const QDateTime &dt, const FormatSettings &fs)
{
    // Uses the C locale, so only the format strings decide the text.
    const QLocale c = QLocale::c();
    const QString date = c.toString(dt.date(), ShownDateFormat(fs.shortDateFormat));
    const QString time = c.toString(dt.time(), fs.longTimeFormat);
    // A date-time on zeroDate always shows just its time, even at midnight. Midnight of any other
    // day shows just its date.
    if (dt.date() == zeroDate()) return time;
    if (dt.time().msecsSinceStartOfDay() == 0) return date;
    return date + QLatin1Char(' ') + time;
}

QString VarToStr(const QVariant &v, const FormatSettings &fs)
{
    if (varIsEmptyOrNull(v)) return QString();
    if (varIsText(v)) return v.toString();
    // Capitalized words, which TryStrToBool reads back in any letter case.
    if (varIsBool(v)) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (varIsCurrency(v)) return CurrToStr(v.value<Currency>(), fs);
    // The Decimal text uses '.', which is replaced by the separator.
    if (varIsDecimal(v)) return QString(v.value<Decimal>().text).replace(QLatin1Char('.'), fs.decimalSeparator);
    if (varIsFloat(v)) return FloatToStr(v.toDouble(), fs);
    if (varIsDateTime(v)) return DateTimeToStr(varToDateTime(v), fs);
    // Integers and any other kind are written with QVariant's own text.
    return v.toString();
}

bool TryStrToInt(const QString &s, int &value)
{
    qsizetype pos = 0;
    skipBlanks(s, pos);
    bool negative = false;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('-') || s.at(pos) == QLatin1Char('+')))
        negative = s.at(pos++) == QLatin1Char('-');
    int base = 10;
    // The prefix follows the sign, so "-$10" gives -16.
    if (pos < s.size() && s.at(pos) == QLatin1Char('$')) {
        base = 16;
        ++pos;
    } else if (pos + 1 < s.size() && s.at(pos) == QLatin1Char('0')
               && (s.at(pos + 1) == QLatin1Char('x') || s.at(pos + 1) == QLatin1Char('X'))) {
        base = 16;
        pos += 2;
    }
    // The negative decimal limit is one higher, so -2147483648 fits. Hexadecimal allows all 32
    // bits.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    quint64 magnitude = 0;
    qsizetype digits = 0;
    // Any other character fails, blanks included: unlike TryStrToFloat, no trailing blanks are
    // allowed.
    for (; pos < s.size(); ++pos, ++digits) {
        const char16_t c = s.at(pos).unicode();
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        magnitude = magnitude * base + quint64(d);
        // The limit is checked after each digit, so magnitude stays below 2^32 and each
        // multiplication fits.
        if (magnitude > limit) return false;
    }
    // A sign or prefix with no digits fails, as does an empty string.
    if (digits == 0) return false;
    // Hexadecimal reads 32 bits, so $FFFFFFFF is -1.
    qint64 v = base == 16 ? qint64(qint32(quint32(magnitude))) : qint64(magnitude);
    if (negative) v = -v;
    // A negated hexadecimal wraps in 32 bits, so "-$FFFFFFFF" gives 1.
    value = qint32(quint32(quint64(v)));
    return true;
}

bool TryStrToFloat(const QString &s, double &value, const FormatSettings &fs)
{
    qsizetype pos = 0;
    skipBlanks(s, pos);
    // The number is rebuilt here in C syntax: ASCII digits, '.' and 'e'.
    QVarLengthArray<char, 64> plain;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('-') || s.at(pos) == QLatin1Char('+')))
        plain += char(s.at(pos++).unicode());
    auto digitsAt = [&]() {
        qsizetype n = 0;
        while (pos < s.size() && s.at(pos).unicode() >= '0' && s.at(pos).unicode() <= '9') {
            plain += char(s.at(pos++).unicode());
            ++n;
        }
        return n;
    };
    qsizetype mantissa = digitsAt();
    // Only the settings' separator is taken. With ',' as separator, "1,5" reads as 1.5, and "1.5"
    // fails at the trailing check.
    if (pos < s.size() && s.at(pos) == fs.decimalSeparator) {
        plain += '.';
        ++pos;
        mantissa += digitsAt();
    }
    // ".5" and "5." both pass; only text with no digits on either side of the separator fails.
    if (mantissa == 0) return false;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('e') || s.at(pos) == QLatin1Char('E'))) {
        plain += 'e';
        ++pos;
        if (pos < s.size() && (s.at(pos) == QLatin1Char('-') || s.at(pos) == QLatin1Char('+')))
            plain += char(s.at(pos++).unicode());
        // An exponent needs at least one digit, so "1e" fails.
        if (digitsAt() == 0) return false;
    }
    if (!atEnd(s, pos)) return false;
    // from_chars reads the plain form exactly like the C locale, without its
    // cost (text tables read millions of numbers); only the rare out-of-range
    // text goes the long way.
    const char *first = plain.constData() + (!plain.isEmpty() && plain[0] == '+' ? 1 : 0);
    double v = 0;
    const auto res = std::from_chars(first, plain.constData() + plain.size(), v);
    // Out-of-range text goes to QLocale's reader. An infinite result is refused below.
    if (res.ec == std::errc::result_out_of_range) {
        bool ok = false;
        v = QLocale::c().toDouble(QLatin1String(plain.constData(), plain.size()), &ok);
        if (!ok) return false;
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

bool TryStrToBool(const QString &s, bool &value, const FormatSettings &fs)
{
    double d;
    // Numbers are tried first, so "0" gives false and "2.5" gives true. The words "True" and
    // "False" must stand without surrounding blanks.
    if (TryStrToFloat(s, d, fs)) {
        value = d != 0;
        return true;
    }
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

bool TryStrToDate(const QString &s, QDateTime &value, const FormatSettings &fs)
{
    qsizetype pos = 0;
    QDate date;
    // The scanner must use up the whole text. Otherwise the exact short date format is tried, then
    // the same format with four-digit years.
    if (!(scanDate(s, pos, date, fs) && atEnd(s, pos))) {
        date = QLocale::c().toDate(s.trimmed(), fs.shortDateFormat);
        // Also as dates are shown, with four-digit years.
        if (!date.isValid()) date = QLocale::c().toDate(s.trimmed(), ShownDateFormat(fs.shortDateFormat));
        if (!date.isValid()) return false;
    }
    value = WallClock(date);
    return true;
}

bool TryStrToTime(const QString &s, QDateTime &value, const FormatSettings &fs)
{
    qsizetype pos = 0;
    QTime time;
    if (!(scanTime(s, pos, time, fs) && atEnd(s, pos))) {
        time = QLocale::c().toTime(s.trimmed(), fs.longTimeFormat);
        if (!time.isValid()) return false;
    }
    // The date part is zeroDate(), so DateTimeToStr shows the value as a time alone.
    value = WallClock(zeroDate(), time);
    return true;
}

bool TryStrToDateTime(const QString &s, QDateTime &value, const FormatSettings &fs)
{
    qsizetype pos = 0;
    QDate date;
    if (scanDate(s, pos, date, fs)) {
        QTime time(0, 0);
        // A date alone gives midnight. Otherwise a time must follow and use up the rest of the
        // text.
        if (atEnd(s, pos) || (scanTime(s, pos, time, fs) && atEnd(s, pos))) {
            value = WallClock(date, time);
            return true;
        }
    }
    // Tries the exact short date format, then its four-digit-year form, each joined to the long
    // time format by a space.
    for (const QString &dateFormat : {fs.shortDateFormat, ShownDateFormat(fs.shortDateFormat)}) {
        const QDateTime exact = QLocale::c().toDateTime(s.trimmed(), dateFormat + QLatin1Char(' ') + fs.longTimeFormat);
        if (exact.isValid()) {
            value = WallClock(exact);
            return true;
        }
    }
    // Finally tries a date alone or a time alone. Each restarts from the beginning of the text.
    return TryStrToDate(s, value, fs) || TryStrToTime(s, value, fs);
}

bool varIsText(const QVariant &v)
{
    const int id = v.metaType().id();
    // A single QChar also counts as text.
    return id == QMetaType::QString || id == QMetaType::QChar;
}

bool varIsBool(const QVariant &v) { return v.metaType().id() == QMetaType::Bool; }

bool varIsInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    // Character types count as integers here, not as text.
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool varIsFloat(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool varIsDateTime(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

// Currency counts as numeric beside the built-in integer and floating types.
bool varIsNumeric(const QVariant &v) { return varIsInteger(v) || varIsFloat(v) || varIsCurrency(v); }

QDateTime varToDateTime(const QVariant &v)
{
    // A QDate becomes midnight of that day and a QTime a time on zeroDate(). Any other type is
    // left to QVariant's own conversion.
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return WallClock(v.toDate());
    case QMetaType::QTime:
        return WallClock(zeroDate(), v.toTime());
    default:
        return v.toDateTime();
    }
}
