/*
 * Implements the login dialog and the default login service behind it. PromptService fills a new
 * TLoginPrompt with the caller's user name and password and enables each label and edit pair as
 * asked. It writes the edits back only when the user accepts. ShowLoginPrompt asks whatever
 * service UiServices::login() returns, so this dialog appears only where LoginPromptService() is
 * installed.
 */
#include "FLoginPrompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace {
// Password edits show "*" for every character whatever the platform's style.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // This style hint answers a character code, here the asterisk, in place of the platform's
        // bullet.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class PromptService final : public LoginService {
public:
    bool askLogin(QString &userName, QString &password, bool userEnabled, bool passwordEnabled) override
    {
        // activeWindow() may be null, and then the dialog opens with no parent.
        TLoginPrompt form(QApplication::activeWindow());
        form.eUserName->setText(userName);
        form.ePassword->setText(password);
        form.lUserName->setEnabled(userEnabled);
        form.eUserName->setEnabled(userEnabled);
        form.lPassword->setEnabled(passwordEnabled);
        form.ePassword->setEnabled(passwordEnabled);
        // On Cancel or Escape, the caller's userName and password keep their values.
        if (form.exec() != QDialog::Accepted) return false;
        userName = form.eUserName->text();
        password = form.ePassword->text();
        return true;
    }
};
} // namespace

TLoginPrompt::TLoginPrompt(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Login"));
    setObjectName(QStringLiteral("LoginPrompt"));
    lUserName = new QLabel(QStringLiteral("User name:"), this);
    eUserName = new QLineEdit(this);
    eUserName->setObjectName(QStringLiteral("eUserName"));
    lPassword = new QLabel(QStringLiteral("Password:"), this);
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    auto *star = new StarPasswordStyle;
    // QWidget::setStyle does not take ownership of the style. Parenting it to the edit deletes it
    // together with the edit.
    star->setParent(ePassword);
    ePassword->setStyle(star);
    lUserName->setBuddy(eUserName);
    lPassword->setBuddy(ePassword);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *b : {btnOK, btnCancel}) b->setMinimumSize(89, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well

    auto *grid = new QGridLayout;
    grid->addWidget(lUserName, 0, 0);
    grid->addWidget(eUserName, 0, 1);
    grid->addWidget(lPassword, 1, 0);
    grid->addWidget(ePassword, 1, 1);
    grid->setColumnMinimumWidth(1, 241);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(359, 139);
}

TLoginPrompt::~TLoginPrompt() = default;

bool ShowLoginPrompt(QString &UserName, QString &Password, bool EnableUser, bool EnablePassword)
{
    return UiServices::login().askLogin(UserName, Password, EnableUser, EnablePassword);
}

LoginService &LoginPromptService()
{
    // The service is made on the first call and lives until the program ends, so the returned
    // reference stays valid for any caller that keeps it.
    static PromptService service;
    return service;
}
