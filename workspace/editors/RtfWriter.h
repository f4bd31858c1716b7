#pragma once
// Writes a QTextDocument as rich text (RTF): the font and colour tables,
// paragraphs with their alignment, indents and spacing, character runs with
// their formats, and tables as RTF rows and cells. What RtfReader.h reads.

#include <QByteArray>

class QTextDocument;

QByteArray WriteRtf(const QTextDocument &document);
