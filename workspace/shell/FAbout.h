#pragma once
// The about box: the program's icon, its title and four-part version, an
// author line, the contact mail address and the link to its home page. The
// mail address and the link open through the desktop; either is left out
// when the build names none.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TLinkLabel;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    // Fills the box for the title, the home page and the contact address.
    void Prepare(const QString &Title, const QString &HomePage, const QString &Mail);

    QString AppHomePage;
    QLabel *Image1 = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblAuthor = nullptr;
    TLinkLabel *lblMail = nullptr;
    TLinkLabel *lblLink = nullptr;
    QPushButton *btnOk = nullptr;

    void lblMailClick();
    void lblLinkClick();
};

// Shows the about box modally for the title and home page, with the build's
// contact address.
void ShowAboutDialog(const QString &Title, const QString &HomePage, QWidget *parent = nullptr);
