#pragma once
// The XML editor's layout: IndentXml shows an XML value one tag per line,
// JoinXmlLines turns the edited lines back into the value.
//
// The layout only ever adds a line break and indentation in front of a tag,
// and it drops the blank text between tags. Joining removes exactly those
// breaks again, and blank text between tags, and nothing else: text inside
// elements (its line breaks, its leading and trailing blanks), text after a
// closing tag (mixed content), comments, CDATA sections and processing
// instructions come back as they were. So an unchanged value is stored
// without the blanks between its tags, and otherwise unchanged.
//
// Layout: an element's start tag begins a line indented two blanks per level
// (the outermost element by two); its text follows on the same line, and so
// does its end tag when nothing but text came in between. Comments,
// declarations and empty elements take a line each; CDATA sections stay in
// the text they belong to. Malformed XML (an unclosed tag or comment) is laid
// out as far as it goes; the rest of the text stays as it is.

#include <QString>
#include <QStringList>

QStringList IndentXml(const QString &xml);
// The lines of IndentXml, as the editor holds them ("\n" between lines).
QString IndentXmlText(const QString &xml);
// editorText: the editor's lines joined with "\n".
QString JoinXmlLines(const QString &editorText);
