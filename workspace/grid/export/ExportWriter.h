#pragma once
// The grid export: one writer per file format behind TExportWriter, one
// driver (ExportDriver.h) that walks the rows.
//
// A writer is told the columns once (Begin), then gets one row at a time
// (Row) and finishes the file (End). It writes to the QIODevice given to
// Begin and nowhere else, so a file, a buffer in a test and a pipe are all
// the same to it. Writers raise on what their format cannot hold (rows past
// the Excel limit); the driver then throws the partial file away.
//
// Texts are the grid's display texts (TField::FormatValue, the user's
// formats); formats that have types of their own (Excel) also read the
// values. Formats written in UTF-8 take the texts as bytes (TExportRow::Utf8),
// which spares a QString per value where the record store holds them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <cstring>
#include <memory>

#include "dataset/FieldTypes.h"

class QIODevice;
class TField;

struct TExportColumn {
    QString Title;          // the column's caption in the grid
    TField *Field = nullptr;
    int FieldIndex = -1;    // for TDataSet::ValueAt
    TFieldType DataType = ftUnknown;
    int PixelWidth = 64;    // the column's width in the grid
    int TextWidth = 0;      // widest text of title and values, characters; set only for writers that ask
    bool RightAligned() const { return IsNumericFieldType(DataType); }
};

// One row as the driver hands it to a writer.
class TExportRow {
public:
    virtual ~TExportRow();
    // Row number from 0.
    virtual qint64 Number() const = 0;
    // The stored value; an invalid QVariant for null.
    virtual const QVariant &Value(int column) const = 0;
    // The display text ("" for null).
    virtual QString Text(int column) const = 0;
    // The display text as UTF-8 ("" for null), valid until the next call.
    // The driver hands text straight from the record store and writes
    // numbers without a QString; the default converts Text.
    virtual QByteArrayView Utf8(int column) const;

private:
    mutable QByteArray m_utf8;
};

class TExportWriter {
public:
    virtual ~TExportWriter();
    // Writers that lay out columns by their widest text (fixed length) get
    // TextWidth filled by a first pass over the rows.
    virtual bool NeedsTextWidths() const { return false; }
    virtual void Begin(QIODevice &out, const QList<TExportColumn> &columns) = 0;
    virtual void Row(const TExportRow &row) = 0;
    virtual void End() = 0;
};

// Buffered output to a device for the writers: bytes collect in a block of
// memory and go out in large writes. Raises EFileError when the device
// refuses them.
class TExportOutput {
public:
    void Start(QIODevice &device);
    void Append(const char *text, qsizetype size)
    {
        if (size > Capacity - m_size) {
            spill(text, size);
            return;
        }
        if (size == 0) return; // text may be null then
        std::memcpy(m_block.get() + m_size, text, size_t(size));
        m_size += size;
    }
    void Append(QLatin1StringView text) { Append(text.data(), text.size()); }
    void Append(QByteArrayView bytes) { Append(bytes.data(), bytes.size()); }
    void Append(const QByteArray &bytes) { Append(bytes.constData(), bytes.size()); }
    void AppendUtf8(const QString &text) { Append(text.toUtf8()); }
    // count times the character c.
    void Fill(qsizetype count, char c);
    // Flushes once the buffer holds a block.
    void Maybe()
    {
        if (m_size >= BlockSize) Flush();
    }
    void Flush();
    static constexpr qsizetype BlockSize = 1 << 18;

private:
    static constexpr qsizetype Capacity = 2 * BlockSize;
    // Makes room for, or writes, what does not fit any more.
    void spill(const char *text, qsizetype size);

    QIODevice *m_device = nullptr;
    std::unique_ptr<char[]> m_block;
    qsizetype m_size = 0;
};
