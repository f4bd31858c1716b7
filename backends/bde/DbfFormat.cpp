// dBASE tables (.dbf), read and written here, byte for byte as far as an
// edit allows. A file is a 32-byte header (version, date of the last
// change, record count, header and record lengths, production index flag,
// language driver byte), 32 bytes per field (name, type, length, decimals,
// flags), a 0x0D, then the records: a flag byte (' ', or '*' for a deleted
// record) and each field's bytes in its width.
//
// Text is in the code page the language driver byte names; without one, in
// the page a .cpg file beside the table names; without either, UTF-8 when
// every text of the table reads as UTF-8, else Windows-1252. That guess is
// kept for the content this program wrote itself: an edit that removes the
// one value that was no UTF-8 does not change how the other rows read.
//
// Records marked deleted are not shown and stay in the file as they are; a
// deleted row is marked so, and a new row is appended.
//
// Fields of types C, N, F, L and D are read and written. Visual FoxPro's
// binary fields (I integer, B double, Y currency, T date-time) and its null
// flags are read, and memo fields read their text from the .dbt or .fpt
// file beside the table (empty when that file is missing); a table with any
// of these, or with a language driver this program does not know, opens
// read-only and says why. A table with a production index (.mdx/.cdx) takes
// no new or deleted rows and no changed values: that index is not updated
// here.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AtomicFileWriter.h"
#include "BdeBytes.h"
#include "BdeCodePage.h"
#include "BdeDecimal.h"
#include "BdeTable.h"
#include "Exceptions.h"
#include "Variant.h"
#include "WallClock.h"

