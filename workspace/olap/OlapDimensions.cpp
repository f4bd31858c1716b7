/*
 * Field-type classes for the wizard, item lookup, and the conversion of a TOlapFile into a cube
 * spec that BuildCubeFile hands to the cube builder before saving the result. CubeSpecOf reads the
 * definition's dataset, so its caller checks that first, as BuildCubeFile does; progress goes to
 * an optional callback with the definition as sender.
 */
#include "olap/OlapDimensions.h"

#include "UiServices.h"
#include "dataset/DataSet.h"
#include "olap/CubeFile.h"
#include "qvMsgBox.h"

bool IsDateTimeType(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

bool CanBeFactField(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// An integer type passes both this and CanBeFactField, so such a field may be a fact or a
// dimension; ftFloat passes only the fact check.
bool CanBeDimensionField(TFieldType type) { return type != ftFloat && type != ftCurrency && type != ftBCD; }

void TDimension::Assign(TPersistent *Source)
{
    if (auto *other = qobject_cast<TDimension *>(Source)) {
        FFieldName = other->FFieldName;
        return;
    }
    TCollectionItem::Assign(Source);
}

TDimensions::TDimensions(TOlapFile *File) : TOwnedCollection<TDimension>(File), FFile(File) {}

TDimension *TDimensions::FindDimension(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FieldName().compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

TOlapFile::TOlapFile(TComponent *AOwner)
    : TComponent(AOwner), FOuterDimensions(new TDimensions(this)), FHorizontalDimensions(new TDimensions(this)),
      FVerticalDimensions(new TDimensions(this)), FFacts(new TDimensions(this))
{
}

TCubeSpec CubeSpecOf(const TOlapFile &Definition)
{
    TDataSet *dataSet = Definition.Dataset();
    TCubeSpec spec;
    auto dims = [&](const TDimensions *items, TDimGroup group) {
        for (int i = 0; i < items->Count(); ++i) {
            // The result is unused; the lookup checks that the field exists before it enters the
            // spec.
            dataSet->FieldByName(items->Items(i)->FieldName());
            spec.Dimensions << TCubeFieldSpec{items->Items(i)->FieldName(), group};
        }
    };
    // Call order makes spec.Dimensions columns, then rows, then pages; date facts come after all
    // three.
    dims(Definition.HorizontalDimensions(), dgCol);
    dims(Definition.VerticalDimensions(), dgRow);
    dims(Definition.OuterDimensions(), dgPage);
    const TDimensions *facts = Definition.Facts();
    for (int i = 0; i < facts->Count(); ++i) {
        const QString name = facts->Items(i)->FieldName();
        if (IsDateTimeType(dataSet->FieldByName(name)->DataType())) spec.Dimensions << TCubeFieldSpec{name, dgNone};
        else spec.Facts << name;
    }
    return spec;
}

int BuildCubeFile(TOlapFile *Definition, const TReadFactTableEvent &Progress)
{
    CursorGuard busy;
    int result = 0;
    try {
        TDataSet *dataSet = Definition->Dataset();
        if (!dataSet) {
            ShowError(QStringLiteral("Dataset is not active."));
            return 3;
        }
        // Declared after the dataset check, so the status text goes back to Ready after success or
        // a thrown error, but not after the early return of 3.
        struct Ready {
            ~Ready() { UiServices::status().setStatusText(0, QStringLiteral(" Ready")); }
        } ready;
        const TCube cube = BuildCube(*dataSet, CubeSpecOf(*Definition), [&](qint64 rows) {
            if (Progress) Progress(Definition, rows);
        });
        SaveCubeToFile(cube, Definition->DestinationFile());
    } catch (const std::exception &e) {
        // Any std::exception from the spec, the build or the save ends up here as code 2.
        result = 2;
        ShowError(exceptionMessage(e));
    }
    return result;
}
