#pragma once
// What the PostgreSQL and MySQL kinds share: a server reached by host, port,
// user name and password, with a database chosen from the server's list.

#include <QWidget>

#include "ConnectionUni.h"
#include "UniFrames.h"

class QCheckBox;
class QLineEdit;
class TConnectionUniServer;

// The frame rows both kinds show: host, port, user name, password with its
// save flag, and the database list.
class TUniServerFrame : public QWidget {
    Q_OBJECT
public:
    QLineEdit *eHost;
    QLineEdit *ePort;
    QLineEdit *eUserName;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
    TDropDownComboBox *eDatabase;

protected:
    TUniServerFrame(TConnectionUniServer *connection, const QString &name, int defaultPort, QWidget *parent);
    // Further rows go below the database list.
    TUniFrameBuilder m_rows;
};

class TConnectionUniServer : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)

public:
    QString Server() const { return FServer; }
    void SetServer(const QString &value) { FServer = value; }
    int Port() const { return FPort; }
    void SetPort(int value) { FPort = value; }
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &value) { FDatabase = value; }

    void Open() override;
    // Server, Port, UserName, Password (coded) and Database lines.
    void GetInfo(QStringList &sl) override;
    QString GetSelectSQL(const QString &TableName, int Top, bool WithFields) override;
    QString GetParameters() override { return FDatabase + QStringLiteral(" on ") + FServer; }

protected:
    TConnectionUniServer(int defaultPort, QObject *parent);
    // Server, Database and Port, then the login values.
    void AssignServer(const TConnectionUniServer *source);
    void ShowServer(TUniServerFrame *frame) const;
    // Raises EConvertError for a port that is not a number.
    void TakeServer(TUniServerFrame *frame);
    // Sets the provider options of an Open after the connection values.
    virtual void SetOpenOptions() {}
    QString OpenTarget() const override { return FServer + QLatin1Char(':') + QString::number(FPort); }

    QString FServer;
    int FPort;
    QString FDatabase;
};
