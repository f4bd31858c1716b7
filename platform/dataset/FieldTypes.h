#pragma once
// Field types of the dataset layer: the platform's numbering, which stored
// files keep, and how values of each type are held.

#include <QMetaType>
#include <QString>

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include "Persistent.h"
#include "Variant.h"

VDX_EXCEPTION_CLASS(EDatabaseError, Exception)

// The platform's field type numbering. Connection files and generic SQL
// store these numbers: never reorder.
enum TFieldType {
    ftUnknown,         //  0
    ftString,          //  1
    ftSmallint,        //  2
    ftInteger,         //  3
    ftWord,            //  4
    ftBoolean,         //  5
    ftFloat,           //  6
    ftCurrency,        //  7
    ftBCD,             //  8
    ftDate,            //  9
    ftTime,            // 10
    ftDateTime,        // 11
    ftBytes,           // 12
    ftVarBytes,        // 13
    ftAutoInc,         // 14
    ftBlob,            // 15
    ftMemo,            // 16
    ftGraphic,         // 17
    ftFmtMemo,         // 18
    ftParadoxOle,      // 19
    ftDBaseOle,        // 20
    ftTypedBinary,     // 21
    ftCursor,          // 22
    ftFixedChar,       // 23
    ftWideString,      // 24
    ftLargeint,        // 25
    ftADT,             // 26
    ftArray,           // 27
    ftReference,       // 28
    ftDataSet,         // 29
    ftOraBlob,         // 30
    ftOraClob,         // 31
    ftVariant,         // 32
    ftInterface,       // 33
    ftIDispatch,       // 34
    ftGuid,            // 35
    ftTimeStamp,       // 36
    ftFMTBcd,          // 37
    ftFixedWideChar,   // 38
    ftWideMemo,        // 39
    ftOraTimeStamp,    // 40
    ftOraInterval,     // 41
    ftLongWord,        // 42
    ftShortint,        // 43
    ftByte,            // 44
    ftExtended,        // 45
    ftConnection,      // 46
    ftParams,          // 47
    ftStream,          // 48
    ftTimeStampOffset, // 49
    ftObject,          // 50
    ftSingle,          // 51
};

// "ftString" for ftString and so on; "ftUnknown" for numbers outside the list.
QString FieldTypeName(TFieldType type);

// How values of a field type are held (the QVariant type Value() answers):
//   QString     ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftMemo,
//               ftWideMemo, ftFmtMemo, ftOraClob, ftGuid, and ftFMTBcd (exact
//               decimal text, so no digit is lost)
//   int         ftSmallint, ftInteger, ftWord, ftAutoInc, ftShortint, ftByte
//   qint64      ftLargeint, ftLongWord
//   bool        ftBoolean
//   double      ftFloat, ftCurrency, ftExtended, ftSingle
//   Currency    ftBCD (four decimals, exact)
//   QDate       ftDate
//   QTime       ftTime
//   QDateTime   ftDateTime, ftTimeStamp, ftOraTimeStamp, ftTimeStampOffset
//   QByteArray  ftBytes, ftVarBytes, ftBlob, ftGraphic, ftTypedBinary,
//               ftParadoxOle, ftDBaseOle, ftOraBlob
//   any         every other type (held as given)
QMetaType FieldStorageType(TFieldType type);
bool IsTextFieldType(TFieldType type);    // held as QString (ftFMTBcd excluded)
bool IsBlobFieldType(TFieldType type);    // ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftTypedBinary, ... ftWideMemo
bool IsNumericFieldType(TFieldType type); // integers, floats, ftCurrency, ftBCD, ftFMTBcd


// The field type whose storage holds values like this one (ftUnknown for
// Empty and Null).
TFieldType FieldTypeOfValue(const QVariant &value);

// Conversions shared by fields and parameters. Empty and Null give an invalid
// QVariant from ConvertFieldValue and the type's zero from the readers. What
// cannot be converted, or does not fit the type's range, raises EConvertError
// whose message quotes the value and, when `name` is given, names the field
// or parameter.
QVariant ConvertFieldValue(const QVariant &value, TFieldType type, const QString &name = QString());
// As ConvertFieldValue, but a number with a fraction given to an integer
// type is refused as not a valid integer, not rounded to the nearest one.
QVariant ConvertFieldValueExactly(const QVariant &value, TFieldType type, const QString &name = QString());
QString VariantAsString(const QVariant &value);
qint64 VariantAsLargeInt(const QVariant &value, const QString &name = QString());
qint32 VariantAsInteger(const QVariant &value, const QString &name = QString());
double VariantAsFloat(const QVariant &value, const QString &name = QString());
Currency VariantAsCurrency(const QVariant &value, const QString &name = QString());
bool VariantAsBoolean(const QVariant &value, const QString &name = QString());
// A time alone lies on 1899-12-30, the platform's day zero.
QDateTime VariantAsDateTime(const QVariant &value, const QString &name = QString());
QByteArray VariantAsBytes(const QVariant &value);
