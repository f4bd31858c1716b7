#pragma once
// Dates and times kept as text in a layout described by a mask such as
// "dd.mm.yyyy" or "hh:nn:ss". Mask letters are lower case: d/dd day, m/mm
// month, yy/yyyy year, h/hh hour, n/nn minute, s/ss second; every other
// character is a separator or filler.
//
// A mask with "dd" and "mm" (dates) or "hh", "nn" and "ss" (times) reads its
// pieces at fixed positions; a mask with single letters only splits the text
// at the separator that stands before the later of its first two parts.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include "Exceptions.h"
#include "Persistent.h" // EConvertError

// Reads S through Mask. Raises Exception "Unable to parse date mask <Mask>."
// for a mask of neither form, EConvertError for a piece that is no number or
// an impossible date. A mask with "dd" and "mm" but no year takes the year
// of Today().
QDate ParseDateByMask(const QString &S, const QString &Mask);
// As above for times; the mask must name hours, minutes and seconds.
QTime ParseTimeByMask(const QString &S, const QString &Mask);

// Writes a date and time through the same kind of mask. "/" and ":" become
// the system's date and time separators; characters that are no mask
// letters are copied.
QString FormatDateTimeByMask(const QString &Mask, const QDateTime &value);

// The date of "today" as the masks use it. Tests replace the clock with
// SetTodayFunction; nullptr restores the system clock.
using TodayFunction = QDate (*)();
QDate Today();
void SetTodayFunction(TodayFunction function);

