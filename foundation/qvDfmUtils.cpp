/*
 * Wraps the text-form reader and writer for component trees. Each reading routine builds a reader
 * whose Error override decides how errors in applying the text are reported, then hands it either
 * the whole text or only the file path. Every routine answers true once reading returns, so a
 * failure reaches the caller only as a raised error, never as false.
 */
#include "qvDfmUtils.h"

#include "TextFormWriter.h"
#include "qvMsgBox.h"

bool TFormReader::Error(const QString &message)
{
    if (FMsg) ShowError(message);
    return true;
}

bool TMyReader::Error(const QString &message)
{
    ShowError(message);
    return true;
}

bool ComponentToStrings(TComponent *Instance, TStringList *Lines)
{
    Lines->SetLines(writeTextFormLines(Instance));
    return true;
}

bool StringsToComponent(TComponent *Instance, TStringList *Lines)
{
    TReader reader;
    reader.ReadRootComponent(Instance, Lines->Text());
    return true;
}

bool LoadComponentFromStrings(TComponent *Root, TStringList *Lines, bool ShowErrors)
{
    TFormReader reader(ShowErrors);
    reader.ReadRootComponent(Root, Lines->Text());
    return true;
}

bool ReadComponentFromStrings(TComponent *Root, TStringList *Lines)
{
    TMyReader reader;
    reader.ReadRootComponent(Root, Lines->Text());
    return true;
}

bool LoadComponentFromFile(TComponent *Root, const QString &Path, bool ShowErrors)
{
    TFormReader reader(ShowErrors);
    reader.ReadRootComponentFromFile(Root, Path);
    return true;
}

bool ReadComponentFromFile(TComponent *Root, const QString &Path)
{
    TMyReader reader;
    reader.ReadRootComponentFromFile(Root, Path);
    return true;
}
