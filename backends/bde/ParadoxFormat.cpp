// Paradox tables (.db) through pxlib. Blob and memo fields live in a .mb
// file of their own, which is not written here: tables with them open
// read-only and show those fields empty.

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include "clientlib/LibParadox.h"

#include "BdeTable.h"
#include "Exceptions.h"

namespace {

// Days of pxlib's dates count from 1 January of year 1; SDN counts from
// 24 November 4714 BC.
constexpr long sdnOffset = 1721425;

struct PxDoc {
    pxdoc_t *doc = nullptr;
    QString error;
    bool opened = false;
    ~PxDoc()
    {
        if (doc) {
            if (opened) PX_close(doc);
            PX_delete(doc);
        }
    }
};

void recordError(pxdoc_t *, int, const char *msg, void *data)
{
    auto *self = static_cast<PxDoc *>(data);
    if (self->error.isEmpty()) self->error = QString::fromUtf8(msg).trimmed();
}

void newDoc(PxDoc &px)
{
    px.doc = PX_new3(recordError, nullptr, nullptr, nullptr, &px);
    if (!px.doc) throw EDatabaseError(QStringLiteral("The Paradox library cannot start."));
}

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw EDatabaseError(QStringLiteral("Cannot read %1: %2").arg(path, why.isEmpty() ? QStringLiteral("not a Paradox table, or a damaged one.") : why));
}

// The header fields pxlib trusts, checked against the file before it reads
// any record: a damaged header must not send it past the file's end.
void checkHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(path, f.errorString());
    const QByteArray h = f.read(0x78);
    if (h.size() < 0x78) fail(path, QStringLiteral("the file is too short for a Paradox table."));
    auto u16 = [&](int at) { return int(quint8(h[at])) | int(quint8(h[at + 1])) << 8; };
    const int recordSize = u16(0x00);
    const int headerSize = u16(0x02);
    const int fileType = quint8(h[0x04]);
    const int blockSize = quint8(h[0x05]) * 1024;
    const int fields = u16(0x21);
    if (recordSize <= 0 || headerSize < 0x78 || (headerSize % 0x800) != 0 || blockSize == 0 || blockSize > 32 * 1024 ||
        fields <= 0 || fields > 255 || fileType > 8 || recordSize > blockSize)
        fail(path, QStringLiteral("not a Paradox table, or a damaged one."));
    if (f.size() < headerSize) fail(path, QStringLiteral("the file is truncated."));
    if ((f.size() - headerSize) % blockSize != 0) fail(path, QStringLiteral("the file is truncated."));
}

TFieldType fieldType(char type, bool &blob)
{
    blob = false;
    switch (type) {
    case pxfAlpha: return ftString;
    case pxfDate: return ftDate;
    case pxfShort: return ftSmallint;
    case pxfLong: return ftInteger;
    case pxfAutoInc: return ftAutoInc;
    case pxfCurrency: return ftCurrency;
    case pxfNumber: return ftFloat;
    case pxfLogical: return ftBoolean;
    case pxfTime: return ftTime;
    case pxfTimestamp: return ftDateTime;
    case pxfBCD: return ftFloat;
    case pxfBytes: return ftBytes;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: blob = true; return ftMemo;
    default: blob = true; return ftBlob;
    }
}

QDate dateOf(long days)
{
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(days + sdnOffset, &y, &m, &d);
    return QDate(y, m, d);
}

class ParadoxFormat final : public TBdeTableFormat {
public:
    QString Extension() const override { return QStringLiteral(".db"); }

