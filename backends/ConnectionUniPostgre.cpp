#include "ConnectionUniPostgre.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>

#include "UniErrors.h"
#include "UniFrames.h"
#include "qvStringCoding.h"

TConnectionPostgreFrame::TConnectionPostgreFrame(TConnectionPostgre *connection, QWidget *parent)
    : QWidget(parent), FConnection(connection)
{
    setObjectName(QStringLiteral("TConnectionPostgreFrame"));
    TUniFrameBuilder b(this);
    eHost = b.addEdit(QStringLiteral("&Host:"), QStringLiteral("eHost"));
    ePort = b.addEdit(QStringLiteral("&Port:"), QStringLiteral("ePort"));
    ePort->setText(QStringLiteral("5432"));
    eUserName = b.addEdit(QStringLiteral("&Username:"), QStringLiteral("eUserName"));
    ePassword = b.addPassword(&cbSavePassword);
    eDatabase = b.addDatabaseList();
    eDatabase->OnDropDown = [this] { FConnection->FillDatabaseList(eDatabase, this); };
    eSchema = b.addEdit(QStringLiteral("Schema:"), QStringLiteral("eSchema"));
    b.finish();
}

TConnectionPostgre::TConnectionPostgre(QObject *parent) : TConnectionUni(parent) {}

void TConnectionPostgre::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TConnectionPostgre *>(source);
    if (!s) return TConnectionUni::Assign(source);
    SetServer(s->Server());
    SetDatabase(s->Database());
    SetPort(s->Port());
    SetSchema(s->Schema());
    AssignLogin(s);
}

void TConnectionPostgre::SetValues(QWidget *frame)
{
    auto *f = qobject_cast<TConnectionPostgreFrame *>(frame);
    if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
    SetServer(f->eHost->text());
    SetPort(EditTextToInt(f->ePort->text()));
    SetDatabase(f->eDatabase->currentText());
    SetSchema(f->eSchema->text());
    SetUserName(f->eUserName->text());
    SetPassword(EncodeString(f->ePassword->text()));
    SetSavePassword(f->cbSavePassword->isChecked());
}

void TConnectionPostgre::GetValues(QWidget *frame)
{
    auto *f = qobject_cast<TConnectionPostgreFrame *>(frame);
    if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
    f->eHost->setText(FServer);
    f->ePort->setText(QString::number(FPort));
    f->eDatabase->setCurrentText(FDatabase);
    f->eSchema->setText(FSchema);
    f->eUserName->setText(FUserName);
    f->ePassword->setText(DecodeString(Password()));
    f->cbSavePassword->setChecked(FSavePassword);
}

void TConnectionPostgre::Open()
{
    Close();
    QSqlDatabase db = SqlDatabase();
    db.setHostName(ModifyString(FServer));
    db.setPort(FPort);
    const QString user = ModifyString(FUserName);
    const QString password = ModifyString(FPassword);
    db.setDatabaseName(ModifyString(FDatabase));
    SetSpecificOption(QStringLiteral("Schema"), ModifyString(FSchema));
    Connect(user, password, !FSavePassword);
}

void TConnectionPostgre::AfterConnect()
{
    const QString schema = SpecificOption(QStringLiteral("Schema"));
    if (schema.isEmpty()) return;
    QSqlQuery q(SqlDatabase());
    if (!q.prepare(QStringLiteral("SELECT set_config('search_path', ?, false)"))) raiseSqlError(q.lastError());
    q.addBindValue(schema);
    if (!q.exec()) raiseSqlError(q.lastError());
}

void TConnectionPostgre::GetInfo(QStringList &sl)
{
    sl << QStringLiteral("Server: ") + FServer << QStringLiteral("Port: ") + QString::number(FPort)
       << QStringLiteral("UserName: ") + FUserName << QStringLiteral("Password: ") + Password()
       << QStringLiteral("Database: ") + FDatabase << QStringLiteral("Schema: ") + FSchema;
}

QWidget *TConnectionPostgre::CreateEditFrame() { return new TConnectionPostgreFrame(this); }

QString TConnectionPostgre::GetSelectSQL(const QString &TableName, int Top, bool WithFields)
{
    return SelectWithLimit(TableName, Top, WithFields);
}
