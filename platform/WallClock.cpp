/*
 * Converts date-times to and from microsecond counts on two scales. Wall-clock counts run from
 * Julian day 0, as date.toJulianDay() * kMicrosPerDay plus the time of day, and belong to no zone;
 * instant counts run from the Unix epoch and are read in local time. Wall-clock QDateTimes are
 * built in UTC, so every valid date and time keeps its value. A PreciseTime tags a count with its
 * form and stays in a QVariant only when it holds sub-millisecond digits; the registered
 * converters and the text functions turn it into plain Qt values or ISO-like text, which
 * ParseIsoTime and ParseIsoDateTime read back.
 */
#include "WallClock.h"

#include <cstdlib>

QDateTime WallClock(QDate date, QTime time)
{
    // An invalid date or time gives a null QDateTime rather than one with shifted parts.
    if (!date.isValid() || !time.isValid()) return QDateTime();
    // UTC has no skipped or repeated hours, so the date and time come back unchanged.
    return QDateTime(date, time, Qt::UTC);
}

QDateTime WallClock(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return WallClock(QDate(year, month, day), QTime(hour, minute, second, msec));
}

QDateTime WallClock(const QDateTime &dt)
{
    // A local date-time in a skipped hour is invalid but keeps its parts.
    return WallClock(dt.date(), dt.time());
}

