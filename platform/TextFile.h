#pragma once
// Reading text files: whole, or in pieces from their start as often as a
// reader needs, and whether bytes can be read as UTF-8 as they stand (see
// decodeTextFile in Persistent.h).

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <functional>

// The whole content of a file; raises EFileError when it cannot be read.
QByteArray readFileBytes(const QString &path);
// True when decodeTextFile reads bytes as UTF-8 and they are valid UTF-8
// (after an optional signature), so that they can be read as they stand.
bool isUtf8TextFile(QByteArrayView bytes);
// Windows-1252 bytes as UTF-16 units, one for one, into out (bytes.size()
// units); the five codes the code page leaves out stay as they are.
void decodeWindows1252(QByteArrayView bytes, char16_t *out);

// A text file open for reading in pieces; each step raises EFileError with
// the path and the system's reason, as readFileBytes does.
class TextFilePieces {
public:
    // How decodeTextFile reads the file, told by its first bytes: UTF-8 when
    // it starts with that signature, UTF-16 with one of those, and otherwise
    // UTF-8 if all its bytes are, else Windows-1252.
    enum class Encoding { Utf8Signature, Utf16LE, Utf16BE, Utf8OrWindows1252 };

    explicit TextFilePieces(const QString &path);
    Encoding encoding();
    // Back to the first byte.
    void rewind();
    // Reads the next bytes into out, at most max; 0 at the end.
    qsizetype read(char *out, qsizetype max);
    // The size of the file when it was opened.
    qint64 size() const { return m_size; }
    // Receives every piece read from now on, in order (none: empty).
    void setSeen(std::function<void(QByteArrayView)> seen) { m_seen = std::move(seen); }

private:
    [[noreturn]] void fail();
    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    std::function<void(QByteArrayView)> m_seen;
};
