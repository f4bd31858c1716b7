#pragma once
// The small pieces of PDF syntax the PDF writer is built from: numbers in the
// shortest form a reader takes back exactly enough for page content, names,
// and text strings.

#include <QByteArray>
#include <QString>

namespace pdf {

// Appends value with at most three decimals and no trailing zeros, then a
// space: "12 ", "0.5 ", "-3.125 ". Integers take the fast path.
void appendNumber(QByteArray &out, double value);
void appendInt(QByteArray &out, qint64 value);

// A text string as UTF-16BE hex with its byte order mark, which every reader
// takes for any text: <FEFF0041...>.
QByteArray textString(const QString &text);

// A name without the characters a PDF name cannot hold as they stand; a font
// name keeps only letters, digits and '-'.
QByteArray fontName(const QString &name);

// Appends four hex digits.
void appendHex4(QByteArray &out, quint32 value);

} // namespace pdf
