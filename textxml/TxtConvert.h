#pragma once
// Number conversions of the text sources as the user's format settings
// govern them: strict integers, floating-point and currency texts with the
// system's decimal separator, and numeric pictures ("#,##0.00") for writing.

#include <QString>
#include <QStringView>

#include "Variant.h"

// Decimal digits with an optional sign and nothing else; raises
// EConvertError "'<s>' is not a valid integer value" otherwise (and when
// the number does not fit into 32 bits).
int StrToInt(QStringView s);
bool TryStrToInt(QStringView s, int &value);

// A floating-point number written with the system's decimal separator (no
// thousands separators): blanks around it, a sign, digits, an optional
// exponent. Raises EConvertError "'<s>' is not a valid floating point value".
double StrToFloat(QStringView s);
bool TryStrToFloat(QStringView s, double &value);
// The same text read exactly to four decimals (further decimals rounded
// half to even).
bool TryStrToCurr(QStringView s, Currency &value);

// Formats value by a numeric picture: "0" a digit always written, "#" a
// digit written only when significant, "." the decimal point, "," thousands
// grouping; characters before the first and after the last placeholder are
// copied. The result uses the system's separators. An empty picture gives
// the general form (up to 15 significant digits).
QString FormatFloatPicture(const QString &picture, double value);
