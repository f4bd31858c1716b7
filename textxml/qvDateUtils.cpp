#include "qvDateUtils.h"

#include "Conversions.h"
#include "FormatSettings.h"

namespace {
TodayFunction g_today = nullptr;

// A piece of the text read by the platform's integer conversion.
int StrToInt(QStringView s)
{
    int v = 0;
    if (!TryStrToInt(s.toString(), v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s.toString()));
    return v;
}

// 1-based position of the first occurrence of sub in mask, 0 when absent.
// Needles are one to four letters; a plain scan beats a general search.
int posOf(QLatin1StringView sub, const QString &mask)
{
    const qsizetype n = mask.size() - sub.size();
    for (qsizetype i = 0; i <= n; ++i) {
        qsizetype k = 0;
        while (k < sub.size() && mask.at(i + k).unicode() == char16_t(uchar(sub.at(k).toLatin1()))) ++k;
        if (k == sub.size()) return int(i) + 1;
    }
    return 0;
}

// Copy(s, pos, count): out-of-range parts are simply missing.
QStringView copy(const QString &s, int pos, int count)
{
    if (pos < 1 || pos > s.size()) return QStringView();
    return QStringView(s).mid(pos - 1, count);
}

QDate encodeDate(int year, int month, int day)
{
    const QDate d(year, month, day);
    if (year < 1 || year > 9999 || !d.isValid())
        throw EConvertError(QStringLiteral("Invalid date: year %1, month %2, day %3").arg(year).arg(month).arg(day));
    return d;
}

QTime encodeTime(int hour, int minute, int second)
{
    const QTime t(hour, minute, second, 0);
    if (!t.isValid())
        throw EConvertError(
            QStringLiteral("Invalid time: hour %1, minute %2, second %3").arg(hour).arg(minute).arg(second));
    return t;
}

// The three parts of s around sep. The first cut finds the first part; the
// second cut is made in what remains; a cut that finds no separator leaves
// its text whole for what follows and gives an empty part.
void splitParts(const QString &s, QChar sep, QString parts[3])
{
    auto cut = [sep](const QString &text, QString &part) -> QString {
        const qsizetype i = text.indexOf(sep);
        if (i < 0) {
            part.clear();
            return text;
        }
        part = text.left(i);
        return text.mid(i + 1);
    };
    const QString rest = cut(s, parts[0]);
    parts[2] = cut(rest, parts[1]);
}

// Which of the three parts of a text each of three mask letters a, b, c
// takes, from their positions (0: absent). The letter that starts the mask
// takes part 1; the other two share parts 2 and 3: with a first, b takes
// part 2 when c stands after it; with b first, a takes part 2 when c stands
// after it; with c first, a takes part 2 when it stands before b. False when
// none of them starts the mask.
bool partOrder(int pa, int pb, int pc, int &ia, int &ib, int &ic)
{
    if (pa == 1) {
        ia = 1;
        if (pc > pb) { ib = 2; ic = 3; } else { ib = 3; ic = 2; }
        return true;
    }
    if (pb == 1) {
        ib = 1;
        if (pc > pa) { ia = 2; ic = 3; } else { ia = 3; ic = 2; }
        return true;
    }
    if (pc == 1) {
        ic = 1;
        if (pa < pb) { ia = 2; ib = 3; } else { ia = 3; ib = 2; }
        return true;
    }
    return false;
}
} // namespace

QDate Today() { return g_today ? g_today() : QDate::currentDate(); }

void SetTodayFunction(TodayFunction function) { g_today = function; }

