#pragma once
// The connection list shown while no connection is open: one entry per
// connection file of the data folder, with the kind's display name, the
// connection's one-line parameters and its description, filtered by a search
// text and shown with the image of its kind.

#include <QList>
#include <QString>

struct TConnectionItem {
    QString Caption; // stays empty
    QString ConnectionName; // display name of the connection kind, such as "MySQL"
    QString Parameters;     // the connection's GetParameters text, cut as ListText cuts
    QString Description;    // the description lines joined, each line break a blank, cut as ListText cuts
};

struct TConnectionEntry {
    QString Name; // the file name without folder and extension
    TConnectionItem Item;
};

// Images of the list image list shared by the connection list and the tree.
enum TListImage {
    liDefault = 0, // also the tree's connection node
    liTable = 1,
    liTables = 2,
    liMSSQL = 3,
    liMySQL = 4,
    liPostgreSQL = 5,
    liOracle = 6,
    liInterbase = 7,
    liTxt = 8,
    liAccess = 9,
    liExcel = 10,
    liAbsolute = 11,
    liSQLite = 12,
    liImageCount = 13
};

// The image of a row by the kind's display name (compared exactly); the file
// kinds choose by the file named in the parameters.
int ConnectionImageIndex(const QString &connectionName, const QString &parameters);

// The most characters of a text the list holds for a row. A connection file
// from elsewhere may carry megabytes in its description: laying all of it
// out in a cell, and searching all of it at each key typed into the search,
// held the window for seconds (minutes for a few such files).
inline constexpr qsizetype ListTextLimit = 1000;

// text as the list holds it: up to ListTextLimit characters, then "…" when
// there was more.
QString ListText(const QString &text);
// The description lines joined, each line break a blank, as ListText cuts
// them; no more of the lines is read than that.
QString ListDescription(const QStringList &lines);

// Whether the entry is listed for the search text: an empty text lists every
// entry, else the text must occur, ignoring letter case, in the name, the
// kind, the parameters or the description.
bool ConnectionMatches(const TConnectionEntry &entry, const QString &search);
