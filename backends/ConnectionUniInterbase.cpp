#include "ConnectionUniInterbase.h"

#include <QCheckBox>
#include <QLineEdit>

#include "UniFrames.h"
#include "qvStringCoding.h"

TConnectionInterbaseFrame::TConnectionInterbaseFrame(TConnectionInterbase *connection, QWidget *parent)
    : QWidget(parent), FConnection(connection)
{
    setObjectName(QStringLiteral("TConnectionInterbaseFrame"));
    TUniFrameBuilder b(this);
    eDatabase = b.addFileEdit(QStringLiteral("&Database:"), QStringLiteral("eDatabase"),
                              QStringLiteral("Firebird/Interbase Database Files (*.fdb *.gdb);;All Files (*)"));
    eUserName = b.addEdit(QStringLiteral("&Username:"), QStringLiteral("eUserName"));
    ePassword = b.addPassword(&cbSavePassword);
    b.finish();
}

TConnectionInterbase::TConnectionInterbase(QObject *parent) : TConnectionUni(parent) {}

void TConnectionInterbase::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TConnectionInterbase *>(source);
    if (!s) return TConnectionUni::Assign(source);
    SetServer(s->Server());
    SetDatabase(s->Database());
    AssignLogin(s);
}

void TConnectionInterbase::SetValues(QWidget *frame)
{
    auto *f = qobject_cast<TConnectionInterbaseFrame *>(frame);
    if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
    SetDatabase(f->eDatabase->text());
    SetUserName(f->eUserName->text());
    SetPassword(EncodeString(f->ePassword->text()));
    SetSavePassword(f->cbSavePassword->isChecked());
}

void TConnectionInterbase::GetValues(QWidget *frame)
{
    auto *f = qobject_cast<TConnectionInterbaseFrame *>(frame);
    if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
    f->eDatabase->setText(FDatabase);
    f->eUserName->setText(FUserName);
    f->ePassword->setText(DecodeString(Password()));
    f->cbSavePassword->setChecked(FSavePassword);
}

void TConnectionInterbase::Open()
{
    Close();
    QSqlDatabase db = SqlDatabase();
    db.setDatabaseName(ModifyString(FDatabase));
    const QString user = ModifyString(FUserName);
    const QString password = ModifyString(FPassword);
    Connect(user, password, !FSavePassword);
}

void TConnectionInterbase::GetInfo(QStringList &sl)
{
    sl << QStringLiteral("Database: ") + FDatabase << QStringLiteral("UserName: ") + FUserName
       << QStringLiteral("Password: ") + Password();
}

QWidget *TConnectionInterbase::CreateEditFrame() { return new TConnectionInterbaseFrame(this); }

QString TConnectionInterbase::GetSelectSQL(const QString &TableName, int Top, bool WithFields)
{
    return QStringLiteral("SELECT FIRST ") + QString::number(Top) + QLatin1Char(' ') + SelectFields(TableName, WithFields)
           + QStringLiteral(" FROM ") + TableName;
}
