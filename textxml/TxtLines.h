#pragma once
// The lines of a text table held in memory. A table file is read whole; its
// bytes stay in one block and every line is a pointer and a length into that
// block (16 bytes, no object of its own), so a 100 MB file costs little more
// than 100 MB and loads without one allocation per line. A line that is
// changed gets its own bytes. Lines are decoded to text only when asked for.
//
// That list of lines is made only when needed: after a load, lines read one
// after the other (a scan of the whole table, as SQL does) are found on the
// way, and the first other access or change makes the list.
//
// Inside, every line is the file's 8-bit text: UTF-8 for files with a UTF-8
// signature and for files without one (the system's code page on this
// platform), and UTF-16 files converted to UTF-8. Bytes that are no valid
// UTF-8 are kept as they are: they decode to the code points U+DC80 to
// U+DCFF and encode back to the same bytes, so a file in another 8-bit code
// page survives a save unchanged in every line that was not edited.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "AtomicFile.h" // EFileError

enum class TxtEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// 8-bit line text to text and back, keeping undecodable bytes (above).
QString decodeLineBytes(QByteArrayView bytes);
QByteArray encodeLineText(QStringView text);

class TxtLines {
public:
    TxtLines() = default;
    TxtLines(const TxtLines &) = delete;
    TxtLines &operator=(const TxtLines &) = delete;

    int Count() const { return m_lazy ? m_lazyCount : int(m_lines.size()); }
    QString Line(int index) const { return decodeLineBytes(LineBytes(index)); }
    QByteArrayView LineBytes(int index) const
    {
        if (m_lazy) return lazyLine(index);
        const Entry &e = m_lines.at(index);
        return QByteArrayView(e.data, e.size);
    }
    void SetLine(int index, const QString &text) { setOwn(index, encodeLineText(text)); }
    // A line's bytes as held, to put back exactly with SetLineData.
    QByteArray LineData(int index) const;
    void SetLineData(int index, const QByteArray &data) { setOwn(index, data); }
    void Append(const QString &text) { Insert(Count(), text); }
    void Insert(int index, const QString &text);
    void Delete(int index);
    void Exchange(int a, int b)
    {
        materialize();
        m_lines.swapItemsAt(a, b);
    }
    // Puts the lines into a new order: line i becomes the old line order[i].
    void Permute(const std::vector<int> &order);
    void Clear();
    void SetStrings(const QStringList &lines);
    QStringList Strings() const;

    // The lines as they are now, to put back with Restore: sharing, not
    // copying, the bytes.
    struct Snapshot;
    Snapshot Save() const;
    void Restore(const Snapshot &snapshot);
    // The line end written after every line: the first one the file read
    // had (LF, CR LF or CR), CR LF for a file without one and for lines that
    // came from no file. Clear keeps it.
    const QByteArray &LineEnd() const { return m_lineEnd; }

    // Reads a whole file. A signature at its start selects the encoding
    // (EF BB BF UTF-8, FF FE UTF-16 LE, FE FF UTF-16 BE; none: the system's
    // 8-bit code page) and is returned through encoding. Lines end at CR LF,
    // LF or CR; a line end at the very end opens no further line. Raises
    // EFileError when the file cannot be read and ETxtException when it
    // holds the character 0: it would end the table's text there, and the
    // next save would lose every later line.
    void LoadFromFile(const QString &path, TxtEncoding &encoding);
    // The file's bytes: the header line first when given, then every line,
    // each followed by the line end, in encoding with its signature.
    QByteArray SaveToBytes(const QString *header, TxtEncoding encoding) const;

private:
    // A line: its bytes, in m_block or in m_own[own] (own -1: in the block).
    // The pointers stay valid while the arrays they point into live, and a
    // snapshot keeps those alive.
    struct Entry {
        const char *data;
        qint32 size;
        qint32 own;
    };
    // Checks the lines of the block's bytes from data on (no 0, none of 2 GB)
    // and takes the first line end; the lines are then the lazy ones.
    void checkLines(const char *data, qsizetype size, const QString &path);
    static const char *lineAt(const char *p, const char *end, const char *&next);
    // Makes the list of the lazy lines.
    void materialize() const;
    QByteArrayView lazyLine(int index) const;
    void setOwn(int index, const QByteArray &bytes);
    Entry ownEntry(const QByteArray &bytes);
    QByteArray m_block;         // the bytes the block lines point into
    mutable QList<Entry> m_lines;
    // While m_lazy, the lines are the block's bytes from m_lazyStart on,
    // m_lazyCount of them, and m_lines is empty; m_cursor is the line read
    // last and where the next one starts.
    struct Cursor {
        int index = -1;
        const char *data = nullptr;
        qint32 size = 0;
        const char *next = nullptr;
    };
    mutable bool m_lazy = false;
    qsizetype m_lazyStart = 0;
    int m_lazyCount = 0;
    mutable Cursor m_cursor;
    QList<QByteArray> m_own;    // the bytes of changed and added lines
    QList<qint32> m_freeOwn;    // slots of m_own no line uses any more
    QByteArray m_lineEnd = QByteArrayLiteral("\r\n");

public:
    struct Snapshot {
        QByteArray block;
        QList<Entry> lines;
        QList<QByteArray> own;
        QList<qint32> freeOwn;
        QByteArray lineEnd;
    };
};

inline TxtLines::Snapshot TxtLines::Save() const
{
    materialize();
    return {m_block, m_lines, m_own, m_freeOwn, m_lineEnd};
}

inline void TxtLines::Restore(const Snapshot &snapshot)
{
    m_lazy = false;
    m_cursor = Cursor{};
    m_block = snapshot.block;
    m_lines = snapshot.lines;
    m_own = snapshot.own;
    m_freeOwn = snapshot.freeOwn;
    m_lineEnd = snapshot.lineEnd;
}
