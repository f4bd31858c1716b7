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
} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale &locale)
{
    FormatSettings s;
    const QString dp = locale.decimalPoint();
    if (!dp.isEmpty()) s.decimalSeparator = dp.at(0);
    const QString gs = locale.groupSeparator();
    if (!gs.isEmpty()) s.thousandSeparator = gs.at(0);
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.longDateFormat = locale.dateFormat(QLocale::LongFormat);
    s.shortTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::ShortFormat));
    s.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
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
