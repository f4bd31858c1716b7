#pragma once
// Writes an object tree as the text form of component streams: the object
// line, the published properties that are stored and differ from their
// declared defaults (PublishedProperties.h), nested objects under their path,
// string lists as ".Strings", collections as "< item ... end >", then the
// children (TComponent::GetChildren) one level deeper, and "end". Two blanks
// of indentation per level; strings longer than 64 characters start on a line
// of their own and are cut after every 64 characters with " +"; characters
// below 32, the quote and everything above 127 are written as #n.
//
// The text is produced as bytes, every line ending in CR LF: ASCII, apart
// from object names, property paths and names of values, which are UTF-8 (the
// system's are ASCII identifiers). A connection file can hold megabytes of
// SQL, so the text is never held as lines or as UTF-16.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <functional>

class TComponent;

// Receives the text form in pieces, in order.
using TextFormOutput = std::function<void(QByteArrayView)>;

// Hands root's text form to out in pieces of about 64 KB. Raises
// EConvertError for a published property of a type the text form cannot hold;
// what was handed out before is then only the start of the text.
void writeTextForm(const TComponent *root, const TextFormOutput &out);
// The whole text form in one buffer.
QByteArray writeTextFormBytes(const TComponent *root);
// The lines of root's text form (without line ends).
QStringList writeTextFormLines(const TComponent *root);
