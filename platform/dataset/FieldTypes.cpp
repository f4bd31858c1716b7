/*
 * Converts values between QVariant types and dataset field types. It maps each TFieldType to a
 * name, to the QMetaType its values are stored as, and to its kind (text, blob, numeric). Each
 * Variant* function converts a value to one target: integer, float, currency, boolean, date-time
 * or bytes. They report failures as EConvertError through convertError or checkedRange, quoting
 * the value and appending the field name when one is given. ConvertFieldValue picks a converter by
 * field type, adds range checks for the narrow integer types, and keeps sub-millisecond time
 * precision as PreciseTime; ConvertFieldValueExactly runs in front of it to refuse fractions for
 * integer fields.
 */
#include "dataset/FieldTypes.h"

#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <limits>

#include "Conversions.h"
#include "FormatSettings.h"
#include "Rounding.h"
#include "WallClock.h"

namespace {

// Indexed by TFieldType value. The static_assert below checks only the count, so the order of the
// names must follow the enum by hand; IsBlobFieldType's range test relies on that same enum order.
const char *const kTypeNames[] = {
    "ftUnknown",     "ftString",     "ftSmallint",  "ftInteger",     "ftWord",         "ftBoolean",
    "ftFloat",       "ftCurrency",   "ftBCD",       "ftDate",        "ftTime",         "ftDateTime",
    "ftBytes",       "ftVarBytes",   "ftAutoInc",   "ftBlob",        "ftMemo",         "ftGraphic",
    "ftFmtMemo",     "ftParadoxOle", "ftDBaseOle",  "ftTypedBinary", "ftCursor",       "ftFixedChar",
    "ftWideString",  "ftLargeint",   "ftADT",       "ftArray",       "ftReference",    "ftDataSet",
    "ftOraBlob",     "ftOraClob",    "ftVariant",   "ftInterface",   "ftIDispatch",    "ftGuid",
    "ftTimeStamp",   "ftFMTBcd",     "ftFixedWideChar", "ftWideMemo", "ftOraTimeStamp", "ftOraInterval",
    "ftLongWord",    "ftShortint",   "ftByte",      "ftExtended",    "ftConnection",   "ftParams",
    "ftStream",      "ftTimeStampOffset", "ftObject", "ftSingle",
};
constexpr int kTypeCount = int(sizeof(kTypeNames) / sizeof(kTypeNames[0]));
static_assert(kTypeCount == ftSingle + 1, "type names and TFieldType must match");

// Quotes a value for error messages: bytes as UTF-8, decimals by their exact text, anything else
// by toString. Text over 60 characters is cut to 57 plus "...", so at most 60 characters stand
// between the quotes.
QString quoted(const QVariant &value)
{
    QString text = value.metaType() == QMetaType::fromType<QByteArray>() ? QString::fromUtf8(value.toByteArray())
                   : varIsDecimal(value)                                 ? value.value<Decimal>().text
                                                                          : value.toString();
    if (text.size() > 60) text = text.left(57) + QStringLiteral("...");
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Gives messages such as "'abc' is not a valid integer value for 'Qty'". The " for" part is added
// only for a non-empty name, so conversions outside any field pass an empty name.
[[noreturn]] void convertError(const QVariant &value, const char *kind, const QString &name)
{
    QString message = QStringLiteral("%1 is not a valid %2 value").arg(quoted(value), QLatin1String(kind));
    if (!name.isEmpty()) message += QStringLiteral(" for '%1'").arg(name);
    throw EConvertError(message);
}

// Text, and exact decimals, which every conversion reads from their text.
bool isText(const QVariant &v)
{
    // Decimals count as text so that their exact digits, not a rounded double, are what gets
    // parsed.
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar || varIsDecimal(v);
}

QString textOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    if (varIsDecimal(v)) return v.value<Decimal>().text;
    return v.toString();
}

// A number typed by a person (the user's decimal separator) or sent by a
// driver ('.'); no thousands separators.
bool parseFloat(const QString &text, double &out)
{
    // A copy of the current settings with '.' as separator is tried first, so driver text such as
    // "12.5" parses under any user separator. Only when that fails does TryStrToFloat run with its
    // default settings.
    FormatSettings dot = FormatSettings::current();
    dot.decimalSeparator = QLatin1Char('.');
    return TryStrToFloat(text, out, dot) || TryStrToFloat(text, out);
}

// Exact decimal text "123.45" into units of 1/10000; false when it is no
// plain decimal or has more than four decimals that are not zero.
bool parseCurrencyExact(QString text, qint64 &units)
{
    text = text.trimmed();
    const QChar sep = FormatSettings::current().decimalSeparator;
    // The user's separator is swapped for '.' only when no '.' is present. Under ',' the text
    // "12,50" becomes "12.50", while "1.234,5" keeps its ',' and fails the pattern.
    if (sep != QLatin1Char('.') && !text.contains(QLatin1Char('.'))) text.replace(sep, QLatin1Char('.'));
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d+)(?:\\.(\\d*))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    QString frac = m.captured(3);
    while (frac.size() > 4 && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    if (frac.size() > 4) return false;
    // Pads to four digits: "12.5" gives frac "5000", so units = 12*10000 + 5000 = 125000.
    frac = frac.leftJustified(4, QLatin1Char('0'));
    bool ok1 = false, ok2 = false;
    const qint64 whole = m.captured(2).toLongLong(&ok1);
    const qint64 part = frac.toLongLong(&ok2);
    // Bounds whole so that whole*10000 plus a fraction of at most 9999 stays inside qint64. Digit
    // runs too long for toLongLong fail through ok1.
    if (!ok1 || !ok2 || whole > std::numeric_limits<qint64>::max() / 10000 - 1) return false;
    units = whole * 10000 + part;
    // The sign is applied last, so "-0.5" gives -5000 units.
    if (m.captured(1) == QLatin1String("-")) units = -units;
    return true;
}

bool parseDateTimeText(const QString &raw, QDateTime &out)
{
    const QString text = raw.trimmed();
    // Empty or blank text answers false, which makes every caller raise its conversion error.
    if (text.isEmpty()) return false;
    // ISO 8601 first (what the engines write), as a wall clock.
    if (ParseIsoDateTime(text, out)) return true;
    // Text that is not ISO goes to TryStrToDateTime, then to TryStrToTime, so a time alone is
    // accepted too.
    return TryStrToDateTime(text, out) || TryStrToTime(text, out);
}

// ISO text with a fraction finer than milliseconds, kept whole: a
// PreciseTime (a time of day for a time alone); invalid for any other text.
QVariant preciseFromText(const QString &text)
{
    qint64 micros = 0;
    // Only a fraction finer than a millisecond gives a PreciseTime. "12:00:00.123456" leaves 456
    // micros over a whole millisecond and is kept, while "12:00:00.123" answers invalid so the
    // caller takes the plain QTime path.
    if (ParseIsoTime(text, micros))
        return micros % 1000 ? QVariant::fromValue(PreciseTime{micros, PreciseTime::TimeOfDay}) : QVariant();
    QDateTime dt;
    if (!ParseIsoDateTime(text, dt, &micros) || micros % 1000 == 0) return QVariant();
    // A date-time with a sub-millisecond fraction becomes a wall clock or an instant, whichever
    // IsWallClock reports for the parsed QDateTime.
    return QVariant::fromValue(PreciseTime{micros, IsWallClock(dt) ? PreciseTime::WallClock : PreciseTime::Instant});
}

qint64 checkedRange(qint64 v, qint64 lo, qint64 hi, const QVariant &value, const QString &name)
{
    if (v < lo || v > hi) {
        // The message quotes the original value, not the converted number, followed by the allowed
        // bounds.
        QString message = QStringLiteral("%1 is out of range (%2 to %3)").arg(quoted(value)).arg(lo).arg(hi);
        if (!name.isEmpty()) message += QStringLiteral(" for '%1'").arg(name);
        throw EConvertError(message);
    }
    return v;
}

} // namespace

