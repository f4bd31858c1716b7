/*
 * Turns compact import values back into QVariants or date/time text, and keeps the bytes and
 * QVariants those values point at. TImportValueHeap::fromStored accepts a record-store value only
 * when its stored kind matches the field's storage type. It copies text or bytes into the heap and
 * answers false otherwise, leaving out as NULL. Texts up to a quarter block are packed into 256
 * KiB blocks, and longer ones get an allocation of their own. clear() rewinds the blocks without
 * freeing them, so later keeps write over memory that views from before the clear still point at.
 */
#include "ImportValue.h"

#include <cstring>

#include "Variant.h"
#include "WallClock.h"
#include "dataset/RecordStore.h"

namespace {
// Texts are copied into blocks of this size; a longer one gets its own.
constexpr size_t BlockSize = 256 * 1024;
} // namespace

bool TImportValue::isNull() const
{
    // A held variant that is empty or null counts as NULL, the same as an unheld value of
    // UnknownType.
    if (held) return varIsEmptyOrNull(*variant);
    return type == QMetaType::UnknownType;
}

QVariant TImportValue::toVariant() const
{
    // An empty or null held variant becomes an invalid QVariant, so callers see one form of NULL.
    if (held) return varIsEmptyOrNull(*variant) ? QVariant() : *variant;
    switch (type) {
    case QMetaType::Int: return int(i);
    case QMetaType::LongLong: return qlonglong(i);
    case QMetaType::Bool: return i != 0;
    case QMetaType::Double: return d;
    case QMetaType::QString: return QString::fromUtf8(data, qsizetype(size));
    case QMetaType::QByteArray: return QByteArray(data, qsizetype(size));
    // For a date, i is a Julian day number.
    case QMetaType::QDate: return QDate::fromJulianDay(i);
    // Microseconds stay (a PreciseTime where milliseconds do not hold them).
    case QMetaType::QTime: return PreciseTimeValue(PreciseTime::TimeOfDay, i);
    case QMetaType::QDateTime: return PreciseTimeValue(instant ? PreciseTime::Instant : PreciseTime::WallClock, i);
    default: return QVariant();
    }
}

QString TImportValue::dateTimeText(char separator) const
{
    if (held) return DateTimeValueText(*variant, separator);
    switch (type) {
    case QMetaType::QDate: return DateTimeValueText(QDate::fromJulianDay(i));
    case QMetaType::QTime: return TimeText(i);
    case QMetaType::QDateTime: return instant ? InstantText(i, separator) : WallClockText(i, separator);
    default: return QString();
    }
}

TImportValueHeap::TImportValueHeap() = default;
TImportValueHeap::~TImportValueHeap() = default;

const char *TImportValueHeap::keep(const char *data, qsizetype size)
{
    const size_t n = size_t(size);
    // BlockSize / 4 is 65536: a 70000-byte text gets its own allocation, and a 60000-byte one goes
    // into a block.
    if (n > BlockSize / 4) {
        m_large.push_back(std::make_unique<char[]>(n));
        std::memcpy(m_large.back().get(), data, n);
        return m_large.back().get();
    }
    // A block is started when there is none or the text does not fit. With 210000 bytes used,
    // 60000 more gives 270000, which is over 262144, so the next block is used.
    if (m_blocks.empty() || m_used + n > BlockSize) {
        if (!m_blocks.empty()) ++m_block;
        // A new block is allocated only past the last one, so blocks kept across clear() are
        // reused.
        if (m_block == m_blocks.size()) m_blocks.push_back(std::make_unique<char[]>(BlockSize));
        m_used = 0;
    }
    char *at = m_blocks[m_block].get() + m_used;
    // A zero-length text copies nothing but still gets a position in the block.
    if (n) std::memcpy(at, data, n);
    m_used += n;
    return at;
}

TImportValue TImportValueHeap::keep(QVariant value)
{
    // push_back on a deque does not move earlier elements, so views made before stay valid.
    m_variants.push_back(std::move(value));
    return TImportValue::of(m_variants.back());
}

bool TImportValueHeap::fromStored(const TStoredValue &stored, int type, TImportValue &out)
{
    // Every false return below happens before out is filled, so a refused value leaves out as
    // NULL.
    out = TImportValue();
    switch (stored.kind) {
    case TStoredValue::Null: return true;
    case TStoredValue::Int:
        // A stored integer may be read as int, qlonglong or bool.
        if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Bool) return false;
        out.i = stored.i;
        break;
    case TStoredValue::Double:
        if (type != QMetaType::Double) return false;
        out.d = stored.d;
        break;
    case TStoredValue::Text:
        // QString::fromUtf8 would replace what is not UTF-8.
        if (type != QMetaType::QString || !QByteArrayView(stored.data, stored.size).isValidUtf8()) return false;
        // Valid text goes on to the byte copy shared with Bytes.
        [[fallthrough]];
    case TStoredValue::Bytes:
        // The kind test lets text that fell through pass this check.
        if (stored.kind == TStoredValue::Bytes && type != QMetaType::QByteArray) return false;
        // The size must fit the quint32 size field.
        if (stored.size > qsizetype(UINT32_MAX)) return false;
        out.data = keep(stored.data, stored.size);
        out.size = quint32(stored.size);
        break;
    case TStoredValue::Other:
        if (stored.form == TStoredValue::NoForm ||
            (type != QMetaType::QDate && type != QMetaType::QTime && type != QMetaType::QDateTime))
            return false;
        out.i = stored.i;
        out.instant = stored.form == TStoredValue::Instant;
        break;
    default: return false;
    }
    // The type is set only once the value is accepted; the Null case returns before it, so its
    // type stays UnknownType.
    out.type = quint16(type);
    return true;
}

void TImportValueHeap::clear()
{
    m_block = 0;
    m_used = 0;
    m_large.clear();
    m_variants.clear();
}
