#pragma once
// The user's number, date and time formats, read from the system locale when
// the program runs. Text tables, filters and the expression evaluator read
// them from here; tests replace them with fixed values through setCurrent().
// Date and time formats use Qt's notation (dd, MM, yyyy, hh, mm, ss).

#include <QChar>
#include <QLocale>
#include <QString>

struct FormatSettings {
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QChar listSeparator = QLatin1Char(',');
    QString shortDateFormat = QStringLiteral("M/d/yyyy");
    QString longDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString shortTimeFormat = QStringLiteral("h:mm AP");
    QString longTimeFormat = QStringLiteral("h:mm:ss AP");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");

    static FormatSettings fromLocale(const QLocale &locale);
    // The settings in force: the system locale's until setCurrent() replaces them.
    static const FormatSettings &current();
    static void setCurrent(const FormatSettings &settings);
    // Fixed settings for tests: '.', ',', '/', ':', "M/d/yyyy", "h:mm:ss AP".
    static FormatSettings invariant() { return FormatSettings(); }
};
