#pragma once
// The IMPORT statement: rows of a SELECT run on another stored connection,
// copied into a table of the query tab's connection.
//
//   IMPORT source-select FROM CONNECTION name INTO table FIELDS field-list
//          [KEY FIELDS key-field-list] [MODE mode]
//
// Keywords are found in any letter case, each with a blank or a line break on
// both sides (the start and the end of the text count as blanks; the two
// words of FROM CONNECTION and KEY FIELDS are parted by exactly one), outside
// string literals, quoted names and comments. Each keyword is looked for
// after the one before it, so a source SELECT may use words such as MODE or
// FIELDS. Every clause is taken from the statement as written, so literals
// in the source SELECT and case-sensitive table and field names reach the
// databases unchanged; only the mode is compared in upper case.
//
// Errors: a missing IMPORT, FROM CONNECTION, INTO or FIELDS keyword raises
// "Can't find KEYWORD keyword."; KEY FIELDS without MODE after it raises
// "Can't find MODE keyword.".

#include <QString>
#include <functional>

#include "Exceptions.h"
#include "VandrelDatabaseConnection.h"

struct TImportStatement {
    QString SourceSelect;
    QString ConnectionName;
    QString TableName;
    QString Fields;
    QString KeyFields;
    // Upper case: SKIP, OVERWRITE or DELETE; anything else appends.
    QString Mode;
};

// All six clauses, in order; the first that fails raises its message.
TImportStatement ParseImportStatement(const QString &statement);

// The connection file of the stored connection of that name: the file named
// exactly so, else the one whose name differs only in letter case. A name
// that would lead out of the data folder raises EConnectionName.
QString ImportConnectionFile(const QString &connectionName);

// Carries out an IMPORT statement into Destination: reads the source
// connection's file (showing every reading error), opens the connection and
// the source SELECT with Params, and copies the rows with Destination's
// Import. Rows that fail go to RecordError, one message each. Answers the
// rows counted. Whatever happens, the source query and connection are freed
// and the status bar's activity panel shows " Ready" again.
int ExecuteImportStatement(const QString &Statement, const TVandrelParams *Params, TConnection &Destination,
                           const TOnImportRecordError &RecordError);
