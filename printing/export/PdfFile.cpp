#include "export/PdfFile.h"

#include <zlib.h>

#include "AtomicFile.h"
#include "export/PdfSyntax.h"

namespace {
constexpr qsizetype kFlushSize = 1 << 20;
}

// One zlib stream reused for every PDF stream: a reset is far cheaper than
// setting the stream up again.
struct PdfFile::Deflater {
    z_stream stream{};
    bool ready = false;
    Deflater() { ready = deflateInit(&stream, Z_BEST_SPEED) == Z_OK; }
    ~Deflater()
    {
        if (ready) deflateEnd(&stream);
    }
    bool deflate(const QByteArray &data, QByteArray &out)
    {
        if (!ready || deflateReset(&stream) != Z_OK) return false;
        out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
        out.resize(qsizetype(stream.total_out));
        return true;
    }
};

PdfFile::PdfFile(QIODevice *device, QString fileName)
    : m_device(device), m_fileName(std::move(fileName)), m_deflater(std::make_unique<Deflater>())
{
    // The binary comment tells transfer programs the file is not text.
    append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfFile::~PdfFile() = default;

int PdfFile::allocate()
{
    m_offsets.push_back(-1);
    return int(m_offsets.size());
}

void PdfFile::append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushSize) flush();
}

void PdfFile::flush()
{
    if (m_buffer.isEmpty()) return;
    if (m_device->write(m_buffer) != m_buffer.size())
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(m_fileName, m_device->errorString()));
    m_flushed += m_buffer.size();
    m_buffer.clear();
}

void PdfFile::beginObject(int id)
{
    m_offsets[size_t(id - 1)] = m_flushed + m_buffer.size();
    QByteArray head;
    pdf::appendInt(head, id);
    head.append("0 obj\n");
    append(head);
}

void PdfFile::writeObject(int id, const QByteArray &body)
{
    beginObject(id);
    append(body);
    append("\nendobj\n");
}

void PdfFile::writeStream(int id, const QByteArray &dictionary, const QByteArray &data, bool compress)
{
    QByteArray deflated;
    const bool deflatedOk = compress && m_deflater->deflate(data, deflated);
    const QByteArray &payload = deflatedOk ? deflated : data;
    QByteArray head("<<");
    head.append(dictionary);
    head.append(" /Length ");
    pdf::appendInt(head, payload.size());
    if (deflatedOk) head.append("/Filter /FlateDecode ");
    head.append(">>\nstream\n");
    beginObject(id);
    append(head);
    append(payload);
    append("\nendstream\nendobj\n");
}

void PdfFile::finish(int catalog, int info)
{
    const qint64 xref = m_flushed + m_buffer.size();
    QByteArray table("xref\n0 ");
    pdf::appendInt(table, qint64(m_offsets.size()) + 1);
    table.append("\n0000000000 65535 f \n");
    for (qint64 offset : m_offsets) {
        if (offset < 0) throw EFileError(QStringLiteral("Cannot write %1: an object was left out").arg(m_fileName));
        table.append(QByteArray::number(offset).rightJustified(10, '0'));
        table.append(" 00000 n \n");
    }
    table.append("trailer\n<< /Size ");
    pdf::appendInt(table, qint64(m_offsets.size()) + 1);
    table.append("/Root ");
    pdf::appendInt(table, catalog);
    table.append("0 R /Info ");
    pdf::appendInt(table, info);
    table.append("0 R >>\nstartxref\n");
    table.append(QByteArray::number(xref));
    table.append("\n%%EOF\n");
    append(table);
    flush();
}
