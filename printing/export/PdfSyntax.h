#pragma once
// The small pieces of PDF syntax the PDF writer is built from: numbers in the
// shortest form a reader takes back exactly enough for page content, names,
// and text strings. The appenders write to a QByteArray or a std::string
// (page content, where appends are many and small).

#include <QByteArray>
#include <QString>
#include <charconv>
#include <cmath>

namespace pdf {

// Appends value and a space: "12 ", "-3 ".
template <class Out>
void appendInt(Out &out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
    out.push_back(' ');
}

// Appends value with at most three decimals and no trailing zeros, then a
// space: "12 ", "0.5 ", "-3.125 ". A value no reader could hold (not finite,
// beyond 1e12) is written as 0.
template <class Out>
void appendNumber(Out &out, double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e12) value = 0;
    const double rounded = std::nearbyint(value);
    if (std::fabs(value - rounded) < 0.0005) {
        appendInt(out, qint64(rounded));
        return;
    }
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    const char *end = result.ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    out.append(buffer, end - buffer);
    out.push_back(' ');
}

// Appends four hex digits.
template <class Out>
void appendHex4(Out &out, quint32 value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const char text[4] = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15],
                          digits[value & 15]};
    out.append(text, 4);
}

// A text string as UTF-16BE hex with its byte order mark, which every reader
// takes for any text: <FEFF0041...>.
QByteArray textString(const QString &text);

// A name without the characters a PDF name cannot hold as they stand; a font
// name keeps only letters, digits and '-'.
QByteArray fontName(const QString &name);

} // namespace pdf
