#pragma once
// INI access by file name and the window placement kept in the settings file.
//
// A placement is five decimal numbers joined with "|": left, top, right
// (left + width) and bottom (top + height) of the window's client area, and 1
// when the window is maximized, else 0. It is stored in section
// "FormPlacement" under the window's object name.

#include <QString>

class IniFile;
class QWidget;

// The program file's full name with its extension replaced by ".ini" (or
// ".ini" appended when it has none).
QString GetIniFileName();

// The value of the key, defaultValue when the file, section or key is missing.
QString IniReadString(const QString &fileName, const QString &section, const QString &key,
                      const QString &defaultValue);
// Writes the key, keeping the rest of the file; false when it cannot.
bool IniWriteString(const QString &fileName, const QString &section, const QString &key, const QString &value);

// The placement text of the window; a maximized window gives the place it
// returns to when restored.
QString FormPlacementToString(QWidget *form);
// Applies a placement text (";" is read as "|"). Each edge is checked against
// the screen that holds the stored top-left corner, or the window's own screen
// when no screen holds it any more: left and top are applied only when they
// lie inside that screen (not on its left or top edge), width and height only
// when greater than 0 and less than the screen's. A number that is missing or
// malformed ends the routine; what was applied before it stays. A fifth
// number 1 maximizes the window.
void ApplyFormPlacement(QWidget *form, const QString &text);
void SaveFormPlacement(QWidget *form, IniFile &ini);
void LoadFormPlacement(QWidget *form, const IniFile &ini);
