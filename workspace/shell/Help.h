#pragma once
// The help file: an HTML page shipped beside the program, opened in the
// user's browser.

#include <QString>

// The help file's full name (program folder + "VandrelDbExplorer.html").
QString HelpFilePath();
// Whether the help file is there to be opened.
bool HelpFileExists();
// Opens the help file through the desktop.
void ShowHelp();
