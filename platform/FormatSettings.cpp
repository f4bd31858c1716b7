#include "FormatSettings.h"

#include <optional>

namespace {
std::optional<FormatSettings> &slot()
{
    static std::optional<FormatSettings> s;
    return s;
}

QChar firstNonLetter(const QString &format, QChar fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace()) return c;
    return fallback;
}

// Qt's time formats end with the time-zone name ("h:mm:ss AP t"); the times the
// program shows and reads have none. Quoted literals are kept.
QString withoutTimeZone(const QString &format)
{
    QString result;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) result += c;
    }
    return result.trimmed();
}

// Some locales (Arabic ones) put right-to-left marks around the separators
// of their formats. In a value's text they would become part of what the
// user edits and reads back, and the first of them would pass for the date
// separator; the formats are kept without them.
QString withoutDirectionMarks(QString format)
{
    format.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return format;
}
} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale &locale)
{
    FormatSettings s;
    const QString dp = locale.decimalPoint();
    if (!dp.isEmpty()) s.decimalSeparator = dp.at(0);
    const QString gs = locale.groupSeparator();
    if (!gs.isEmpty()) s.thousandSeparator = gs.at(0);
    s.shortDateFormat = withoutDirectionMarks(locale.dateFormat(QLocale::ShortFormat));
    s.longDateFormat = withoutDirectionMarks(locale.dateFormat(QLocale::LongFormat));
    s.shortTimeFormat = withoutDirectionMarks(withoutTimeZone(locale.timeFormat(QLocale::ShortFormat)));
    s.longTimeFormat = withoutDirectionMarks(withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    s.dateSeparator = firstNonLetter(s.shortDateFormat, QLatin1Char('/'));
    s.timeSeparator = firstNonLetter(s.longTimeFormat, QLatin1Char(':'));
    s.listSeparator = s.decimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    s.timeAMString = locale.amText();
    s.timePMString = locale.pmText();
    return s;
}

const FormatSettings &FormatSettings::current()
{
    auto &s = slot();
    if (!s) s = fromLocale(QLocale::system());
    return *s;
}

void FormatSettings::setCurrent(const FormatSettings &settings) { slot() = settings; }
