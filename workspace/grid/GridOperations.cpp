/*
 * Dataset helpers with no widget: FetchAllRows reads in chunks of kFetchChunk until the dataset
 * has no more. SumField runs it under disabled controls before adding up one field, and the other
 * two map field types to grid choices.
 */
#include "grid/GridOperations.h"

namespace {
constexpr int kFetchChunk = 65536;
} // namespace

void FetchAllRows(TDataSet *dataSet)
{
    while (dataSet->CanFetchMore()) {
        const int before = dataSet->FetchedRecordCount();
        dataSet->FetchMore(kFetchChunk);
        // A chunk that adds no rows while more are still claimed ends the loop instead of spinning
        // forever.
        if (dataSet->FetchedRecordCount() == before && dataSet->CanFetchMore()) break;
    }
}

bool SumEnabledFor(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftLargeint: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

double SumField(TField *field)
{
    TDataSet *dataSet = field->DataSet();
    dataSet->CheckBrowseMode();
    const int fieldIndex = field->Index();
    double total = 0;
    // Controls stay disabled until the function returns or throws, so views hear of all fetched
    // rows once.
    TControlsDisabler disabled(dataSet);
    FetchAllRows(dataSet);
    const int rows = dataSet->FetchedRecordCount();
    for (int r = 0; r < rows; ++r) {
        const QVariant v = dataSet->ValueAt(r, fieldIndex);
        switch (v.typeId()) {
        case QMetaType::Int: total += v.toInt(); break;
        case QMetaType::LongLong: total += double(v.toLongLong()); break;
        case QMetaType::Double: total += v.toDouble(); break;
        default: total += VariantAsFloat(v, field->FieldName()); break;
        }
    }
    return total;
}

std::optional<TEditType> DefaultEditType(TFieldType Type, const QString &Text)
{
    switch (Type) {
    case ftBlob: case ftGraphic:
        return etPicture;
    case ftMemo: case ftWideMemo: {
        // Ten characters cover every prefix tested, the longest being six.
        const QString start = Text.left(10);
        if (start.startsWith(QLatin1String("<html>"))) return etHtml;
        if (start.startsWith(QLatin1String("<?xml"))) return etXml;
        if (start.startsWith(QLatin1String("{\\rtf"))) return etRich;
        return etMemo;
    }
    default:
        return std::nullopt;
    }
}
