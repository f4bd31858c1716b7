#include "TxtCodec.h"

#include "Conversions.h"
#include "FormatSettings.h"
#include "TxtConvert.h"
#include "WallClock.h"
#include "dataset/FieldTypes.h"
#include "qvDateUtils.h"
#include "qvStringUtils.h"

namespace {
bool isTextType(TTxtDataType t) { return t == tdtString || t == tdtWideString; }

// A number of the delimited layout is kept whole whatever the field's size:
// its delimiters bound it, and a number cut or refused for its width loses
// the value (a size taken from a sample of small numbers refused 10). The
// width is the number's format only in the fixed-width layout.
bool keptWhole(const TxtTableSettings &settings, TTxtDataType t)
{
    return settings.FileType == tftDelimiter && (t == tdtInteger || t == tdtFloat || t == tdtCurrency);
}

// Cuts text to n characters without splitting a surrogate pair.
QString cutTo(const QString &text, int n)
{
    if (text.size() <= n) return text;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

// A 0 ends a field's text.
QString untilZero(const QString &text)
{
    const qsizetype z = text.indexOf(QChar(0));
    return z < 0 ? text : text.left(z);
}

QStringView trimRightView(QStringView s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].unicode() <= 0x20) --e;
    return s.first(e);
}

QStringView trimView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    return s.sliced(b, e - b);
}

// The part of text a reader works on: text fields of the fixed-width
// layout lose their padding, other types are trimmed, text fields of the
// delimited layout are taken as they are.
QStringView readerText(const TxtTableSettings &settings, const TTxtField &field, const QString &text)
{
    if (isTextType(field.DataType())) return settings.FileType == tftFixed ? trimRightView(text) : QStringView(text);
    return trimView(text);
}

// view as a QString, sharing text's data when it is the whole of it.
QString asString(QStringView view, const QString &text)
{
    return view.size() == text.size() ? text : view.toString();
}

bool isZeroDate(const QDate &d) { return d == zeroDate(); }

QString padLeft(const TxtTableSettings &settings, const TTxtField &field, const QString &s)
{
    return settings.FileType == tftFixed ? s.rightJustified(field.Size(), QLatin1Char(' ')) : s;
}

[[noreturn]] void refuse(const TTxtField &field, const QString &why)
{
    throw ETxtException(QStringLiteral("Field %1: %2").arg(field.DisplayName(), why));
}

// Raises when text cannot stand in a line as the value of field.
void checkStorable(const TxtTableSettings &settings, const TTxtField &field, const QString &text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        refuse(field, QStringLiteral("a value cannot hold a line break, since every line of the file is one record."));
    if (text.size() > field.Size() && !keptWhole(settings, field.DataType()))
        refuse(field, QStringLiteral("the value %1 is wider than the field's size %2.").arg(text).arg(field.Size()));
    if (settings.FileType == tftDelimiter && !settings.CsvFormat && text.contains(settings.Delimiter))
        refuse(field, QStringLiteral("the value %1 holds the delimiter, which needs CSV quoting.").arg(text));
}
} // namespace

TxtTableSettings::TxtTableSettings()
{
    const FormatSettings &fs = FormatSettings::current();
    ThousandSeparator = fs.thousandSeparator;
    DecimalSeparator = fs.decimalSeparator;
}

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

void TxtLineReader::start(QString text, std::vector<QString> &texts, int fieldCount)
{
    line = std::move(text);
    fieldsRead = 0;
    position = 0;
    texts.resize(size_t(fieldCount));
    for (QString &t : texts) t.clear();
}

