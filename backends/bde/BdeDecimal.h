#pragma once
// A number as its decimal digits, for the fields that keep decimals as such
// (dBASE N and F fields, Paradox BCD): whether a value fits is decided on
// its digits against the field's, never by a tolerance on doubles.

#include <QByteArray>
#include <QString>
#include <QVariant>

struct TBdeDecimal {
    bool negative = false;
    // The significant digits, with no zero leading or trailing; empty for 0.
    QByteArray digits;
    // Where the point stands: the value is 0.<digits> times 10^point.
    qsizetype point = 0;

    qsizetype decimals() const { return digits.size() > point ? digits.size() - point : 0; }
    qsizetype wholeDigits() const { return point > 0 ? point : 0; }
    // The digit standing for 10^power (0 outside the digits).
    int digitAt(qsizetype power) const;
    // The characters fixed() gives for that many decimals.
    qsizetype fixedSize(int decimals) const;
    // "-12.50" for decimals 2: the value with that many decimals, which must
    // be no fewer than decimals().
    QByteArray fixed(int decimals) const;

    // Plain or exponent text ("-1.5", "2e-3"); false when it is no number.
    static bool fromText(QStringView text, TBdeDecimal &out);
    // The value given to a number field: text as written, integers and
    // Currency whole, a double by its shortest decimal form (0.1 is "0.1",
    // 0.1 + 0.2 is "0.30000000000000004"). Answers why not when it is no
    // finite number.
    static QString fromValue(const QVariant &value, TBdeDecimal &out);
};