namespace {

int u16(QByteArrayView b, qint64 at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; }
qint64 u32(QByteArrayView b, qint64 at) { return qint64(u16(b, at)) | qint64(u16(b, at + 2)) << 16; }
qint64 le(const char *at, int len)
{
    quint64 v = 0;
    for (int i = len - 1; i >= 0; --i) v = v << 8 | quint8(at[i]);
    return len == 8 ? qint64(v) : len == 4 ? qint64(qint32(quint32(v))) : qint64(v);
}
quint32 be32(QByteArrayView b, qint64 at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
           quint32(quint8(b[at + 3]));
}

// The code page number of a language driver byte; 0 for bytes not known
// here.
int pageNumberOfDriver(int ldid)
{
    static const QHash<int, int> pages{
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
        {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},   {0x10, 850},  {0x11, 437},  {0x12, 850},
        {0x13, 932},  {0x14, 850},  {0x15, 437},  {0x16, 850},   {0x17, 865},  {0x18, 437},  {0x19, 437},
        {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},   {0x1F, 852},  {0x22, 852},  {0x23, 852},
        {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},   {0x40, 852},  {0x4D, 936},  {0x4E, 949},
        {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252},  {0x59, 1252}, {0x64, 852},  {0x65, 866},
        {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},  {0x78, 950},  {0x79, 949},
        {0x7A, 936},  {0x7B, 932},  {0x7C, 874},  {0x7D, 1255},  {0x7E, 1256}, {0x86, 737},  {0x87, 852},
        {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254},
        {0xCB, 1253}, {0xCC, 1257},
    };
    return pages.value(ldid, 0);
}

// Field descriptor flags of Visual FoxPro.
constexpr int systemField = 0x01, nullableField = 0x02;

struct Field {
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0; // from the record's start, past the flag byte
    QString name;
    bool hidden = false; // _NullFlags: read into the other fields' values
    int nullBit = -1;    // its bit in _NullFlags
    int lengthBit = -1;  // V and Q: the bit telling that the last byte is the length
};

struct Layout {
    TBdeBytes bytes;
    int version = 0;
    int headerLength = 0;
    int recordLength = 0;
    qint64 records = 0;
    std::vector<Field> fields;
    int nullFlags = -1; // the _NullFlags field
    TBdeCodePage page;
    qint64 recordStart(qint64 r) const { return headerLength + r * recordLength; }
};

// The layout of the file's bytes, which it takes over (read, never copied).
Layout parse(const QString &path, TBdeBytes bytes, const TBdeCodePage &page)
{
    const QString damaged = QStringLiteral("not a dBASE table, or a damaged one.");
    Layout l;
    if (bytes.size() < 32) BdeCannotRead(path, QStringLiteral("the file is too short for a dBASE table."));
    l.version = quint8(bytes[0]);
    l.records = u32(bytes.view(), 4);
    l.headerLength = u16(bytes.view(), 8);
    l.recordLength = u16(bytes.view(), 10);
    if (l.headerLength < 33 || l.recordLength < 1 || l.headerLength > bytes.size()) BdeCannotRead(path, damaged);
    if (qint64(l.headerLength) + l.records * l.recordLength > bytes.size()) BdeCannotRead(path, QStringLiteral("the file is truncated."));
    int offset = 1;
    int bit = 0;
    qint64 at = 32;
    for (; at + 32 <= l.headerLength && bytes[at] != '\x0D'; at += 32) {
        Field f;
        f.name = QString::fromLatin1(bytes.data() + at, int(qstrnlen(bytes.data() + at, 11))).trimmed();
        f.type = char(QChar::fromLatin1(bytes[at + 11]).toUpper().toLatin1());
        f.length = quint8(bytes[at + 16]);
        f.decimals = quint8(bytes[at + 17]);
        const int flags = quint8(bytes[at + 18]);
        // Character fields wider than 255 keep the high byte in place of the decimals.
        if (f.type == 'C') {
            f.length |= f.decimals << 8;
            f.decimals = 0;
        }
        f.hidden = f.type == '0' && (flags & systemField);
        // A field of variable length keeps its length in its last byte: it
        // needs one.
        if ((f.type == 'V' || f.type == 'Q') && f.length == 0)
            BdeCannotRead(path, QStringLiteral("the field %1 is of variable length but takes no bytes: the table is "
                                               "damaged.")
                                    .arg(f.name));
        // Visual FoxPro numbers the bits of _NullFlags in field order: one
        // for the length of each V and Q field, one for each nullable field.
        if (!f.hidden) {
            if (f.type == 'V' || f.type == 'Q') f.lengthBit = bit++;
            if (flags & nullableField) f.nullBit = bit++;
        }
        f.offset = offset;
        offset += f.length;
        l.fields.push_back(f);
    }
    // A table may have no fields at all: then its descriptors' end mark
    // must be where the first would be.
    if (offset != l.recordLength || (l.fields.empty() && (at >= l.headerLength || bytes[at] != '\x0D')))
        BdeCannotRead(path, damaged);
    for (size_t k = 0; k < l.fields.size(); ++k)
        if (l.fields[k].hidden) {
            if (l.fields[k].length * 8 < bit) BdeCannotRead(path, damaged);
            l.nullFlags = int(k);
        }
    l.page = page;
    l.bytes = std::move(bytes);
    return l;
}

bool writable(char type) { return type == 'C' || type == 'N' || type == 'F' || type == 'L' || type == 'D'; }
bool isMemo(const Field &f) { return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' || (f.type == 'B' && f.length != 8); }

// What a field of a type this program cannot write is, for the message
// telling why its table is read-only.
QString typeName(const Field &f)
{
    if (isMemo(f)) return QStringLiteral("a memo field, whose value is kept in a file of its own");
    switch (f.type) {
    case 'I': return QStringLiteral("a Visual FoxPro integer field");
    case 'B': return QStringLiteral("a Visual FoxPro double field");
    case 'Y': return QStringLiteral("a Visual FoxPro currency field");
    case 'T': return QStringLiteral("a Visual FoxPro date-time field");
    case 'V': case 'Q': return QStringLiteral("a Visual FoxPro field of variable length");
    default: return QStringLiteral("a field of type %1").arg(QLatin1Char(f.type));
    }
}

// The memo file beside a table (.fpt or .dbt), read whole; the value of a
// memo field is found by its block number.
class MemoFile {
public:
    void load(const QString &tablePath)
    {
        const QFileInfo info(tablePath);
        const QDir dir = info.dir();
        for (const char *ext : {".fpt", ".dbt"}) {
            const QString wanted = info.completeBaseName() + QLatin1String(ext);
            QString found;
            for (const QString &f : dir.entryList(QDir::Files))
                if (f.compare(wanted, Qt::CaseInsensitive) == 0) found = f;
            if (found.isEmpty()) continue;
            QFile file(dir.filePath(found));
            // Only a regular file is read: a pipe would never end.
            if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) continue;
            m_bytes = file.readAll();
            m_fox = qstrcmp(ext, ".fpt") == 0;
            if (m_fox) m_blockSize = m_bytes.size() >= 8 ? int(quint8(m_bytes[6])) << 8 | quint8(m_bytes[7]) : 0;
            else m_blockSize = m_bytes.size() >= 22 && u16(m_bytes, 20) > 0 ? u16(m_bytes, 20) : 512;
            return;
        }
    }

    // The bytes of block number block; empty when they cannot be found.
    // text is set when they are text.
    QByteArray value(qint64 block, bool &text) const
    {
        text = true;
        if (block <= 0 || m_blockSize <= 0 || block > m_bytes.size() / m_blockSize) return {};
        const qint64 at = block * m_blockSize;
        if (m_fox) {
            if (at + 8 > m_bytes.size()) return {};
            text = be32(m_bytes, at) == 1;
            return m_bytes.mid(at + 8, std::min<qint64>(be32(m_bytes, at + 4), m_bytes.size() - at - 8));
        }
        // dBASE IV blocks start with FF FF 08 00 and the length (with
        // these 8 bytes); dBASE III text ends at 0x1A.
        if (at + 8 <= m_bytes.size() && m_bytes.mid(at, 4) == QByteArray("\xFF\xFF\x08\x00", 4)) {
            const qint64 length = u32(m_bytes, at + 4) - 8;
            return m_bytes.mid(at + 8, std::clamp<qint64>(length, 0, m_bytes.size() - at - 8));
        }
        qint64 end = m_bytes.indexOf('\x1A', at);
        if (end < 0) end = m_bytes.size();
        return m_bytes.mid(at, end - at);
    }

private:
    QByteArray m_bytes;
    bool m_fox = false;
    int m_blockSize = 0;
};

// A number's text as the field holds it: the digits it needs, or why not.
// The field keeps f.decimals digits after the point: a value with more is
// refused, whatever their size (0.0000000000000004 in N(24,15)), since it
// would be stored rounded.
QString numberText(const Field &f, const QVariant &value, QByteArray &digits)
{
    TBdeDecimal number;
    if (QString why = TBdeDecimal::fromValue(value, number); !why.isEmpty()) return why;
    if (number.decimals() > f.decimals)
        return f.decimals == 0 ? QStringLiteral("not a whole number") : QStringLiteral("the field keeps %1 decimals").arg(f.decimals);
    if (const qsizetype size = number.fixedSize(f.decimals); size > f.length)
        return QStringLiteral("it needs %1 characters, the field holds %2").arg(size).arg(f.length);
    digits = number.fixed(f.decimals);
    return {};
}

TFieldType fieldType(const Field &f)
{
    switch (f.type) {
    case 'N':
    case 'F': return f.decimals == 0 && f.length < 10 ? ftInteger : f.decimals == 0 && f.length < 19 ? ftLargeint : ftFloat;
    case 'L': return ftBoolean;
    case 'D': return ftDate;
    case 'I': return f.length == 4 ? ftInteger : ftString;
    case 'B': return f.length == 8 ? ftFloat : ftBlob;
    case 'Y': return f.length == 8 ? ftBCD : ftString;
    case 'T': return f.length == 8 ? ftDateTime : ftString;
    case 'M': return ftMemo;
    case 'G': case 'P': case 'W': return ftBlob;
    case 'Q': return ftVarBytes;
    default: return ftString;
    }
}

// The value of an N or F field: an integer where the field has no decimals
// and fewer than 19 digits, else a double; null when blank, filled with
// '*' (a number too wide, as dBASE marks it) or no number.
TSqlEngineCell numberOf(const Field &f, QByteArrayView raw)
{
    TSqlEngineCell cell;
    const QByteArrayView t = raw.trimmed();
    if (t.isEmpty() || t.startsWith('*')) return cell;
    bool ok = false;
    if (f.decimals == 0 && f.length < 19) {
        cell.integer = t.toLongLong(&ok);
        if (ok) cell.kind = TSqlEngineCell::Integer;
        return cell;
    }
    cell.real = t.toDouble(&ok);
    if (ok) cell.kind = TSqlEngineCell::Real;
    return cell;
}

// The value of an L field: 1 or 0, null for '?' or blank.
TSqlEngineCell logicalOf(QByteArrayView raw)
{
    TSqlEngineCell cell;
    const QByteArrayView t = raw.trimmed();
    if (t.isEmpty() || t == "?") return cell;
    cell.kind = TSqlEngineCell::Integer;
    cell.integer = QByteArrayView("TtYy").contains(t[0]) ? 1 : 0;
    return cell;
}

// Eight digits yyyyMMdd, without the date parser's format string.
QDate dateOf(QByteArrayView t)
{
    if (t.size() != 8) return {};
    int n[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    qsizetype at = 0;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < widths[k]; ++i, ++at) {
            if (t[at] < '0' || t[at] > '9') return {};
            n[k] = n[k] * 10 + (t[at] - '0');
        }
    return QDate(n[0], n[1], n[2]);
}

class DbfFormat final : public TBdeTableFormat {
public:
    void Read(const QString &path, TFieldDefs &defs, TBdeRows &rows, bool &readOnly) override
    {
        m_path = path;
        TBdeBytes bytes = TBdeBytes::readFile(path);
        m_readOnlyWhy.clear();
        const int driver = bytes.size() > 29 ? quint8(bytes[29]) : 0;
        TBdeCodePage page = TBdeCodePage::ofNumber(pageNumberOfDriver(driver));
        QByteArray cpgText;
        if (!page.isValid()) {
            const QFileInfo info(path);
            QFile cpg(info.dir().filePath(info.completeBaseName() + QStringLiteral(".cpg")));
            // Only a regular file is read: a pipe would never end.
            if (QFileInfo(cpg).isFile() && cpg.open(QIODevice::ReadOnly)) cpgText = cpg.read(64).trimmed();
            if (!cpgText.isEmpty()) page = TBdeCodePage::ofCpgText(cpgText);
        }
        // A driver byte or .cpg naming a page that cannot be had leaves the
        // text in a guess, which is shown but never written.
        if (!page.isValid() && driver != 0)
            m_readOnlyWhy = QStringLiteral("its language driver 0x%1 names a code page this program does not know")
                                .arg(driver, 2, 16, QLatin1Char('0'));
        else if (!page.isValid() && !cpgText.isEmpty())
            m_readOnlyWhy = QStringLiteral("its .cpg file names a code page this program does not know");
        m_guessed = !page.isValid();
        m_layout = parse(path, std::move(bytes), m_guessed ? TBdeCodePage::ofNumber(65001) : page);
        if (m_guessed) m_layout.page = guessedPage();
        m_production = m_layout.bytes.size() > 28 && (quint8(m_layout.bytes[28]) & 0x01);
        bool memos = false;
        m_columns.clear();
        for (size_t k = 0; k < m_layout.fields.size(); ++k) {
            const Field &f = m_layout.fields[k];
            memos = memos || isMemo(f);
            if (f.hidden) continue;
            if (m_readOnlyWhy.isEmpty() && !writable(f.type))
                m_readOnlyWhy = QStringLiteral("%1 is %2").arg(f.name, typeName(f));
            // A date takes eight digits: a narrower field would keep part
            // of one, which reads back as no date.
            if (m_readOnlyWhy.isEmpty() && f.type == 'D' && f.length < 8)
                m_readOnlyWhy = QStringLiteral("%1 is a date field of %2 bytes, where a date takes 8").arg(f.name).arg(f.length);
            const TFieldType t = fieldType(f);
            defs.Add(f.name, t, t == ftString || t == ftVarBytes ? f.length : 0);
            m_columns.push_back(int(k));
        }
        if (m_readOnlyWhy.isEmpty() && m_layout.nullFlags >= 0)
            m_readOnlyWhy = QStringLiteral("it keeps Visual FoxPro null flags");
        readOnly = !m_readOnlyWhy.isEmpty();
        m_memo = MemoFile();
        if (memos) m_memo.load(path);
        const char *data = m_layout.bytes.data();
        rows.rows.reserve(size_t(m_layout.records));
        for (qint64 r = 0; r < m_layout.records; ++r)
            if (data[m_layout.recordStart(r)] != '*') rows.rows.push_back(TBdeRow{int(r), -1});
    }

