#pragma once
// File and folder routines: listing files by mask, the program's and the
// user's folders, and the folder picker.

#include <QStandardPaths>
#include <QString>
#include <QStringList>

class QWidget;

// The folder exists (links followed).
bool DirExists(const QString &folder);

// Appends every file (not folder) of folder whose name matches mask ("*" any
// run of characters, "?" one character, letter case ignored; "*.*" is every
// file) to list: the full path when fullPath, else the bare name. Files are
// listed by name ignoring letter case, so lists do not change from one run to
// the next. When recursive, the subfolders follow in the same order, each
// listed the same way; a folder reached twice through links is listed once.
// Answers the number of files appended.
int FindFiles(const QString &mask, const QString &folder, bool recursive, QStringList &list, bool fullPath);

// The folder of the program file, with a trailing delimiter.
QString GetExeFolder();

// The per-user configuration folder with a trailing delimiter, followed by
// subFolder with a trailing delimiter when subFolder is not empty. Nothing is
// created.
QString GetAppDataFolder(const QString &subFolder);

// The file name without folder, cut before its last "."; unchanged when it
// has none.
QString FileNameWithoutExt(const QString &fileName);

// Moves the window to the middle of its screen without activating, resizing or
// raising it.
void CenterWindow(QWidget *window);

// The folder picker (through the installed file-dialog service). It starts at
// folder when that exists, else at root. When root is given, only a folder in
// that tree counts as chosen. True when a folder was chosen: folder then holds
// it; otherwise folder is unchanged.
bool BrowseForFolder(const QString &title, const QString &root, QString &folder, bool statusText);

// Deletes the file: 0 on success, else the system's error number.
int DeleteFileError(const QString &fileName);

// The system's folder of that kind, empty when the system does not know it.
QString GetSpecialFolder(QStandardPaths::StandardLocation id);

// A filter in the form "Text Files (*.txt)|*.txt|All Files (*.*)|*.*" as the
// file dialogs take it: "Text Files (*.txt);;All Files (*)". A pattern in
// the caption is replaced by the pattern of its pair.
QString DialogFilter(const QString &pipeFilter);

// Asks for a file to save under (through the installed file-dialog service).
// A name typed without an extension gets defaultExtension ("csv", no dot;
// none when empty), and when a file of that longer name exists the user is
// asked before it is replaced, since the dialog asked only about the name as
// typed. Answers the empty text when the user cancels either question.
QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &pipeFilter,
                        const QString &defaultExtension);
