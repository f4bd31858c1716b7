/*
 * Holds the host, port and database of a server connection and moves them between the connection
 * and its settings frame: ShowServer fills the frame's rows, TakeServer reads them back, and
 * AssignServer copies them from another connection. The frame's database list is filled by the
 * connection only when the user drops it down. Open closes any current session, sets host, port
 * and database on the Qt SQL connection, lets the kind add its options, then connects with the
 * user name and password.
 */
#include "UniServerConnection.h"

#include <QCheckBox>
#include <QLineEdit>

TUniServerFrame::TUniServerFrame(TConnectionUniServer *connection, const QString &name, int defaultPort,
                                 QWidget *parent)
    : QWidget(parent), m_rows(this)
{
    setObjectName(name);
    eHost = m_rows.addEdit(QStringLiteral("&Host:"), QStringLiteral("eHost"));
    ePort = m_rows.addEdit(QStringLiteral("&Port:"), QStringLiteral("ePort"));
    // The frame starts with the kind's default port; ShowServer later replaces it with the
    // connection's own.
    ePort->setText(QString::number(defaultPort));
    eUserName = m_rows.addEdit(QStringLiteral("&Username:"), QStringLiteral("eUserName"));
    ePassword = m_rows.addPassword(&cbSavePassword);
    eDatabase = m_rows.addDatabaseList();
    eDatabase->OnDropDown = [this, connection] { connection->FillDatabaseList(eDatabase, this); };
}

TConnectionUniServer::TConnectionUniServer(int defaultPort, QObject *parent) : TConnectionUni(parent), FPort(defaultPort)
{
}

void TConnectionUniServer::AssignServer(const TConnectionUniServer *source)
{
    SetServer(source->Server());
    SetDatabase(source->Database());
    SetPort(source->Port());
}

void TConnectionUniServer::ShowServer(TUniServerFrame *frame) const
{
    frame->eHost->setText(FServer);
    frame->ePort->setText(QString::number(FPort));
    frame->eDatabase->setCurrentText(FDatabase);
    ShowLogin(frame->eUserName, frame->ePassword, frame->cbSavePassword);
}

void TConnectionUniServer::TakeServer(TUniServerFrame *frame)
{
    SetServer(frame->eHost->text());
    SetPort(EditTextToInt(frame->ePort->text()));
    SetDatabase(frame->eDatabase->currentText());
    TakeLogin(frame->eUserName, frame->ePassword, frame->cbSavePassword);
}

void TConnectionUniServer::Open()
{
    // A second Open starts from a closed connection, so the new values take effect.
    Close();
    QSqlDatabase db = SqlDatabase();
    db.setHostName(ModifyString(FServer));
    db.setPort(FPort);
    const QString user = ModifyString(FUserName);
    const QString password = ModifyString(FPassword.Plain());
    db.setDatabaseName(ModifyString(FDatabase));
    // Called after host, port and database are set, and before Connect, so the options apply to
    // this connection.
    SetOpenOptions();
    Connect(user, password, LoginNeeded());
}

void TConnectionUniServer::GetInfo(QStringList &sl)
{
    sl << QStringLiteral("Server: ") + FServer << QStringLiteral("Port: ") + QString::number(FPort)
       << QStringLiteral("UserName: ") + FUserName << QStringLiteral("Password: ") + Password()
       << QStringLiteral("Database: ") + FDatabase;
}

QString TConnectionUniServer::GetSelectSQL(const QString &TableName, int Top, bool WithFields)
{
    return SelectWithLimit(TableName, Top, WithFields);
}