    QVariant Value(int origin, int field) const override
    {
        return valueOf(m_layout.fields[size_t(m_columns[size_t(field)])], m_layout.bytes.data() + m_layout.recordStart(origin));
    }

    bool Cell(int origin, int field, TSqlEngineCell &cell) const override
    {
        const Field &f = m_layout.fields[size_t(m_columns[size_t(field)])];
        if (m_layout.nullFlags >= 0) return false;
        const QByteArrayView raw = m_layout.bytes.view(m_layout.recordStart(origin) + f.offset, f.length);
        cell.kind = TSqlEngineCell::Null;
        switch (f.type) {
        case 'C': {
            qsizetype n = raw.size();
            while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
            if (n == 0) return true;
            cell.kind = TSqlEngineCell::Text;
            cell.text = m_layout.page.toUtf8(raw.first(n), m_cellText);
            return true;
        }
        case 'N':
        case 'F': cell = numberOf(f, raw); return true;
        case 'L': cell = logicalOf(raw); return true;
        default: return false;
        }
    }

    QString ReadOnlyReason(const QString &path) const override
    {
        return QStringLiteral("%1 cannot be written here (%2): the table is read-only.").arg(path, m_readOnlyWhy);
    }

    void CheckInsert() const override { checkProductionIndex(); }
    void CheckDelete() const override { checkProductionIndex(); }
    // The fields of the index's key are in the index file, in expressions
    // of dBASE's language: without reading them, any changed field could be
    // part of a key.
    void CheckUpdate(const QBitArray &changed) const override
    {
        if (changed.count(true) > 0) checkProductionIndex();
    }

