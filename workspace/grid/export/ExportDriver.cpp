/*
 * Runs an export. Column lists come from the grid or the dataset, ExportRows walks the rows
 * through one reused DriverRow into a writer, and TExportOutput buffers what the text writers
 * emit. A writer that needs text widths gets a first pass measuring every row before Begin; the
 * second pass hands the rows to Row. ExportToFile wraps this in WriteExportFile, which discards
 * the file on any exception.
 */
#include "grid/export/ExportDriver.h"

#include <QSaveFile>
#include <vector>

#include "AtomicFile.h"
#include "dataset/DataSet.h"
#include "grid/DBGridEh.h"

namespace {

// The number of records requested per FetchMore when the export reaches the end of what has been
// fetched.
constexpr int FetchChunk = 4096;
constexpr qint64 ProgressEvery = 8192;

// Values are read when a writer asks for them: a writer of texts takes them
// from the record store as they lie there, without a QVariant per value.
class DriverRow final : public TExportRow {
public:
    DriverRow(const TDataSet &dataSet, const QList<TExportColumn> &columns)
        : m_dataSet(dataSet), m_columns(columns), m_cells(size_t(columns.size()))
    {
    }
    // Marks every cell unloaded so Value reads the new row on first use; the cells' storage is
    // reused from row to row.
    void Load(int row)
    {
        m_row = row;
        for (Cell &cell : m_cells) cell.loaded = false;
    }
    qint64 Number() const override { return m_row; }
    // Each value is read from the dataset at most once per row and cached in the mutable cell,
    // even though the method is const.
    const QVariant &Value(int column) const override
    {
        Cell &cell = m_cells[size_t(column)];
        if (!cell.loaded) {
            cell.value = m_dataSet.ValueAt(m_row, m_columns[column].FieldIndex);
            cell.loaded = true;
        }
        return cell.value;
    }
    QString Text(int column) const override
    {
        QByteArrayView text;
        // Falls back to formatting the value when the store gives no text.
        if (stored(column, text)) return QString::fromUtf8(text);
        return m_columns[column].Field->FormatValue(Value(column));
    }
    // The view points into the store, this cell's number buffer or its text; the latter two are
    // overwritten when this column is formatted again.
    QByteArrayView Utf8(int column) const override
    {
        QByteArrayView text;
        if (stored(column, text)) return text;
        Cell &cell = m_cells[size_t(column)];
        cell.text = m_columns[column].Field->FormatValue(Value(column)).toUtf8();
        return cell.text;
    }

private:
    struct Cell {
        QVariant value;
        bool loaded = false;
        QByteArray text;
        // Scratch room where FormatStored may write a number's text; Utf8 can return a view of it.
        char number[TField::StoredTextRoom];
    };
    // The display text straight from the store, where it gives it.
    bool stored(int column, QByteArrayView &text) const
    {
        const TExportColumn &c = m_columns[column];
        return c.Field->FormatStored(m_dataSet.StoredValueAt(m_row, c.FieldIndex), m_cells[size_t(column)].number, text);
    }

    const TDataSet &m_dataSet;
    const QList<TExportColumn> &m_columns;
    mutable std::vector<Cell> m_cells;
    int m_row = -1;
};

// Makes row available, fetching more records when the dataset has them.
bool haveRow(TDataSet &dataSet, int row)
{
    // Fetches until the row exists. It stops when the dataset cannot fetch more or a fetch adds no
    // records, and that also ends both export loops.
    while (row >= dataSet.FetchedRecordCount()) {
        if (!dataSet.CanFetchMore()) return false;
        const int before = dataSet.FetchedRecordCount();
        dataSet.FetchMore(FetchChunk);
        if (dataSet.FetchedRecordCount() == before) return false;
    }
    return true;
}

TExportColumn columnOf(TField *field, const QString &title, int width)
{
    TExportColumn column;
    column.Title = title;
    column.Field = field;
    column.FieldIndex = field->Index();
    column.DataType = field->DataType();
    column.PixelWidth = width;
    return column;
}

} // namespace

TExportRow::~TExportRow() = default;

QByteArrayView TExportRow::Utf8(int column) const
{
    // Kept in m_utf8 so the returned view outlives the temporary conversion.
    m_utf8 = Value(column).isValid() ? Text(column).toUtf8() : QByteArray();
    return m_utf8;
}

