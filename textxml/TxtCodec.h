#pragma once
// How a text table's lines become field texts and field texts typed values,
// and back: the delimited and the fixed-width layouts, CSV quoting, the
// separator conversion of numbers, and one reader and one writer per data
// type. The text dataset keeps its settings in a TxtTableSettings and runs
// every record it fetches and posts through here.

#include <QChar>
#include <QString>
#include <QVariant>
#include <vector>

#include "TxtTypes.h"

struct TxtTableSettings {
    TTxtFileType FileType = tftDelimiter;
    QChar Delimiter = QChar(0); // none
    bool CsvFormat = false;
    TTxtFileOptions Options;
    QChar ThousandSeparator; // the file's; the system's by default
    QChar DecimalSeparator;
    QString FloatFormat = QStringLiteral("#0.00##");
    QString CurrencyFormat = QStringLiteral("#0.00##");
    QString DateFormat = QStringLiteral("dd.mm.yyyy");
    QString TimeFormat = QStringLiteral("hh:nn:ss");
    QString DateTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    QString EmptyDate; // kept with the table; reading and writing ignore them
    QString EmptyTime;
    QString BoolTrue = QStringLiteral("T");
    QString BoolFalse = QStringLiteral("F");

    // The defaults, with the system's separators.
    TxtTableSettings();
};

// Removes every character up to U+0020 at both ends.
QString TrimBlanks(const QString &s);

// The field texts of one line, in field order (a missing text is empty).
// Every text is cut to its field's Size.
void ParseRecordLine(const TxtTableSettings &settings, const TTxtFields &fields, const QString &line,
                     std::vector<QString> &texts);
// The same in steps: where the reading of a line stands, so that a caller
// that needs only the first fields of a line reads no further.
struct TxtLineReader {
    QString line;
    int fieldsRead = 0; // texts[0 .. fieldsRead) are read
    qsizetype position = 0;
    void start(QString text, std::vector<QString> &texts, int fieldCount);
};
// Reads the fields up to and including field upTo (all when upTo is past
// the last field).
void ReadRecordFields(const TxtTableSettings &settings, const TTxtFields &fields, TxtLineReader &reader,
                      std::vector<QString> &texts, int upTo);
// One line from the field texts. Raises ETxtException naming the field when
// a text cannot be stored without breaking the line: a line break, the
// delimiter while CSV quoting is off, or a text wider than its field.
QString FormatRecordLine(const TxtTableSettings &settings, const TTxtFields &fields,
                         const std::vector<QString> &texts);
// A header line made of the field names, laid out like a record.
QString FieldNamesLine(const TxtTableSettings &settings, const TTxtFields &fields);

// One delimited value: enclosed in double quotes, with its double quotes
// doubled, when CSV quoting is on and it holds the delimiter or a double
// quote; otherwise unchanged.
QString QuoteCsvValue(const TxtTableSettings &settings, const QString &text);
// Converts a number's text between the file's separators and the system's
// (reading: file to system). Nothing changes when both decimal separators
// are equal.
void ConvertSeparators(const TxtTableSettings &settings, QString &s, bool reading);

// Raises ETxtException when the settings could make the file lose its text:
// a delimited table of several fields needs a delimiter that is neither the
// character 0 nor a line break, and a table with number fields needs
// separators other than 0.
void CheckTableSettings(const TxtTableSettings &settings, const TTxtFields &fields);

// Reading a field's text. IsTxtFieldNull: the text is empty after the
// trimming the field's reader applies. ReadTxtField: the value (QString,
// int, double, Currency, QDate, QTime, QDateTime or bool), or an invalid
// QVariant when the text is null or does not convert.
bool IsTxtFieldNull(const TxtTableSettings &settings, const TTxtField &field, const QString &text);
QVariant ReadTxtField(const TxtTableSettings &settings, const TTxtField &field, const QString &text);
// Writing: the text of value (empty for a null or empty value). Texts of
// strings, dates, times and booleans are cut to Size; a number keeps its
// whole text, which FormatRecordLine refuses when it is too wide.
QString WriteTxtField(const TxtTableSettings &settings, const TTxtField &field, const QVariant &value);
