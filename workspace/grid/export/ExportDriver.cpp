#include "grid/export/ExportDriver.h"

#include <QSaveFile>
#include <vector>

#include "AtomicFile.h"
#include "dataset/DataSet.h"
#include "grid/DBGridEh.h"

namespace {

constexpr int FetchChunk = 4096;
constexpr qint64 ProgressEvery = 8192;

class DriverRow final : public TExportRow {
public:
    DriverRow(const TDataSet &dataSet, const QList<TExportColumn> &columns)
        : m_dataSet(dataSet), m_columns(columns), m_values(columns.size())
    {
    }
    void Load(int row)
    {
        m_row = row;
        for (qsizetype c = 0; c < m_columns.size(); ++c) m_values[c] = m_dataSet.ValueAt(row, m_columns[c].FieldIndex);
    }
    qint64 Number() const override { return m_row; }
    const QVariant &Value(int column) const override { return m_values[column]; }
    QString Text(int column) const override { return m_columns[column].Field->FormatValue(m_values[column]); }

private:
    const TDataSet &m_dataSet;
    const QList<TExportColumn> &m_columns;
    std::vector<QVariant> m_values;
    int m_row = -1;
};

// Makes row available, fetching more records when the dataset has them.
bool haveRow(TDataSet &dataSet, int row)
{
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

TExportWriter::~TExportWriter() = default;

void TExportOutput::Start(QIODevice &device)
{
    m_device = &device;
    m_buffer.clear();
    m_buffer.reserve(BlockSize + BlockSize / 4);
}

void TExportOutput::Flush()
{
    if (m_buffer.isEmpty()) return;
    if (m_device->write(m_buffer) != m_buffer.size())
        throw EFileError(QStringLiteral("Cannot write the export file. %1").arg(m_device->errorString()));
    m_buffer.resize(0);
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
    DriverRow row(dataSet, columns);
    if (writer.NeedsTextWidths()) {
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
        if (++written % ProgressEvery == 0 && progress) progress(written);
    }
    writer.End();
    if (progress) progress(written);
    return written;
}

qint64 ExportToFile(TDataSet &dataSet, const QList<TExportColumn> &columns, TExportWriter &writer,
                    const QString &fileName, const TExportProgress &progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    qint64 rows = 0;
    try {
        rows = ExportRows(dataSet, columns, writer, file, progress);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    return rows;
}