TExportWriter::~TExportWriter() = default;

void TExportOutput::Start(QIODevice &device)
{
    m_device = &device;
    // The block is allocated on the first Start only and reused by later exports through the same
    // output. It is left uninitialized, since only the first m_size bytes are ever written out.
    if (!m_block) m_block = std::make_unique_for_overwrite<char[]>(size_t(Capacity));
    m_size = 0;
}

void TExportOutput::Fill(qsizetype count, char c)
{
    // Fills in pieces, flushing whenever the block is full, so any count works.
    while (count > 0) {
        if (m_size == Capacity) Flush();
        const qsizetype n = qMin(count, Capacity - m_size);
        std::memset(m_block.get() + m_size, c, size_t(n));
        m_size += n;
        count -= n;
    }
}

// After the flush the block is empty: text up to Capacity is copied in, and anything larger goes
// to the device directly. Since Maybe flushes at BlockSize, which is half of Capacity, a row of
// under BlockSize bytes appended after Maybe never gets here.
void TExportOutput::spill(const char *text, qsizetype size)
{
    Flush();
    if (size <= Capacity) {
        std::memcpy(m_block.get(), text, size_t(size));
        m_size = size;
        return;
    }
    if (m_device->write(text, size) != size)
        throw EFileError(QStringLiteral("Cannot write the export file. %1").arg(m_device->errorString()));
}

void TExportOutput::Flush()
{
    if (m_size == 0) return;
    if (m_device->write(m_block.get(), m_size) != m_size)
        throw EFileError(QStringLiteral("Cannot write the export file. %1").arg(m_device->errorString()));
    m_size = 0;
}

QList<TExportColumn> ExportColumnsOf(const TDBGridEh &grid)
{
    QList<TExportColumn> columns;
    const TDBGridModel *model = grid.GridModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        TField *field = model->ColumnField(c);
        if (!field) continue;
        columns << columnOf(field, model->headerData(c, Qt::Horizontal).toString(), grid.ColumnWidth(c));
    }
    return columns;
}

QList<TExportColumn> ExportColumnsOf(const TDataSet &dataSet)
{
    QList<TExportColumn> columns;
    for (TField *field : dataSet.Fields())
        if (field->Visible()) columns << columnOf(field, field->DisplayLabel(), 64);
    return columns;
}

qint64 ExportRows(TDataSet &dataSet, QList<TExportColumn> columns, TExportWriter &writer, QIODevice &out,
                  const TExportProgress &progress)
{
    // columns is a copy here, so the widths filled in below reach the writer without changing the
    // caller's list.
    DriverRow row(dataSet, columns);
    if (writer.NeedsTextWidths()) {
        // A column is at least as wide as its title.
        for (TExportColumn &column : columns) column.TextWidth = int(column.Title.size());
        for (int r = 0; haveRow(dataSet, r); ++r) {
            row.Load(r);
            for (qsizetype c = 0; c < columns.size(); ++c)
                columns[c].TextWidth = qMax(columns[c].TextWidth, int(row.Text(int(c)).size()));
        }
    }
    writer.Begin(out, columns);
    qint64 written = 0;
    for (int r = 0; haveRow(dataSet, r); ++r) {
        row.Load(r);
        writer.Row(row);
        // Progress is reported every 8192 rows and once more after End with the final count, even
        // when that count was just reported.
        if (++written % ProgressEvery == 0 && progress) progress(written);
    }
    writer.End();
    if (progress) progress(written);
    return written;
}

void WriteExportFile(const QString &fileName, const std::function<void(QIODevice &)> &write)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    // Any exception from the writer, including a format limit, cancels the save so the named file
    // is left as it was, and is then passed on.
    try {
        write(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // Only commit replaces the named file; a failure here still leaves the old file in place.
    if (!file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

qint64 ExportToFile(TDataSet &dataSet, const QList<TExportColumn> &columns, TExportWriter &writer,
                    const QString &fileName, const TExportProgress &progress)
{
    qint64 rows = 0;
    WriteExportFile(fileName, [&](QIODevice &out) { rows = ExportRows(dataSet, columns, writer, out, progress); });
    return rows;
}
