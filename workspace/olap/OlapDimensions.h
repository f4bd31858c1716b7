#pragma once
// The cube definition the OLAP wizard writes: which fields go to the outside
// (page), horizontal (column) and vertical (row) dimensions and which are
// facts, and the cube file to build. Stored as the text form of component
// streams (GetCube / SetCube of the wizard), so names, order and enumeration
// value names below are a file format.
//
// BuildCubeFile turns a definition into a cube file; the rules that decide
// which field may go where (field-type classes) live here too, apart from
// the wizard's widgets.

#include <QFlags>
#include <QString>
#include <functional>

#include "Persistent.h"
#include "dataset/FieldTypes.h"
#include "olap/CubeBuilder.h"

class TDataSet;
class TOlapFile;

namespace OlapEnums {
Q_NAMESPACE
enum TFactOperator { foNone, foSum, foMin, foMax, foCount, foAverage, foFormula };
Q_ENUM_NS(TFactOperator)
enum TDimensionModifier { dmYear = 0x1, dmQuarter = 0x2, dmMonth = 0x4 };
Q_DECLARE_FLAGS(TDimensionModifiers, TDimensionModifier)
Q_FLAG_NS(TDimensionModifiers)
enum TAlignType { atVertical, atHorizontal };
Q_ENUM_NS(TAlignType)
enum TAccepts { acAll, acDims, acFacts };
Q_ENUM_NS(TAccepts)
} // namespace OlapEnums
Q_DECLARE_OPERATORS_FOR_FLAGS(OlapEnums::TDimensionModifiers)
using OlapEnums::TAccepts;
using OlapEnums::TAlignType;
using OlapEnums::TDimensionModifier;
using OlapEnums::TDimensionModifiers;
using OlapEnums::TFactOperator;
using enum OlapEnums::TFactOperator;
using enum OlapEnums::TDimensionModifier;
using enum OlapEnums::TAlignType;
using enum OlapEnums::TAccepts;

// Field-type classes of the dataset's fields.
bool IsDateTimeType(TFieldType type);      // date, time, date-time
bool CanBeFactField(TFieldType type);      // integers, floats, currency, BCD
bool CanBeDimensionField(TFieldType type); // all but float, currency and BCD

class TDimension : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
    Q_PROPERTY(QString Formula READ Formula WRITE SetFormula)
    Q_PROPERTY(OlapEnums::TFactOperator FactOperator READ FactOperator WRITE SetFactOperator)
    Q_PROPERTY(bool Hidden READ Hidden WRITE SetHidden)
    Q_PROPERTY(OlapEnums::TDimensionModifiers Modifiers READ Modifiers WRITE SetModifiers)
    Q_CLASSINFO("default:FactOperator", "foNone")
    Q_CLASSINFO("default:Hidden", "False")
public:
    Q_INVOKABLE explicit TDimension(TCollection *Collection = nullptr) : TCollectionItem(Collection) {}

    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value) { FFieldName = Value; }
    QString DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString &Value) { FDisplayName = Value; }
    QString Mask() const { return FMask; }
    void SetMask(const QString &Value) { FMask = Value; }
    QString Formula() const { return FFormula; }
    void SetFormula(const QString &Value) { FFormula = Value; }
    TFactOperator FactOperator() const { return FFactOperator; }
    void SetFactOperator(TFactOperator Value) { FFactOperator = Value; }
    bool Hidden() const { return FHidden; }
    void SetHidden(bool Value) { FHidden = Value; }
    TDimensionModifiers Modifiers() const { return FModifiers; }
    void SetModifiers(TDimensionModifiers Value) { FModifiers = Value; }
    // From another dimension: the field name only.
    void Assign(TPersistent *Source) override;

private:
    QString FFieldName;
    QString FDisplayName;
    QString FMask;
    QString FFormula;
    TFactOperator FFactOperator = foNone;
    bool FHidden = false;
    TDimensionModifiers FModifiers;
};

class TDimensions : public TOwnedCollection<TDimension> {
    Q_OBJECT
public:
    explicit TDimensions(TOlapFile *File = nullptr);
    TOlapFile *File() const { return FFile; }
    // The first item of that field name, ignoring letter case; nullptr when none.
    TDimension *FindDimension(const QString &Name) const;

private:
    TOlapFile *FFile;
};

class TOlapFile : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TDimensions *OuterDimensions READ OuterDimensions WRITE SetOuterDimensions)
    Q_PROPERTY(TDimensions *HorizontalDimensions READ HorizontalDimensions WRITE SetHorizontalDimensions)
    Q_PROPERTY(TDimensions *VerticalDimensions READ VerticalDimensions WRITE SetVerticalDimensions)
    Q_PROPERTY(TDimensions *Facts READ Facts WRITE SetFacts)
    Q_PROPERTY(QString DestinationFile READ DestinationFile WRITE SetDestinationFile)
public:
    Q_INVOKABLE explicit TOlapFile(TComponent *AOwner = nullptr);

    TDimensions *OuterDimensions() const { return FOuterDimensions; }
    TDimensions *HorizontalDimensions() const { return FHorizontalDimensions; }
    TDimensions *VerticalDimensions() const { return FVerticalDimensions; }
    TDimensions *Facts() const { return FFacts; }
    void SetOuterDimensions(TDimensions *Value) { FOuterDimensions->Assign(Value); }
    void SetHorizontalDimensions(TDimensions *Value) { FHorizontalDimensions->Assign(Value); }
    void SetVerticalDimensions(TDimensions *Value) { FVerticalDimensions->Assign(Value); }
    void SetFacts(TDimensions *Value) { FFacts->Assign(Value); }
    QString DestinationFile() const { return FDestinationFile; }
    void SetDestinationFile(const QString &Value) { FDestinationFile = Value; }
    // The source rows; not owned.
    TDataSet *Dataset() const { return FDataset; }
    void SetDataset(TDataSet *Value) { FDataset = Value; }

private:
    TDimensions *FOuterDimensions;
    TDimensions *FHorizontalDimensions;
    TDimensions *FVerticalDimensions;
    TDimensions *FFacts;
    QString FDestinationFile;
    TDataSet *FDataset = nullptr;
};

// What the cube engine is asked to build for a definition over its dataset:
// horizontal items as columns, vertical as rows, outer as pages, in item
// order; a date, time or date-time fact becomes a dimension of no group,
// every other fact a summary. Raises for a field the dataset lacks.
TCubeSpec CubeSpecOf(const TOlapFile &Definition);

// Told how many rows the build read so far.
using TReadFactTableEvent = std::function<void(QObject *Sender, qint64 ProcessedRecords)>;

// Builds the definition's cube from its dataset and saves it to its
// DestinationFile. 0: done; 2: an error was shown (the file, if any, is
// unchanged); 3: no dataset ("Dataset is not active." was shown).
int BuildCubeFile(TOlapFile *Definition, const TReadFactTableEvent &Progress);
