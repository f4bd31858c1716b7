#pragma once
// Conversion between a component tree and the lines of its text form (the
// format of connection files and cube definitions), with the three reading
// policies. Errors in the text itself (EParserError, "... on line %d") always
// stop reading and leave the objects untouched; errors while applying the text
// to the objects go through the reader's error hook.

#include "Persistent.h"
#include "TextFormReader.h"

// Shows each error through ShowError when FMsg is set; always handled, so
// the offending property or child object is skipped and reading goes on.
class TFormReader : public TReader {
public:
    explicit TFormReader(bool showErrors = false) : FMsg(showErrors) {}
    bool FMsg;

protected:
    bool Error(const QString &message) override;
};

// Shows every error through ShowError; always handled.
class TMyReader : public TReader {
protected:
    bool Error(const QString &message) override;
};

// Replaces Lines with the text form of Instance and its children.
bool ComponentToStrings(TComponent *Instance, TStringList *Lines);
// Reads Lines into Instance; the first error of any kind is raised.
bool StringsToComponent(TComponent *Instance, TStringList *Lines);
// Reads Lines into Root with TFormReader: errors shown only when ShowErrors.
bool LoadComponentFromStrings(TComponent *Root, TStringList *Lines, bool ShowErrors);
// Reads Lines into Root with TMyReader: every error is shown.
bool ReadComponentFromStrings(TComponent *Root, TStringList *Lines);
// LoadComponentFromStrings and ReadComponentFromStrings for a whole file, read
// in pieces, never held whole or as lines (connection files can be large).
// Raises EFileError when the file cannot be read.
bool LoadComponentFromFile(TComponent *Root, const QString &Path, bool ShowErrors);
bool ReadComponentFromFile(TComponent *Root, const QString &Path);
