#include "ConnectionUniMySQL.h"

#include <QCheckBox>
#include <QLineEdit>

#include "UniFrames.h"
#include "qvStringCoding.h"

TConnectionMySQLFrame::TConnectionMySQLFrame(TConnectionMySQL *connection, QWidget *parent)
    : QWidget(parent), FConnection(connection)
{
    setObjectName(QStringLiteral("TConnectionMySQLFrame"));
    TUniFrameBuilder b(this);
    eHost = b.addEdit(QStringLiteral("&Host:"), QStringLiteral("eHost"));
    ePort = b.addEdit(QStringLiteral("&Port:"), QStringLiteral("ePort"));
    ePort->setText(QStringLiteral("3306"));
    eUserName = b.addEdit(QStringLiteral("&Username:"), QStringLiteral("eUserName"));
    ePassword = b.addPassword(&cbSavePassword);
    eDatabase = b.addDatabaseList();
    eDatabase->OnDropDown = [this] { FConnection->FillDatabaseList(eDatabase, this); };
    b.finish();
}

TConnectionMySQL::TConnectionMySQL(QObject *parent) : TConnectionUni(parent) {}

void TConnectionMySQL::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TConnectionMySQL *>(source);
    if (!s) return TConnectionUni::Assign(source);
    SetServer(s->Server());
    SetDatabase(s->Database());
    SetPort(s->Port());
    AssignLogin(s);
}

void TConnectionMySQL::SetValues(QWidget *frame)
{
    auto *f = qobject_cast<TConnectionMySQLFrame *>(frame);
    if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
    SetServer(f->eHost->text());
    SetPort(EditTextToInt(f->ePort->text()));
    SetDatabase(f->eDatabase->currentText());
    SetUserName(f->eUserName->text());
    SetPassword(EncodeString(f->ePassword->text()));
    SetSavePassword(f->cbSavePassword->isChecked());
}

void TConnectionMySQL::GetValues(QWidget *frame)
{
    auto *f = qobject_cast<TConnectionMySQLFrame *>(frame);
    if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
    f->eHost->setText(FServer);
    f->ePort->setText(QString::number(FPort));
    f->eDatabase->setCurrentText(FDatabase);
    f->eUserName->setText(FUserName);
    f->ePassword->setText(DecodeString(Password()));
    f->cbSavePassword->setChecked(FSavePassword);
}

void TConnectionMySQL::Open()
{
    Close();
    QSqlDatabase db = SqlDatabase();
    db.setHostName(ModifyString(FServer));
    db.setPort(FPort);
    const QString user = ModifyString(FUserName);
    const QString password = ModifyString(FPassword);
    db.setDatabaseName(ModifyString(FDatabase));
    Connect(user, password, !FSavePassword);
}

void TConnectionMySQL::GetInfo(QStringList &sl)
{
    sl << QStringLiteral("Server: ") + FServer << QStringLiteral("Port: ") + QString::number(FPort)
       << QStringLiteral("UserName: ") + FUserName << QStringLiteral("Password: ") + Password()
       << QStringLiteral("Database: ") + FDatabase;
}

QWidget *TConnectionMySQL::CreateEditFrame() { return new TConnectionMySQLFrame(this); }

QString TConnectionMySQL::GetSelectSQL(const QString &TableName, int Top, bool WithFields)
{
    return SelectWithLimit(TableName, Top, WithFields);
}
