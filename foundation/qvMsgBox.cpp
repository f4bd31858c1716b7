#include "qvMsgBox.h"
#include "Exceptions.h"

int ShowMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                   TMsgBoxImages images)
{
    return UiServices::messages().showMessageBox(text, caption, buttons, images);
}

void ShowError(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("Error"), mbbOK, mbiError);
}

void ShowInfo(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("Info"), mbbOK, mbiInfo);
}

bool AskYesNo(const QString &text)
{
    return ShowMessageBox(text, QStringLiteral("Question"), mbbYesNo, mbiQuestion) == mrYes;
}

void ErrorAbort(const QString &text)
{
    ShowError(text);
    Abort();
}

QString Translate(const QString &text) { return text; }
