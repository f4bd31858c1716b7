#pragma once
// Walks the rows of a dataset into an export writer.
//
// Rows are read through TDataSet::ValueAt, so the user's current row and any
// pending edit stay as they are; a dataset that fetches as it goes is read to
// its end on the way. ExportToFile writes through QSaveFile: the file named
// appears (or is replaced) only when every row was written, and a failure
// leaves the old file, if any, untouched.

#include <QList>
#include <QString>
#include <functional>

#include "grid/export/ExportWriter.h"

class QIODevice;
class TDBGridEh;
class TDataSet;

// Told how many rows were written so far, every few thousand rows.
using TExportProgress = std::function<void(qint64 rows)>;

// The grid's columns in grid order, with their captions and widths; columns
// whose field is missing are left out.
QList<TExportColumn> ExportColumnsOf(const TDBGridEh &grid);
// Every visible field of an open dataset, in field order.
QList<TExportColumn> ExportColumnsOf(const TDataSet &dataSet);

// Writes all rows; answers how many.
qint64 ExportRows(TDataSet &dataSet, QList<TExportColumn> columns, TExportWriter &writer, QIODevice &out,
                  const TExportProgress &progress = {});

// The same into a file, replaced only on success. Raises EFileError naming
// the file when it cannot be written.
qint64 ExportToFile(TDataSet &dataSet, const QList<TExportColumn> &columns, TExportWriter &writer,
                    const QString &fileName, const TExportProgress &progress = {});
