#pragma once
// What the text and XML kinds do alike with queries of the SQL engine:
// parameters by name, the filter (the conditions of
// TConnection::BuildSQLFromFilter and the parameters they name: "Flt" +
// field name, with "From" and "To" for a range), the look-up of Find, and
// table names in SQL.

#include <QString>

#include "VandrelDatabaseConnection.h"

class TDataSet;
class TSqlEngine;
class TSqlEngineQuery;

// A table name as it stands in the SQL of these kinds: in square brackets,
// or in double quotes when it holds a closing bracket itself.
QString BracketTableName(const QString &name);

// ADataset as a query of the engine; raises "Invalid class typecast".
TSqlEngineQuery *EngineQueryOf(TDataSet *ADataset);

// For each item of ParamList, the dataset's parameter of that name (ignoring
// case), when it has one, takes the item's value. No list, no action.
void ApplyParametersByName(TDataSet *ADataset, const TVandrelParams *ParamList);

// sql with condition added: " WHERE (condition)", or " AND (condition)"
// when the upper-cased sql holds "WHERE"; sql itself when condition is empty.
QString AddFilterCondition(const QString &sql, const QString &condition);

// Sets the parameters of query that the conditions of FilterList name. Text
// values get "*" turned into "%" when wildCards is set; a pattern gets "%"
// appended. Types and kinds without a parameter set none.
void SetFilterParams(TDataSet *query, const TFilterItems *FilterList, bool wildCards);

// Closes the query, gives it sql with the filter's conditions, sets their
// parameters and ParamList's, and opens it again.
void ApplyEngineFilter(TConnection *connection, TDataSet *ADataset, const QString &sql,
                       const TVandrelParams *ParamList, const TFilterItems *FilterList, bool wildCards);

// The value of ResultField in the first row of sql with one more line:
// "WHERE " (or "AND " when sql holds the exact text "WHERE") + KeyField +
// " = :" + KeyField; ParamList carries the key's value under KeyField.
// Null when no row matches.
QVariant EngineFind(TSqlEngine *engine, const QString &sql, const QString &KeyField, const QString &ResultField,
                    const TVandrelParams *ParamList);