QString FieldTypeName(TFieldType type)
{
    const int i = int(type);
    // An out-of-range value answers "ftUnknown" instead of indexing past the table.
    return QLatin1String(i >= 0 && i < kTypeCount ? kTypeNames[i] : kTypeNames[0]);
}

QMetaType FieldStorageType(TFieldType type)
{
    // ftFMTBcd is stored as decimal text, ftBCD as Currency and ftCurrency as a double. Types not
    // listed give an invalid QMetaType, which makes ConvertFieldValue pass their values through
    // unchanged.
    switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo: case ftWideMemo:
    case ftFmtMemo: case ftOraClob: case ftGuid: case ftFMTBcd:
        return QMetaType::fromType<QString>();
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint: case ftByte:
        return QMetaType::fromType<int>();
    case ftLargeint: case ftLongWord:
        return QMetaType::fromType<qint64>();
    case ftBoolean:
        return QMetaType::fromType<bool>();
    case ftFloat: case ftCurrency: case ftExtended: case ftSingle:
        return QMetaType::fromType<double>();
    case ftBCD:
        return QMetaType::fromType<Currency>();
    case ftDate:
        return QMetaType::fromType<QDate>();
    case ftTime:
        return QMetaType::fromType<QTime>();
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset:
        return QMetaType::fromType<QDateTime>();
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftParadoxOle:
    case ftDBaseOle: case ftOraBlob:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType();
    }
}

