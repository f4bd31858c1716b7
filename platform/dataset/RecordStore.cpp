/*
 * Holds fetched records column by column, in chunks of rows whose memory comes from an arena of
 * mapped blocks. Records are written with beginRecord, one put call per column, then endRecord.
 * All put calls write to the last chunk, so every column needs exactly one put per record or its
 * vectors fall out of step with the chunk's row count. Reads, inserts, removals and edits map an
 * absolute record number to a chunk and an offset through chunkOf. Each Column keeps one null flag
 * per row plus the single storage its kind uses, and values of a foreign type are kept aside in
 * its odd list. releaseBefore drops leading chunks, so a forward reader can keep memory bounded.
 */
#include "dataset/RecordStore.h"

#include "WallClock.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// Rows a chunk takes while records are appended; inserts may let it grow to
// twice that before it is split.
constexpr int kChunkRows = 4096;
// Only insert and setValue check this limit, through splitIfFull; appending opens a new chunk at
// kChunkRows instead.
constexpr int kSplitRows = 2 * kChunkRows;
// Bytes of text or blobs in one chunk before it is split (offsets are 32-bit).
constexpr qint64 kSplitBytes = qint64(256) << 20;

// How a column holds its values: Int packs integers, Booleans, dates, times, date-times and
// Currency into qint64; Text and Bytes share one byte buffer with an end offset per row.
enum class Kind { Int, Double, Text, Bytes, Variant };

// Currency is tested in the default branch because its metatype id is not one of the fixed
// QMetaType constants the switch can name.
Kind kindOf(TFieldType type)
{
    const QMetaType storage = FieldStorageType(type);
    switch (storage.id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Bool: case QMetaType::QDate:
    case QMetaType::QTime: case QMetaType::QDateTime:
        return Kind::Int;
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    default:
        if (storage == QMetaType::fromType<Currency>()) return Kind::Int;
        return Kind::Variant;
    }
}

// Date-times are held to the microsecond (WallClock.h): a naive one as the
// wall-clock time it shows, one that carries an offset as its instant.
qint64 encodeInt(const QVariant &v, int storageId, TFieldType type)
{
    // A PreciseTime goes to PreciseTimeForm before the switch, whatever the storage id, and its
    // offset flag is set only for ftTimeStampOffset columns.
    if (varIsPreciseTime(v)) return PreciseTimeForm(v.value<PreciseTime>(), storageId, type == ftTimeStampOffset);
    switch (storageId) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    // A date becomes its Julian day number, which decodeInt turns back with QDate::fromJulianDay.
    case QMetaType::QDate: return v.toDate().toJulianDay();
    case QMetaType::QTime: return TimeMicros(v.toTime());
    case QMetaType::QDateTime:
        return type == ftTimeStampOffset ? InstantMicros(v.toDateTime()) : WallClockMicros(v.toDateTime());
    default:
        // Only the Currency's value member is kept, so decodeInt rebuilds the same Currency{x}.
        if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().value;
        // For an Int column a value beyond 32 bits is kept whole here, but decodeInt cuts it back
        // to int.
        return v.toLongLong();
    }
}

// Reverses encodeInt for the same field type; ftTimeStampOffset again chooses between instant and
// wall-clock reading.
QVariant decodeInt(qint64 x, TFieldType type)
{
    const QMetaType storage = FieldStorageType(type);
    switch (storage.id()) {
    case QMetaType::Int: return int(x);
    case QMetaType::Bool: return x != 0;
    case QMetaType::QDate: return QDate::fromJulianDay(x);
    case QMetaType::QTime: return TimeFromMicros(x);
    case QMetaType::QDateTime: return type == ftTimeStampOffset ? InstantFromMicros(x) : WallClockFromMicros(x);
    default:
        if (storage == QMetaType::fromType<Currency>()) return QVariant::fromValue(Currency{x});
        return x;
    }
}

// Invalid, null and VarNull values count as null here; append and the typed insertAt use this
// test, while set, setTyped and the public insertAt use varIsEmptyOrNull.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.metaType() == QMetaType::fromType<VarNull>();
}

} // namespace

// A bump allocator: each allocation takes the next 16-byte-aligned bytes of the newest block.
// Freed bytes inside a block are never reused; a block only goes once every allocation in it has
// been released.
struct TRecordStore::Arena {
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kFirstBlock = size_t(1) << 20;
    static constexpr size_t kLargestBlock = size_t(64) << 20;

    struct Block {
        char *base;
        size_t size;
        size_t used;
        // Counts allocations, not bytes, so release does not need the allocation's size.
        size_t live; // allocations not released yet
    };
    std::vector<Block> blocks;

    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena()
    {
        // Unmaps every block at once, so anything still pointing into them must be destroyed
        // first; this is why chunks are cleared before the arena is replaced.
        for (const Block &b : blocks) munmap(b.base, b.size);
    }

    void *allocate(size_t n)
    {
        // Rounds up to a multiple of 16, e.g. 20 bytes take 32.
        n = (n + 15) & ~size_t(15);
        // Whatever is left at the end of the current block is lost when a new one is added.
        if (blocks.empty() || blocks.back().used + n > blocks.back().size) addBlock(n);
        Block &b = blocks.back();
        void *p = b.base + b.used;
        b.used += n;
        ++b.live;
        return p;
    }

