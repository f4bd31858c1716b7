/*
 * Builds the MYSQL_BIND array for a prepared statement's parameters, one bind per index, each
 * pointing into its own Value slot in m_values. Every binder starts with start(), which clears the
 * bind and wires is_null to the slot; the typed binders then set buffer and length. bind() picks a
 * binder from the QVariant's type: integers and doubles are read in place, dates and times become
 * a MYSQL_TIME through bindStoredTime, and byte arrays and text are copied into the slot's own
 * bytes.
 */
#include "dataset/MySqlParams.h"

#include <QDateTime>

#include "Variant.h"
#include "WallClock.h"
#include "dataset/SqlSupport.h"

void TMySqlParams::resize(size_t count)
{
    m_binds.assign(count, MYSQL_BIND{});
    m_values.resize(count);
    // Every bind is rebuilt after the resize, since growing m_values can move the slots that
    // earlier binds pointed at.
    for (size_t i = 0; i < count; ++i) bindNull(i);
}

MYSQL_BIND &TMySqlParams::start(size_t index, enum_field_types type)
{
    MYSQL_BIND &b = m_binds.at(index);
    Value &v = m_values[index];
    // Clearing drops the buffer, length and is_unsigned that an earlier value at this index set;
    // each binder sets its own.
    b = MYSQL_BIND{};
    v.isNull = 0;
    b.is_null = &v.isNull;
    b.buffer_type = type;
    return b;
}

void TMySqlParams::bindNull(size_t index)
{
    start(index, MYSQL_TYPE_NULL);
    m_values[index].isNull = 1;
}

void TMySqlParams::bindInt(size_t index, qint64 value)
{
    MYSQL_BIND &b = start(index, MYSQL_TYPE_LONGLONG);
    m_values[index].integer = value;
    b.buffer = &m_values[index].integer;
}

void TMySqlParams::bindDouble(size_t index, double value)
{
    MYSQL_BIND &b = start(index, MYSQL_TYPE_DOUBLE);
    m_values[index].real = value;
    b.buffer = &m_values[index].real;
}

void TMySqlParams::bindText(size_t index, const char *utf8, size_t size)
{
    MYSQL_BIND &b = start(index, MYSQL_TYPE_STRING);
    Value &v = m_values[index];
    // The bytes are pointed at, not copied, so the caller's buffer must outlive execution.
    b.buffer = const_cast<char *>(utf8);
    v.length = (unsigned long)size;
    b.buffer_length = v.length;
    b.length = &v.length;
}

void TMySqlParams::bindBytes(size_t index, const char *data, size_t size)
{
    // Bound as text first, so buffer and length are set the same way, then retyped.
    bindText(index, data, size);
    m_binds[index].buffer_type = MYSQL_TYPE_BLOB;
}

void TMySqlParams::bindOwn(size_t index, enum_field_types type)
{
    const QByteArray &bytes = m_values[index].bytes;
    // Points at the slot's own QByteArray, which stays in m_values until the index is rebound, so
    // the caller need keep nothing.
    bindText(index, bytes.constData(), size_t(bytes.size()));
    m_binds[index].buffer_type = type;
}

void TMySqlParams::bindTime(size_t index, enum_field_types type, enum_mysql_timestamp_type kind, const QDate &d,
                            qint64 micros)
{
    MYSQL_BIND &b = start(index, type);
    MYSQL_TIME &time = m_values[index].time;
    time = MYSQL_TIME{};
    time.year = unsigned(d.year());
    time.month = unsigned(d.month());
    time.day = unsigned(d.day());
    // Example: micros = 45296000123 gives seconds 45296, so hour 12, minute 34, second 56 and
    // second_part 123.
    const qint64 seconds = micros / 1000000;
    time.hour = unsigned(seconds / 3600);
    time.minute = unsigned(seconds / 60 % 60);
    time.second = unsigned(seconds % 60);
    time.second_part = static_cast<unsigned long>(micros % 1000000);
    time.time_type = kind;
    b.buffer = &time;
}

namespace {
// The server takes a year past 9999 or before 1 as the zero date, without
// an error: such a value is refused before it is sent.
QDate checkedDate(qint64 julianDay)
{
    const QDate date = QDate::fromJulianDay(julianDay);
    if (!InFourDigitYears(date))
        throw EDatabaseError(QStringLiteral("The date %1-%2-%3 lies outside the years 1 to 9999")
                                 .arg(date.year())
                                 .arg(date.month(), 2, 10, QLatin1Char('0'))
                                 .arg(date.day(), 2, 10, QLatin1Char('0')));
    return date;
}
} // namespace

