#pragma once
// What the grid's menu and the data tabs do with a dataset, apart from any
// widget: summing a column, which columns can be summed, which editor a
// field opens in.

#include <optional>

#include "VandrelDbExplorerClasses.h"
#include "dataset/DataSet.h"

// Disables the dataset's controls for its lifetime, so views are told once
// at the end instead of once per row read.
class TControlsDisabler {
public:
    explicit TControlsDisabler(TDataSet *dataSet) : m_dataSet(dataSet) { m_dataSet->DisableControls(); }
    ~TControlsDisabler() { m_dataSet->EnableControls(); }
    TControlsDisabler(const TControlsDisabler &) = delete;
    TControlsDisabler &operator=(const TControlsDisabler &) = delete;

private:
    TDataSet *m_dataSet;
};

// Reads every record of a dataset that fetches as it goes.
void FetchAllRows(TDataSet *dataSet);

// "Sum" is offered for these field types: the integer, floating-point and
// currency types and ftBCD (not ftAutoInc, not ftFMTBcd).
bool SumEnabledFor(TFieldType type);

// The total of a field over all rows of its dataset as floating-point
// numbers, nulls counting as 0. A pending edit is posted first, as moving
// through the rows would; the current row stays where it is.
double SumField(TField *field);

// The editor kind a field gets the first time it is opened for editing:
// pictures for ftBlob and ftGraphic; for ftMemo and ftWideMemo by the start
// of the text (exact letter case): "<html>" HTML, "<?xml" XML, "{\rtf" rich
// text, else plain text. Other types get none (they are edited in the grid).
std::optional<TEditType> DefaultEditType(TFieldType Type, const QString &Text);