    // False when p was not allocated here.
    bool release(void *p)
    {
        // Blocks are searched newest first, by address range.
        for (size_t i = blocks.size(); i-- > 0;) {
            Block &b = blocks[i];
            if (static_cast<char *>(p) < b.base || static_cast<char *>(p) >= b.base + b.size) continue;
            // Once a block has no live allocations, an older block is unmapped and dropped; the
            // newest block is kept and rewound instead.
            if (--b.live == 0) {
                if (i + 1 < blocks.size()) {
                    munmap(b.base, b.size);
                    blocks.erase(blocks.begin() + qsizetype(i));
                } else {
                    b.used = 0; // the block being filled starts over
                }
            }
            return true;
        }
        // Callers take false to mean heap memory and free it with the heap.
        return false;
    }

    void addBlock(size_t n)
    {
        // As much again as is held now: a growing store doubles, a reader
        // that releases as it goes stays small.
        size_t held = 0;
        for (const Block &b : blocks) held += b.size;
        // E.g. 100 bytes with nothing held yet gives max(1 MiB, 0, 2 MiB) = 2 MiB, since the
        // request is rounded up to whole 2 MiB huge pages; with 3 MiB held it gives 3 MiB, and at
        // most 64 MiB comes from what is held.
        const size_t size = std::max({kFirstBlock, std::min(held, kLargestBlock), (n + kHugePage - 1) & ~(kHugePage - 1)});
        // Only blocks of 4 MiB or more are huge-page aligned.
        const bool huge = size >= 2 * kHugePage;
        // One extra huge page is mapped so that an aligned range of the full size fits somewhere
        // inside.
        const size_t mapped = size + (huge ? kHugePage : 0);
        void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        char *base = static_cast<char *>(raw);
        if (huge) {
            // Aligned to a huge page, the rest given back.
            char *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
            // E.g. a base 1 MiB past a 2 MiB boundary gives back 1 MiB before the boundary here,
            // and the tail below gives back the other 1 MiB.
            if (aligned > base) munmap(base, size_t(aligned - base));
            const size_t tail = size_t(base + mapped - (aligned + size));
            if (tail) munmap(aligned + size, tail);
            base = aligned;
            // Only a hint to the kernel; its result is not checked.
            madvise(base, size, MADV_HUGEPAGE);
        }
        blocks.push_back({base, size, 0, 0});
    }
};

namespace {

// Standard containers on an arena (the heap when there is none).
template <class T>
struct ArenaAlloc {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    // Null means std::allocator, so the same container types also work off the arena.
    TRecordStore::Arena *arena = nullptr;