void TMySqlParams::bindStoredTime(size_t index, int typeId, qint64 form)
{
    switch (typeId) {
    case QMetaType::QDate:
        bindTime(index, MYSQL_TYPE_DATE, MYSQL_TIMESTAMP_DATE, checkedDate(form), 0);
        return;
    case QMetaType::QTime: bindTime(index, MYSQL_TYPE_TIME, MYSQL_TIMESTAMP_TIME, QDate(0, 0, 0), form); return;
    default: {
        // Floor division, so the time of day is never negative: form = -1 gives day = -1 and a
        // time of kMicrosPerDay - 1.
        const qint64 day = form >= 0 ? form / kMicrosPerDay : -((-form + kMicrosPerDay - 1) / kMicrosPerDay);
        bindTime(index, MYSQL_TYPE_DATETIME, MYSQL_TIMESTAMP_DATETIME, checkedDate(day), form - day * kMicrosPerDay);
        return;
    }
    }
}

void TMySqlParams::bind(size_t index, const QVariant &value)
{
    // Empty and null values go out as SQL NULL before the type is looked at.
    if (varIsEmptyOrNull(value)) {
        bindNull(index);
        return;
    }
    // The common types are read in place, not through QVariant's conversions.
    switch (value.metaType().id()) {
    case QMetaType::Int: bindInt(index, *static_cast<const int *>(value.constData())); return;
    case QMetaType::LongLong: bindInt(index, *static_cast<const qlonglong *>(value.constData())); return;
    case QMetaType::Bool: case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar: case QMetaType::Long:
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar:
        bindInt(index, value.toLongLong());
        return;
    case QMetaType::ULongLong: case QMetaType::ULong:
        bindInt(index, qint64(value.toULongLong()));
        // The cast keeps the bits, and is_unsigned has the library read them back as unsigned:
        // 2^64 - 1 is stored as -1.
        m_binds[index].is_unsigned = 1;
        return;
    case QMetaType::Double: bindDouble(index, *static_cast<const double *>(value.constData())); return;
    case QMetaType::Float: bindDouble(index, value.toDouble()); return;
    case QMetaType::QDate: bindStoredTime(index, QMetaType::QDate, value.toDate().toJulianDay()); return;
    case QMetaType::QTime: bindStoredTime(index, QMetaType::QTime, TimeMicros(value.toTime())); return;
    case QMetaType::QDateTime:
        // The time as shown (an instant's in local time): DATETIME keeps no offset.
        bindStoredTime(index, QMetaType::QDateTime, WallClockMicros(value.toDateTime()));
        return;
    case QMetaType::QByteArray:
        // Copied into the slot so the blob outlives the QVariant.
        m_values[index].bytes = value.toByteArray();
        bindOwn(index, MYSQL_TYPE_BLOB);
        return;
    default:
        if (varIsPreciseTime(value)) {
            const PreciseTime p = value.value<PreciseTime>();
            // A time-of-day PreciseTime goes as a TIME; any other form goes as a DATETIME.
            const int id = p.form == PreciseTime::TimeOfDay ? QMetaType::QTime : QMetaType::QDateTime;
            bindStoredTime(index, id, PreciseTimeForm(p, id));
            return;
        }
        break;
    }
    // Text: UTF-8 in the parameter's own buffer, which keeps its room.
    QByteArray &bytes = m_values[index].bytes;
    // Currency and decimal values are sent as the text of sqlBindable's result; other values use
    // QVariant's own toString.
    const QVariant currency = varIsCurrency(value) || varIsDecimal(value) ? sqlBindable(value) : QVariant();
    const QVariant &textual = currency.isValid() ? currency : value;
    const QString text = textual.metaType().id() == QMetaType::QString
                             ? *static_cast<const QString *>(textual.constData())
                             : textual.toString();
    // Sized for the longest UTF-8 the text could need, then cut to the bytes written.
    bytes.resize(m_encoder.requiredSpace(text.size()));
    // appendToBuffer returns the end of what it wrote, so the difference is the encoded length.
    bytes.truncate(m_encoder.appendToBuffer(bytes.data(), text) - bytes.constData());
    bindOwn(index, MYSQL_TYPE_STRING);
}
