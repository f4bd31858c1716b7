// SQL over a BDE folder: a dBASE table (t.dbf) or a Paradox table (t.db) of
// the same rows, each statement run as the BDE kind runs it (the folder's
// SQL engine, the file written back). bench_bde.sh runs it beside sqlite3 on
// the same rows.
//
//   bench_bde generate FOLDER ROWS   t.dbf, t.db and t.csv (for sqlite3's
//                                    .import) of ROWS rows
//   bench_bde exec FOLDER SQL        runs a statement that changes rows;
//                                    prints the rows affected
//   bench_bde query FOLDER SQL       runs a query; prints its rows, values
//                                    joined by "|"
//
// FOLDER holds one of the tables (t.dbf or t.db), which SQL names as t.

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ConnectionBDE.h"
#include "dataset/DataSet.h"

namespace {

// The rows: ID, NAME (25), QTY, PRICE (2 decimals), CODE (10), DAY, FLAG.
struct Row {
    int id;
    QByteArray name;
    int qty;
    qint64 cents;
    QByteArray code;
    QDate day;
    bool flag;
};

// Each column comes from different bits of one multiplicative hash of i, so a row depends only on
// its index and all three files hold identical rows. For example, i = 1 gives x = 2654435761, so
// NAME is "customer 761" (x % 5000) and QTY is 889 ((x >> 8) % 1000).
Row rowOf(int i)
{
    // Unsigned multiplication wraps modulo 2^32, so large i is well defined.
    quint32 x = quint32(i) * 2654435761u;
    return Row{i,
               "customer " + QByteArray::number(x % 5000),
               int((x >> 8) % 1000),
               qint64((x >> 4) % 1000000),
               "C" + QByteArray::number(100000 + (x >> 12) % 100000),
               QDate(2000, 1, 1).addDays((x >> 3) % 9000),
               (x >> 16) % 2 == 1};
}

// Writes the low 16 bits of v at b[at] and b[at + 1], low byte first.
void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
// Writes the low 32 bits of v as two little-endian halves; higher bits are dropped.
void put32(QByteArray &b, int at, qint64 v)
{
    put16(b, at, int(v & 0xFFFF));
    put16(b, at + 2, int((v >> 16) & 0xFFFF));
}

bool writeDbf(const QString &path, int rows)
{
    struct F {
        const char *name;
        char type;
        int length, decimals;
    } fields[] = {{"ID", 'N', 8, 0},   {"NAME", 'C', 25, 0}, {"QTY", 'N', 6, 0}, {"PRICE", 'N', 12, 2},
                  {"CODE", 'C', 10, 0}, {"DAY", 'D', 8, 0},   {"FLAG", 'L', 1, 0}};
    const int count = int(std::size(fields));
    // This starts at 1 for the deletion-flag byte, so with these fields each record is 1 + 8 + 25
    // + 6 + 12 + 10 + 8 + 1 = 71 bytes.
    int recordLength = 1;
    for (const F &f : fields) recordLength += f.length;
    // The header is 32 fixed bytes, then a 32-byte descriptor per field, then the 0x0D terminator
    // written below: 32 + 224 + 1 = 257 for seven fields.
    const int headerLength = 32 + 32 * count + 1;
    QByteArray header(headerLength, '\0');
    header[0] = 0x03;
    header[1] = char(124);
    header[2] = 1;
    header[3] = 1;
    put32(header, 4, rows);
    put16(header, 8, headerLength);
    put16(header, 10, recordLength);
    header[29] = 0x57; // Windows-1252
    for (int k = 0; k < count; ++k) {
        const int at = 32 + 32 * k;
        // No terminator is copied: each name is shorter than 11 bytes, and the header started
        // zero-filled.
        std::memcpy(header.data() + at, fields[k].name, std::strlen(fields[k].name));
        header[at + 11] = fields[k].type;
        header[at + 16] = char(fields[k].length);
        header[at + 17] = char(fields[k].decimals);
    }
    header[headerLength - 1] = '\x0D';
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(header);
    QByteArray out;
    for (int i = 1; i <= rows; ++i) {
        const Row r = rowOf(i);
        // The leading space marks the record as not deleted.
        QByteArray rec = " ";
        rec += QByteArray::number(r.id).rightJustified(8);
        rec += r.name.leftJustified(25);
        rec += QByteArray::number(r.qty).rightJustified(6);
        // The price is the cents as fixed-point text, for example 12345 cents becomes "123.45",
        // right-aligned in the 12-wide N field with 2 decimals.
        rec += QByteArray::number(double(r.cents) / 100, 'f', 2).rightJustified(12);
        rec += r.code.leftJustified(10);
        rec += r.day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        rec += r.flag ? 'T' : 'F';
        out += rec;
        // The buffer is flushed at about 1 MiB, so memory stays bounded for any ROWS.
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    // 0x1A follows the last record as the end-of-file marker.
    out += '\x1A';
    f.write(out);
    return true;
}

// A Paradox table of file type 2 (no key), version 7 header, blocks of 4 KB.
bool writeParadox(const QString &path, int rows)
{
    struct F {
        const char *name;
        char type;
        int length;
    } fields[] = {{"ID", 0x04, 4},   {"NAME", 0x01, 25}, {"QTY", 0x04, 4}, {"PRICE", 0x06, 8},
                  {"CODE", 0x01, 10}, {"DAY", 0x02, 4},   {"FLAG", 0x09, 1}};
    const int count = int(std::size(fields));
    // With these fields the record size is 4 + 25 + 4 + 8 + 10 + 4 + 1 = 56 bytes.
    int recordSize = 0;
    for (const F &f : fields) recordSize += f.length;
    const int blockSize = 4096;
    // Each block loses 6 bytes to its header, so (4096 - 6) / 56 = 73 records fit in a block; 100
    // rows need 2 blocks.
    const int perBlock = (blockSize - 6) / recordSize;
    const int blocks = (rows + perBlock - 1) / perBlock;
    QByteArray names = QByteArray("t.db").leftJustified(261, '\0');
    for (const F &f : fields) names += QByteArray(f.name) + '\0';
    const int fieldInfo = 0x78;
    const int headerUsed = fieldInfo + 2 * count + 4 + 4 * count + int(names.size());
    // The header size is rounded up to a multiple of 2048. With these names it uses 459 bytes, so
    // the header is 2048 bytes.
    const int headerSize = (headerUsed + 2047) / 2048 * 2048;
    QByteArray header(headerSize, '\0');
    put16(header, 0x00, recordSize);
    put16(header, 0x02, headerSize);
    header[0x04] = 2;
    header[0x05] = char(blockSize / 1024);
    put32(header, 0x06, rows);
    put16(header, 0x0A, blocks);
    put16(header, 0x0C, blocks);
    put16(header, 0x0E, blocks > 0 ? 1 : 0);
    put16(header, 0x10, blocks);
    put16(header, 0x21, count);
    header[0x39] = 0x0C;
    put16(header, 0x3A, blocks);
    put16(header, 0x58, 0x010C);
    put16(header, 0x5A, 0x010C);
    put16(header, 0x6A, 1252);
    for (int k = 0; k < count; ++k) {
        // Each field takes two bytes from offset 0x78: its type byte, then its length.
        header[fieldInfo + 2 * k] = fields[k].type;
        header[fieldInfo + 2 * k + 1] = char(fields[k].length);
    }
    // The names go after the field info and 4 + 4 * count zero bytes. They start with the table
    // name padded to 261 bytes, then each field name ends with a NUL.
    header.replace(fieldInfo + 2 * count + 4 + 4 * count, int(names.size()), names);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(header);
    // Stores the low len bytes of v most significant first.
    const auto big = [](char *at, int len, quint64 v) {
        for (int i = len - 1; i >= 0; --i, v >>= 8) at[i] = char(v & 0xFF);
    };
    QByteArray block(blockSize, '\0');
    int i = 1;
    for (int b = 0; b < blocks; ++b) {
        block.fill('\0');
        // This is the record count of this block; only the last block can be short, for example 27
        // of 100 rows.
        const int n = std::min(perBlock, rows - b * perBlock);
        // Blocks are numbered from 1. The header holds the next block's number (0 after the last),
        // the previous one's (0 for the first), and the offset of the last record in the block.
        put16(block, 0, b + 1 < blocks ? b + 2 : 0);
        put16(block, 2, b);
        put16(block, 4, (n - 1) * recordSize);
        for (int k = 0; k < n; ++k, ++i) {
            const Row r = rowOf(i);
            char *rec = block.data() + 6 + k * recordSize;
            // Integers are stored big-endian with the sign bit flipped, so 1 becomes 0x80000001
            // and unsigned byte order follows signed order.
            big(rec, 4, quint32(r.id) ^ 0x80000000U);
            // Text is not padded: the block was zero-filled, so the unused part of the field stays
            // NUL.
            std::memcpy(rec + 4, r.name.constData(), size_t(r.name.size()));
            big(rec + 29, 4, quint32(r.qty) ^ 0x80000000U);
            const double price = double(r.cents) / 100;
            quint64 bits = 0;
            std::memcpy(&bits, &price, 8);
            // The double's bits are stored the same way, big-endian with the top bit flipped;
            // every price here is non-negative.
            big(rec + 33, 8, bits ^ (quint64(1) << 63));
            std::memcpy(rec + 41, r.code.constData(), size_t(r.code.size()));
            // The date is stored as days counted from 0001-01-01, which is day 1.
            big(rec + 51, 4, quint32(QDate(1, 1, 1).daysTo(r.day) + 1) ^ 0x80000000U);
            // The logical field stores 0x81 for true and 0x80 for false.
            rec[55] = char(r.flag ? 0x81 : 0x80);
        }
        // Every block is written at its full 4096 bytes, even when it is only partly filled.
        f.write(block);
    }
    return true;
}

bool writeCsv(const QString &path, int rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray out;
    for (int i = 1; i <= rows; ++i) {
        const Row r = rowOf(i);
        // Nothing is quoted: no generated value contains a comma. The date is ISO and FLAG is 1 or
        // 0.
        out += QByteArray::number(r.id) + ',' + r.name + ',' + QByteArray::number(r.qty) + ',' +
               QByteArray::number(double(r.cents) / 100, 'f', 2) + ',' + r.code + ',' +
               r.day.toString(Qt::ISODate).toLatin1() + ',' + (r.flag ? "1" : "0") + '\n';
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_bde generate FOLDER ROWS | exec FOLDER SQL | query FOLDER SQL\n");
        return 2;
    }
    const QString mode = args.at(1);
    const QString folder = args.at(2);
    if (mode == QLatin1String("generate")) {
        // Text that is not a number gives 0 rows: each table then has only its header (and 0x1A
        // for dBASE), and the Paradox table has no blocks.
        const int rows = args.at(3).toInt();
        const QDir dir(folder);
        // && short-circuits, so the first write that fails stops the rest and the exit code is 1.
        return writeDbf(dir.filePath(QStringLiteral("t.dbf")), rows) && writeParadox(dir.filePath(QStringLiteral("t.db")), rows) &&
                       writeCsv(dir.filePath(QStringLiteral("t.csv")), rows)
                   ? 0
                   : 1;
    }
    try {
        TConnectionBDE c;
        c.SetDatabaseName(folder);
        if (mode == QLatin1String("exec")) {
            std::printf("%d\n", c.ExecuteQuery(args.at(3), nullptr));
            return 0;
        }
        if (mode == QLatin1String("query")) {
            // unique_ptr owns the returned dataset and frees it on either return or on a throw.
            std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, args.at(3), nullptr, true));
            q->Open();
            QByteArray out;
            for (; !q->Eof(); q->Next()) {
                for (int i = 0; i < q->FieldCount(); ++i) {
                    // A "|" goes before every field except the first.
                    if (i) out += '|';
                    out += q->Fields()[i]->AsString().toUtf8();
                }
                out += '\n';
            }
            // The whole result is written to stdout in one call, after the last row.
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Any mode other than the three falls through to exit code 2, the same as a usage error.
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
