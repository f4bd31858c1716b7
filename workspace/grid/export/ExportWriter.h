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
// values.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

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

// Buffered output to a device for the writers: bytes collect in memory and
// go out in large blocks. Raises EFileError when the device refuses them.
class TExportOutput {
public:
    void Start(QIODevice &device);
    QByteArray &Buffer() { return m_buffer; }
    void Append(const char *text, qsizetype size) { m_buffer.append(text, size); }
    void Append(QLatin1StringView text) { m_buffer.append(text.data(), text.size()); }
    void Append(const QByteArray &bytes) { m_buffer.append(bytes); }
    void AppendUtf8(const QString &text) { m_buffer.append(text.toUtf8()); }
    // Flushes once the buffer holds a block.
    void Maybe()
    {
        if (m_buffer.size() >= BlockSize) Flush();
    }
    void Flush();
    static constexpr qsizetype BlockSize = 1 << 18;

private:
    QIODevice *m_device = nullptr;
    QByteArray m_buffer;
};