bool IsTextFieldType(TFieldType type)
{
    // ftFMTBcd shares QString storage, but that storage holds decimal digits rather than character
    // data, so it is excluded.
    return type != ftFMTBcd && FieldStorageType(type) == QMetaType::fromType<QString>();
}

bool IsBlobFieldType(TFieldType type)
{
    // By enum order the range covers ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
    // ftDBaseOle and ftTypedBinary.
    return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob || type == ftWideMemo;
}

bool IsNumericFieldType(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

TFieldType FieldTypeOfValue(const QVariant &value)
{
    // Currency and Decimal are checked before the metatype switch because they are custom types
    // that its cases would not match. UInt and the long types map to ftLargeint because their
    // values can exceed int.
    if (varIsEmptyOrNull(value)) return ftUnknown;
    if (varIsCurrency(value)) return ftBCD;
    if (varIsDecimal(value)) return ftFMTBcd;
    switch (value.metaType().id()) {
    case QMetaType::QString: case QMetaType::QChar: return ftWideString;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar: return ftInteger;
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long:
    case QMetaType::ULong: return ftLargeint;
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    default: return ftVariant;
    }
}

QString VariantAsString(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    // Shown as the same time held in a store is shown.
    if (varIsPreciseTime(value)) return VarToStr(VariantAsDateTime(value));
    return VarToStr(value);
}

qint64 VariantAsLargeInt(const QVariant &value, const QString &name)
{
    if (varIsEmptyOrNull(value)) return 0;
    // The checks run in order: Currency first, then integer types. A ULongLong above LLONG_MAX
    // raises instead of wrapping to a negative number.
    if (varIsCurrency(value)) return roundHalfEven(value.value<Currency>().toDouble());
    if (varIsInteger(value)) {
        if (value.metaType().id() == QMetaType::ULongLong && value.toULongLong() > quint64(LLONG_MAX))
            convertError(value, "integer", name);
        return value.toLongLong();
    }
    if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (varIsFloat(value)) {
        const double d = value.toDouble();
        // Keeps the magnitude under qint64's limit of about 9.22e18 before rounding with
        // roundHalfEven; NaN and infinities raise.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) convertError(value, "integer", name);
        return roundHalfEven(d);
    }
    if (isText(value)) {
        bool ok = false;
        const QString text = textOf(value).trimmed();
        // Text is tried as a whole number first. "12.000" fails there, parses as 12.0 and gives
        // 12, while "12.5" is not whole and falls through to the error.
        const qint64 v = text.toLongLong(&ok);
        if (ok) return v;
        // Drivers hand decimals as text ("12.000"); whole values are integers.
        double d = 0;
        if (parseFloat(text, d) && std::floor(d) == d && std::fabs(d) < 9.2e18) return qint64(d);
    }
    convertError(value, "integer", name);
}

qint32 VariantAsInteger(const QVariant &value, const QString &name)
{
    // The range check runs after the 64-bit conversion, so "3000000000" raises "out of range
    // (-2147483648 to 2147483647)" instead of wrapping.
    return qint32(checkedRange(VariantAsLargeInt(value, name), INT_MIN, INT_MAX, value, name));
}

double VariantAsFloat(const QVariant &value, const QString &name)
{
    if (varIsEmptyOrNull(value)) return 0.0;
    if (varIsCurrency(value)) return value.value<Currency>().toDouble();
    if (varIsInteger(value) || varIsFloat(value)) return value.toDouble();
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
        // Dates and times become serial numbers through DateTimeToSerial, so they can be stored in
        // float fields.
        return DateTimeToSerial(varToDateTime(value));
    default:
        if (varIsPreciseTime(value)) return DateTimeToSerial(VariantAsDateTime(value));
        break;
    }
    if (isText(value)) {
        double d = 0;
        if (parseFloat(textOf(value), d)) return d;
    }
    convertError(value, "floating point", name);
}

