#pragma once
// Date-times without a time zone (SQL timestamp and datetime, text, file
// formats) are wall-clock values: the parts they show are the value. Qt's
// default, a local QDateTime, would pass them through the local zone, and
// Qt 6.4 makes a local date-time in the hour a clock change skips invalid
// (2021-03-28 02:30 in Berlin, 2018-11-04 00:30 in Sao Paulo). So a naive
// value is held as a QDateTime of spec Qt::UTC whose date() and time() are
// the wall clock; nothing converts it. A value that carries an offset
// (an instant, such as PostgreSQL's timestamptz) is held with any other spec,
// made from the instant, so it shows in local time and is always valid.

#include <QDateTime>
#include <QString>
#include <QVariant>

// The wall-clock value of these parts.
QDateTime WallClock(QDate date, QTime time = QTime(0, 0));
QDateTime WallClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
// The same date() and time() as a wall-clock value, whatever dt's spec.
QDateTime WallClock(const QDateTime &dt);
// Naive (no zone) as opposed to an instant.
inline bool IsWallClock(const QDateTime &dt) { return dt.timeSpec() == Qt::UTC; }

// Microsecond forms, as the record store holds them and as writers that keep
// the whole fraction take them: a wall-clock date-time counts microseconds
// from Julian day 0 on its own clock, a time of day microseconds from
// midnight, an instant microseconds from 1970-01-01 00:00 UTC. A QDateTime
// made from them keeps milliseconds.
constexpr qint64 kMicrosPerDay = qint64(86400) * 1000000;
// The Julian day of 1970-01-01, where instants count from.
constexpr qint64 kUnixJulianDay = 2440588;
qint64 WallClockMicros(QDate date, qint64 microsOfDay);
qint64 WallClockMicros(const QDateTime &dt);
QDateTime WallClockFromMicros(qint64 micros);
// An instant; a wall-clock value counts as local time here (a user typing a
// time into a column that keeps instants).
qint64 InstantMicros(const QDateTime &dt);
// The instant in local time (valid in every hour, since it is a real moment).
QDateTime InstantFromMicros(qint64 micros);
// The wall-clock form of an instant's local time, to the microsecond.
qint64 LocalWallClockMicros(qint64 instantMicros);
inline qint64 TimeMicros(QTime time) { return qint64(time.msecsSinceStartOfDay()) * 1000; }
inline QTime TimeFromMicros(qint64 micros) { return QTime::fromMSecsSinceStartOfDay(int(micros / 1000)); }

// Text in the ISO 8601 order with the whole fraction (three digits for whole
// milliseconds, else six; none for whole seconds): "2024-01-01 10:00:00.123456"
// with `separator` between date and time; times "10:00:00.500"; an instant
// in local time followed by its offset, "2024-06-01 12:34:56.789+02:00", or
// in UTC ("+00:00") where the local offset has seconds or the local year
// lies outside 1..9999. This is the form every engine reads and sorts as
// text.
QString WallClockText(qint64 micros, char separator = ' ');
QString TimeText(qint64 microsOfDay);
QString InstantText(qint64 micros, char separator = ' ');
// A QDate, QTime, QDateTime or PreciseTime value in that form (a QDateTime
// as a wall clock or as an instant by its spec); an empty text for any
// other value.
QString DateTimeValueText(const QVariant &value, char separator = ' ');

// "HH:mm[:ss[.fraction]]", blanks around allowed, into microseconds of the day.
bool ParseIsoTime(QStringView text, qint64 &microsOfDay);

// A time or date-time finer than the milliseconds a QTime or QDateTime
// holds, in a QVariant: its form as above (microseconds of the day, of a
// wall clock, or of an instant). It passes between the parsers and readers
// that see microseconds and the statements and stores that keep them; where
// anything else asks, it converts to its QTime, QDateTime or QDate
// (milliseconds) and to its ISO text.
struct PreciseTime {
    enum Form : quint8 { TimeOfDay, WallClock, Instant };
    qint64 micros = 0;
    Form form = WallClock;
    bool operator==(const PreciseTime &o) const { return micros == o.micros && form == o.form; }
};
Q_DECLARE_METATYPE(PreciseTime)
inline bool varIsPreciseTime(const QVariant &v) { return v.metaType() == QMetaType::fromType<PreciseTime>(); }
// The value as a QVariant: a QTime or QDateTime where milliseconds hold it
// whole, else a PreciseTime.
QVariant PreciseTimeValue(PreciseTime::Form form, qint64 micros);
// The QTime or QDateTime (milliseconds) it stands for; any other value as it is.
QVariant PlainTimeValue(const PreciseTime &value);
QVariant PlainTimeValue(const QVariant &value);
QString PreciseTimeText(const PreciseTime &value, char separator = ' ');
// Its form for a value held as typeId (QDate: a Julian day, QTime,
// QDateTime), as an instant when `instant`; an instant as a wall clock, or
// a wall clock as an instant, by the local zone.
qint64 PreciseTimeForm(const PreciseTime &value, int typeId, bool instant = false);

// Years 1 to 9999, the dates the program reads and writes.
bool InFourDigitYears(QDate date);

// Reads "yyyy-MM-dd", optionally followed by " " or "T" and
// "HH:mm[:ss[.fraction]]", optionally followed by "Z" or an offset
// ("+HH", "+HH:mm", "+HHmm", "+HH:mm:ss", "+HHmmss"), blanks around allowed: a wall-clock value, or
// with an offset an instant. micros, when given, gets the value's form
// (WallClockMicros, or InstantMicros with an offset) to the microsecond.
bool ParseIsoDateTime(QStringView text, QDateTime &out, qint64 *micros = nullptr);
