#pragma once
// Values to text and back, the way the user sees them: numbers, Booleans,
// dates and times are written and read with the format settings in force
// (FormatSettings::current() unless a caller passes others).
//
// Date-times also have a serial form, a floating-point number of days since
// 30 December 1899 whose fraction is the time of day; date arithmetic and
// comparisons between date-times and numbers go through it. A date-time
// carries no date part when its date is that day, and no time part at midnight.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "FormatSettings.h"
#include "Variant.h"

// The day whose serial is 0.
QDate zeroDate();
double DateTimeToSerial(const QDateTime &dt);
// An invalid QDateTime when the serial lies outside the years 1 to 9999 or is
// not a finite number.
QDateTime SerialToDateTime(double serial);

// Up to 15 significant digits, scientific ("1E20", "1E-5") where the plain form
// would need more. Infinities and NaN come out as "INF", "-INF" and "NAN".
QString FloatToStr(double value, const FormatSettings &fs = FormatSettings::current());
// The same text as UTF-8, for writers of many numbers: written to buffer
// (FloatTextRoom bytes); answers its length.
constexpr int FloatTextRoom = 32;
int FloatToUtf8(double value, char *buffer, const FormatSettings &fs = FormatSettings::current());
// Up to four decimals, trailing zeros dropped.
QString CurrToStr(Currency value, const FormatSettings &fs = FormatSettings::current());
// The short date format as dates are written: a year of fewer digits than
// four ("dd.MM.yy", "M/d/yy") is written with four, so that the century
// shows and a date shown can be typed back as the same date.
QString ShownDateFormat(const QString &format);
// Short date format (as ShownDateFormat writes it) and long time format; the
// date is left out for times of zeroDate(), the time for midnight.
QString DateTimeToStr(const QDateTime &dt, const FormatSettings &fs = FormatSettings::current());
// The text of any value: "" for Empty and Null, "True"/"False", numbers and
// date-times as above.
QString VarToStr(const QVariant &v, const FormatSettings &fs = FormatSettings::current());

// Decimal integers with an optional sign after leading blanks; "$" or "0x"
// introduces hexadecimal, read as 32 unsigned bits. Nothing may follow.
bool TryStrToInt(const QString &s, int &value);
// Optional sign, digits with the decimal separator, optional exponent; blanks
// around are allowed, thousands separators are not.
bool TryStrToFloat(const QString &s, double &value, const FormatSettings &fs = FormatSettings::current());
// A number (true when not zero), or "True"/"False" in any letter case.
bool TryStrToBool(const QString &s, bool &value, const FormatSettings &fs = FormatSettings::current());
// The date in the order of the short date format with the date separator
// (two numbers: month and day of this year; two-digit years within fifty years
// of today), or exactly the short date format.
bool TryStrToDate(const QString &s, QDateTime &value, const FormatSettings &fs = FormatSettings::current());
// Hours, minutes, optional seconds and milliseconds, optional AM/PM marker; the
// date part is zeroDate().
bool TryStrToTime(const QString &s, QDateTime &value, const FormatSettings &fs = FormatSettings::current());
// A date, optionally followed by a time.
bool TryStrToDateTime(const QString &s, QDateTime &value, const FormatSettings &fs = FormatSettings::current());

// Value kinds as the evaluator and the parameter code tell them apart.
bool varIsText(const QVariant &v);
bool varIsBool(const QVariant &v);
bool varIsInteger(const QVariant &v);  // any signed or unsigned integer size
bool varIsFloat(const QVariant &v);    // float or double
bool varIsDateTime(const QVariant &v); // QDateTime, QDate or QTime
bool varIsNumeric(const QVariant &v);  // integer, float or currency
// A QDate counts as midnight of that day, a QTime as that time of zeroDate().
QDateTime varToDateTime(const QVariant &v);