void ReadRecordFields(const TxtTableSettings &settings, const TTxtFields &fields, TxtLineReader &reader,
                      std::vector<QString> &texts, int upTo)
{
    const int n = std::min(upTo + 1, int(texts.size()));
    const bool trim = settings.Options.testFlag(tfoTrimStrFields);
    const QString &line = reader.line;
    // Moves token into field i's text (tokens are many: no needless copies).
    const auto take = [&](int i, QString &token) {
        const TTxtField *f = fields.Items(i);
        if (trim && isTextType(f->DataType())) token = TrimBlanks(token);
        QString &text = texts[size_t(i)];
        if (token.isEmpty()) {
            text.clear();
            return;
        }
        if (token.size() > f->Size() && !keptWhole(settings, f->DataType())) token = cutTo(token, f->Size());
        text = std::move(token);
    };
    QString token;
    int &i = reader.fieldsRead;
    if (settings.FileType == tftFixed) {
        for (; i < n; ++i) {
            const int size = fields.Items(i)->Size();
            if (reader.position < line.size()) {
                token = line.mid(reader.position, size);
                take(i, token);
            }
            reader.position += size;
        }
    } else {
        int position = int(reader.position) + 1; // the token reader counts from 1
        // Past the line's end every later field stays empty.
        for (; i < n; ++i) {
            if (position > line.size()) continue;
            NextCsvToken(line, settings.Delimiter, position, settings.CsvFormat, token);
            take(i, token);
        }
        reader.position = position - 1;
    }
}

void ParseRecordLine(const TxtTableSettings &settings, const TTxtFields &fields, const QString &line,
                     std::vector<QString> &texts)
{
    TxtLineReader reader;
    reader.start(line, texts, fields.Count());
    ReadRecordFields(settings, fields, reader, texts, fields.Count());
}

QString FormatRecordLine(const TxtTableSettings &settings, const TTxtFields &fields,
                         const std::vector<QString> &texts)
{
    const int n = fields.Count();
    QString line;
    if (settings.FileType == tftFixed) {
        for (int i = 0; i < n; ++i) {
            const TTxtField *f = fields.Items(i);
            const QString &t = texts.at(size_t(i));
            checkStorable(settings, *f, t);
            line += t;
            line += QString(f->Size() - t.size(), QLatin1Char(' '));
        }
        return line;
    }
    for (int i = 0; i < n; ++i) {
        const TTxtField *f = fields.Items(i);
        const QString t = TrimBlanks(texts.at(size_t(i)));
        checkStorable(settings, *f, t);
        if (i > 0) line += settings.Delimiter;
        line += QuoteCsvValue(settings, t);
    }
    return line;
}

QString FieldNamesLine(const TxtTableSettings &settings, const TTxtFields &fields)
{
    QString line;
    for (int i = 0; i < fields.Count(); ++i) {
        const TTxtField *f = fields.Items(i);
        const QString name = TrimBlanks(f->FieldName());
        if (settings.FileType == tftFixed) {
            line += cutTo(name, f->Size()).leftJustified(f->Size(), QLatin1Char(' '));
        } else {
            if (i > 0) line += settings.Delimiter;
            line += QuoteCsvValue(settings, name);
        }
    }
    return line;
}

