// dBASE tables (.dbf) through shapelib's DBF functions. Records marked
// deleted are not shown and are left out when the table is written again.
// Memo fields (their text lives in a .dbt file) open read-only.

#include <QDate>
#include <QFile>
#include "clientlib/LibShp.h"

#include "BdeTable.h"
#include "Exceptions.h"

namespace {

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw EDatabaseError(QStringLiteral("Cannot read %1: %2").arg(path, why));
}

// The header's counts checked against the file's size before shapelib
// reads a record.
void checkHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(path, f.errorString());
    const QByteArray h = f.read(32);
    if (h.size() < 32) fail(path, QStringLiteral("the file is too short for a dBASE table."));
    const quint32 records = quint32(quint8(h[4])) | quint32(quint8(h[5])) << 8 | quint32(quint8(h[6])) << 16 |
                            quint32(quint8(h[7])) << 24;
    const int headerLength = int(quint8(h[8])) | int(quint8(h[9])) << 8;
    const int recordLength = int(quint8(h[10])) | int(quint8(h[11])) << 8;
    if (headerLength < 33 || recordLength < 1 || (headerLength - 33) % 32 != 0)
        fail(path, QStringLiteral("not a dBASE table, or a damaged one."));
    if (qint64(headerLength) + qint64(records) * recordLength > f.size())
        fail(path, QStringLiteral("the file is truncated."));
}

QString textOf(const char *s)
{
    const QByteArray bytes(s);
    const QString utf8 = QString::fromUtf8(bytes);
    // Older tables hold their code page's bytes, which are seldom valid UTF-8.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

class DbfFormat final : public TBdeTableFormat {
public:
    QString Extension() const override { return QStringLiteral(".dbf"); }

    void Read(const QString &path, TFieldDefs &defs, TBdeRows &rows, bool &readOnly) override
    {
        checkHeader(path);
        DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
        if (!h) fail(path, QStringLiteral("not a dBASE table, or a damaged one."));
        struct Close {
            DBFHandle h;
            ~Close() { DBFClose(h); }
        } close{h};
        const int count = DBFGetFieldCount(h);
        std::vector<DBFFieldType> types(size_t(std::max(count, 0)));
        std::vector<char> native(size_t(std::max(count, 0)));
        readOnly = false;
        for (int i = 0; i < count; ++i) {
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            int width = 0, decimals = 0;
            types[size_t(i)] = DBFGetFieldInfo(h, i, name, &width, &decimals);
            native[size_t(i)] = DBFGetNativeFieldType(h, i);
            TFieldType t = ftString;
            int size = 0;
            switch (native[size_t(i)]) {
            case 'N':
            case 'F': t = decimals == 0 && width < 10 ? ftInteger : decimals == 0 && width < 19 ? ftLargeint : ftFloat; break;
            case 'L': t = ftBoolean; break;
            case 'D': t = ftDate; break;
            case 'C': t = ftString; size = width; break;
            default:
                // Memo, binary and other kinds: shown as their raw text, and
                // the table cannot be written back.
                readOnly = true;
                size = width;
                break;
            }
            defs.Add(textOf(name), t, size);
        }
        const int records = DBFGetRecordCount(h);
        rows.reserve(size_t(std::max(records, 0)));
        for (int r = 0; r < records; ++r) {
            if (DBFIsRecordDeleted(h, r)) continue;
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                const char *raw = DBFReadStringAttribute(h, r, i);
                if (!raw) fail(path, QStringLiteral("record %1 cannot be read.").arg(r + 1));
                if (DBFIsAttributeNULL(h, r, i)) {
                    row << QVariant();
                    continue;
                }
                const QString s = textOf(raw).trimmed();
                switch (defs[i].DataType) {
                case ftInteger: row << s.toInt(); break;
                case ftLargeint: row << s.toLongLong(); break;
                case ftFloat: row << s.toDouble(); break;
                case ftBoolean: row << QVariant(QStringLiteral("TtYy").contains(s.left(1)) && !s.isEmpty()); break;
                case ftDate: {
                    const QDate d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
                    row << (d.isValid() ? QVariant(d) : QVariant());
                    break;
                }
                default: row << textOf(raw).trimmed(); break;
                }
            }
            rows.push_back(std::move(row));
        }
    }

    void Write(const QString &path, const TFieldDefs &defs, const TBdeRows &rows) override
    {
        DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "UTF-8");
        if (!h) throw EDatabaseError(QStringLiteral("Cannot write %1.").arg(path));
        struct Close {
            DBFHandle h;
            ~Close() { DBFClose(h); }
        } close{h};
        const int count = defs.Count();
        for (int i = 0; i < count; ++i) {
            const TFieldDef &d = defs[i];
            const QByteArray name = d.Name.left(10).toLatin1();
            int rc = -1;
            switch (d.DataType) {
            case ftInteger:
            case ftSmallint:
            case ftAutoInc: rc = DBFAddNativeFieldType(h, name.constData(), 'N', 9, 0); break;
            case ftLargeint: rc = DBFAddNativeFieldType(h, name.constData(), 'N', 18, 0); break;
            case ftFloat:
            case ftCurrency: rc = DBFAddNativeFieldType(h, name.constData(), 'N', 19, 6); break;
            case ftBoolean: rc = DBFAddNativeFieldType(h, name.constData(), 'L', 1, 0); break;
            case ftDate: rc = DBFAddNativeFieldType(h, name.constData(), 'D', 8, 0); break;
            default: rc = DBFAddNativeFieldType(h, name.constData(), 'C', std::clamp(d.Size, 1, 254), 0); break;
            }
            if (rc < 0) throw EDatabaseError(QStringLiteral("Cannot write %1: the field %2.").arg(path, d.Name));
        }
        int r = 0;
        for (const QVariantList &row : rows) {
            for (int i = 0; i < count; ++i) {
                const QVariant v = i < row.size() ? row[i] : QVariant();
                bool ok = true;
                if (!v.isValid() || v.isNull()) {
                    ok = DBFWriteNULLAttribute(h, r, i);
                } else {
                    switch (defs[i].DataType) {
                    case ftInteger:
                    case ftSmallint:
                    case ftAutoInc: ok = DBFWriteIntegerAttribute(h, r, i, v.toInt()); break;
                    case ftLargeint:
                        ok = DBFWriteStringAttribute(h, r, i, QByteArray::number(v.toLongLong()).constData());
                        break;
                    case ftFloat:
                    case ftCurrency: ok = DBFWriteDoubleAttribute(h, r, i, v.toDouble()); break;
                    case ftBoolean: ok = DBFWriteLogicalAttribute(h, r, i, v.toBool() ? 'T' : 'F'); break;
                    case ftDate: {
                        // shapelib writes a date field's text as a number:
                        // the eight digits go in as they stand.
                        QByteArray digits = v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                        ok = digits.size() == 8 && DBFWriteAttributeDirectly(h, r, i, digits.data());
                        break;
                    }
                    default: ok = DBFWriteStringAttribute(h, r, i, v.toString().toUtf8().constData()); break;
                    }
                }
                if (!ok) throw EDatabaseError(QStringLiteral("Cannot write %1: the value of %2 in row %3 does not fit.")
                                                  .arg(path, defs[i].Name).arg(r + 1));
            }
            ++r;
        }
    }
};

} // namespace

std::unique_ptr<TBdeTableFormat> NewDbfFormat() { return std::make_unique<DbfFormat>(); }
