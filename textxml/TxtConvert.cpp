#include "TxtConvert.h"

#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <string>

#include "FormatSettings.h"
#include "Persistent.h" // EConvertError
#include "Rounding.h"

namespace {
bool isBlank(QChar c) { return c.unicode() <= 0x20; }

QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The text as plain ASCII with '.' as decimal point, checked against the
// shape [sign] digits [point digits] [e [sign] digits]; false otherwise.
bool toCNumber(QStringView text, QVarLengthArray<char, 64> &out, bool &hasExponent)
{
    const QChar dp = FormatSettings::current().decimalSeparator;
    const QStringView s = trimmed(text);
    out.clear();
    hasExponent = false;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        if (s[i] == QLatin1Char('-')) out.append('-');
        ++i;
    }
    int digits = 0;
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
        out.append(char(s[i].unicode()));
        ++i;
        ++digits;
    }
    if (i < n && s[i] == dp) {
        out.append('.');
        ++i;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            out.append(char(s[i].unicode()));
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        hasExponent = true;
        out.append('e');
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            out.append(char(s[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            out.append(char(s[i].unicode()));
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    return i == n;
}

} // namespace

bool TryStrToInt(QStringView s, int &value)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool neg = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i == n) return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > qint64(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    return true;
}

int StrToInt(QStringView s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s.toString()));
    return v;
}

bool TryStrToFloat(QStringView s, double &value)
{
    QVarLengthArray<char, 64> buf;
    bool hasExponent = false;
    if (!toCNumber(s, buf, hasExponent)) return false;
    double v = 0;
    const auto res = std::from_chars(buf.constData(), buf.constData() + buf.size(), v);
    if (res.ec != std::errc() || res.ptr != buf.constData() + buf.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(QStringView s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s.toString()));
    return v;
}

bool TryStrToCurr(QStringView s, Currency &value)
{
    QVarLengthArray<char, 64> buf;
    bool hasExponent = false;
    if (!toCNumber(s, buf, hasExponent)) return false;
    if (hasExponent) {
        double d = 0;
        if (!TryStrToFloat(s, d) || std::fabs(d) >= 922337203685477.0) return false;
        value = Currency::fromDouble(d);
        return true;
    }
    // Exact: whole units and up to four decimals, the rest rounded half to even.
    const char *p = buf.constData();
    const char *end = p + buf.size();
    const bool neg = p < end && *p == '-';
    if (neg) ++p;
    __int128 units = 0;
    for (; p < end && *p != '.'; ++p) {
        units = units * 10 + (*p - '0');
        if (units > (__int128(1) << 80)) return false;
    }
    int decimals = 0;
    int roundDigit = -1;
    bool restNonZero = false;
    if (p < end && *p == '.') ++p;
    for (; p < end; ++p) {
        const int d = *p - '0';
        if (decimals < 4) {
            units = units * 10 + d;
            ++decimals;
        } else if (roundDigit < 0) {
            roundDigit = d;
        } else if (d != 0) {
            restNonZero = true;
        }
    }
    for (; decimals < 4; ++decimals) units *= 10;
    if (roundDigit > 5 || (roundDigit == 5 && (restNonZero || (units & 1)))) ++units;
    if (units > __int128(INT64_MAX)) return false;
    value.value = neg ? -qint64(units) : qint64(units);
    return true;
}

QString FormatFloatPicture(const QString &picture, double value)
{
    const FormatSettings &fs = FormatSettings::current();
    if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));

    if (picture.isEmpty()) {
        // The general form: 15 significant digits, trailing zeros dropped.
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        QString s = QString::fromLatin1(buf, res.ptr - buf);
        s.replace(QLatin1Char('.'), fs.decimalSeparator);
        s.replace(QLatin1String("e+"), QLatin1String("E+"));
        s.replace(QLatin1String("e-"), QLatin1String("E-"));
        return s;
    }

    // Read the picture: prefix, placeholders with point and grouping, suffix.
    const qsizetype first = [&] {
        for (qsizetype i = 0; i < picture.size(); ++i)
            if (picture[i] == QLatin1Char('0') || picture[i] == QLatin1Char('#') || picture[i] == QLatin1Char('.'))
                return i;
        return picture.size();
    }();
    qsizetype last = picture.size() - 1;
    while (last >= first && picture[last] != QLatin1Char('0') && picture[last] != QLatin1Char('#') &&
           picture[last] != QLatin1Char('.') && picture[last] != QLatin1Char(','))
        --last;
    const QString prefix = picture.left(first);
    const QString suffix = picture.mid(last + 1);
    int minInt = 0, minDec = 0, maxDec = 0;
    bool grouping = false, point = false;
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = picture[i];
        if (c == QLatin1Char('.')) {
            point = true;
        } else if (c == QLatin1Char(',')) {
            if (!point) grouping = true;
        } else if (c == QLatin1Char('0')) {
            if (point) {
                ++maxDec;
                minDec = maxDec;
            } else {
                ++minInt;
            }
        } else if (c == QLatin1Char('#')) {
            if (point) ++maxDec;
        }
    }

    // Digits of |value| rounded to maxDec decimals, half away from zero on
    // the value's 15 significant decimal digits (so 1.005 gives 1.01).
    char sig[64];
    auto res = std::to_chars(sig, sig + sizeof sig, std::fabs(value), std::chars_format::scientific, 14);
    // sig: d.dddddddddddddde[+-]xx
    std::string mant;
    mant.push_back(sig[0]);
    const char *p = sig + 1;
    if (*p == '.') ++p;
    while (p < res.ptr && *p != 'e') mant.push_back(*p++);
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exp10);
    // value = 0.mant * 10^(exp10 + 1); integer digits = exp10 + 1.
    int intLen = exp10 + 1;
    std::string digits = mant;
    if (intLen <= 0) {
        digits.insert(0, size_t(-intLen + 1), '0');
        intLen = 1;
    }
    // Keep intLen + maxDec digits, rounding at the next one.
    const size_t keep = size_t(intLen + maxDec);
    if (digits.size() < keep) digits.append(keep - digits.size(), '0');
    if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = int(keep) - 1;
            for (; i >= 0; --i) {
                if (digits[size_t(i)] == '9') {
                    digits[size_t(i)] = '0';
                } else {
                    ++digits[size_t(i)];
                    break;
                }
            }
            if (i < 0) {
                digits.insert(0, 1, '1');
                ++intLen;
            }
        }
    }
    std::string intPart = digits.substr(0, size_t(intLen));
    std::string decPart = digits.substr(size_t(intLen));
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
    if (intPart == "0" && minInt == 0) intPart.clear();
    while (int(intPart.size()) < minInt) intPart.insert(0, 1, '0');
    while (int(decPart.size()) > minDec && decPart.back() == '0') decPart.pop_back();

    const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                         decPart.find_first_not_of('0') == std::string::npos;
    QString out;
    if (value < 0 && !allZero) out += QLatin1Char('-');
    out += prefix;
    for (size_t i = 0; i < intPart.size(); ++i) {
        if (grouping && i > 0 && (intPart.size() - i) % 3 == 0) out += fs.thousandSeparator;
        out += QLatin1Char(intPart[i]);
    }
    if (!decPart.empty()) {
        out += fs.decimalSeparator;
        out += QLatin1String(decPart.data(), qsizetype(decPart.size()));
    }
    out += suffix;
    return out;
}