    ArenaAlloc() = default;
    explicit ArenaAlloc(TRecordStore::Arena *a) : arena(a) {}
    template <class U>
    ArenaAlloc(const ArenaAlloc<U> &o) : arena(o.arena)
    {
    }
    T *allocate(size_t n)
    {
        if (!arena) return std::allocator<T>().allocate(n);
        return static_cast<T *>(arena->allocate(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n)
    {
        // A pointer the arena does not own, such as one allocated while there was no arena, goes
        // back to the heap.
        if (!arena || !arena->release(p)) std::allocator<T>().deallocate(p, n);
    }
    // Allocators are equal only on the same arena; with the propagate flags, move assignment and
    // swap carry the arena along with the storage.
    template <class U>
    bool operator==(const ArenaAlloc<U> &o) const
    {
        return arena == o.arena;
    }
};

template <class T>
using ArenaVector = std::vector<T, ArenaAlloc<T>>;

// The end offset of each value of a text or byte column. Values are short
// as a rule, so the ends are held as 16-bit offsets from the start of their
// group of 64 values, plus one 32-bit start per group: a little over two
// bytes a value instead of four. A column whose group would span more than
// 64 KiB switches to plain 32-bit ends.
class Ends {
public:
    explicit Ends(TRecordStore::Arena *arena)
        : m_narrow(ArenaAlloc<quint16>(arena)), m_starts(ArenaAlloc<quint32>(arena)), m_wide(ArenaAlloc<quint32>(arena))
    {
    }
    size_t size() const { return m_isWide ? m_wide.size() : m_narrow.size(); }
    // E.g. i = 130 falls in group 2 (130 >> 6), and its end is m_starts[2] + m_narrow[130].
    quint32 operator[](size_t i) const { return m_isWide ? m_wide[i] : m_starts[i >> kShift] + m_narrow[i]; }
    [[gnu::always_inline]] void push_back(quint32 end)
    {
        if (!m_isWide) {
            const size_t i = m_narrow.size();
            // The first value of each group opens it with the previous value's end as its start,
            // e.g. index 64 starts at the end of index 63; index 0 starts at 0.
            if ((i & kMask) == 0) m_starts.push_back(i == 0 ? 0 : (*this)[i - 1]);
            const quint32 offset = end - m_starts.back();
            // The end is kept narrow only if it lies within 65535 bytes of its group's start;
            // otherwise every end so far is converted and this one goes to m_wide.
            if (offset <= 0xffff) {
                m_narrow.push_back(quint16(offset));
                return;
            }
            widen();
        }
        m_wide.push_back(end);
    }
    void reserve(size_t n)
    {
        if (m_isWide) {
            m_wide.reserve(n);
        } else {
            m_narrow.reserve(n);
            // One start per group, rounded up: 4096 values need 64 starts and 65 need 2.
            m_starts.reserve((n + kMask) >> kShift);
        }
    }
    void truncate(size_t n)
    {
        if (m_isWide) {
            m_wide.resize(n);
        } else {
            m_narrow.resize(n);
            // Keeps the starts of the groups still in use, with the same rounding as reserve.
            m_starts.resize((n + kMask) >> kShift);
        }
    }
    void shrink_to_fit()
    {
        m_narrow.shrink_to_fit();
        m_starts.shrink_to_fit();
        m_wide.shrink_to_fit();
    }
    size_t memory() const
    {
        return m_narrow.capacity() * sizeof(quint16) + m_starts.capacity() * sizeof(quint32) +
               m_wide.capacity() * sizeof(quint32);
    }
    // Edits inside a chunk (rare: a row inserted, deleted or changed) work
    // on the plain ends and store them again.
    std::vector<quint32> expand() const
    {
        // Every edit inside a chunk expands and rebuilds all its ends, so one edit costs time in
        // proportion to the chunk's rows.
        std::vector<quint32> all(size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = (*this)[i];
        return all;
    }
    void assign(const std::vector<quint32> &all)
    {
        m_narrow.clear();
        m_starts.clear();
        m_wide.clear();
        // Rebuilding starts narrow again, so a column can go back to 16-bit ends after an edit
        // removes its long values.
        m_isWide = false;
        reserve(all.size());
        for (quint32 e : all) push_back(e);
    }

private:
    static constexpr int kShift = 6;
    static constexpr size_t kMask = (size_t(1) << kShift) - 1;
    [[gnu::noinline]] void widen()
    {
        m_wide.reserve(std::max(m_narrow.capacity(), m_narrow.size() + 1));
        // Reads through operator[] while m_isWide is still false, so the narrow form is decoded;
        // the flag must be set only after this copy.
        for (size_t i = 0; i < m_narrow.size(); ++i) m_wide.push_back((*this)[i]);
        m_isWide = true;
        // Swapping with empty vectors on the same arena gives back the narrow storage; clear would
        // keep its capacity.
        ArenaVector<quint16>(m_narrow.get_allocator()).swap(m_narrow);
        ArenaVector<quint32>(m_starts.get_allocator()).swap(m_starts);
    }
    bool m_isWide = false;
    ArenaVector<quint16> m_narrow;
    ArenaVector<quint32> m_starts; // start of each group of values
    ArenaVector<quint32> m_wide;
};

// A growable byte buffer whose new bytes are not cleared first: text is
// encoded straight into it.
class ByteBuf {
public:
    // The Free deleter carries the arena, so make and the deleter both know where the bytes come
    // from.
    explicit ByteBuf(TRecordStore::Arena *arena = nullptr) : m_data(nullptr, Free{arena}) {}
    char *data() { return m_data.get(); }
    const char *data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    void reserve(size_t n)
    {
        // Never shrinks; squeeze is the only way to give memory back.
        if (n <= m_capacity) return;
        Bytes grown = make(n);
        if (m_size) std::memcpy(grown.get(), m_data.get(), m_size);
        m_data = std::move(grown);
        m_capacity = n;
    }
    // Room for n more bytes at the end; answers where they go.
    char *grow(size_t n)
    {
        // Capacity at least doubles, e.g. capacity 100, size 90 and grow(20) reserve 200.
        if (m_size + n > m_capacity) reserve(std::max(m_capacity * 2, m_size + n));
        char *at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    // Only lowers the size and keeps the capacity; append uses it to drop the unused part of a
    // worst-case encoding.
    void truncate(size_t n) { m_size = n; }
    void insert(size_t at, const char *p, size_t n)
    {
        // After grow the size already counts the n new bytes, so m_size - n - at is the old number
        // of bytes from at onwards.
        grow(n);
        std::memmove(m_data.get() + at + n, m_data.get() + at, m_size - n - at);
        if (n) std::memcpy(m_data.get() + at, p, n);
    }
    void erase(size_t a, size_t b)
    {
        // Removes bytes a up to b, b excluded.
        std::memmove(m_data.get() + a, m_data.get() + b, m_size - b);
        m_size -= b - a;
    }
    void assign(const char *p, size_t n)
    {
        m_size = 0;
        if (n) std::memcpy(grow(n), p, n);
    }
    void squeeze()
    {
        if (m_capacity == m_size) return;
        // An empty buffer leaves a null pointer behind, as make gives no memory for zero bytes.
        Bytes exact = make(m_size);
        if (m_size) std::memcpy(exact.get(), m_data.get(), m_size);
        m_data = std::move(exact);
        m_capacity = m_size;
    }

private:
    struct Free {
        TRecordStore::Arena *arena;
        void operator()(char *p) const
        {
            // The arena is asked first; only memory it does not own is freed with delete[].
            if (p && (!arena || !arena->release(p))) delete[] p;
        }
    };
    using Bytes = std::unique_ptr<char[], Free>;
    Bytes make(size_t n) const
    {
        TRecordStore::Arena *arena = m_data.get_deleter().arena;
        if (!n) return Bytes(nullptr, Free{arena});
        return Bytes(arena ? static_cast<char *>(arena->allocate(n)) : new char[n], Free{arena});
    }
    Bytes m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace

// One column of one chunk. nulls has one flag per row; only the storage of the column's kind is
// filled, and odd stays sorted by row offset.
struct TRecordStore::Column {
    explicit Column(Arena *arena = nullptr)
        : ints(ArenaAlloc<qint64>(arena)), doubles(ArenaAlloc<double>(arena)), ends(arena),
          bytes(arena), nulls(ArenaAlloc<bool>(arena))
    {
    }
    Kind kind = Kind::Variant;
    int storageId = 0;
    TFieldType type = ftUnknown;
    ArenaVector<qint64> ints;
    ArenaVector<double> doubles;
    Ends ends; // end offset of each row's bytes
    ByteBuf bytes;
    std::vector<QVariant> variants;
    ArenaVector<bool> nulls;
    // Values that do not fit the column's kind (a text in an integer column
    // of an SQLite table, say), kept as they are, by row offset.
    std::vector<std::pair<int, QVariant>> odd;

    bool fits(const QVariant &v) const
    {
        if (kind == Kind::Variant || kind == Kind::Text || kind == Kind::Bytes) return true;
        // A PreciseTime counts as fitting only time and date-time columns, whose encodeInt handles
        // it.
        if (varIsPreciseTime(v)) return storageId == QMetaType::QTime || storageId == QMetaType::QDateTime;
        // Integer and double columns take only a value of exactly their storage type, e.g. a
        // QString in an Int column goes to odd.
        return v.metaType().id() == storageId;
    }
    std::vector<std::pair<int, QVariant>>::iterator oddAt(int i)
    {
        // The first odd entry at row i or later; all lookups rely on odd being sorted by row.
        return std::lower_bound(odd.begin(), odd.end(), i, [](const auto &e, int k) { return e.first < k; });
    }
    std::vector<std::pair<int, QVariant>>::const_iterator oddAt(int i) const
    {
        return std::lower_bound(odd.begin(), odd.end(), i, [](const auto &e, int k) { return e.first < k; });
    }
    void shiftOdd(int from, int delta)
    {
        for (auto it = oddAt(from); it != odd.end(); ++it) it->first += delta;
    }

    // A row's bytes start where the previous row's end; row 0 starts at 0.
    quint32 start(int i) const { return i == 0 ? 0 : ends[size_t(i - 1)]; }

    QByteArray encodeBytes(const QVariant &v) const
    {
        return kind == Kind::Text ? v.toString().toUtf8() : v.toByteArray();
    }

    void insertAt(int i, const QVariant &v)
    {
        // Odd rows at i or later move up one before the new row's own odd entry, if any, goes in
        // at i.
        shiftOdd(i, 1);
        if (!varIsEmptyOrNull(v) && !fits(v)) {
            odd.insert(oddAt(i), {i, v});
            // The value that does not fit is stored as null in the typed storage; the extra bool
            // only chooses the typed overload.
            insertAt(i, QVariant(), false);
            return;
        }
        insertAt(i, v, false);
    }

    void insertAt(int i, const QVariant &v, bool)
    {
        const bool null = isNullValue(v);
        nulls.insert(nulls.begin() + i, null);
        switch (kind) {
        case Kind::Int: ints.insert(ints.begin() + i, null ? 0 : encodeInt(v, storageId, type)); break;
        case Kind::Double: doubles.insert(doubles.begin() + i, null ? 0.0 : v.toDouble()); break;
        case Kind::Text: case Kind::Bytes: {
            const QByteArray data = null ? QByteArray() : encodeBytes(v);
            // E.g. ends [3, 5, 9] with 2 bytes inserted at row 1: the bytes go in at 3, the ends
            // become [3, 3, 5, 9], then +2 from row 1 gives [3, 5, 7, 11].
            const quint32 at = start(i);
            bytes.insert(at, data.constData(), size_t(data.size()));
            std::vector<quint32> all = ends.expand();
            all.insert(all.begin() + i, at);
            for (size_t k = size_t(i); k < all.size(); ++k) all[k] += quint32(data.size());
            ends.assign(all);
            break;
        }
        case Kind::Variant: variants.insert(variants.begin() + i, null ? QVariant() : v); break;
        }
    }

    void append(const QVariant &v)
    {
        const bool null = isNullValue(v);
        if (!null && !fits(v)) {
            // The odd entry takes the current row count, which is the offset of the row being
            // appended, so odd stays sorted.
            odd.push_back({int(nulls.size()), v});
            append(QVariant());
            return;
        }
        nulls.push_back(null);
        switch (kind) {
        case Kind::Int: ints.push_back(null ? 0 : encodeInt(v, storageId, type)); break;
        case Kind::Double: doubles.push_back(null ? 0.0 : v.toDouble()); break;
        case Kind::Text:
            if (!null) {
                // Straight from UTF-16 into the buffer, without a temporary
                // QByteArray per value.
                static thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
                // A copy is made only when the value is not a QString already; otherwise the
                // variant's own string is encoded in place.
                const QString copy = v.metaType().id() == QMetaType::QString ? QString() : v.toString();
                const QString &s = v.metaType().id() == QMetaType::QString
                                       ? *static_cast<const QString *>(v.constData()) : copy;
                const size_t at = bytes.size();
                // requiredSpace is a worst case, and truncate below drops what the encoder did not
                // write.
                char *out = bytes.grow(size_t(encoder.requiredSpace(s.size())));
                char *end = encoder.appendToBuffer(out, s);
                bytes.truncate(at + size_t(end - out));
            }
            // The end is pushed for null rows as well, which keeps one end per row and gives a
            // null a zero length.
            ends.push_back(quint32(bytes.size()));
            break;
        case Kind::Bytes:
            if (!null) {
                const QByteArray data = v.toByteArray();
                if (!data.isEmpty()) std::memcpy(bytes.grow(size_t(data.size())), data.constData(), size_t(data.size()));
            }
            ends.push_back(quint32(bytes.size()));
            break;
        case Kind::Variant: variants.push_back(null ? QVariant() : v); break;
        }
    }

    void appendNull()
    {
        nulls.push_back(true);
        switch (kind) {
        case Kind::Int: ints.push_back(0); break;
        case Kind::Double: doubles.push_back(0.0); break;
        case Kind::Text: case Kind::Bytes: ends.push_back(quint32(bytes.size())); break;
        case Kind::Variant: variants.emplace_back(); break;
        }
    }
    // appendInt, appendDouble and appendRaw skip the kind check, so a caller must use the one that
    // matches the column's kind, or the kind's storage gets no entry for the row.
    void appendInt(qint64 x)
    {
        nulls.push_back(false);
        ints.push_back(x);
    }
    void appendDouble(double x)
    {
        nulls.push_back(false);
        doubles.push_back(x);
    }
    // The bytes are stored as given; in a Text column they must already be UTF-8, since get
    // decodes them with fromUtf8.
    void appendRaw(const char *p, int n)
    {
        nulls.push_back(false);
        if (n > 0) std::memcpy(bytes.grow(size_t(n)), p, size_t(n));
        ends.push_back(quint32(bytes.size()));
    }

    void removeAt(int i)
    {
        const auto it = oddAt(i);
        // The removed row's odd entry goes first, then later odd rows move down one.
        if (it != odd.end() && it->first == i) odd.erase(it);
        shiftOdd(i + 1, -1);
        nulls.erase(nulls.begin() + i);
        switch (kind) {
        case Kind::Int: ints.erase(ints.begin() + i); break;
        case Kind::Double: doubles.erase(doubles.begin() + i); break;
        case Kind::Text: case Kind::Bytes: {
            // E.g. ends [3, 5, 9] with row 1 removed: bytes 3 to 5 go, the ends become [3, 9], and
            // -2 from row 1 gives [3, 7].
            const quint32 a = start(i), b = ends[size_t(i)];
            bytes.erase(a, b);
            std::vector<quint32> all = ends.expand();
            all.erase(all.begin() + i);
            for (size_t k = size_t(i); k < all.size(); ++k) all[k] -= (b - a);
            ends.assign(all);
            break;
        }
        case Kind::Variant: variants.erase(variants.begin() + i); break;
        }
    }

    void set(int i, const QVariant &v)
    {
        const auto it = oddAt(i);
        if (it != odd.end() && it->first == i) odd.erase(it);
        if (!varIsEmptyOrNull(v) && !fits(v)) {
            // The typed slot reads as null, so get and view fall through to the odd entry.
            setTyped(i, QVariant());
            odd.insert(oddAt(i), {i, v});
            return;
        }
        setTyped(i, v);
    }

    void setTyped(int i, const QVariant &v)
    {
        const bool null = varIsEmptyOrNull(v);
        nulls[size_t(i)] = null;
        switch (kind) {
        case Kind::Int: ints[size_t(i)] = null ? 0 : encodeInt(v, storageId, type); break;
        case Kind::Double: doubles[size_t(i)] = null ? 0.0 : v.toDouble(); break;
        case Kind::Text: case Kind::Bytes: {
            const QByteArray data = null ? QByteArray() : encodeBytes(v);
            const quint32 a = start(i), b = ends[size_t(i)];
            // E.g. 5 bytes replaced by 8: 3 bytes are inserted at the old end as room, then all 8
            // are copied at a; 5 replaced by 2: the last 3 old bytes are erased, then 2 are copied
            // at a.
            const qint64 delta = qint64(data.size()) - qint64(b - a);
            if (delta > 0) bytes.insert(b, data.constData(), size_t(delta)); // room; overwritten below
            else if (delta < 0) bytes.erase(size_t(b + delta), b);
            if (!data.isEmpty()) std::memcpy(bytes.data() + a, data.constData(), size_t(data.size()));
            // The ends are rebuilt only when the length changed.
            if (delta != 0) {
                std::vector<quint32> all = ends.expand();
                for (size_t k = size_t(i); k < all.size(); ++k) all[k] = quint32(qint64(all[k]) + delta);
                ends.assign(all);
            }
            break;
        }
        case Kind::Variant: variants[size_t(i)] = null ? QVariant() : v; break;
        }
    }

    // A null flag with an odd entry at the same row means a foreign value, which is answered as it
    // was stored.
    QVariant get(int i, TFieldType type) const
    {
        if (nulls[size_t(i)]) {
            if (!odd.empty()) {
                const auto it = oddAt(i);
                if (it != odd.end() && it->first == i) return it->second;
            }
            return QVariant();
        }
        switch (kind) {
        case Kind::Int: return decodeInt(ints[size_t(i)], type);
        case Kind::Double: return doubles[size_t(i)];
        case Kind::Text: {
            const quint32 a = start(i);
            return QString::fromUtf8(bytes.data() + a, qsizetype(ends[size_t(i)] - a));
        }
        case Kind::Bytes: {
            const quint32 a = start(i);
            return QByteArray(bytes.data() + a, qsizetype(ends[size_t(i)] - a));
        }
        case Kind::Variant: return variants[size_t(i)];
        }
        return QVariant();
    }

    // Text and Bytes views point into the column's buffer, so they hold only until the column next
    // changes.
    TStoredValue view(int i) const
    {
        TStoredValue v;
        if (nulls[size_t(i)]) {
            const auto it = odd.empty() ? odd.end() : oddAt(i);
            // Other here marks a value held in odd, which the view does not carry.
            v.kind = it != odd.end() && it->first == i ? TStoredValue::Other : TStoredValue::Null;
            return v;
        }
        switch (kind) {
        case Kind::Int:
            if (storageId == QMetaType::Int || storageId == QMetaType::LongLong || storageId == QMetaType::Bool) {
                v.kind = TStoredValue::Int;
                // As get() answers it: an int column keeps 32 bits, a Boolean is 0 or 1.
                const qint64 x = ints[size_t(i)];
                // E.g. 2^32 + 5 in an Int column gives 5, as int(x) keeps the low 32 bits.
                v.i = storageId == QMetaType::Int ? qint64(int(x)) : storageId == QMetaType::Bool ? qint64(x != 0) : x;
            } else {
                // Dates, times and date-times: kind Other, with the form
                // that keeps their whole fraction in i.
                v.i = ints[size_t(i)];
                v.form = type == ftTimeStampOffset ? TStoredValue::Instant : TStoredValue::Plain;
            }
            break;
        case Kind::Double:
            v.kind = TStoredValue::Double;
            v.d = doubles[size_t(i)];
            break;
        case Kind::Text: case Kind::Bytes: {
            const quint32 a = start(i);
            v.kind = kind == Kind::Text ? TStoredValue::Text : TStoredValue::Bytes;
            v.data = bytes.data() + a;
            v.size = qsizetype(ends[size_t(i)] - a);
            break;
        }
        // Variant columns answer the default TStoredValue with no data filled in.
        case Kind::Variant: break;
        }
        return v;
    }

    // Moves rows from..end into an empty column of another chunk.
    void moveTail(int from, Column &to)
    {
        // Odd entries are rebased to the new chunk, e.g. row 5000 moved with from = 4096 becomes
        // row 904.
        for (auto it = oddAt(from); it != odd.end(); ++it) to.odd.push_back({it->first - from, it->second});
        odd.erase(oddAt(from), odd.end());
        to.nulls.assign(nulls.begin() + from, nulls.end());
        nulls.resize(size_t(from));
        switch (kind) {
        case Kind::Int:
            to.ints.assign(ints.begin() + from, ints.end());
            ints.resize(size_t(from));
            break;
        case Kind::Double:
            to.doubles.assign(doubles.begin() + from, doubles.end());
            doubles.resize(size_t(from));
            break;
        case Kind::Text: case Kind::Bytes: {
            const quint32 a = start(from);
            to.bytes.assign(bytes.data() + a, bytes.size() - a);
            bytes.truncate(a);
            to.ends.truncate(0);
            // Ends in the new chunk count from its own buffer, so the old start a is taken off
            // each.
            for (size_t k = size_t(from); k < ends.size(); ++k) to.ends.push_back(ends[k] - a);
            ends.truncate(size_t(from));
            break;
        }
        case Kind::Variant:
            to.variants.assign(variants.begin() + from, variants.end());
            variants.resize(size_t(from));
            break;
        }
    }

    // Called when beginRecord seals a full chunk, whose vectors reserved room for kChunkRows rows.
    void squeeze()
    {
        ints.shrink_to_fit();
        doubles.shrink_to_fit();
        ends.shrink_to_fit();
        // Slack left by growth goes; a close estimate is kept as it is.
        if (bytes.capacity() > bytes.size() + bytes.size() / 8) bytes.squeeze();
        variants.shrink_to_fit();
        nulls.shrink_to_fit();
    }

    qint64 memory() const
    {
        // Null flags count as bits, as vector<bool> packs them.
        return qint64(ints.capacity() * sizeof(qint64) + doubles.capacity() * sizeof(double) +
                      ends.memory() + bytes.capacity() + variants.capacity() * sizeof(QVariant) +
                      nulls.capacity() / 8);
    }
};

// Every column holds exactly rows entries in nulls and in its kind's storage.
struct TRecordStore::Chunk {
    int rows = 0;
    std::vector<Column> columns;
    // Only text and byte buffers count; beginRecord and splitIfFull weigh this against
    // kSplitBytes.
    qint64 byteSize() const
    {
        qint64 n = 0;
        for (const Column &c : columns) n += qint64(c.bytes.size());
        return n;
    }
};

TRecordStore::TRecordStore(const QList<TFieldType> &types) { reset(types); }
TRecordStore::~TRecordStore() = default;
TRecordStore::TRecordStore(TRecordStore &&) noexcept = default;
TRecordStore &TRecordStore::operator=(TRecordStore &&o) noexcept
{
    if (this == &o) return *this;
    // The chunks go before the arena they live in.
    m_chunks.clear();
    m_types = std::move(o.m_types);
    m_arena = std::move(o.m_arena);
    m_chunks = std::move(o.m_chunks);
    m_starts = std::move(o.m_starts);
    m_first = o.m_first;
    m_count = o.m_count;
    // The cached chunk index is only a hint, as chunkOf checks it before use.
    m_lastChunk = 0;
    return *this;
}

void TRecordStore::reset(const QList<TFieldType> &types)
{
    m_types = types;
    clear();
}

void TRecordStore::clear()
{
    m_chunks.clear();
    // Assigning the new arena destroys the old one, unmapping its blocks after the chunks have
    // gone.
    m_arena = std::make_unique<Arena>();
    m_starts.clear();
    m_first = 0;
    m_count = 0;
    m_lastChunk = 0;
}

// Record numbers are absolute; m_first counts records already released and m_starts are relative
// to it. E.g. with m_starts [0, 4096, 8192], relative row 5000 takes upper_bound to index 2, hence
// chunk 1 at offset 904.
TRecordStore::Chunk &TRecordStore::chunkOf(int record, int &offset) const
{
    const int rel = record - m_first;
    if (rel < 0 || rel >= m_count)
        throw EListError(QStringLiteral("Record index out of range (%1)").arg(record));
    int c = m_lastChunk;
    // Sequential reads keep hitting the cached chunk, which skips the binary search.
    if (c >= int(m_chunks.size()) || rel < m_starts[size_t(c)] || rel >= m_starts[size_t(c)] + m_chunks[size_t(c)]->rows) {
        c = int(std::upper_bound(m_starts.begin(), m_starts.end(), rel) - m_starts.begin()) - 1;
        m_lastChunk = c;
    }
    offset = rel - m_starts[size_t(c)];
    return *m_chunks[size_t(c)];
}

void TRecordStore::renumber(int fromChunk)
{
    m_starts.resize(m_chunks.size());
    // Chunks before fromChunk keep their starts, so they must already be right.
    int start = fromChunk == 0 ? 0 : m_starts[size_t(fromChunk - 1)] + m_chunks[size_t(fromChunk - 1)]->rows;
    for (size_t c = size_t(fromChunk); c < m_chunks.size(); ++c) {
        m_starts[c] = start;
        start += m_chunks[c]->rows;
    }
}

void TRecordStore::beginRecord()
{
    // A new chunk opens when the last one has 4096 rows or 256 MiB of text and bytes.
    if (m_chunks.empty() || m_chunks.back()->rows >= kChunkRows || m_chunks.back()->byteSize() >= kSplitBytes) {
        if (!m_chunks.empty())
            for (Column &c : m_chunks.back()->columns) c.squeeze();
        auto chunk = std::make_unique<Chunk>();
        if (!m_arena) m_arena = std::make_unique<Arena>();
        chunk->columns.reserve(size_t(m_types.size()));
        for (int i = 0; i < m_types.size(); ++i) chunk->columns.emplace_back(m_arena.get());
        for (int i = 0; i < m_types.size(); ++i) {
            Column &c = chunk->columns[size_t(i)];
            c.kind = kindOf(m_types.at(i));
            c.storageId = FieldStorageType(m_types.at(i)).id();
            c.type = m_types.at(i);
            c.nulls.reserve(kChunkRows);
            if (c.kind == Kind::Int) c.ints.reserve(kChunkRows);
            else if (c.kind == Kind::Double) c.doubles.reserve(kChunkRows);
            else if (c.kind == Kind::Text || c.kind == Kind::Bytes) {
                c.ends.reserve(kChunkRows);
                // The next chunk will likely need what the last one did.
                if (!m_chunks.empty()) {
                    const size_t last = m_chunks.back()->columns[size_t(i)].bytes.size();
                    // E.g. 100000 bytes in the last chunk reserve 100000 + 6250 + 64 = 106314.
                    c.bytes.reserve(last + last / 16 + 64);
                }
            }
        }
        // The new chunk starts at the current record count.
        m_starts.push_back(m_count);
        m_chunks.push_back(std::move(chunk));
    }
}

// Each put writes to the last chunk without checking the column index, so beginRecord must come
// first.
void TRecordStore::putNull(int column) { m_chunks.back()->columns[size_t(column)].appendNull(); }
void TRecordStore::putInt(int column, qint64 value) { m_chunks.back()->columns[size_t(column)].appendInt(value); }
void TRecordStore::putDouble(int column, double value) { m_chunks.back()->columns[size_t(column)].appendDouble(value); }
void TRecordStore::putText(int column, const char *utf8, int size)
{
    m_chunks.back()->columns[size_t(column)].appendRaw(utf8, size);
}
void TRecordStore::putBytes(int column, const char *data, int size)
{
    m_chunks.back()->columns[size_t(column)].appendRaw(data, size);
}
void TRecordStore::putValue(int column, const QVariant &value) { m_chunks.back()->columns[size_t(column)].append(value); }

void TRecordStore::endRecord()
{
    ++m_chunks.back()->rows;
    ++m_count;
}

// values.value(i) gives an invalid QVariant for missing entries, which is stored as null.
void TRecordStore::append(const QVariantList &values)
{
    beginRecord();
    for (int i = 0; i < m_types.size(); ++i) putValue(i, values.value(i));
    endRecord();
}

void TRecordStore::insert(int record, const QVariantList &values)
{
    // A record at or past the end, or an empty store, becomes an append.
    if (record >= recordCount() || m_chunks.empty()) {
        append(values);
        return;
    }
    int offset = 0;
    Chunk &chunk = chunkOf(record, offset);
    // chunkOf leaves the found chunk's index in m_lastChunk.
    const int c = m_lastChunk;
    for (int i = 0; i < m_types.size(); ++i) chunk.columns[size_t(i)].insertAt(offset, values.value(i));
    ++chunk.rows;
    ++m_count;
    // Every later chunk now starts one row further on.
    renumber(c + 1);
    splitIfFull(c);
}

void TRecordStore::splitIfFull(int chunkIndex)
{
    Chunk &chunk = *m_chunks[size_t(chunkIndex)];
    // Splits at 8192 rows, or at 512 MiB of text and bytes when the chunk has more than one row.
    if (chunk.rows < kSplitRows && !(chunk.rows > 1 && chunk.byteSize() >= 2 * kSplitBytes)) return;
    // E.g. 8192 rows leave 4096 in place and move 4096 to the new chunk.
    const int half = chunk.rows / 2;
    auto tail = std::make_unique<Chunk>();
    tail->columns.reserve(chunk.columns.size());
    for (size_t i = 0; i < chunk.columns.size(); ++i) tail->columns.emplace_back(m_arena.get());
    for (size_t i = 0; i < chunk.columns.size(); ++i) {
        tail->columns[i].kind = chunk.columns[i].kind;
        tail->columns[i].storageId = chunk.columns[i].storageId;
        tail->columns[i].type = chunk.columns[i].type;
        chunk.columns[i].moveTail(half, tail->columns[i]);
    }
    tail->rows = chunk.rows - half;
    chunk.rows = half;
    m_chunks.insert(m_chunks.begin() + chunkIndex + 1, std::move(tail));
    // Renumbers from the split chunk itself, so the new chunk gets its start.
    renumber(chunkIndex);
}

void TRecordStore::remove(int record)
{
    int offset = 0;
    Chunk &chunk = chunkOf(record, offset);
    const int c = m_lastChunk;
    for (Column &col : chunk.columns) col.removeAt(offset);
    --chunk.rows;
    --m_count;
    if (chunk.rows == 0) {
        m_chunks.erase(m_chunks.begin() + c);
        // The cache could point past the end once a chunk is gone.
        m_lastChunk = 0;
    }
    // When the erased chunk was the last, c equals the chunk count and renumber only trims
    // m_starts.
    renumber(std::max(c, 0) < int(m_chunks.size()) ? c : int(m_chunks.size()));
}

QVariant TRecordStore::value(int record, int column) const
{
    int offset = 0;
    const Chunk &chunk = chunkOf(record, offset);
    return chunk.columns[size_t(column)].get(offset, m_types.at(column));
}

void TRecordStore::values(int record, QVariant *out, int count) const
{
    int offset = 0;
    const Chunk &chunk = chunkOf(record, offset);
    // count must not exceed the number of columns.
    for (int i = 0; i < count; ++i) out[i] = chunk.columns[size_t(i)].get(offset, m_types.at(i));
}

bool TRecordStore::isNull(int record, int column) const
{
    int offset = 0;
    const Chunk &chunk = chunkOf(record, offset);
    const Column &c = chunk.columns[size_t(column)];
    if (!c.nulls[size_t(offset)]) return false;
    const auto it = c.oddAt(offset);
    // A null flag with an odd entry at that row holds a foreign value, so it is not null.
    return it == c.odd.end() || it->first != offset;
}

TStoredValue TRecordStore::stored(int record, int column) const
{
    int offset = 0;
    const Chunk &chunk = chunkOf(record, offset);
    return chunk.columns[size_t(column)].view(offset);
}

void TRecordStore::stored(int record, TStoredValue *out, int count) const
{
    int offset = 0;
    const Chunk &chunk = chunkOf(record, offset);
    for (int column = 0; column < count; ++column) out[column] = chunk.columns[size_t(column)].view(offset);
}

void TRecordStore::setValue(int record, int column, const QVariant &value)
{
    int offset = 0;
    Chunk &chunk = chunkOf(record, offset);
    chunk.columns[size_t(column)].set(offset, value);
    // A longer text can push the chunk past the byte limit.
    splitIfFull(m_lastChunk);
}

void TRecordStore::releaseBefore(int record)
{
    int dropped = 0;
    size_t n = 0;
    // Whole chunks that end at or before record go, but never the chunk holding record or the last
    // chunk. E.g. starts [0, 4096, 8192] and record 5000 drop only chunk 0, that is 4096 rows.
    while (n + 1 < m_chunks.size() && m_first + m_starts[n + 1] <= record) {
        dropped += m_chunks[n]->rows;
        ++n;
    }
    if (n == 0) return;
    m_chunks.erase(m_chunks.begin(), m_chunks.begin() + qsizetype(n));
    // Later record numbers keep their meaning, as m_first takes up the dropped rows.
    m_first += dropped;
    m_count -= dropped;
    m_lastChunk = 0;
    renumber(0);
}

// Counts mapped arena blocks whole, plus the variant vectors' heap slots, but not what those
// QVariants point to.
qint64 TRecordStore::memoryUsed() const
{
    qint64 n = 0;
    if (m_arena)
        for (const Arena::Block &b : m_arena->blocks) n += qint64(b.size);
    for (const auto &chunk : m_chunks)
        for (const Column &c : chunk->columns) n += qint64(c.variants.capacity() * sizeof(QVariant));
    return n;
}
