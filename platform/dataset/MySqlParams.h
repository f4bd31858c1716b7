#pragma once
// The parameters of a MariaDB or MySQL prepared statement (mysql_stmt_*),
// one binder for every statement the program runs that way: integers and
// doubles bound as numbers (unsigned 64-bit ones as unsigned), bytes as a
// blob, dates, times and date-times as the client library's time values
// (the wall time, no offset), Currency as its exact decimal text, NULL as
// NULL, the rest as UTF-8 text. The binds point into this object, which
// keeps its room from one run to the next; binds() goes to
// mysql_stmt_bind_param.

#include <QStringEncoder>
#include <QVariant>
#include <mysql.h>
#include <vector>

class TMySqlParams {
public:
    explicit TMySqlParams(size_t count = 0) { resize(count); }
    // count parameters, each NULL.
    void resize(size_t count);
    size_t size() const { return m_binds.size(); }
    MYSQL_BIND *binds() { return m_binds.data(); }

    void bind(size_t index, const QVariant &value);
    void bindNull(size_t index);
    void bindInt(size_t index, qint64 value);
    void bindDouble(size_t index, double value);
    // Not copied: the bytes must stay where they are until the statement ran.
    void bindText(size_t index, const char *utf8, size_t size);
    void bindBytes(size_t index, const char *data, size_t size);
    // A date (Julian day), time or date-time (QMetaType id) in the record
    // store's form (WallClock.h), to the microsecond.
    void bindStoredTime(size_t index, int typeId, qint64 form);

private:
    struct Value {
        qint64 integer = 0;
        double real = 0;
        MYSQL_TIME time{};
        QByteArray bytes;
        unsigned long length = 0;
        my_bool isNull = 0;
    };
    MYSQL_BIND &start(size_t index, enum_field_types type);
    void bindTime(size_t index, enum_field_types type, enum_mysql_timestamp_type kind, const QDate &d, qint64 micros);
    // The bytes of the parameter's own buffer.
    void bindOwn(size_t index, enum_field_types type);

    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    std::vector<MYSQL_BIND> m_binds;
    std::vector<Value> m_values; // what the binds point to; moves only in resize
};
