#pragma once
// Compact storage of records for the datasets that keep their rows in
// memory. Values are held per column in typed arrays (64-bit integers,
// doubles, UTF-8 text or bytes with offsets, a null bit per value), not as one
// QVariant per cell, in chunks of rows so that inserting, deleting or
// rewriting a record costs at most one chunk. The arrays are carved from
// large blocks taken from the system (huge pages where it gives them), since
// the first touch of each fresh page costs more than filling it; a block goes
// back once nothing in it is used (a forward-only reader keeps only a few).
//
// Column kinds follow the field types (FieldStorageType): integers, booleans,
// dates, times and date-times are held as 64-bit integers (to the
// microsecond, WallClock.h), floats and
// Currency as doubles or integers, text as UTF-8, bytes as they are; other
// types fall back to QVariant.

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <memory>
#include <vector>

#include "dataset/FieldTypes.h"

// A value seen where it lies in a TRecordStore, for readers that walk many
// values (exports): no QVariant, no copy of the text. Int is the value of an
// integer or Boolean column (0 or 1); text (UTF-8 as stored, not checked) and
// bytes point into the store and stay valid until the store changes. Other:
// the value must be read through value() (dates, times, Currency, values
// held apart because they did not fit the column, columns of any type).
// A date, time or date-time held in its column (not null, not apart) is
// Other with `form` set and i its stored form (WallClock.h: a Julian day, the
// microseconds of a time or of a wall-clock date-time; form Instant: of an
// instant, ftTimeStampOffset), which keeps the fraction a QDateTime cuts.
struct TStoredValue {
    enum Kind : quint8 { Null, Int, Double, Text, Bytes, Other };
    enum Form : quint8 { NoForm, Plain, Instant };
    Kind kind = Other;
    Form form = NoForm;
    qint64 i = 0;
    double d = 0;
    const char *data = nullptr;
    qsizetype size = 0;
};

class TRecordStore {
public:
    explicit TRecordStore(const QList<TFieldType> &types = {});
    ~TRecordStore();
    TRecordStore(TRecordStore &&) noexcept;
    TRecordStore &operator=(TRecordStore &&) noexcept;

    // Drops every record and sets the columns.
    void reset(const QList<TFieldType> &types);
    int columnCount() const { return int(m_types.size()); }
    TFieldType columnType(int column) const { return m_types.at(column); }

    // Records are numbered from firstRecord() to recordCount()-1; records
    // before firstRecord() were released.
    int recordCount() const { return m_first + m_count; }
    int firstRecord() const { return m_first; }
    void clear();

    // values: one per column, already of the column's storage type (an
    // invalid or null QVariant for null).
    void append(const QVariantList &values);
    // The same value by value, without a QVariant per value: beginRecord,
    // one put per column in column order, endRecord. putInt suits integer
    // and boolean columns, putDouble float columns, putText text columns
    // (UTF-8), putBytes byte columns; anything else goes through putValue.
    void beginRecord();
    void putNull(int column);
    void putInt(int column, qint64 value);
    void putDouble(int column, double value);
    void putText(int column, const char *utf8, int size);
    void putBytes(int column, const char *data, int size);
    void putValue(int column, const QVariant &value);
    void endRecord();
    void insert(int record, const QVariantList &values);
    void remove(int record);
    QVariant value(int record, int column) const;
    // Columns 0..count-1 of a record.
    void values(int record, QVariant *out, int count) const;
    bool isNull(int record, int column) const;
    TStoredValue stored(int record, int column) const;
    // Columns 0..count-1 of a record, as stored() sees them.
    void stored(int record, TStoredValue *out, int count) const;
    void setValue(int record, int column, const QVariant &value);
    // Releases the records before `record` (a forward-only reader keeps only
    // what it still needs).
    void releaseBefore(int record);

    // Bytes taken from the system for the values, the offsets and the null
    // bits (whole blocks, touched or not).
    qint64 memoryUsed() const;

    struct Arena;

private:
    struct Chunk;
    struct Column;
    // The chunk holding record, and the record's index inside it.
    Chunk &chunkOf(int record, int &offset) const;
    void splitIfFull(int chunkIndex);
    void removeEmpty(int chunkIndex);
    void renumber(int fromChunk);

    QList<TFieldType> m_types;
    // Where the chunks' values live; outlives the chunks.
    std::unique_ptr<Arena> m_arena;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<int> m_starts; // first record of each chunk, relative to m_first
    int m_first = 0;
    int m_count = 0;
    mutable int m_lastChunk = 0;
};
