#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <cstring>
#include <vector>

#include "AtomicFile.h"

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return bytes;
}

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