    // The file's bytes are patched where they lie: changed fields, new
    // records where the end mark was (which follows them again), deleted
    // records marked, the header's record count and date of change. The
    // patches are taken back when the file cannot be written.
    void Save(const QString &path, const TFieldDefs &, const TBdeRows &rows, std::vector<int> &origins) override
    {
        Layout &l = m_layout;
        TBdeUndo undo(l.bytes);
        const qint64 end = l.recordStart(l.records);
        const QByteArray tail = l.bytes.view(end, l.bytes.size() - end).toByteArray();
        std::vector<char> kept(size_t(l.records), 0);
        origins.resize(rows.size());
        qint64 count = l.records;
        QByteArray text, record;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TBdeRow &row = rows.rows[i];
            const TBdeEdit *edit = rows.edit(i);
            if (row.origin >= 0) {
                kept[size_t(row.origin)] = 1;
                origins[i] = row.origin;
                if (!edit) continue;
                const qint64 start = l.recordStart(row.origin);
                for (const auto &[c, value] : edit->values) {
                    const Field &f = l.fields[size_t(m_columns[size_t(c)])];
                    if (const QString why = textOf(f, value, text); !why.isEmpty()) BdeValueDoesNotFit(path, f.name, i + 1, why);
                    undo.write(start + f.offset, text);
                }
                continue;
            }
            // Every field of a new row has its value.
            record = QByteArray(l.recordLength, ' ');
            for (const auto &[c, value] : edit->values) {
                const Field &f = l.fields[size_t(m_columns[size_t(c)])];
                if (const QString why = textOf(f, value, text); !why.isEmpty()) BdeValueDoesNotFit(path, f.name, i + 1, why);
                std::memcpy(record.data() + f.offset, text.constData(), size_t(f.length));
            }
            const qint64 start = l.recordStart(count);
            if (l.bytes.size() < start + l.recordLength) l.bytes.resize(start + l.recordLength);
            undo.write(start, record);
            origins[i] = int(count++);
        }
        // Rows deleted since the file was read are marked so.
        for (qint64 r = 0; r < l.records; ++r) {
            const qint64 start = l.recordStart(r);
            if (!kept[size_t(r)] && l.bytes[start] != '*') undo.write(start, "*");
        }
        if (count > l.records) {
            const QByteArray after = tail.isEmpty() ? QByteArray(1, '\x1A') : tail;
            const qint64 at = l.recordStart(count);
            l.bytes.resize(at + after.size());
            undo.write(at, after);
        }
        // The header's record count and the date of this change.
        const QDate today = QDate::currentDate();
        const char date[3] = {char(std::clamp(today.year() - 1900, 0, 255)), char(today.month()), char(today.day())};
        undo.write(1, QByteArrayView(date, 3));
        char counted[4];
        for (int i = 0; i < 4; ++i) counted[i] = char((count >> (8 * i)) & 0xFF);
        undo.write(4, QByteArrayView(counted, 4));
        AtomicFileWriter file(path);
        file.write(l.bytes.view());
        file.commit();
        undo.keep();
        l.records = count;
        if (m_guessed) rememberGuess(m_path, l.bytes.view(), l.page);
    }

private:
    void checkProductionIndex() const
    {
        if (!m_production) return;
        throw EDatabaseError(QStringLiteral("%1 has a production index (.mdx or .cdx), which is not updated here: rows "
                                            "cannot be added or deleted, nor values changed, since the index would no "
                                            "longer match the table.")
                                 .arg(m_path));
    }