QString QuoteCsvValue(const TxtTableSettings &settings, const QString &text)
{
    if (!settings.CsvFormat) return text;
    if (!text.contains(settings.Delimiter) && !text.contains(QLatin1Char('"'))) return text;
    QString q = text;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void ConvertSeparators(const TxtTableSettings &settings, QString &s, bool reading)
{
    const FormatSettings &fs = FormatSettings::current();
    if (settings.DecimalSeparator == fs.decimalSeparator) return;
    if (reading) {
        s.remove(settings.ThousandSeparator);
        s.replace(settings.DecimalSeparator, fs.decimalSeparator);
    } else {
        s.replace(fs.thousandSeparator, QLatin1Char('|'));
        s.replace(fs.decimalSeparator, settings.DecimalSeparator);
        s.replace(QLatin1Char('|'), settings.ThousandSeparator);
    }
}

void CheckTableSettings(const TxtTableSettings &settings, const TTxtFields &fields)
{
    // A table of one field never writes a delimiter and reads each line
    // whole, so it needs none.
    if (settings.FileType == tftDelimiter && fields.Count() > 1) {
        if (settings.Delimiter.isNull())
            throw ETxtException(QStringLiteral("A delimited table needs a delimiter character."));
        if (settings.Delimiter == QLatin1Char('\r') || settings.Delimiter == QLatin1Char('\n'))
            throw ETxtException(QStringLiteral("A line break cannot be the delimiter of a table."));
    }
    bool numbers = false;
    for (int i = 0; i < fields.Count(); ++i)
        if (fields.Items(i)->DataType() == tdtFloat || fields.Items(i)->DataType() == tdtCurrency) numbers = true;
    if (numbers && (settings.DecimalSeparator.isNull() || settings.ThousandSeparator.isNull()))
        throw ETxtException(
            QStringLiteral("A table with number fields needs a decimal and a thousand separator other than the character 0."));
}

bool IsTxtFieldNull(const TxtTableSettings &settings, const TTxtField &field, const QString &text)
{
    return readerText(settings, field, text).isEmpty();
}

QVariant ReadTxtField(const TxtTableSettings &settings, const TTxtField &field, const QString &text)
{
    QStringView v = readerText(settings, field, text);
    if (v.isEmpty()) return QVariant();
    switch (field.DataType()) {
    case tdtString:
    case tdtWideString:
        if (v.size() > field.Size()) return cutTo(v.toString(), field.Size());
        return asString(v, text);
    case tdtInteger: {
        int i = 0;
        return TryStrToInt(asString(v, text), i) ? QVariant(i) : QVariant();
    }
    case tdtFloat:
    case tdtCurrency: {
        QString number = asString(v, text);
        ConvertSeparators(settings, number, true);
        if (field.DataType() == tdtFloat) {
            double d = 0;
            return TryStrToFloat(number, d) ? QVariant(d) : QVariant();
        }
        try {
            return QVariant::fromValue(VariantAsCurrency(number));
        } catch (const EConvertError &) {
            return QVariant();
        }
    }
    case tdtBool:
        return QVariant(v == settings.BoolTrue);
    case tdtDate:
    case tdtTime:
    case tdtDateTime:
        try {
            const QString s = asString(v, text);
            if (field.DataType() == tdtDate) {
                const QDate d = ParseDateByMask(s, settings.DateFormat);
                return isZeroDate(d) ? QVariant() : QVariant(d);
            }
            // Midnight is a time like any other: only an empty text is null.
            if (field.DataType() == tdtTime) return QVariant(ParseTimeByMask(s, settings.TimeFormat));
            const QDate d = ParseDateByMask(s, settings.DateTimeFormat);
            const QTime t = ParseTimeByMask(s, settings.DateTimeFormat);
            return (isZeroDate(d) && t == QTime(0, 0)) ? QVariant() : QVariant(WallClock(d, t));
        } catch (const Exception &) {
            return QVariant(); // a text that does not fit its mask has no value
        }
    }
    return QVariant();
}

QString WriteTxtField(const TxtTableSettings &settings, const TTxtField &field, const QVariant &value)
{
    if (varIsEmptyOrNull(value)) return QString();
    const int size = field.Size();
    switch (field.DataType()) {
    case tdtString:
    case tdtWideString:
        return cutTo(untilZero(value.toString()), size);
    case tdtInteger:
        return padLeft(settings, field, QString::number(value.toInt()));
    case tdtFloat:
    case tdtCurrency: {
        const bool currency = field.DataType() == tdtCurrency;
        const double d = varIsCurrency(value) ? value.value<Currency>().toDouble() : value.toDouble();
        QString s = padLeft(settings, field, FormatFloatPicture(currency ? settings.CurrencyFormat : settings.FloatFormat, d));
        ConvertSeparators(settings, s, false);
        return s;
    }
    // Dates, times and Booleans are not cut to the field's size: a cut text
    // reads back as another value (a year 202, or False), so a text too wide
    // for the field is refused when the line is made.
    case tdtBool:
        return value.toBool() ? settings.BoolTrue : settings.BoolFalse;
    case tdtDate:
        return FormatDateTimeByMask(settings.DateFormat, WallClock(value.toDate()));
    case tdtTime:
        return FormatDateTimeByMask(settings.TimeFormat, WallClock(zeroDate(), value.toTime()));
    case tdtDateTime:
        return FormatDateTimeByMask(settings.DateTimeFormat, value.toDateTime());
    }
    return QString();
}
