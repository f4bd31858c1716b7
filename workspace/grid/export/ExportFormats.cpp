/*
 * Maps each export format to its file extension and save-dialog filter, and creates the writer for
 * it. Only the CSV writer takes a setting, its separator.
 */
#include "grid/export/ExportFormats.h"

#include "grid/export/ExportAsCSV.h"
#include "grid/export/ExportAsHTML.h"
#include "grid/export/ExportAsRTF.h"
#include "grid/export/ExportAsText.h"
#include "grid/export/ExportAsXLS.h"
#include "grid/export/ExportAsXML.h"

TExportFormatInfo ExportFormatInfo(TExportFormat format)
{
    switch (format) {
    case efCSV: return {QStringLiteral("csv"), QStringLiteral("CSV dafiles (*.csv)|*.csv")};
    case efText: return {QStringLiteral("txt"), QStringLiteral("TXT files (*.txt)|*.txt")};
    case efXLS: return {QStringLiteral("xls"), QStringLiteral("XLS files (*.xls)|*.xls")};
    case efRTF: return {QStringLiteral("rtf"), QStringLiteral("RTF files (*.rtf)|*.rtf")};
    case efHTML: return {QStringLiteral("htm"), QStringLiteral("HTML files (*.htm)|*.htm")};
    // efXML, and any value outside the enum, falls through to the XML entry after the switch.
    case efXML: break;
    }
    return {QStringLiteral("xml"), QStringLiteral("XML files (*.xml)|*.xml")};
}

std::unique_ptr<TExportWriter> CreateExportWriter(TExportFormat format, const QString &delimiter)
{
    switch (format) {
    case efCSV: {
        // Created as its own type first so Separator can be set before the writer is returned
        // through the base pointer.
        auto csv = std::make_unique<TExportAsCSV>();
        // The whole first character, also outside ASCII: the file is UTF-8.
        if (!delimiter.isEmpty()) csv->Separator = delimiter.at(0);
        return csv;
    }
    case efText: return std::make_unique<TExportAsText>();
    case efXLS: return std::make_unique<TExportAsXLS>();
    case efRTF: return std::make_unique<TExportAsRTF>();
    case efHTML: return std::make_unique<TExportAsHTML>();
    // As in ExportFormatInfo, XML is also the writer for any value the switch does not name.
    case efXML: break;
    }
    return std::make_unique<TExportAsXML>();
}