namespace {
// Floor division, so that instants before 1970 fall on the right day.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void appendTime(QString &out, qint64 microsOfDay)
{
    // Hours come from whole seconds; e.g. 3723000000 µs gives 01:02:03.
    const qint64 seconds = microsOfDay / 1000000;
    int fraction = int(microsOfDay % 1000000);
    out += QStringLiteral("%1:%2:%3")
               .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // A whole second ends the text with no fraction at all.
    if (!fraction) return;
    // Milliseconds as three digits, as SQLite and most tools write them;
    // a finer fraction as six.
    out += QLatin1Char('.');
    // Example: a fraction of 500000 µs is written .500, one of 123456 µs as .123456.
    if (fraction % 1000 == 0) out += QStringLiteral("%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    else out += QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
}

void appendDate(QString &out, QDate date)
{
    // Years are padded to at least four digits, so year 5 is written 0005.
    out += QStringLiteral("%1-%2-%3")
               .arg(date.year(), 4, 10, QLatin1Char('0'))
               .arg(date.month(), 2, 10, QLatin1Char('0'))
               .arg(date.day(), 2, 10, QLatin1Char('0'));
}
} // namespace

// Example: noon on a date with Julian day J gives J * kMicrosPerDay + 12 * 3600 * 1000000.
qint64 WallClockMicros(QDate date, qint64 microsOfDay) { return date.toJulianDay() * kMicrosPerDay + microsOfDay; }

qint64 WallClockMicros(const QDateTime &dt) { return WallClockMicros(dt.date(), TimeMicros(dt.time())); }

QDateTime WallClockFromMicros(qint64 micros)
{
    // Floor division keeps the remainder between 0 and a day, so a negative count still gives a
    // valid time of day, on the earlier day.
    const qint64 day = floorDiv(micros, kMicrosPerDay);
    return WallClock(QDate::fromJulianDay(day), TimeFromMicros(micros - day * kMicrosPerDay));
}

qint64 InstantMicros(const QDateTime &dt)
{
    // A wall-clock value is read as local time; both branches count whole milliseconds, so
    // anything finer than a millisecond is lost here.
    if (IsWallClock(dt)) return QDateTime(dt.date(), dt.time(), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    return dt.toMSecsSinceEpoch() * 1000;
}

QDateTime InstantFromMicros(qint64 micros)
{
    // Example: -1 µs becomes -1 ms, the millisecond that contains it, not 0.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime);
}

qint64 LocalWallClockMicros(qint64 instantMicros)
{
    // InstantFromMicros drops the part below a millisecond, and it is added back here; e.g. 1500
    // µs keeps its 500.
    return WallClockMicros(InstantFromMicros(instantMicros)) + (instantMicros - floorDiv(instantMicros, 1000) * 1000);
}

QString WallClockText(qint64 micros, char separator)
{
    const qint64 day = floorDiv(micros, kMicrosPerDay);
    QString out;
    // 26 characters fit "yyyy-MM-dd HH:mm:ss.ffffff".
    out.reserve(26);
    appendDate(out, QDate::fromJulianDay(day));
    out += QLatin1Char(separator);
    appendTime(out, micros - day * kMicrosPerDay);
    return out;
}

QString TimeText(qint64 microsOfDay)
{
    QString out;
    appendTime(out, microsOfDay);
    return out;
}

bool InFourDigitYears(QDate date) { return date.year() >= 1 && date.year() <= 9999; }

QString InstantText(qint64 micros, char separator)
{
    const qint64 local = LocalWallClockMicros(micros);
    // The local offset from UTC in seconds, east positive.
    int offset = InstantFromMicros(micros).offsetFromUtc();
    // A zone's local mean time (before it took standard time, and in years
    // 1 and 1000 everywhere) is off UTC by seconds, which +HH:MM cannot
    // say and most readers do not take; and a local year outside 1..9999
    // has no four-digit form. Both are written in UTC, the same moment.
    const bool utc = offset % 60 != 0 || !InFourDigitYears(QDate::fromJulianDay(floorDiv(local, kMicrosPerDay)));
    if (utc) offset = 0;
    // Adding kUnixJulianDay days moves the epoch-based count onto the Julian-day scale that
    // WallClockText reads, which gives the UTC wall clock.
    QString out = WallClockText(utc ? micros + kUnixJulianDay * kMicrosPerDay : local, separator);
    out += offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // Example: an offset of 19800 s is written +05:30, one of -3600 s as -01:00, and UTC as
    // +00:00.
    out += QStringLiteral("%1:%2")
               .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    return out;
}

namespace {
qint64 microsOfDay(qint64 wallClockMicros) { return wallClockMicros - floorDiv(wallClockMicros, kMicrosPerDay) * kMicrosPerDay; }

// Runs once during this file's static initialization, so QVariant can convert a PreciseTime to
// QDateTime, QTime, QDate or QString.
[[maybe_unused]] const bool preciseTimeConverters = [] {
    QMetaType::registerConverter<PreciseTime, QDateTime>([](const PreciseTime &p) { return PlainTimeValue(p).toDateTime(); });
    QMetaType::registerConverter<PreciseTime, QTime>([](const PreciseTime &p) { return PlainTimeValue(p).toTime(); });
    QMetaType::registerConverter<PreciseTime, QDate>([](const PreciseTime &p) { return PlainTimeValue(p).toDate(); });
    QMetaType::registerConverter<PreciseTime, QString>([](const PreciseTime &p) { return PreciseTimeText(p); });
    return true;
}();
} // namespace

QVariant PreciseTimeValue(PreciseTime::Form form, qint64 micros)
{
    // Example: 1500 µs keeps the PreciseTime, while 2000 µs fits the millisecond precision of Qt's
    // types and becomes a plain value.
    if (micros % 1000 != 0) return QVariant::fromValue(PreciseTime{micros, form});
    return PlainTimeValue(PreciseTime{micros, form});
}

QVariant PlainTimeValue(const PreciseTime &value)
{
    switch (value.form) {
    case PreciseTime::TimeOfDay: return TimeFromMicros(value.micros);
    case PreciseTime::Instant: return InstantFromMicros(value.micros);
    case PreciseTime::WallClock: break;
    }
    return WallClockFromMicros(value.micros);
}

QVariant PlainTimeValue(const QVariant &value)
{
    return varIsPreciseTime(value) ? PlainTimeValue(value.value<PreciseTime>()) : value;
}

QString PreciseTimeText(const PreciseTime &value, char separator)
{
    switch (value.form) {
    case PreciseTime::TimeOfDay: return TimeText(value.micros);
    case PreciseTime::Instant: return InstantText(value.micros, separator);
    case PreciseTime::WallClock: break;
    }
    return WallClockText(value.micros, separator);
}

qint64 PreciseTimeForm(const PreciseTime &value, int typeId, bool instant)
{
    switch (typeId) {
    // A date is the day number of the wall clock; floor division keeps times before Julian day 0
    // on the right day.
    case QMetaType::QDate: return floorDiv(PreciseTimeForm(value, QMetaType::QDateTime, false), kMicrosPerDay);
    case QMetaType::QTime:
        // A time of day keeps its count; the other forms take their wall clock's time of day, with
        // an instant read in local time.
        return value.form == PreciseTime::TimeOfDay ? value.micros
                                                    : microsOfDay(PreciseTimeForm(value, QMetaType::QDateTime, false));
    default: break;
    }
    qint64 wall = 0;
    switch (value.form) {
    case PreciseTime::Instant:
        // With instant set, the caller wants the epoch-based count, which an Instant already is;
        // otherwise its local wall clock is returned.
        if (instant) return value.micros;
        return LocalWallClockMicros(value.micros);
    // A bare time of day is placed on 1899-12-30.
    case PreciseTime::TimeOfDay: wall = WallClockMicros(QDate(1899, 12, 30), value.micros); break;
    case PreciseTime::WallClock: wall = value.micros; break;
    }
    if (!instant) return wall;
    // The wall clock read as local time, keeping what is finer than a millisecond.
    const qint64 sub = wall - floorDiv(wall, 1000) * 1000;
    // InstantMicros counts only whole milliseconds; sub adds back the rest, e.g. the 500 of a wall
    // clock ending in 1500 µs.
    return InstantMicros(WallClockFromMicros(wall)) + sub;
}

QString DateTimeValueText(const QVariant &value, char separator)
{
    if (varIsPreciseTime(value)) return PreciseTimeText(value.value<PreciseTime>(), separator);
    switch (value.metaType().id()) {
    case QMetaType::QDate: {
        QString out;
        // An invalid date gives empty text.
        if (value.toDate().isValid()) appendDate(out, value.toDate());
        return out;
    }
    case QMetaType::QTime: return value.toTime().isValid() ? TimeText(TimeMicros(value.toTime())) : QString();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.date().isValid() || !dt.time().isValid()) return QString();
        // A QDateTime that is invalid although its date and time are valid, such as a local time
        // in a skipped hour, is written as its bare wall clock with no offset.
        return IsWallClock(dt) || !dt.isValid() ? WallClockText(WallClockMicros(dt), separator)
                                                : InstantText(InstantMicros(dt), separator);
    }
    default: return QString();
    }
}

