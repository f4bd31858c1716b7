#pragma once
// Excel workbooks and Access files read into an SQLite database: each sheet
// or table becomes one table of that database, with the names the Jet
// provider gives them ("Sheet1$" for a sheet; an Access table keeps its
// name). A sheet's first row holds the column names (HDR=Yes): an empty
// name becomes "F" + its column number, a name given twice gets a number.
//
// A file that cannot be read (missing, truncated, not of its kind) raises
// EDatabaseError naming the file; nothing of it is kept.

#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

// One value of a sheet or table.
struct TOfficeCell {
    enum Kind : quint8 { Null, Integer, Real, Text, Date, DateTime } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QString text; // also the ISO text of a date or a date and time
};

struct TOfficeTable {
    QString name;
    // Column names and, for Access tables, their declared SQL types (empty:
    // told from the values).
    QStringList columns;
    QStringList types;
    std::vector<std::vector<TOfficeCell>> rows;
};

namespace OfficeFiles {

// Reads the workbook or Access file (by its extension, ignoring case:
// .xls, .xlsx, .mdb, .accdb) into db. Raises EDatabaseError naming the
// file when it cannot be read.
void load(sqlite3 *db, const QString &fileName);

// The readers, for the loader and the tests.
std::vector<TOfficeTable> readXlsx(const QString &fileName);
std::vector<TOfficeTable> readXls(const QString &fileName);
std::vector<TOfficeTable> readMdb(const QString &fileName);

// Turns the first row of a sheet into its column names.
void takeHeader(TOfficeTable &table);
// Creates the table in db and stores its rows.
void store(sqlite3 *db, const TOfficeTable &table);

// The error for a file that cannot be read: "Cannot read <file>: why".
[[noreturn]] void fail(const QString &fileName, const QString &why);

} // namespace OfficeFiles