QDate ParseDateByMask(const QString &S, const QString &Mask)
{
    const int pd = posOf(QLatin1StringView("d"), Mask);
    const int pm = posOf(QLatin1StringView("m"), Mask);
    const int pdd = posOf(QLatin1StringView("dd"), Mask);
    const int pmm = posOf(QLatin1StringView("mm"), Mask);
    const int pyy = posOf(QLatin1StringView("yy"), Mask);
    const int pyyyy = posOf(QLatin1StringView("yyyy"), Mask);
    const auto maskError = [&Mask] {
        return Exception(QStringLiteral("Unable to parse date mask ") + Mask + QLatin1Char('.'));
    };

    if (pdd > 0 && pmm > 0) {
        const int day = StrToInt(copy(S, pdd, 2));
        const int month = StrToInt(copy(S, pmm, 2));
        int year;
        if (pyyyy > 0) {
            year = StrToInt(copy(S, pyyyy, 4));
        } else if (pyy > 0) {
            year = StrToInt(copy(S, pyy, 2));
            year += year < 80 ? 2000 : 1900;
        } else {
            year = Today().year();
        }
        return encodeDate(year, month, day);
    }

    if (pd == 0 || pm == 0 || pdd > 0 || pmm > 0) throw maskError();
    const QChar sep = Mask.at(qMax(pd, pm) - 2);
    const int py = pyyyy > 0 ? pyyyy : pyy;
    int id = 0, im = 0, iy = 0;
    if (!partOrder(pd, pm, py, id, im, iy)) throw maskError();
    QString parts[3];
    splitParts(S, sep, parts);
    const int day = StrToInt(parts[id - 1]);
    const int month = StrToInt(parts[im - 1]);
    const int year = StrToInt(parts[iy - 1]);
    return encodeDate(year, month, day);
}

QTime ParseTimeByMask(const QString &S, const QString &Mask)
{
    const int ph = posOf(QLatin1StringView("h"), Mask);
    const int pn = posOf(QLatin1StringView("n"), Mask);
    const int ps = posOf(QLatin1StringView("s"), Mask);
    const int phh = posOf(QLatin1StringView("hh"), Mask);
    const int pnn = posOf(QLatin1StringView("nn"), Mask);
    const int pss = posOf(QLatin1StringView("ss"), Mask);
    const auto maskError = [&Mask] {
        return Exception(QStringLiteral("Unable to parse time mask ") + Mask + QLatin1Char('.'));
    };

    if (phh > 0 && pnn > 0 && pss > 0)
        return encodeTime(StrToInt(copy(S, phh, 2)), StrToInt(copy(S, pnn, 2)), StrToInt(copy(S, pss, 2)));

    if (ph == 0 || pn == 0 || ps == 0 || phh > 0 || pnn > 0 || pss > 0) throw maskError();
    const QChar sep = Mask.at(qMax(ph, pn) - 2);
    int ih = 0, in = 0, is = 0;
    if (!partOrder(ph, pn, ps, ih, in, is)) throw maskError();
    QString parts[3];
    splitParts(S, sep, parts);
    return encodeTime(StrToInt(parts[ih - 1]), StrToInt(parts[in - 1]), StrToInt(parts[is - 1]));
}

QString FormatDateTimeByMask(const QString &Mask, const QDateTime &value)
{
    const FormatSettings &fs = FormatSettings::current();
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    out.reserve(Mask.size() + 8);
    const auto num = [&out](int v, int width) { out += QString::number(v).rightJustified(width, QLatin1Char('0')); };
    const int n = int(Mask.size());
    for (int i = 0; i < n;) {
        const QChar c = Mask.at(i);
        int run = 1;
        while (i + run < n && Mask.at(i + run) == c) ++run;
        switch (c.unicode()) {
        case 'd': num(d.day(), run >= 2 ? 2 : 1); break;
        case 'm': num(d.month(), run >= 2 ? 2 : 1); break;
        case 'y':
            if (run >= 3) num(d.year(), 4);
            else num(d.year() % 100, 2);
            break;
        case 'h': num(t.hour(), run >= 2 ? 2 : 1); break;
        case 'n': num(t.minute(), run >= 2 ? 2 : 1); break;
        case 's': num(t.second(), run >= 2 ? 2 : 1); break;
        case '/': out += QString(run, fs.dateSeparator); break;
        case ':': out += QString(run, fs.timeSeparator); break;
        default: out += Mask.mid(i, run); break;
        }
        // Runs longer than a letter's longest form repeat it: "ddd" is "dd" + "d".
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('h') || c == QLatin1Char('n') ||
             c == QLatin1Char('s')) && run > 2) {
            i += 2;
            continue;
        }
        if (c == QLatin1Char('y') && run > 4) {
            i += 4;
            continue;
        }
        i += run;
    }
    return out;
}