Currency VariantAsCurrency(const QVariant &value, const QString &name)
{
    if (varIsEmptyOrNull(value)) return Currency{};
    if (varIsCurrency(value)) return value.value<Currency>();
    // Integers are converted exactly at 10000 units each. Text then goes through the exact decimal
    // parse, so "0.1" gives 1000 units without passing through a double.
    if (varIsInteger(value)) return Currency{VariantAsLargeInt(value, name) * 10000};
    if (isText(value)) {
        qint64 units = 0;
        if (parseCurrencyExact(textOf(value), units)) return Currency{units};
    }
    const double d = VariantAsFloat(value, name);
    // The bound keeps d*10000 inside qint64 (about 9.22e18 / 10000) before Currency::fromDouble.
    if (std::fabs(d) > 9.2e14) convertError(value, "currency", name);
    return Currency::fromDouble(d);
}

bool VariantAsBoolean(const QVariant &value, const QString &name)
{
    if (varIsEmptyOrNull(value)) return false;
    if (value.metaType().id() == QMetaType::Bool) return value.toBool();
    if (varIsInteger(value) || varIsFloat(value)) return value.toDouble() != 0.0;
    if (varIsCurrency(value)) return value.value<Currency>().value != 0;
    if (isText(value)) {
        // The words are compared after trimming and lowering. Other text is read as a number, any
        // non-zero value being true: "2" gives true and "0.0" gives false.
        const QString t = textOf(value).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes") || t == QLatin1String("y"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("no") || t == QLatin1String("n"))
            return false;
        double d = 0;
        if (parseFloat(t, d)) return d != 0.0;
    }
    convertError(value, "boolean", name);
}

QDateTime VariantAsDateTime(const QVariant &value, const QString &name)
{
    if (varIsEmptyOrNull(value)) return QDateTime();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: return value.toDateTime();
    // A date becomes a wall clock date-time. A time alone lies on zeroDate(), which is the day
    // that TField::AsDateTime documents.
    case QMetaType::QDate: return WallClock(value.toDate());
    case QMetaType::QTime: return WallClock(zeroDate(), value.toTime());
    default: break;
    }
    // A PreciseTime is turned into its plain value by PlainTimeValue and converted again.
    if (varIsPreciseTime(value)) return VariantAsDateTime(PlainTimeValue(value), name);
    // Numbers and Currency are read as serial day numbers: first converted to a double, then
    // passed to SerialToDateTime.
    if (varIsInteger(value) || varIsFloat(value) || varIsCurrency(value)) return SerialToDateTime(VariantAsFloat(value, name));
    if (isText(value)) {
        QDateTime dt;
        if (parseDateTimeText(textOf(value), dt)) return dt;
    }
    convertError(value, "date and time", name);
}

QByteArray VariantAsBytes(const QVariant &value)
{
    if (varIsEmptyOrNull(value)) return QByteArray();
    if (value.metaType().id() == QMetaType::QByteArray) return value.toByteArray();
    // Anything that is not bytes is stored as the UTF-8 of its VariantAsString text.
    return VariantAsString(value).toUtf8();
}

namespace {

// The shortest text that reads back as d: 1.1 stays "1.1", where 17
// digits would give a decimal "1.1000000000000001" that was never meant.
QString decimalText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

} // namespace

QVariant ConvertFieldValueExactly(const QVariant &value, TFieldType type, const QString &name)
{
    // For int and qint64 storage, a float or Currency with a fraction raises here, where
    // ConvertFieldValue would round it: 2.5 into ftInteger is refused. Non-finite values pass on
    // and raise inside ConvertFieldValue.
    if (FieldStorageType(type) == QMetaType::fromType<int>() || FieldStorageType(type) == QMetaType::fromType<qint64>()) {
        if (varIsFloat(value) || varIsCurrency(value)) {
            const double d = varIsCurrency(value) ? value.value<Currency>().toDouble() : value.toDouble();
            if (std::isfinite(d) && d != std::floor(d)) convertError(value, "integer", name);
        }
    }
    return ConvertFieldValue(value, type, name);
}

