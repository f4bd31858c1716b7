// Paradox tables (.db), read and written here rather than by a library: a
// crafted file must not hang the program, and writing back byte for byte
// needs the file's own layout anyway.
//
// A file is a header (record size, header size, file type, block size,
// record count, block chain, field types and sizes, field names, code page)
// followed by data blocks of 1-32 KB chained by number; each block starts
// with its next and previous block numbers and the offset of its last
// record. Numbers are stored big-endian with the sign bit flipped, so that
// their bytes sort as the numbers do; all bytes 0 is null.
//
// Blob and memo fields live in a .mb file of their own, which is not
// written here: tables with them open read-only and show those fields
// empty, as do BCD fields. A keyed table (file type 0) keeps its records in
// key order and its primary index (.px) points at them: such a table takes
// changes of its other fields in place, and refuses new or deleted rows and
// changed keys, which would leave the index stale.

#include <QDate>
#include <QFile>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>

#include "AtomicFileWriter.h"
#include "BdeBytes.h"
#include "BdeCodePage.h"
#include "BdeDecimal.h"
#include "BdeTable.h"
#include "Exceptions.h"
#include "WallClock.h"

namespace {

enum : char {
    pxAlpha = 0x01, pxDate = 0x02, pxShort = 0x03, pxLong = 0x04, pxCurrency = 0x05, pxNumber = 0x06,
    pxLogical = 0x09, pxMemo = 0x0C, pxBlob = 0x0D, pxFmtMemo = 0x0E, pxOle = 0x0F, pxGraphic = 0x10,
    pxTime = 0x14, pxTimestamp = 0x15, pxAutoInc = 0x16, pxBcd = 0x17, pxBytes = 0x18,
};
constexpr int blockHeader = 6;
constexpr int autoIncrementAt = 0x49;
constexpr int blocksAt = 0x3A;
// A BCD value: a byte of sign and decimals, then 32 digits of 4 bits.
constexpr int bcdSize = 17;
constexpr int bcdDigits = 32;
constexpr qint64 msPerDay = 86400000;

int u16(QByteArrayView b, qint64 at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; }
qint64 u32(QByteArrayView b, qint64 at) { return qint64(u16(b, at)) | qint64(u16(b, at + 2)) << 16; }
void put16(char *b, qint64 at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(char *b, qint64 at, qint64 v)
{
    put16(b, at, int(v & 0xFFFF));
    put16(b, at + 2, int((v >> 16) & 0xFFFF));
}

quint64 bigEndian(const char *at, int len)
{
    quint64 v = 0;
    for (int i = 0; i < len; ++i) v = v << 8 | quint8(at[i]);
    return v;
}
void putBigEndian(char *at, int len, quint64 v)
{
    for (int i = len - 1; i >= 0; --i, v >>= 8) at[i] = char(v & 0xFF);
}

bool allZero(const char *at, int len)
{
    for (int i = 0; i < len; ++i)
        if (at[i]) return false;
    return true;
}

// Day 1 is 1 January of year 1.
QDate dateOfDays(qint64 days) { return QDate(1, 1, 1).addDays(days - 1); }
qint64 daysOf(const QDate &d) { return QDate(1, 1, 1).daysTo(d) + 1; }

double doubleOf(const char *at)
{
    quint64 bits = bigEndian(at, 8);
    bits = (bits & (quint64(1) << 63)) ? bits ^ (quint64(1) << 63) : ~bits;
    return std::bit_cast<double>(bits);
}
void putDouble(char *at, double d)
{
    quint64 bits = std::bit_cast<quint64>(d);
    bits = (bits & (quint64(1) << 63)) ? ~bits : bits ^ (quint64(1) << 63);
    putBigEndian(at, 8, bits);
}

// The bytes a field of this type takes in a record; 0 where its
// descriptor tells (alpha, bytes, memos and blobs).
int sizeOf(char type)
{
    switch (type) {
    case pxLogical: return 1;
    case pxShort: return 2;
    case pxDate: case pxLong: case pxAutoInc: case pxTime: return 4;
    case pxCurrency: case pxNumber: case pxTimestamp: return 8;
    case pxBcd: return bcdSize;
    default: return 0;
    }
}

// A BCD value as decimal text ("-12.50", as many decimals as it keeps), or
// nothing for bytes that hold no number. The first byte holds the sign
// (bit 7 set: positive) and the decimals (bits 0-5); 32 digits follow, two
// to a byte, those of a negative number inverted.
QVariant bcdOf(const char *at)
{
    const bool negative = !(quint8(at[0]) & 0x80);
    const int decimals = quint8(at[0]) & 0x3F;
    if (decimals > bcdDigits) return {};
    const quint8 flip = negative ? 0x0F : 0x00;
    QString text;
    bool zero = true;
    for (int i = 0; i < bcdDigits; ++i) {
        const quint8 digit = quint8((quint8(at[1 + i / 2]) >> (i % 2 ? 0 : 4)) & 0x0F) ^ flip;
        if (digit > 9) return {};
        if (i == bcdDigits - decimals) {
            if (text.isEmpty()) text += QLatin1Char('0');
            text += QLatin1Char('.');
        }
        if (digit != 0 || !text.isEmpty() || i == bcdDigits - 1) text += QLatin1Char(char('0' + digit));
        zero = zero && digit == 0;
    }
    if (negative && !zero) text.prepend(QLatin1Char('-'));
    return text;
}

// Stores a number as a BCD value of `decimals` decimals; answers why not
// when it does not fit exactly.
QString putBcd(char *at, int decimals, const QVariant &value)
{
    TBdeDecimal number;
    if (QString why = TBdeDecimal::fromValue(value, number); !why.isEmpty()) return why;
    if (number.decimals() > decimals) return QStringLiteral("the field keeps %1 decimals").arg(decimals);
    if (number.wholeDigits() > bcdDigits - decimals)
        return QStringLiteral("the field keeps %1 digits before the point").arg(bcdDigits - decimals);
    const quint8 flip = number.negative ? 0x0F : 0x00;
    std::memset(at, 0, bcdSize);
    at[0] = char((number.negative ? 0x00 : 0x80) | 0x40 | decimals);
    // Digit i of the 32 stands for 10^(bcdDigits - decimals - 1 - i).
    for (int i = 0; i < bcdDigits; ++i) {
        const quint8 digit = quint8(number.digitAt(bcdDigits - decimals - 1 - i) ^ flip);
        at[1 + i / 2] = char(quint8(at[1 + i / 2]) | (i % 2 ? digit : digit << 4));
    }
    return {};
}

struct Field {
    char type = 0;
    int length = 0;
    int decimals = 0; // of a BCD field
    int offset = 0;
    QString name;
};

// What the reader found in a file, enough to write it back.
struct Layout {
    TBdeBytes bytes;
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0;
    int keyFields = 0;
    qint64 autoIncrement = 0; // the highest number given so far
    std::vector<Field> fields;
    TBdeCodePage page;
    // Where each record starts in the file, in the order of the block chain.
    std::vector<qint64> records;
};

// The layout of the file's bytes, which it takes over (read, never copied).
Layout parse(const QString &path, TBdeBytes file)
{
    const QString damaged = QStringLiteral("not a Paradox table, or a damaged one.");
    Layout l;
    const QByteArrayView bytes = file.view();
    const qint64 size = bytes.size();
    if (size < 0x58) BdeCannotRead(path, QStringLiteral("the file is too short for a Paradox table."));
    l.recordSize = u16(bytes, 0x00);
    l.headerSize = u16(bytes, 0x02);
    l.fileType = quint8(bytes[0x04]);
    l.blockSize = quint8(bytes[0x05]) * 1024;
    const qint64 numRecords = u32(bytes, 0x06);
    const int fileBlocks = u16(bytes, 0x0C);
    const int firstBlock = u16(bytes, 0x0E);
    const int numFields = u16(bytes, 0x21);
    l.keyFields = u16(bytes, 0x23);
    l.autoIncrement = qint32(u32(bytes, autoIncrementAt));
    const int version = quint8(bytes[0x39]);
    // Files of version 4 and later have the longer header with the code page.
    const bool extended = version >= 5;
    const int fieldInfo = extended ? 0x78 : 0x58;
    if (l.fileType != 0 && l.fileType != 2) BdeCannotRead(path, damaged);
    if (l.recordSize <= 0 || l.blockSize == 0 || l.blockSize > 32 * 1024 || l.recordSize > l.blockSize - blockHeader ||
        numFields <= 0 || numFields > 255 || l.keyFields > numFields || l.headerSize < fieldInfo + 2 * numFields ||
        l.headerSize > size)
        BdeCannotRead(path, damaged);
    if (extended && u32(bytes, 0x5C) != 0) BdeCannotRead(path, QStringLiteral("the table is encrypted, which is not supported."));
    if (qint64(l.headerSize) + qint64(fileBlocks) * l.blockSize > size) BdeCannotRead(path, QStringLiteral("the file is truncated."));
    l.page = TBdeCodePage::ofNumber(extended ? u16(bytes, 0x6A) : 437);
    if (!l.page.isValid()) l.page = TBdeCodePage::ofNumber(437);

    int offset = 0;
    for (int i = 0; i < numFields; ++i) {
        Field f;
        f.type = bytes[fieldInfo + 2 * i];
        const int declared = quint8(bytes[fieldInfo + 2 * i + 1]);
        // A BCD field's byte holds its decimals; its value takes 17 bytes.
        if (f.type == pxBcd && declared > bcdDigits) BdeCannotRead(path, damaged);
        f.decimals = f.type == pxBcd ? declared : 0;
        f.length = f.type == pxBcd ? bcdSize : declared;
        f.offset = offset;
        if (f.length == 0) BdeCannotRead(path, damaged);
        offset += f.length;
        l.fields.push_back(f);
    }
    if (offset != l.recordSize) BdeCannotRead(path, damaged);
    // The field names follow the pointers to the table name and to each
    // field name, and the table name itself.
    qint64 at = fieldInfo + 2 * numFields + 4 + 4 * numFields + (version >= 0x0C ? 261 : 79);
    for (Field &f : l.fields) {
        const qint64 end = at < l.headerSize ? bytes.indexOf('\0', at) : -1;
        if (end < 0 || end >= l.headerSize) BdeCannotRead(path, damaged);
        f.name = l.page.decode(bytes.sliced(at, end - at));
        at = end + 1;
        // Values are read and written at the type's size: a field declared
        // otherwise would reach into its neighbours, or past the record.
        if (const int size = sizeOf(f.type); size > 0 && f.length != size)
            BdeCannotRead(path, QStringLiteral("the field %1 takes %2 bytes, where its type takes %3: the table is damaged.")
                                    .arg(f.name)
                                    .arg(f.length)
                                    .arg(size));
    }

    // The block chain: each block once, inside the file. The header's count
    // is believed only as far as the file could hold that many records.
    l.records.reserve(size_t(std::min<qint64>(numRecords, (size - l.headerSize) / l.recordSize)));
    std::set<int> seen;
    for (int block = firstBlock; block != 0;) {
        if (block > fileBlocks || !seen.insert(block).second) BdeCannotRead(path, damaged);
        const qint64 start = l.headerSize + qint64(block - 1) * l.blockSize;
        const int next = u16(bytes, start);
        const int lastOffset = qint16(u16(bytes, start + 4));
        if (lastOffset >= 0) {
            if (lastOffset % l.recordSize != 0 || lastOffset + l.recordSize > l.blockSize - blockHeader) BdeCannotRead(path, damaged);
            for (int r = 0; r <= lastOffset; r += l.recordSize) l.records.push_back(start + blockHeader + r);
        }
        if (qint64(l.records.size()) > numRecords) BdeCannotRead(path, damaged);
        block = next;
    }
    if (qint64(l.records.size()) != numRecords) BdeCannotRead(path, damaged);
    l.bytes = std::move(file);
    return l;
}

TFieldType fieldType(char type)
{
    switch (type) {
    case pxAlpha: return ftString;
    case pxDate: return ftDate;
    case pxShort: return ftSmallint;
    case pxLong: return ftInteger;
    case pxAutoInc: return ftAutoInc;
    case pxCurrency: return ftCurrency;
    case pxNumber: return ftFloat;
    case pxLogical: return ftBoolean;
    case pxTime: return ftTime;
    case pxTimestamp: return ftDateTime;
    case pxBcd: return ftFMTBcd;
    case pxBytes: return ftBytes;
    case pxMemo: case pxFmtMemo: return ftMemo;
    case pxGraphic: return ftGraphic;
    default: return ftBlob;
    }
}

bool writable(char type)
{
    switch (type) {
    case pxAlpha: case pxDate: case pxShort: case pxLong: case pxAutoInc: case pxCurrency: case pxNumber:
    case pxLogical: case pxTime: case pxTimestamp: case pxBcd: case pxBytes:
        return true;
    default:
        return false;
    }
}

QVariant valueOf(const Layout &l, const Field &f, const char *at)
{
    if (allZero(at, f.length)) return {};
    switch (f.type) {
    case pxAlpha: {
        const int len = int(qstrnlen(at, uint(f.length)));
        return l.page.decode(QByteArrayView(at, len));
    }
    case pxShort: return int(qint16(quint16(bigEndian(at, 2) ^ 0x8000)));
    case pxLong:
    case pxAutoInc: return int(qint32(quint32(bigEndian(at, 4) ^ 0x80000000U)));
    case pxDate: {
        const QDate d = dateOfDays(qint32(quint32(bigEndian(at, 4) ^ 0x80000000U)));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case pxTime: {
        const qint32 ms = qint32(quint32(bigEndian(at, 4) ^ 0x80000000U));
        return ms >= 0 && ms < msPerDay ? QVariant(QTime(0, 0).addMSecs(ms)) : QVariant();
    }
    case pxCurrency:
    case pxNumber: return doubleOf(at);
    case pxTimestamp: {
        // Milliseconds since the start of day 0 on the wall clock: the date
        // and the time of day come apart without any time zone.
        const double t = doubleOf(at);
        if (!std::isfinite(t) || t < 0 || t > 1e17) return {};
        const qint64 ms = qint64(t);
        const QDateTime value = WallClock(dateOfDays(ms / msPerDay), QTime::fromMSecsSinceStartOfDay(int(ms % msPerDay)));
        return value.isValid() ? QVariant(value) : QVariant();
    }
    case pxLogical: return (quint8(at[0]) & 0x7F) != 0;
    case pxBytes: return QByteArray(at, f.length);
    case pxBcd: return bcdOf(at);
    default: return {};
    }
}

// Stores value into the field's bytes at `at`; answers why not when it
// cannot hold it.
QString putValue(const Layout &l, const Field &f, const QVariant &value, char *at)
{
    std::memset(at, 0, size_t(f.length));
    if (!value.isValid() || value.isNull()) return {};
    auto integer = [&](qint64 low, qint64 high, qint64 &out) -> QString {
        bool ok = false;
        const double d = value.toDouble(&ok);
        out = value.toLongLong();
        if (!ok || !std::isfinite(d) || d != std::floor(d)) return QStringLiteral("not a whole number");
        if (out < low || out > high) return QStringLiteral("a Paradox field of this type holds %1 to %2").arg(low).arg(high);
        return {};
    };
    qint64 n = 0;
    switch (f.type) {
    case pxAlpha: {
        QByteArray bytes;
        if (!l.page.encode(value.toString(), bytes))
            return QStringLiteral("it holds characters that code page %1 cannot").arg(QString::fromLatin1(l.page.name()));
        if (bytes.size() > f.length || bytes.contains('\0'))
            return QStringLiteral("it needs %1 bytes, the field holds %2").arg(bytes.size()).arg(f.length);
        std::memcpy(at, bytes.constData(), size_t(bytes.size()));
        return {};
    }
    case pxShort:
        if (QString why = integer(-32767, 32767, n); !why.isEmpty()) return why;
        putBigEndian(at, 2, quint16(n) ^ 0x8000);
        return {};
    case pxLong:
    case pxAutoInc:
        if (QString why = integer(-2147483647, 2147483647, n); !why.isEmpty()) return why;
        putBigEndian(at, 4, quint32(n) ^ 0x80000000U);
        return {};
    case pxDate: {
        const QDate d = value.toDate();
        if (!d.isValid() || d.year() < 1) return QStringLiteral("not a date of our era");
        putBigEndian(at, 4, quint32(daysOf(d)) ^ 0x80000000U);
        return {};
    }
    case pxTime: {
        const QTime t = value.toTime();
        if (!t.isValid()) return QStringLiteral("not a time");
        putBigEndian(at, 4, quint32(QTime(0, 0).msecsTo(t)) ^ 0x80000000U);
        return {};
    }
    case pxCurrency:
    case pxNumber: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return QStringLiteral("not a finite number");
        putDouble(at, d);
        return {};
    }
    case pxTimestamp: {
        // The value's own date and time of day, as a clock on the wall
        // shows them (a local date-time in a skipped hour keeps its parts).
        const QDateTime t = value.toDateTime();
        const QDate d = t.date();
        const QTime time = t.time();
        if (!d.isValid() || !time.isValid() || d.year() < 1) return QStringLiteral("not a date and time of our era");
        putDouble(at, double(daysOf(d) * msPerDay + time.msecsSinceStartOfDay()));
        return {};
    }
    case pxLogical: at[0] = char(value.toBool() ? 0x81 : 0x80); return {};
    case pxBcd: return putBcd(at, f.decimals, value);
    case pxBytes: {
        const QByteArray b = value.toByteArray();
        if (b.size() > f.length) return QStringLiteral("it has %1 bytes, the field holds %2").arg(b.size()).arg(f.length);
        std::memcpy(at, b.constData(), size_t(b.size()));
        return {};
    }
    default: return QStringLiteral("fields of this type cannot be written here");
    }
}

class ParadoxFormat final : public TBdeTableFormat {
public:
    void Read(const QString &path, TFieldDefs &defs, TBdeRows &rows, bool &readOnly) override
    {
        m_path = path;
        m_layout = parse(path, TBdeBytes::readFile(path));
        readOnly = false;
        for (const Field &f : m_layout.fields) {
            readOnly = readOnly || !writable(f.type);
            const TFieldType t = fieldType(f.type);
            TFieldDef &def = defs.Add(f.name, t, t == ftString || t == ftBytes ? f.length : 0);
            if (f.type == pxBcd) def.Precision = bcdDigits;
        }
        rows.rows.resize(m_layout.records.size());
        for (size_t r = 0; r < m_layout.records.size(); ++r) rows.rows[r] = TBdeRow{int(r), -1};
    }

    QVariant Value(int origin, int field) const override
    {
        const Field &f = m_layout.fields[size_t(field)];
        return valueOf(m_layout, f, m_layout.bytes.data() + m_layout.records[size_t(origin)] + f.offset);
    }

    bool Cell(int origin, int field, TSqlEngineCell &cell) const override
    {
        const Field &f = m_layout.fields[size_t(field)];
        const char *at = m_layout.bytes.data() + m_layout.records[size_t(origin)] + f.offset;
        cell.kind = TSqlEngineCell::Null;
        if (allZero(at, f.length)) return true;
        switch (f.type) {
        case pxAlpha:
            cell.kind = TSqlEngineCell::Text;
            cell.text = m_layout.page.toUtf8(QByteArrayView(at, qsizetype(qstrnlen(at, uint(f.length)))), m_cellText);
            return true;
        case pxShort:
        case pxLong:
        case pxAutoInc:
        case pxLogical: {
            const QVariant v = valueOf(m_layout, f, at);
            cell.kind = TSqlEngineCell::Integer;
            cell.integer = v.toLongLong();
            return true;
        }
        case pxCurrency:
        case pxNumber:
            cell.kind = TSqlEngineCell::Real;
            cell.real = doubleOf(at);
            return true;
        default: return false;
        }
    }

    bool keyed() const { return m_layout.fileType == 0 && m_layout.keyFields > 0; }
    QString keyedRefusal() const
    {
        return QStringLiteral("%1 is a keyed Paradox table: rows cannot be added or deleted here, nor its key fields "
                              "changed, since its primary index would no longer match it.")
            .arg(m_path);
    }
    void CheckInsert() const override
    {
        if (keyed()) throw EDatabaseError(keyedRefusal());
    }
    void CheckDelete() const override { CheckInsert(); }
    void CheckUpdate(const QBitArray &changed) const override
    {
        if (!keyed()) return;
        for (int i = 0; i < m_layout.keyFields && i < changed.size(); ++i)
            if (changed.testBit(i)) throw EDatabaseError(keyedRefusal());
    }

    // An autoincrement field numbers new rows on from the highest number
    // the header keeps or the table holds, so that no number repeats; a
    // number given by hand is taken only where no other row has it.
    void AssignValues(const QString &path, TBdeRows &rows) override
    {
        for (size_t i = 0; i < m_layout.fields.size(); ++i) {
            const Field &f = m_layout.fields[i];
            if (f.type != pxAutoInc) continue;
            const int column = int(i);
            qint64 last = m_layout.autoIncrement;
            std::unordered_map<qint64, int> uses;
            for (size_t r = 0; r < rows.size(); ++r) {
                const QVariant v = rows.value(r, column, *this);
                if (v.isNull()) continue;
                last = std::max(last, v.toLongLong());
                ++uses[v.toLongLong()];
            }
            // Numbers the file repeats already are left as they are.
            for (size_t r = 0; r < rows.size(); ++r) {
                if (!rows.given(r, column)) continue;
                const QVariant v = rows.value(r, column, *this);
                if (!v.isNull() && uses[v.toLongLong()] > 1)
                    BdeValueDoesNotFit(path, f.name, r + 1, QStringLiteral("%1 is the number of another row").arg(v.toLongLong()));
            }
            for (const TBdeRow &row : rows.rows) {
                if (row.origin >= 0) continue;
                TBdeEdit &edit = rows.edits[size_t(row.edit)];
                if (const QVariant *v = edit.find(column); v && !v->isNull()) continue;
                if (last >= std::numeric_limits<qint32>::max())
                    throw EDatabaseError(QStringLiteral("Cannot write %1: the autoincrement field %2 has no number left.")
                                             .arg(path, f.name));
                edit.set(column, int(++last));
            }
        }
    }

    void Save(const QString &path, const TFieldDefs &, const TBdeRows &rows, std::vector<int> &origins) override
    {
        Layout &l = m_layout;
        // The rows in their records, in order: each record is patched where
        // it stands. Otherwise the blocks are laid out afresh, records keeping
        // their bytes.
        bool inPlace = rows.size() == l.records.size();
        for (size_t i = 0; inPlace && i < rows.size(); ++i) inPlace = rows.rows[i].origin == int(i);
        if (!inPlace && keyed()) throw EDatabaseError(keyedRefusal());
        // The changed fields of row `index` put into its record by write.
        QByteArray field;
        const auto encode = [&](size_t index, const auto &write) {
            const TBdeEdit *edit = rows.edit(index);
            if (!edit) return;
            for (const auto &[i, value] : edit->values) {
                const Field &f = l.fields[size_t(i)];
                field.resize(f.length);
                const QString why = putValue(l, f, value, field.data());
                if (!why.isEmpty()) BdeValueDoesNotFit(path, f.name, index + 1, why);
                write(f.offset, field);
            }
        };
        const qint64 last = autoIncrementOf(rows);
        char counter[4];
        put32(counter, 0, last);
        origins.resize(rows.size());
        if (inPlace) {
            TBdeUndo undo(l.bytes);
            for (size_t i = 0; i < rows.size(); ++i) {
                origins[i] = int(i);
                encode(i, [&](int offset, QByteArrayView bytes) { undo.write(l.records[i] + offset, bytes); });
            }
            if (last != l.autoIncrement) undo.write(autoIncrementAt, QByteArrayView(counter, 4));
            writeFile(path, l.bytes);
            undo.keep();
            l.autoIncrement = last;
            return;
        }
        const int perBlock = (l.blockSize - blockHeader) / l.recordSize;
        const int blocks = int((qint64(rows.size()) + perBlock - 1) / perBlock);
        if (blocks > 0xFFFF) throw EDatabaseError(QStringLiteral("Cannot write %1: too many rows for a Paradox table.").arg(path));
        TBdeBytes bytes;
        bytes.resize(l.headerSize + qint64(blocks) * l.blockSize);
        char *out = bytes.data();
        std::memcpy(out, l.bytes.data(), size_t(l.headerSize));
        for (int b = 0; b < blocks; ++b) {
            const qint64 start = l.headerSize + qint64(b) * l.blockSize;
            const int count = int(std::min<qint64>(perBlock, qint64(rows.size()) - qint64(b) * perBlock));
            put16(out, start, b + 1 < blocks ? b + 2 : 0);
            put16(out, start + 2, b);
            put16(out, start + 4, (count - 1) * l.recordSize);
            for (int k = 0; k < count; ++k) {
                const size_t i = size_t(b) * size_t(perBlock) + size_t(k);
                char *record = out + start + blockHeader + qint64(k) * l.recordSize;
                if (const int origin = rows.rows[i].origin; origin >= 0)
                    std::memcpy(record, l.bytes.data() + l.records[size_t(origin)], size_t(l.recordSize));
                encode(i, [&](int offset, QByteArrayView value) { std::memcpy(record + offset, value.data(), size_t(value.size())); });
                origins[i] = int(i);
            }
        }
        put32(out, 0x06, qint64(rows.size()));
        put16(out, 0x0A, blocks);
        put16(out, 0x0C, blocks);
        put16(out, 0x0E, blocks > 0 ? 1 : 0);
        put16(out, 0x10, blocks);
        // pxlib and the programs it follows keep the count of blocks here
        // too.
        put16(out, blocksAt, blocks);
        if (last != l.autoIncrement) std::memcpy(out + autoIncrementAt, counter, 4);
        writeFile(path, bytes);
        m_layout = parse(m_path, std::move(bytes));
    }

private:
    static void writeFile(const QString &path, const TBdeBytes &bytes)
    {
        AtomicFileWriter file(path);
        file.write(bytes.view());
        file.commit();
    }

    // The header keeps the highest number an autoincrement field gave: a
    // number given now (to a new row, or changed) moves it; the numbers
    // rows held already do not, whatever the header said.
    qint64 autoIncrementOf(const TBdeRows &rows) const
    {
        qint64 last = m_layout.autoIncrement;
        for (size_t i = 0; i < m_layout.fields.size(); ++i)
            if (m_layout.fields[i].type == pxAutoInc)
                for (size_t r = 0; r < rows.size(); ++r)
                    if (rows.given(r, int(i)))
                        if (const QVariant v = rows.value(r, int(i), *this); !v.isNull()) last = std::max(last, v.toLongLong());
        return last;
    }

    mutable QByteArray m_cellText;
    QString m_path;
    Layout m_layout;
};

} // namespace

std::unique_ptr<TBdeTableFormat> NewParadoxFormat() { return std::make_unique<ParadoxFormat>(); }
