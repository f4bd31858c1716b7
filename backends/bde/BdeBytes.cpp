#include "BdeBytes.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

#include "BdeTable.h"

namespace {
constexpr qint64 hugePage = qint64(2) << 20;
// Smaller files are read into the heap.
constexpr qint64 mappedFrom = 2 * hugePage;
} // namespace

TBdeBytes::~TBdeBytes()
{
    if (m_mapped) munmap(m_data, size_t(m_mapped));
    else std::free(m_data);
}

TBdeBytes::TBdeBytes(TBdeBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_mapped(std::exchange(other.m_mapped, 0))
{
}

TBdeBytes &TBdeBytes::operator=(TBdeBytes &&other) noexcept
{
    if (this != &other) {
        TBdeBytes gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void TBdeBytes::reserve(qint64 capacity)
{
    if (capacity <= m_capacity) return;
    // Growing by half again keeps a run of appended records linear.
    capacity = std::max(capacity, m_capacity + m_capacity / 2);
    char *data = nullptr;
    qint64 mapped = 0;
    if (capacity >= mappedFrom) {
        capacity = (capacity + hugePage - 1) / hugePage * hugePage;
        // Aligned to a huge page, the rest given back.
        const size_t length = size_t(capacity + hugePage);
        void *raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        char *base = static_cast<char *>(raw);
        char *aligned = reinterpret_cast<char *>((reinterpret_cast<quintptr>(base) + hugePage - 1) & ~quintptr(hugePage - 1));
        if (aligned > base) munmap(base, size_t(aligned - base));
        if (const size_t tail = size_t(base + length - (aligned + capacity))) munmap(aligned + capacity, tail);
        madvise(aligned, size_t(capacity), MADV_HUGEPAGE);
        data = aligned;
        mapped = capacity;
    } else {
        data = static_cast<char *>(std::malloc(size_t(capacity)));
        if (!data) throw std::bad_alloc();
    }
    if (m_size) std::memcpy(data, m_data, size_t(m_size));
    TBdeBytes old(std::move(*this));
    m_data = data;
    m_size = old.m_size;
    m_capacity = capacity;
    m_mapped = mapped;
}

void TBdeBytes::resize(qint64 size)
{
    reserve(size);
    if (size > m_size) std::memset(m_data + m_size, 0, size_t(size - m_size));
    m_size = size;
}

void TBdeBytes::append(QByteArrayView bytes)
{
    reserve(m_size + bytes.size());
    if (!bytes.isEmpty()) std::memcpy(m_data + m_size, bytes.data(), size_t(bytes.size()));
    m_size += bytes.size();
}

TBdeBytes TBdeBytes::readFile(const QString &path)
{
    QFile file(path);
    // Only a regular file is read: a pipe would never end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) BdeCannotRead(path, QStringLiteral("it is not a regular file."));
    if (!file.open(QIODevice::ReadOnly)) BdeCannotRead(path, file.errorString());
    TBdeBytes bytes;
    // The size may change while the file is read (another program writing
    // it): what was read is what the table is, and its checks follow.
    // One byte more than the file, so that the read finding its end needs
    // no room of its own.
    bytes.reserve(file.size() + 1);
    for (;;) {
        if (bytes.m_size == bytes.m_capacity) bytes.reserve(bytes.m_capacity + 1);
        const qint64 got = file.read(bytes.m_data + bytes.m_size, bytes.m_capacity - bytes.m_size);
        if (got < 0) BdeCannotRead(path, file.errorString());
        if (got == 0) break;
        bytes.m_size += got;
    }
    return bytes;
}

TBdeUndo::~TBdeUndo()
{
    if (m_kept) return;
    for (size_t i = m_spans.size(); i-- > 0;) {
        const auto &[at, from, length] = m_spans[i];
        std::memcpy(m_bytes.data() + at, m_old.constData() + from, size_t(length));
    }
    m_bytes.resize(m_size);
}

void TBdeUndo::write(qint64 at, QByteArrayView data)
{
    const qint64 kept = std::min<qint64>(data.size(), m_size - at);
    if (kept > 0) {
        m_spans.push_back({at, m_old.size(), kept});
        m_old.append(m_bytes.data() + at, kept);
    }
    std::memcpy(m_bytes.data() + at, data.data(), size_t(data.size()));
}