QVariant ConvertFieldValue(const QVariant &value, TFieldType type, const QString &name)
{
    // Empty and Null give an invalid QVariant for every type, which is how a field is set to null.
    if (varIsEmptyOrNull(value)) return QVariant();
    switch (type) {
    // Narrow integer types convert through 64 bits, are range-checked, and are stored as int.
    // ftLongWord keeps a qint64, matching its storage type.
    case ftSmallint: return int(checkedRange(VariantAsLargeInt(value, name), -32768, 32767, value, name));
    case ftWord: return int(checkedRange(VariantAsLargeInt(value, name), 0, 65535, value, name));
    case ftShortint: return int(checkedRange(VariantAsLargeInt(value, name), -128, 127, value, name));
    case ftByte: return int(checkedRange(VariantAsLargeInt(value, name), 0, 255, value, name));
    case ftInteger: case ftAutoInc: return VariantAsInteger(value, name);
    case ftLongWord: return checkedRange(VariantAsLargeInt(value, name), 0, 4294967295LL, value, name);
    case ftLargeint: return VariantAsLargeInt(value, name);
    case ftBoolean: return VariantAsBoolean(value, name);
    case ftFloat: case ftCurrency: case ftExtended: case ftSingle: return VariantAsFloat(value, name);
    case ftBCD: return QVariant::fromValue(VariantAsCurrency(value, name));
    case ftFMTBcd: {
        if (isText(value)) {
            const QString t = textOf(value).trimmed();
            static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
            // Text in plain or exponent decimal form is kept exactly as written, so "00012.50"
            // stays unchanged. Other text, such as text using the user's separator, goes through
            // parseFloat and then the shortest double text.
            if (re.match(t).hasMatch()) return t;
            double d = 0;
            if (parseFloat(t, d)) return decimalText(d);
            convertError(value, "decimal", name);
        }
        if (varIsInteger(value)) return QString::number(value.toLongLong());
        // Currency text gets '.' as its decimal separator whatever the user's setting is.
        if (varIsCurrency(value)) return CurrToStr(value.value<Currency>()).replace(
            FormatSettings::current().decimalSeparator, QLatin1Char('.'));
        return decimalText(VariantAsFloat(value, name));
    }
    case ftDate: {
        // A plain date text (what SQLite holds) needs no date-time on the
        // way, whose local-time rules cost far more than the parse.
        if (isText(value)) {
            const QString text = textOf(value).trimmed();
            // Ten characters is the length of "YYYY-MM-DD". Other text, or an invalid date, takes
            // the general date-time path below.
            if (text.size() == 10) {
                const QDate date = QDate::fromString(text, Qt::ISODate);
                if (date.isValid()) return date;
            }
        }
        if (varIsPreciseTime(value))
            return QDate::fromJulianDay(PreciseTimeForm(value.value<PreciseTime>(), QMetaType::QDate));
        const QDateTime dt = VariantAsDateTime(value, name);
        return dt.date();
    }
    case ftTime: {
        if (value.metaType().id() == QMetaType::QTime) return value.toTime();
        // Microseconds stay (TIME(6)).
        if (varIsPreciseTime(value))
            return PreciseTimeValue(PreciseTime::TimeOfDay, PreciseTimeForm(value.value<PreciseTime>(), QMetaType::QTime));
        if (isText(value)) {
            // A time with a sub-millisecond fraction is kept as a TimeOfDay PreciseTime.
            // Unparsable text raises here under the name "time".
            if (const QVariant precise = preciseFromText(textOf(value)); precise.isValid())
                return PreciseTimeValue(PreciseTime::TimeOfDay, PreciseTimeForm(precise.value<PreciseTime>(), QMetaType::QTime));
            QDateTime dt;
            if (parseDateTimeText(textOf(value), dt)) return dt.time();
            convertError(value, "time", name);
        }
        return VariantAsDateTime(value, name).time();
    }
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset: {
        // Microseconds stay (TIMESTAMP(6), DATETIME(6)); a time alone lies
        // on day zero.
        QVariant precise = varIsPreciseTime(value) ? value : isText(value) ? preciseFromText(textOf(value)) : QVariant();
        if (precise.isValid()) {
            const PreciseTime p = precise.value<PreciseTime>();
            // A wall clock or instant PreciseTime is returned unchanged. A time of day is moved
            // onto day zero as a wall clock value.
            if (p.form != PreciseTime::TimeOfDay) return precise;
            return PreciseTimeValue(PreciseTime::WallClock, PreciseTimeForm(p, QMetaType::QDateTime));
        }
        return VariantAsDateTime(value, name);
    }
    default:
        break;
    }
    // The remaining text types go through VariantAsString and byte types through VariantAsBytes.
    // Types with no storage type, such as ftVariant, keep the value unchanged.
    const QMetaType storage = FieldStorageType(type);
    if (storage == QMetaType::fromType<QString>()) return VariantAsString(value);
    if (storage == QMetaType::fromType<QByteArray>()) return VariantAsBytes(value);
    return value;
}