    QVariant valueOf(const Field &f, const char *record) const
    {
        const char *at = record + f.offset;
        const char *flags = m_layout.nullFlags >= 0 ? record + m_layout.fields[size_t(m_layout.nullFlags)].offset : nullptr;
        if (flags && f.nullBit >= 0) {
            if (quint8(flags[f.nullBit / 8]) >> (f.nullBit % 8) & 1) return {};
        }
        const QByteArrayView raw(at, f.length);
        switch (f.type) {
        case 'C': {
            qsizetype n = raw.size();
            while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
            return n == 0 ? QVariant() : QVariant(m_layout.page.decode(raw.first(n)));
        }
        case 'V': {
            qsizetype n = raw.size();
            if (flags && f.lengthBit >= 0 && (quint8(flags[f.lengthBit / 8]) >> (f.lengthBit % 8) & 1))
                n = std::min<qsizetype>(quint8(raw[n - 1]), n - 1);
            while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
            return QVariant(m_layout.page.decode(raw.first(n)));
        }
        case 'N':
        case 'F': {
            // Fields of fewer than 10 digits are integer fields (fieldType).
            const TSqlEngineCell n = numberOf(f, raw);
            if (n.kind == TSqlEngineCell::Integer) return f.length < 10 ? QVariant(int(n.integer)) : QVariant(n.integer);
            return n.kind == TSqlEngineCell::Real ? QVariant(n.real) : QVariant();
        }
        case 'L': {
            const TSqlEngineCell b = logicalOf(raw);
            return b.kind == TSqlEngineCell::Null ? QVariant() : QVariant(b.integer != 0);
        }
        case 'D': {
            const QDate d = dateOf(raw.trimmed());
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case 'I':
            if (f.length == 4) return int(le(at, 4));
            break;
        case 'B':
            if (f.length == 8) {
                const quint64 bits = quint64(le(at, 8));
                double d = 0;
                std::memcpy(&d, &bits, 8);
                return d;
            }
            break;
        case 'Y':
            if (f.length == 8) return QVariant::fromValue(Currency{le(at, 8)});
            break;
        case 'T':
            if (f.length == 8) {
                const qint64 day = le(at, 4), ms = le(at + 4, 4);
                if (day == 0 && ms == 0) return {};
                // The day is a Julian day number, as QDate counts them.
                const QDate d = QDate::fromJulianDay(day);
                if (!d.isValid() || ms < 0 || ms >= 86400000) return {};
                // A wall-clock value: no local zone, so no hour is skipped.
                return WallClock(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
            }
            break;
        default: break;
        }
        if (isMemo(f)) {
            // Visual FoxPro keeps the block number in 4 binary bytes, the
            // others in 10 digits.
            qint64 block = 0;
            if (f.length == 4) {
                block = le(at, 4);
            } else {
                bool ok = false;
                block = raw.trimmed().toLongLong(&ok);
                if (!ok) return {};
            }
            bool text = true;
            const QByteArray value = m_memo.value(block, text);
            if (value.isEmpty()) return {};
            if (f.type == 'M' && text) return m_layout.page.decode(value);
            return value;
        }
        const QByteArrayView t = raw.trimmed();
        return t.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(t));
    }

    // The field's bytes for value, in its width; answers why not when it
    // cannot hold it.
    QString textOf(const Field &f, const QVariant &value, QByteArray &out) const
    {
        out = QByteArray(f.length, ' ');
        if (!value.isValid() || value.isNull()) {
            if (f.type == 'L') out[0] = '?';
            return {};
        }
        switch (f.type) {
        case 'C': {
            QByteArray bytes;
            if (!m_layout.page.encode(value.toString(), bytes))
                return QStringLiteral("it holds characters that code page %1 cannot")
                    .arg(QString::fromLatin1(m_layout.page.name()));
            if (bytes.size() > f.length)
                return QStringLiteral("it needs %1 bytes, the field holds %2").arg(bytes.size()).arg(f.length);
            std::memcpy(out.data(), bytes.constData(), size_t(bytes.size()));
            return {};
        }
        case 'N':
        case 'F': {
            QByteArray digits;
            const QString why = numberText(f, value, digits);
            if (why.isEmpty()) std::memcpy(out.data() + f.length - digits.size(), digits.constData(), size_t(digits.size()));
            return why;
        }
        case 'L': out[0] = value.toBool() ? 'T' : 'F'; return {};
        case 'D': {
            const QDate d = value.toDate();
            if (!d.isValid() || d.year() < 1 || d.year() > 9999) return QStringLiteral("not a date of years 1 to 9999");
            const QByteArray digits = QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day()).toLatin1();
            std::memcpy(out.data(), digits.constData(), std::min<size_t>(8, size_t(f.length)));
            return {};
        }
        default: return QStringLiteral("fields of this type cannot be written here");
        }
    }

