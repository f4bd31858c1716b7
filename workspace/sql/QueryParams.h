#pragma once
// The named parameters of a query run: collected from every statement of the
// run, proposed with the values of the previous run, asked for in one dialog
// (AskParameters, FParameters.h) and turned from typed text into values.
//
// A query tab keeps one TStoredParams for the life of the tab and calls, per
// run: CollectStatementParams for each statement, AskParameters when the list
// is not empty, and StoreParams after each statement that completes.

#include <QString>
#include <QVariant>

#include "VandrelDatabaseConnection.h"

class TqvRPNExpr;

// True when the list holds a parameter of exactly that name (letter case
// counts).
bool HasParam(const TVandrelParams &params, const QString &name);

// Appends the parameters of one statement whose names the list does not hold
// yet, in their order; the connection finds them in the trimmed statement.
void CollectStatementParams(TConnection &connection, const QString &statement, TVandrelParams &params);

// The value a row of the dialog starts with for a parameter's value: a
// date-time as a "date literal", a text as a 'string literal' (quotes inside
// doubled, so that it reads back as the same text), a Boolean as -1 or 0,
// anything else unchanged.
QVariant ProposedParamValue(const QVariant &value);

// A row's value as a parameter value. Null stays Null. Otherwise the value's
// text is tried as an expression of expr, then as an integer (also "$1F"), a
// floating-point number, a Boolean, a date and a time with the user's formats;
// the first that succeeds gives the value, and when none does the row's value
// is passed on unchanged. A plain number whose digits a floating-point
// number would not keep becomes an integer (within 64 bits) or its exact
// Decimal instead, so that no digit typed is lost; one it keeps (5, 0.1)
// stays floating-point.
QVariant ParamTextToValue(TqvRPNExpr &expr, const QVariant &value);

// The values of a tab's last run, by name.
class TStoredParams {
public:
    // Replaces the stored values by copies of params.
    void StoreParams(const TVandrelParams &params);
    // Gives each stored value to the parameter of params with the same name:
    // the one spelt the same way, else the first that differs only in letter
    // case.
    void RestoreStoredParams(TVandrelParams &params) const;
    const TVandrelParams &Items() const { return FStoredParams; }

private:
    TVandrelParams FStoredParams;
};
