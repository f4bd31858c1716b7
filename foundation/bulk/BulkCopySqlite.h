#pragma once
// SQLite to SQLite: an import that appends every row of a query on one
// SQLite file to a table of another (or the same) runs as one
// INSERT ... SELECT inside SQLite, when that writes exactly what the import
// loop would write row by row. A value is taken only when its storage class
// is the one both its source field and its destination field hold (an
// INTEGER field's value must be an integer that fits it, a text field's
// text, ...), and a NULL becomes the column's default, as the loop leaves a
// NULL unassigned. When any row falls outside that, or the statement fails
// (a constraint), nothing is written and the loop runs instead, so every
// row gets its own error.
//
// Rows written by a unique key (SKIP, OVERWRITE) go the same way when the
// query reads a whole table into every column of the destination, as
// INSERT ... ON CONFLICT, provided no key is NULL (the loop finds such rows
// by IS NULL, which a unique key never matches).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "dataset/FieldTypes.h"

struct sqlite3;

struct TSqliteCopy {
    sqlite3 *source = nullptr;   // the source query's connection
    QString sourceSql;           // the query as sent, '?' markers
    QVariantList sourceValues;   // its marker values
    QList<TFieldType> sourceTypes; // the types of all its columns
    sqlite3 *dest = nullptr;     // the destination's connection
    QString destTable;           // as named in SQL, one part
    QStringList destNames;       // the destination columns of the first source columns, in order
    QStringList destQuoted;      // the same, as named in SQL
    QList<TFieldType> destTypes;
    QStringList keyNames;        // by key (SKIP, OVERWRITE): a unique key of the table; empty: append
    bool overwrite = false;      // by key: rows found get the values that are not NULL
    qint64 rows = 0;             // how many rows the query gives
};

// Copies the rows; answers how many were inserted, or -1 when the copy does
// not apply or did not hold and nothing was written.
qint64 sqliteInsertSelect(const TSqliteCopy &copy);
