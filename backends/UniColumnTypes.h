#pragma once
// The column types a SQL kind names in a CREATE TABLE written from a
// dataset (the import wizard's new table). The generic names of
// TConnection::GetFieldSQL (NTEXT, BIT, MONEY, UNKNOWN...) are SQL Server's;
// the other servers refuse some of them, and SQLite takes any name but reads
// some back as another type. Each kind that needs to lists its own names
// here; a null entry keeps the generic name for that group of field types.

#include <QString>

class TField;

struct UniColumnTypes {
    const char *text = nullptr;  // "%1" is the size in characters
    int maxTextSize = 0;         // longer or unsized text is memo
    const char *memo = nullptr;
    const char *bytes = nullptr;
    const char *boolean = nullptr;
    const char *smallInt = nullptr; // also ftShortint, ftByte
    const char *integer = nullptr;  // also ftWord
    const char *bigInt = nullptr;   // also ftLongWord
    const char *autoInc = nullptr;
    const char *floating = nullptr;
    const char *decimal = nullptr; // "%1" precision, "%2" scale
    int maxPrecision = 0;
    int maxScale = 0;
    const char *decimalUnsized = nullptr; // a decimal of unknown precision
    const char *date = nullptr;
    // "%1", where given, is the digits of a second's fraction: the field's
    // Precision (1 to 6), or 6 where the source does not say.
    const char *time = nullptr;
    const char *dateTime = nullptr;
    const char *guid = nullptr;
    const char *other = nullptr; // field types none of the above takes

    // The column type for the field; a null QString where the generic one stays.
    QString typeOf(const TField &field) const;
};
