#pragma once
// The program's own message boxes and the translation hooks their texts pass
// through. No translator is installed, so the hooks return texts unchanged.

#include <QString>

#include "UiServices.h"

class QObject;
class QWidget;

void ShowError(const QString &text);
void ShowInfo(const QString &text);
bool AskYesNo(const QString &text);
// ShowError, then the silent abort.
[[noreturn]] void ErrorAbort(const QString &text);
int ShowMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                   TMsgBoxImages images);

QString Translate(const QString &text);
