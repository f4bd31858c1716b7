#pragma once
// Reads rich text (RTF) into a QTextDocument: paragraphs with alignment,
// indents and spacing; character formats (font, size, bold, italic,
// underline, strike-out, colours, super- and subscript); line breaks, tabs
// and the special characters; Unicode escapes and 8-bit text in the
// document's code page; tables (rows of cells, with their widths).
// Destinations it does not show (pictures, style sheets, document
// information, headers, footers, field instructions and anything marked
// ignorable) are skipped.
//
// RTF comes from other people's files: malformed text never crashes or hangs
// the reader. Groups deeper than MaxDepth and text that does not begin with
// "{\rtf" raise ERtfError; a missing closing brace at the end is forgiven.

#include <QByteArray>

#include "Exceptions.h"

class QTextDocument;

VDX_EXCEPTION_CLASS(ERtfError, Exception)

namespace Rtf {
constexpr int MaxDepth = 512;
}

// Replaces the document's content.
void ReadRtf(const QByteArray &rtf, QTextDocument &document);