    void Read(const QString &path, TFieldDefs &defs, TBdeRows &rows, bool &readOnly) override
    {
        checkHeader(path);
        PxDoc px;
        newDoc(px);
        if (PX_open_file(px.doc, QFile::encodeName(path).constData()) < 0) fail(path, px.error);
        px.opened = true;
        if (PX_has_recode_support() > 0) PX_set_targetencoding(px.doc, "UTF-8");
        const int count = PX_get_num_fields(px.doc);
        pxfield_t *fields = PX_get_fields(px.doc);
        if (count <= 0 || !fields) fail(path, px.error);
        std::vector<char> types(static_cast<size_t>(count));
        std::vector<int> offsets(static_cast<size_t>(count));
        int offset = 0;
        readOnly = false;
        for (int i = 0; i < count; ++i) {
            bool blob = false;
            types[size_t(i)] = fields[i].px_ftype;
            offsets[size_t(i)] = offset;
            offset += fields[i].px_flen;
            const TFieldType t = fieldType(fields[i].px_ftype, blob);
            readOnly = readOnly || blob || fields[i].px_ftype == pxfBCD;
            defs.Add(QString::fromLatin1(fields[i].px_fname), t,
                     t == ftString || t == ftBytes ? fields[i].px_flen : 0);
        }
        const int recordSize = PX_get_recordsize(px.doc);
        if (offset > recordSize) fail(path, QString());
        const int records = PX_get_num_records(px.doc);
        std::vector<char> data(static_cast<size_t>(recordSize) + 1);
        rows.reserve(size_t(std::max(records, 0)));
        for (int r = 0; r < records; ++r) {
            if (!PX_get_record(px.doc, r, data.data())) fail(path, px.error.isEmpty() ? QStringLiteral("record %1 cannot be read.").arg(r + 1) : px.error);
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                char *at = data.data() + offsets[size_t(i)];
                const int len = fields[i].px_flen;
                QVariant v;
                switch (types[size_t(i)]) {
                case pxfAlpha: {
                    char *s = nullptr;
                    if (PX_get_data_alpha(px.doc, at, len, &s) > 0 && s) {
                        v = QString::fromUtf8(s);
                        px.doc->free(px.doc, s);
                    }
                    break;
                }
                case pxfDate: {
                    long days = 0;
                    if (PX_get_data_long(px.doc, at, len, &days) > 0 && days > 0 && dateOf(days).isValid())
                        v = dateOf(days);
                    break;
                }
                case pxfShort: {
                    short s = 0;
                    if (PX_get_data_short(px.doc, at, len, &s) > 0) v = int(s);
                    break;
                }
                case pxfLong:
                case pxfAutoInc: {
                    long l = 0;
                    if (PX_get_data_long(px.doc, at, len, &l) > 0) v = int(l);
                    break;
                }
                case pxfCurrency:
                case pxfNumber: {
                    double d = 0;
                    if (PX_get_data_double(px.doc, at, len, &d) > 0) v = d;
                    break;
                }
                case pxfLogical: {
                    char b = 0;
                    if (PX_get_data_byte(px.doc, at, len, &b) > 0) v = b != 0;
                    break;
                }
                case pxfTime: {
                    long ms = 0;
                    if (PX_get_data_long(px.doc, at, len, &ms) > 0) v = QTime(0, 0).addMSecs(int(ms));
                    break;
                }
                case pxfTimestamp: {
                    double t = 0;
                    if (PX_get_data_double(px.doc, at, len, &t) > 0) {
                        const qint64 ms = qint64(t);
                        v = QDateTime(dateOf(long(ms / 86400000)), QTime(0, 0)).addMSecs(ms % 86400000);
                    }
                    break;
                }
                case pxfBCD: {
                    char *s = nullptr;
                    if (PX_get_data_bcd(px.doc, reinterpret_cast<unsigned char *>(at), fields[i].px_fdc, &s) > 0 && s) {
                        v = QString::fromLatin1(s).toDouble();
                        px.doc->free(px.doc, s);
                    }
                    break;
                }
                case pxfBytes: {
                    char *s = nullptr;
                    if (PX_get_data_bytes(px.doc, at, len, &s) > 0 && s) {
                        v = QByteArray(s, len);
                        px.doc->free(px.doc, s);
                    }
                    break;
                }
                default: break;
                }
                row << v;
            }
            rows.push_back(std::move(row));
        }
    }

    void Write(const QString &path, const TFieldDefs &defs, const TBdeRows &rows) override
    {
        PxDoc px;
        newDoc(px);
        const int count = defs.Count();
        std::vector<pxfield_t> fields(static_cast<size_t>(count));
        std::vector<QByteArray> names(static_cast<size_t>(count));
        int recordSize = 0;
        for (int i = 0; i < count; ++i) {
            const TFieldDef &d = defs[i];
            names[size_t(i)] = d.Name.toLatin1();
            pxfield_t &f = fields[size_t(i)];
            // pxlib frees the names with the document: they are its own copies.
            f.px_fname = PX_strdup(px.doc, names[size_t(i)].constData());
            f.px_fdc = 0;
            switch (d.DataType) {
            case ftString: f.px_ftype = pxfAlpha; f.px_flen = std::clamp(d.Size, 1, 255); break;
            case ftDate: f.px_ftype = pxfDate; f.px_flen = 4; break;
            case ftSmallint: f.px_ftype = pxfShort; f.px_flen = 2; break;
            case ftAutoInc: f.px_ftype = pxfAutoInc; f.px_flen = 4; break;
            case ftInteger: f.px_ftype = pxfLong; f.px_flen = 4; break;
            case ftCurrency: f.px_ftype = pxfCurrency; f.px_flen = 8; break;
            case ftBoolean: f.px_ftype = pxfLogical; f.px_flen = 1; break;
            case ftTime: f.px_ftype = pxfTime; f.px_flen = 4; break;
            case ftDateTime: f.px_ftype = pxfTimestamp; f.px_flen = 8; break;
            case ftBytes: f.px_ftype = pxfBytes; f.px_flen = std::clamp(d.Size, 1, 255); break;
            default: f.px_ftype = pxfNumber; f.px_flen = 8; break;
            }
            recordSize += f.px_flen;
        }
        // pxlib takes the field array as its own and frees it with the document.
        auto *owned = static_cast<pxfield_t *>(px.doc->malloc(px.doc, sizeof(pxfield_t) * size_t(count), "fields"));
        std::memcpy(owned, fields.data(), sizeof(pxfield_t) * size_t(count));
        if (PX_create_file(px.doc, owned, count, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0)
            throw EDatabaseError(QStringLiteral("Cannot write %1: %2").arg(path, px.error));
        px.opened = true;
        if (PX_has_recode_support() > 0) PX_set_inputencoding(px.doc, "UTF-8");
        std::vector<char> data(static_cast<size_t>(recordSize));
        for (const QVariantList &row : rows) {
            std::fill(data.begin(), data.end(), 0);
            char *at = data.data();
            for (int i = 0; i < count; ++i) {
                const pxfield_t &f = owned[i];
                const QVariant v = i < row.size() ? row[i] : QVariant();
                if (v.isValid() && !v.isNull()) {
                    switch (f.px_ftype) {
                    case pxfAlpha: {
                        QByteArray s = v.toString().toUtf8();
                        PX_put_data_alpha(px.doc, at, f.px_flen, s.data());
                        break;
                    }
                    case pxfDate: {
                        const QDate d = v.toDate();
                        PX_put_data_long(px.doc, at, f.px_flen, int(PX_GregorianToSdn(d.year(), d.month(), d.day()) - sdnOffset));
                        break;
                    }
                    case pxfShort: PX_put_data_short(px.doc, at, f.px_flen, short(v.toInt())); break;
                    case pxfLong:
                    case pxfAutoInc: PX_put_data_long(px.doc, at, f.px_flen, v.toInt()); break;
                    case pxfLogical: PX_put_data_byte(px.doc, at, f.px_flen, v.toBool() ? 1 : 0); break;
                    case pxfTime: PX_put_data_long(px.doc, at, f.px_flen, QTime(0, 0).msecsTo(v.toTime())); break;
                    case pxfTimestamp: {
                        const QDateTime t = v.toDateTime();
                        const QDate d = t.date();
                        const double ms = double(PX_GregorianToSdn(d.year(), d.month(), d.day()) - sdnOffset) * 86400000.0 +
                                          QTime(0, 0).msecsTo(t.time());
                        PX_put_data_double(px.doc, at, f.px_flen, ms);
                        break;
                    }
                    case pxfBytes: {
                        QByteArray b = v.toByteArray().leftJustified(f.px_flen, '\0', true);
                        PX_put_data_bytes(px.doc, at, f.px_flen, b.data());
                        break;
                    }
                    default: PX_put_data_double(px.doc, at, f.px_flen, v.toDouble()); break;
                    }
                }
                at += f.px_flen;
            }
            if (PX_put_record(px.doc, data.data()) < 0)
                throw EDatabaseError(QStringLiteral("Cannot write %1: %2").arg(path, px.error));
        }
    }
};

} // namespace

std::unique_ptr<TBdeTableFormat> NewParadoxFormat() { return std::make_unique<ParadoxFormat>(); }
