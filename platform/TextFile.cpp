#include "TextFile.h"

#include <QStringDecoder>
#include <cstring>
#include <vector>

#include "AtomicFile.h"

namespace {

[[noreturn]] void cannotOpen(const QString &path, const QFile &file)
{
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
}

[[noreturn]] void cannotRead(const QString &path, const QFile &file)
{
    throw EFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
}

} // namespace

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) cannotOpen(path, file);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) cannotRead(path, file);
    return bytes;
}

TextFilePieces::TextFilePieces(const QString &path) : m_path(path), m_file(path)
{
    // Unbuffered: the pieces go straight into the reader's own buffer.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) cannotOpen(m_path, m_file);
    m_size = m_file.size();
}

TextFilePieces::Encoding TextFilePieces::encoding()
{
    char bytes[3];
    const qint64 got = m_file.read(bytes, 3);
    if (got < 0) fail();
    rewind();
    const QByteArrayView head(bytes, got);
    if (head.startsWith("\xEF\xBB\xBF")) return Encoding::Utf8Signature;
    if (head.startsWith("\xFF\xFE")) return Encoding::Utf16LE;
    if (head.startsWith("\xFE\xFF")) return Encoding::Utf16BE;
    return Encoding::Utf8OrWindows1252;
}

void TextFilePieces::rewind()
{
    if (!m_file.seek(0)) fail();
}

qsizetype TextFilePieces::read(char *out, qsizetype max)
{
    const qint64 got = m_file.read(out, max);
    if (got < 0) fail();
    if (got > 0 && m_seen) m_seen(QByteArrayView(out, got));
    return qsizetype(got);
}

void TextFilePieces::fail() { cannotRead(m_path, m_file); }

namespace {

// The index of the first byte from start that is above 127; size when none.
qsizetype firstNonAscii(QByteArrayView bytes, qsizetype start)
{
    const char *p = bytes.data() + start;
    const char *end = bytes.data() + bytes.size();
    for (quint64 word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (p < end && uchar(*p) < 0x80) ++p;
    return p - bytes.data();
}

} // namespace

bool isUtf8TextFile(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return false;
    // Checked by the same decoder as decodeTextFile, piece by piece into a
    // small buffer. Pieces end before an ASCII byte, which no valid sequence
    // spans, so each piece is checked on its own.
    constexpr qsizetype kPiece = 1 << 16;
    std::vector<QChar> buffer;
    for (qsizetype start = 0, n = bytes.size(); start < n;) {
        // ASCII is UTF-8 as it stands, and the program writes connection
        // files in ASCII: only what follows a byte above 127 is decoded.
        start = firstNonAscii(bytes, start);
        if (start == n) break;
        qsizetype end = qMin(n, start + kPiece);
        while (end < n && uchar(bytes.at(end)) >= 0x80) ++end;
        if (qsizetype(buffer.size()) < end - start) buffer.resize(end - start);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        utf8.appendToBuffer(buffer.data(), bytes.sliced(start, end - start));
        if (utf8.hasError()) return false;
        start = end;
    }
    return true;
}

void decodeWindows1252(QByteArrayView bytes, char16_t *out)
{
    // Latin-1 but for 0x80..0x9F.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const uchar b = in[i];
        out[i] = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : char16_t(b);
    }
}
