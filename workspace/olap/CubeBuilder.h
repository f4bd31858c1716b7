#pragma once
// Builds a cube from a dataset in one pass over its rows. Each row finds its
// member in every dimension (a hash per dimension) and its cell (a hash over
// the member ids) and adds its fact values there; nothing else of the row is
// kept, so memory grows with members and cells, not with rows.
//
// Rows are read through TDataSet::ValueAt, so the user's current row stays
// where it is; a dataset that fetches as it goes is read to its end. A
// unidirectional dataset is read through its cursor from where it stands.
// The dataset's controls are disabled meanwhile.
//
// Facts must be numbers (or Booleans, counted as 0 and 1); a text value that
// is no number raises. Raises EDatabaseError for a field the dataset lacks.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "olap/OlapCube.h"

class TDataSet;

struct TCubeFieldSpec {
    QString FieldName;
    TDimGroup Group = dgNone;
};

struct TCubeSpec {
    // Dimensions in the order they get in the cube (rows, columns, pages as
    // the caller lists them). A date, time or date-time field becomes a
    // year, quarter and month dimension.
    QList<TCubeFieldSpec> Dimensions;
    QStringList Facts;
};

// Told the number of rows read so far, every few thousand rows and at the end.
using TCubeProgress = std::function<void(qint64 rows)>;

TCube BuildCube(TDataSet &dataSet, const TCubeSpec &spec, const TCubeProgress &progress = {});
