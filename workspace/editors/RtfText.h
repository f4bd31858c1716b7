#pragma once
// Plain text as RTF: backslash and braces escaped, tabs and line breaks as
// control words, every character outside printable ASCII as a Unicode
// escape (\uN with "?" for readers that do not know it, under \uc1). Nothing
// a value holds can end a group or start a control word.

#include <QByteArray>
#include <QString>

void AppendRtfText(QByteArray &out, const QString &text);
QByteArray RtfText(const QString &text);

// Whether the bytes are rich text (they begin with "{\rtf").
bool IsRtf(const QByteArray &bytes);
