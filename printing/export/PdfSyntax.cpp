#include "export/PdfSyntax.h"

#include <charconv>
#include <cmath>

namespace pdf {

void appendInt(QByteArray &out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
    out.append(' ');
}

void appendNumber(QByteArray &out, double value)
{
    // Page content lives within a few hundred thousand device pixels; a
    // value a reader cannot hold is written as 0 rather than as "nan".
    if (!std::isfinite(value) || std::fabs(value) > 1e12) value = 0;
    const double rounded = std::nearbyint(value);
    if (std::fabs(value - rounded) < 0.0005) {
        appendInt(out, qint64(rounded));
        return;
    }
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    char *end = result.ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    out.append(buffer, end - buffer);
    out.append(' ');
}

void appendHex4(QByteArray &out, quint32 value)
{
    static const char digits[] = "0123456789ABCDEF";
    const char text[4] = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15],
                          digits[value & 15]};
    out.append(text, 4);
}

QByteArray textString(const QString &text)
{
    QByteArray out("<FEFF");
    for (QChar c : text) appendHex4(out, c.unicode());
    out.append('>');
    return out;
}

QByteArray fontName(const QString &name)
{
    QByteArray out;
    for (QChar c : name)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            out.append(char(c.unicode()));
    if (out.isEmpty()) out = "Font";
    return out;
}

} // namespace pdf
