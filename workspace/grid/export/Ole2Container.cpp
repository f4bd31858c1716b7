/*
 * Writes a compound document holding a single stream, in one forward pass and one seek. Begin
 * reserves a zeroed sector for the header, and Write appends stream bytes and counts them. Finish
 * pads the stream, appends the directory sector, the FAT and the DIFAT, then seeks back to 0 to
 * write the header. The calls must come in that order on one device, and put raises EFileError on
 * any short write.
 */
#include "grid/export/Ole2Container.h"

#include <QIODevice>
#include <QtEndian>

#include "AtomicFile.h"

namespace {

constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
// Each FAT or DIFAT sector holds 128 four-byte sector numbers.
constexpr int EntriesPerSector = TOle2Container::SectorSize / 4;
// The header lists the first 109 FAT sectors itself; any further ones need DIFAT sectors.
constexpr int HeaderDifat = 109;
constexpr quint64 MiniStreamCutoff = 4096;

void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint64 size)
{
    QByteArray e(128, '\0');
    // Names are cut to 31 UTF-16 units so a terminating zero fits the 64-byte name field. The
    // stored length counts that zero in bytes: "Root Entry" gives (10 + 1) * 2 = 22.
    const QString cut = name.left(31);
    for (int i = 0; i < cut.size(); ++i) put16(e, i * 2, cut.at(i).unicode());
    put16(e, 64, quint16((cut.size() + 1) * 2));
    e[66] = char(type);
    e[67] = 1; // black
    put32(e, 68, NoStream);
    put32(e, 72, NoStream);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, quint32(size));
    put32(e, 124, quint32(size >> 32));
    return e;
}

QByteArray emptyEntry()
{
    QByteArray e(128, '\0');
    put32(e, 68, NoStream);
    put32(e, 72, NoStream);
    put32(e, 76, NoStream);
    return e;
}

} // namespace

void TOle2Container::Begin(QIODevice &device, const QString &streamName)
{
    m_device = &device;
    m_name = streamName;
    m_size = 0;
    put(QByteArray(SectorSize, '\0'));
}

void TOle2Container::Write(const QByteArray &bytes)
{
    put(bytes);
    m_size += quint64(bytes.size());
}

void TOle2Container::put(const QByteArray &bytes)
{
    if (m_device->write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Cannot write the export file. %1").arg(m_device->errorString()));
}

void TOle2Container::Finish()
{
    // The zeros go through Write, so they are counted: a 1000-byte stream gets 3096 zeros, and
    // m_size, and with it the directory size, becomes 4096.
    if (m_size < MiniStreamCutoff) Write(QByteArray(int(MiniStreamCutoff - m_size), '\0'));
    // The stream is then rounded up to whole sectors with put, which leaves m_size alone. 5000
    // bytes become 5120, ten sectors, and the directory goes into sector 10.
    const quint64 padded = (m_size + SectorSize - 1) / SectorSize * SectorSize;
    if (padded > m_size) put(QByteArray(int(padded - m_size), '\0'));
    const quint32 streamSectors = quint32(padded / SectorSize);
    const quint32 dirSector = streamSectors;

    // The FAT covers every sector, its own and the DIFAT's included.
    quint32 fatSectors = 0, difatSectors = 0;
    // The FAT must also map its own sectors and the DIFAT's, so the counts are iterated until they
    // stop changing; the +1 is the directory sector. With 10 stream sectors, a total of 11 needs 1
    // FAT sector, the new total of 12 still needs 1, and the loop ends.
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 needFat = (total + EntriesPerSector - 1) / EntriesPerSector;
        const quint32 needDifat =
            needFat > HeaderDifat ? (needFat - HeaderDifat + EntriesPerSector - 2) / (EntriesPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    // The root's child is entry 1, the stream, which starts at sector 0 right after the header.
    // The two empty entries fill the 512-byte directory sector with four 128-byte entries.
    QByteArray dir = directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    dir += directoryEntry(m_name, 2, NoStream, 0, m_size);
    dir += emptyEntry();
    dir += emptyEntry();
    put(dir);

    QByteArray fat(int(fatSectors) * SectorSize, '\xFF');
    // Stream sectors chain to their successor and the last one ends the chain. The directory is a
    // one-sector chain, and FAT and DIFAT sectors are marked as such. Every other entry stays all
    // 0xFF bytes, which equals FreeSect.
    for (quint32 s = 0; s < streamSectors; ++s) put32(fat, int(s) * 4, s + 1 < streamSectors ? s + 1 : EndOfChain);
    put32(fat, int(dirSector) * 4, EndOfChain);
    for (quint32 s = 0; s < fatSectors; ++s) put32(fat, int(firstFat + s) * 4, FatSect);
    for (quint32 s = 0; s < difatSectors; ++s) put32(fat, int(firstDifat + s) * 4, DifSect);
    put(fat);

    QByteArray difat(int(difatSectors) * SectorSize, '\xFF');
    // FAT sector numbers beyond the first 109 go into DIFAT sectors, 127 per sector: the 110th FAT
    // sector, k = 0, lands in slot 0 of DIFAT sector 0.
    for (quint32 i = HeaderDifat; i < fatSectors; ++i) {
        const quint32 k = i - HeaderDifat;
        const quint32 sector = k / (EntriesPerSector - 1), slot = k % (EntriesPerSector - 1);
        put32(difat, int(sector * SectorSize + slot * 4), firstFat + i);
    }
    for (quint32 s = 0; s < difatSectors; ++s)
        put32(difat, int(s * SectorSize + (EntriesPerSector - 1) * 4), s + 1 < difatSectors ? firstDifat + s + 1 : EndOfChain);
    put(difat);

    QByteArray header(SectorSize, '\0');
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    memcpy(header.data(), signature, 8);
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, fatSectors);
    put32(header, 48, dirSector);
    put32(header, 56, quint32(MiniStreamCutoff));
    put32(header, 60, EndOfChain);
    put32(header, 68, difatSectors ? firstDifat : EndOfChain);
    put32(header, 72, difatSectors);
    for (int i = 0; i < HeaderDifat; ++i)
        put32(header, 76 + i * 4, quint32(i) < fatSectors ? firstFat + quint32(i) : FreeSect);
    // The header is written last by seeking back over the sector Begin reserved; a device that
    // cannot seek raises EFileError.
    if (!m_device->seek(0))
        throw EFileError(QStringLiteral("Cannot write the export file. %1").arg(m_device->errorString()));
    put(header);
}
