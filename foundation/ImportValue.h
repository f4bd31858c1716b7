#pragma once
// One value of the import on its way from the source to the destination,
// without a QVariant where the source's record store holds it plainly: an
// integer, a double, UTF-8 text or bytes stand for the QVariant the source
// field would give (of `type`: int, qlonglong, bool, double, QString,
// QByteArray), so that the common values are converted and bound with no
// allocation and no round trip of text through UTF-16. Anything else is a
// QVariant kept beside. The text and the kept QVariants live in a
// TImportValueHeap, which the import loop owns and clears between batches;
// a TImportValue is a view and costs nothing to copy or drop.

#include <QByteArray>
#include <QVariant>
#include <deque>
#include <memory>
#include <vector>

struct TStoredValue;

struct TImportValue {
    union {
        qint64 i = 0;      // Int, LongLong, Bool (0 or 1)
        double d;          // Double
        const char *data;  // QString (valid UTF-8), QByteArray: `size` bytes
        const QVariant *variant; // held
    };
    quint32 size = 0;
    quint16 type = QMetaType::UnknownType; // UnknownType and not held: NULL
    bool held = false;
    // QDate, QTime and QDateTime are carried in the record store's form
    // (i: WallClock.h), to the microsecond; a QDateTime as an instant when set.
    bool instant = false;

    // A view of a QVariant that outlives it (no copy).
    static TImportValue of(const QVariant &value)
    {
        TImportValue v;
        v.variant = &value;
        v.held = true;
        return v;
    }
    static TImportValue ofInt(int type, qint64 value, bool instant = false)
    {
        TImportValue v;
        v.i = value;
        v.type = quint16(type);
        v.instant = instant;
        return v;
    }
    static TImportValue ofDouble(double value)
    {
        TImportValue v;
        v.d = value;
        v.type = QMetaType::Double;
        return v;
    }
    bool isNull() const;
    // The QVariant it stands for (an invalid one for NULL); a time or
    // date-time finer than milliseconds as a PreciseTime.
    QVariant toVariant() const;
    // A date, time or date-time (held or not) as WallClock.h writes it, to
    // the microsecond; empty for any other value.
    QString dateTimeText(char separator = ' ') const;
    // The text as UTF-8 (QString) or the bytes (QByteArray).
    QByteArrayView bytes() const { return QByteArrayView(data, qsizetype(size)); }
};

// Keeps texts and QVariants for the TImportValues that point at them, until
// cleared. What it keeps never moves.
class TImportValueHeap {
public:
    TImportValueHeap();
    ~TImportValueHeap();
    TImportValueHeap(const TImportValueHeap &) = delete;
    TImportValueHeap &operator=(const TImportValueHeap &) = delete;

    // A copy of the bytes.
    const char *keep(const char *data, qsizetype size);
    TImportValue keep(QVariant value);
    // Into out: a value seen in a record store (kind Int, Double, Text,
    // Bytes or Null, or a date or time in its stored form) as the field of
    // storage type `type` reads it, its text copied here. False where the store holds it otherwise, or its text is
    // not valid UTF-8: only the field's own QVariant gives it.
    bool fromStored(const TStoredValue &stored, int type, TImportValue &out);
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_block = 0; // the block being filled
    size_t m_used = 0;  // bytes used in it
    std::vector<std::unique_ptr<char[]>> m_large; // texts of a block of their own
    std::deque<QVariant> m_variants;
};
