#pragma once
// The six export formats of the export dialog: the writer each uses, its
// default extension and the filter of its save dialog.

#include <QString>
#include <memory>

#include "grid/export/ExportWriter.h"

enum TExportFormat { efCSV, efText, efXLS, efRTF, efHTML, efXML };

struct TExportFormatInfo {
    QString Extension; // without the dot
    QString Filter;    // "Caption|*.ext" pairs
};

TExportFormatInfo ExportFormatInfo(TExportFormat format);

// delimiter: the text of the delimiter box; its first character separates
// CSV fields, and an empty text leaves the CSV writer's own separator.
std::unique_ptr<TExportWriter> CreateExportWriter(TExportFormat format, const QString &delimiter);
