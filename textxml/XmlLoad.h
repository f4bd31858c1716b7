#pragma once
// Copying the records of a described XML file into a table of the SQL
// engine's database.

#include <QString>

class TSqlEngine;
class TXmlTable;

// Loads the file of table (folder + FileName) into the table of its Name in
// engine, unless a table of that name is there already. The table is
// created and filled in one transaction: a file that cannot be read, or a
// value its column cannot take, leaves no table behind.
void LoadXmlTable(TSqlEngine &engine, const QString &folder, const TXmlTable &table);

// The application id our XML database files carry, so that only our own
// file is ever deleted.
inline constexpr int XmlDatabaseApplicationId = 0x56445858;
// Whether fileName is an SQLite database carrying that id.
bool IsOwnXmlDatabase(const QString &fileName);