namespace {
bool number(QStringView s, qsizetype &pos, int count, int &out)
{
    // Reads exactly count ASCII digits with no sign; on failure pos and out are left as they were.
    if (pos + count > s.size()) return false;
    int v = 0;
    for (int k = 0; k < count; ++k) {
        const QChar c = s.at(pos + k);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    pos += count;
    out = v;
    return true;
}

bool expect(QStringView s, qsizetype &pos, char c)
{
    if (pos >= s.size() || s.at(pos) != QLatin1Char(c)) return false;
    ++pos;
    return true;
}

// "HH:mm[:ss[.fraction]]" at pos, into microseconds of the day.
bool isoTime(QStringView s, qsizetype &pos, qint64 &micros)
{
    int h, mi, sec = 0;
    if (!number(s, pos, 2, h) || !expect(s, pos, ':') || !number(s, pos, 2, mi)) return false;
    // Seconds are optional, but a colon after the minutes must be followed by two digits.
    if (pos < s.size() && s.at(pos) == QLatin1Char(':') && (++pos, !number(s, pos, 2, sec))) return false;
    // Leap seconds are refused: 60 fails the test.
    if (h > 23 || mi > 59 || sec > 59) return false;
    int fraction = 0, digits = 0;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('.') || s.at(pos) == QLatin1Char(','))) {
        ++pos;
        const qsizetype start = pos;
        while (pos < s.size() && s.at(pos) >= QLatin1Char('0') && s.at(pos) <= QLatin1Char('9')) {
            // Digits past the sixth are consumed but dropped, so the fraction is cut off rather
            // than rounded; ".5" is padded to 500000.
            if (digits < 6) {
                fraction = fraction * 10 + (s.at(pos).unicode() - '0');
                ++digits;
            }
            ++pos;
        }
        // A separator with no digits after it, as in "12:00.", is refused.
        if (pos == start) return false;
        while (digits < 6) {
            fraction *= 10;
            ++digits;
        }
    }
    micros = qint64((h * 60 + mi) * 60 + sec) * 1000000 + fraction;
    return true;
}
} // namespace

bool ParseIsoTime(QStringView text, qint64 &microsOfDay)
{
    const QStringView s = text.trimmed();
    qsizetype pos = 0;
    // Anything left after the time makes the text invalid.
    return isoTime(s, pos, microsOfDay) && pos == s.size();
}

bool ParseIsoDateTime(QStringView text, QDateTime &out, qint64 *micros)
{
    const QStringView s = text.trimmed();
    qsizetype pos = 0;
    int y, mo, d;
    // The year must have exactly four digits and no sign.
    if (!number(s, pos, 4, y) || !expect(s, pos, '-') || !number(s, pos, 2, mo) || !expect(s, pos, '-') ||
        !number(s, pos, 2, d))
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid()) return false;
    qint64 time = 0;
    if (pos < s.size() && (s.at(pos) == QLatin1Char(' ') || s.at(pos) == QLatin1Char('T'))) {
        ++pos;
        if (!isoTime(s, pos, time)) return false;
    }
    const qint64 wall = WallClockMicros(date, time);
    // With no zone suffix the value is a wall clock, and micros gets its count on the Julian-day
    // scale.
    if (pos == s.size()) {
        out = WallClockFromMicros(wall);
        if (micros) *micros = wall;
        return true;
    }
    int offset = 0;
    if (s.at(pos) == QLatin1Char('Z')) {
        ++pos;
    } else if (s.at(pos) == QLatin1Char('+') || s.at(pos) == QLatin1Char('-')) {
        const int sign = s.at(pos) == QLatin1Char('-') ? -1 : 1;
        ++pos;
        int oh, om = 0, os = 0;
        if (!number(s, pos, 2, oh)) return false;
        // Accepted offsets are +05, +05:30, +0530, +05:30:15 and +053015; anything after the hours
        // must begin with the minutes.
        if (pos < s.size()) {
            const bool colon = expect(s, pos, ':');
            if (!number(s, pos, 2, om)) return false;
            // Seconds, as PostgreSQL writes a local mean time's offset.
            if (pos < s.size() && (colon ? expect(s, pos, ':') : true) && !number(s, pos, 2, os)) return false;
        }
        if (oh > 23 || om > 59 || os > 59) return false;
        offset = sign * (oh * 3600 + om * 60 + os);
    } else {
        return false;
    }
    if (pos != s.size()) return false;
    // Moves the wall clock onto the epoch scale and subtracts the offset; e.g. 01:00+01:00 on the
    // day kUnixJulianDay names gives 0.
    const qint64 instant = wall - kUnixJulianDay * kMicrosPerDay - qint64(offset) * 1000000;
    out = InstantFromMicros(instant);
    if (micros) *micros = instant;
    return true;
}
