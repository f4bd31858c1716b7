/*
 * Maps a dataset field to the column type name that a SQL kind writes in CREATE TABLE, using that
 * kind's UniColumnTypes table. typeOf picks the entry by the field's data type and fills its "%1"
 * and "%2" with size, precision, scale or fraction digits. A null entry yields a null QString,
 * which keeps the generic name.
 */
#include "UniColumnTypes.h"

#include "dataset/DataSet.h"

namespace {
QString named(const char *type) { return type ? QString::fromLatin1(type) : QString(); }

QString withFraction(const char *type, const TField &field)
{
    // A name without "%1" is used as it is. Precision 3 gives 3 digits, while 0 or 9 gives 6.
    if (!type || !QByteArrayView(type).contains("%1")) return named(type);
    const int digits = field.Precision() >= 1 && field.Precision() <= 6 ? field.Precision() : 6;
    return QString::fromLatin1(type).arg(digits);
}
} // namespace

QString UniColumnTypes::typeOf(const TField &field) const
{
    switch (field.DataType()) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
        if (!text) return QString();
        // Unsized text, or more than the kind's character column holds.
        if (field.Size() <= 0 || field.Size() > maxTextSize) return memo ? named(memo) : QString();
        return QString::fromLatin1(text).arg(field.Size());
    case ftMemo: case ftFmtMemo: case ftWideMemo: case ftOraClob: return named(memo);
    case ftBlob: case ftBytes: case ftVarBytes: case ftGraphic: case ftTypedBinary: case ftParadoxOle:
    case ftDBaseOle: case ftOraBlob:
        return named(bytes);
    case ftBoolean: return named(boolean);
    case ftSmallint: case ftShortint: case ftByte: return named(smallInt);
    case ftInteger: case ftWord: return named(integer);
    case ftLargeint: case ftLongWord: return named(bigInt);
    case ftAutoInc: return named(autoInc);
    case ftFloat: case ftExtended: case ftSingle: return named(floating);
    case ftBCD: case ftFMTBcd: case ftCurrency: {
        if (!decimal) return QString();
        // Currency is exact to four decimals within 19 digits.
        const bool currency = field.DataType() == ftCurrency;
        int precision = currency ? 19 : field.Precision();
        if (precision <= 0) return named(decimalUnsized);
        precision = qMin(precision, maxPrecision);
        // For BCD, Size is the scale. For example, Precision 10, Size 2, maxPrecision 38 and
        // maxScale 38 give 10 and 2, while Currency with maxPrecision 18 gives 18 and 4.
        const int scale = qMin(qMin(currency ? 4 : qMax(0, field.Size()), precision), maxScale);
        return QString::fromLatin1(decimal).arg(precision).arg(scale);
    }
    case ftDate: return named(date);
    case ftTime: return withFraction(time, field);
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset: return withFraction(dateTime, field);
    case ftGuid: return named(guid);
    default: return named(other);
    }
}
