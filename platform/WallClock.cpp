#include "WallClock.h"

QDateTime WallClock(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid()) return QDateTime();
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
