/*
 * Converts numbers to and from their decimal digits: fromValue turns a QVariant into text and
 * fromText parses that text into trimmed digits with a point position, while fixed and fixedSize
 * write the digits back as text with a given count of decimals. Both directions meet in digitAt,
 * which maps a power of ten to a digit and gives 0 outside the stored digits.
 */
#include "BdeDecimal.h"

#include <QLocale>
#include <cmath>

#include "Variant.h"

int TBdeDecimal::digitAt(qsizetype power) const
{
    // Digit k of digits stands for 10^(point - 1 - k).
    const qsizetype k = point - 1 - power;
    // For 12.5 (digits "125", point 2): power 1 gives k 0, digit 1; power -1 gives k 2, digit 5;
    // power 2 gives k -1, so 0.
    return k >= 0 && k < digits.size() ? digits[k] - '0' : 0;
}

qsizetype TBdeDecimal::fixedSize(int decimals) const
{
    const bool minus = negative && !digits.isEmpty();
    // Zero has empty digits and gets no minus sign; there is always at least one whole digit. For
    // 12.5 with 2 decimals: 0 + 2 + 3 = 5, as in "12.50".
    return (minus ? 1 : 0) + std::max<qsizetype>(wholeDigits(), 1) + (decimals > 0 ? 1 + decimals : 0);
}

QByteArray TBdeDecimal::fixed(int decimals) const
{
    QByteArray text;
    text.reserve(fixedSize(decimals));
    if (negative && !digits.isEmpty()) text += '-';
    // A value below one, such as 0.05, has no whole digits and is written with a single leading
    // "0".
    for (qsizetype p = std::max<qsizetype>(wholeDigits(), 1) - 1; p >= 0; --p) text += char('0' + digitAt(p));
    if (decimals > 0) text += '.';
    for (int p = 1; p <= decimals; ++p) text += char('0' + digitAt(-p));
    return text;
}

// Parsed by hand, not by a pattern: it runs for every value an UPDATE
// writes, and only ASCII digits are digits here.
bool TBdeDecimal::fromText(QStringView text, TBdeDecimal &out)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    const auto isDigit = [&t](qsizetype k) { return k < t.size() && t[k] >= u'0' && t[k] <= u'9'; };
    const auto signAt = [&t](qsizetype k) { return k < t.size() && (t[k] == u'+' || t[k] == u'-'); };
    // The index moves past the sign only when there is one, since i++ runs only after signAt
    // succeeded.
    const bool minus = signAt(i) && t[i++] == u'-';
    QByteArray digits;
    digits.reserve(t.size());
    qsizetype whole = 0;
    for (; isDigit(i); ++i, ++whole) digits += char(t[i].unicode());
    // A point with no digits on one side is taken: "5." and ".5" both parse.
    if (i < t.size() && t[i] == u'.')
        for (++i; isDigit(i); ++i) digits += char(t[i].unicode());
    // "", "-", "." and "e5" have no digits and are refused here.
    if (digits.isEmpty()) return false;
    int exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        const bool negativeExponent = signAt(i) && t[i++] == u'-';
        const qsizetype first = i;
        // The count stops at four digits; a fifth one left over fails the check below.
        for (; isDigit(i) && i - first < 4; ++i) exponent = exponent * 10 + (t[i].unicode() - u'0');
        // One to four digits.
        if (i == first || isDigit(i)) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != t.size()) return false;
    out = TBdeDecimal();
    out.digits = std::move(digits);
    // For "-0.0250": digits "00250", whole 1, so point 1; dropping two leading zeros gives "250"
    // and point -1, dropping the trailing zero gives "25", that is 0.25 times 10^-1, or 0.025.
    out.point = whole + exponent;
    qsizetype lead = 0;
    while (lead < out.digits.size() && out.digits[lead] == '0') ++lead;
    out.digits.remove(0, lead);
    out.point -= lead;
    qsizetype end = out.digits.size();
    while (end > 0 && out.digits[end - 1] == '0') --end;
    out.digits.truncate(end);
    // All zeros, "-0" included, give the one form of zero: no digits, point 0, not negative.
    if (out.digits.isEmpty()) out.point = 0;
    out.negative = minus && !out.digits.isEmpty();
    return true;
}

QString TBdeDecimal::fromValue(const QVariant &value, TBdeDecimal &out)
{
    QString text;
    if (varIsCurrency(value)) {
        const qint64 units = value.value<Currency>().value;
        // The text stands for the currency's integer times 10^-4: 12345 becomes "12345e-4", which
        // reads as 1.2345.
        text = QString::number(units) + QStringLiteral("e-4");
    } else if (value.metaType().id() == QMetaType::QString || value.metaType().id() == QMetaType::QByteArray) {
        text = value.toString();
    } else if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int ||
               value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::UInt) {
        // The integer's own decimal text keeps every digit, which a double could not for large
        // 64-bit values.
        text = value.toString();
    } else {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // NaN, infinities and types with no conversion to double are refused.
        if (!ok || !std::isfinite(d)) return QStringLiteral("not a finite number");
        // The shortest text that reads back as the same double: its digits
        // are the value's; more of them would be the binary fraction's.
        text = QString::number(d, 'e', QLocale::FloatingPointShortest);
    }
    // A string that is no number, such as "abc", is refused here.
    if (!fromText(text, out)) return QStringLiteral("not a number");
    return {};
}
