#pragma once
// Numeric pictures of the text sources ("#,##0.00"), the number formats
// text tables write their float and currency fields with.

#include <QString>

// Formats value by a numeric picture: "0" a digit always written, "#" a
// digit written only when significant, "." the decimal point, "," thousands
// grouping; characters before the first and after the last placeholder are
// copied. The result uses the system's separators. An empty picture gives
// the general form (FloatToStr).
QString FormatFloatPicture(const QString &picture, double value);
