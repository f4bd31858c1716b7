#pragma once
// The login prompt: asks for a user name and a password when a connection
// needs what it does not keep. Callers go through ShowLoginPrompt, which asks
// the installed login service; the program installs LoginPromptService(),
// tests install a recorder.

#include <QDialog>

#include "UiServices.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TLoginPrompt : public QDialog {
    Q_OBJECT
public:
    explicit TLoginPrompt(QWidget *parent = nullptr);
    ~TLoginPrompt() override;

    QLabel *lUserName;
    QLineEdit *eUserName;
    QLabel *lPassword;
    QLineEdit *ePassword;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

// Shows the prompt with UserName and Password filled in, each edit enabled
// as asked. On OK both receive the edits' texts and the answer is true;
// otherwise both stay unchanged and the answer is false.
bool ShowLoginPrompt(QString &UserName, QString &Password, bool EnableUser, bool EnablePassword);

// The login service that shows TLoginPrompt, centred on the active window.
LoginService &LoginPromptService();