    // The page of a file with no language driver and no .cpg: UTF-8 when
    // all its text reads so, else 1252; for a content this program wrote
    // itself, the page it was written in.
    TBdeCodePage guessedPage() const
    {
        const QByteArrayView content = m_layout.bytes.view();
        {
            QMutexLocker lock(&guessMutex());
            const auto it = guesses().constFind(m_path);
            if (it != guesses().cend() && it->size == content.size() && it->hash == qHash(content))
                return TBdeCodePage::ofNumber(it->page);
        }
        return TBdeCodePage::ofNumber(allTextIsUtf8() ? 65001 : 1252);
    }

    static void rememberGuess(const QString &path, QByteArrayView content, const TBdeCodePage &page)
    {
        QMutexLocker lock(&guessMutex());
        guesses().insert(path, Guess{content.size(), qHash(content), page.name() == "UTF-8" ? 65001 : 1252});
    }

    bool allTextIsUtf8() const
    {
        for (qint64 r = 0; r < m_layout.records; ++r)
            for (const Field &f : m_layout.fields) {
                if (f.type != 'C' && f.type != 'V') continue;
                if (!m_layout.bytes.view(m_layout.recordStart(r) + f.offset, f.length).isValidUtf8())
                    return false;
            }
        return true;
    }

    // The guesses of the files this process wrote, by path.
    struct Guess {
        qsizetype size = 0;
        size_t hash = 0;
        int page = 0;
    };
    static QHash<QString, Guess> &guesses()
    {
        static QHash<QString, Guess> map;
        return map;
    }
    static QMutex &guessMutex()
    {
        static QMutex mutex;
        return mutex;
    }

    QString m_path;
    Layout m_layout;
    // The layout's field of each of the dataset's fields (_NullFlags has
    // none).
    std::vector<int> m_columns;
    MemoFile m_memo;
    mutable QByteArray m_cellText;
    QString m_readOnlyWhy;
    bool m_guessed = false;
    bool m_production = false;
};

} // namespace

std::unique_ptr<TBdeTableFormat> NewDbfFormat() { return std::make_unique<DbfFormat>(); }
