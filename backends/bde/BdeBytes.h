#pragma once
// The bytes of a table file held in memory: read at once into memory taken
// in huge pages where the system gives them (on this kind of machine the
// first touch of each fresh page costs more than reading into it), and
// patched in place by the writes of the table, which undo their patches when
// the file cannot be written.

#include <QByteArray>
#include <QByteArrayView>
#include <tuple>
#include <vector>
#include <QString>

class TBdeBytes {
public:
    TBdeBytes() = default;
    ~TBdeBytes();
    TBdeBytes(TBdeBytes &&other) noexcept;
    TBdeBytes &operator=(TBdeBytes &&other) noexcept;
    TBdeBytes(const TBdeBytes &) = delete;
    TBdeBytes &operator=(const TBdeBytes &) = delete;

    // The whole of a regular file; raises EDatabaseError "Cannot read
    // <path>: <why>" when it cannot be read.
    static TBdeBytes readFile(const QString &path);

    const char *data() const { return m_data; }
    char *data() { return m_data; }
    qint64 size() const { return m_size; }
    char operator[](qint64 at) const { return m_data[at]; }
    QByteArrayView view() const { return QByteArrayView(m_data, m_size); }
    QByteArrayView view(qint64 at, qint64 length) const { return QByteArrayView(m_data + at, length); }
    // New bytes are zero.
    void resize(qint64 size);
    void append(QByteArrayView bytes);

private:
    void reserve(qint64 capacity);
    char *m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
    qint64 m_mapped = 0; // bytes mapped at m_data; 0: from the heap
};

// Changes to bytes that are taken back unless kept: each write records the
// bytes it replaces, and bytes appended since are cut again. A table's
// write patches its bytes in place, writes them, and keeps the patches only
// once the file was written.
class TBdeUndo {
public:
    explicit TBdeUndo(TBdeBytes &bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    ~TBdeUndo();
    TBdeUndo(const TBdeUndo &) = delete;
    TBdeUndo &operator=(const TBdeUndo &) = delete;
    // Writes data at `at`, which must lie within the bytes.
    void write(qint64 at, QByteArrayView data);
    void keep() { m_kept = true; }

private:
    TBdeBytes &m_bytes;
    qint64 m_size;
    bool m_kept = false;
    std::vector<std::tuple<qint64, qsizetype, qint64>> m_spans; // at, in m_old, length
    QByteArray m_old;
};
