#pragma once
// Writes an object tree as the text form of component streams: the object
// line, the published properties that are stored and differ from their
// declared defaults (PublishedProperties.h), nested objects under their path,
// string lists as ".Strings", collections as "< item ... end >", then the
// children (TComponent::GetChildren) one level deeper, and "end". Two blanks
// of indentation per level; strings longer than 64 characters start on a line
// of their own and are cut after every 64 characters with " +"; characters
// below 32, the quote and everything above 127 are written as #n.

#include <QStringList>

class TComponent;

// The lines of root's text form (without line ends). Raises EConvertError for
// a published property of a type the text form cannot hold.
QStringList writeTextForm(const TComponent *root);
