/*
 * Implements the test connection and its edit frame. The frame holds a database field, a masked
 * password field and a save-password box, and SetValues and GetValues copy between those widgets
 * and the connection's fields.
 */
#include "TestConnection.h"

#include <QVBoxLayout>

#include "StringCoding.h"

TTestConnectionFrame::TTestConnectionFrame(QWidget *parent) : QWidget(parent)
{
    eDatabase = new QLineEdit(this);
    eDatabase->setObjectName("eDatabase");
    ePassword = new QLineEdit(this);
    ePassword->setObjectName("ePassword");
    ePassword->setEchoMode(QLineEdit::Password);
    cbSavePassword = new QCheckBox("Save password", this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(eDatabase);
    layout->addWidget(ePassword);
    layout->addWidget(cbSavePassword);
}

TTestConnection::TTestConnection(QObject *parent) : TConnection(parent) {}

// Password and SetPassword convert at the boundary: the published value is the coded form of
// FPlainPassword, and a coded value written in is decoded before it is kept.
QString TTestConnection::Password() const { return EncodeString(FPlainPassword); }

void TTestConnection::SetPassword(const QString &v) { FPlainPassword = DecodeString(v); }

void TTestConnection::Assign(TPersistent *Source)
{
    // Copies the three stored fields directly from another test connection and leaves FActive and
    // opens as they are; other sources go to the base class.
    if (auto *other = qobject_cast<TTestConnection *>(Source)) {
        FSavePassword = other->FSavePassword;
        FDatabase = other->FDatabase;
        FPlainPassword = other->FPlainPassword;
        return;
    }
    TConnection::Assign(Source);
}

void TTestConnection::SetValues(QWidget *frame)
{
    // frame must be a TTestConnectionFrame, as CreateEditFrame makes, because the cast is
    // unchecked.
    auto *f = static_cast<TTestConnectionFrame *>(frame);
    FDatabase = f->eDatabase->text();
    FPlainPassword = f->ePassword->text();
    FSavePassword = f->cbSavePassword->isChecked();
}

void TTestConnection::GetValues(QWidget *frame)
{
    auto *f = static_cast<TTestConnectionFrame *>(frame);
    f->eDatabase->setText(FDatabase);
    f->ePassword->setText(FPlainPassword);
    f->cbSavePassword->setChecked(FSavePassword);
}

void TTestConnection::Open()
{
    // The count rises before the check, so failed opens are counted too; a failure leaves FActive
    // unchanged.
    ++opens;
    if (FDatabase == "bad") throw ETestConnectError(QString("Cannot open database \"%1\"").arg(FDatabase));
    FActive = true;
}
