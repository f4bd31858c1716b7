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

// The wall-clock value of these parts.
QDateTime WallClock(QDate date, QTime time = QTime(0, 0));
QDateTime WallClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
// The same date() and time() as a wall-clock value, whatever dt's spec.
QDateTime WallClock(const QDateTime &dt);
// Naive (no zone) as opposed to an instant.
inline bool IsWallClock(const QDateTime &dt) { return dt.timeSpec() == Qt::UTC; }
