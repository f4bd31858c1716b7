#pragma once
// The SQL Server kind: QODBC with the FreeTDS driver (TDS 7.4, UTF-8).
// Windows authentication logs in with the user's Kerberos ticket through
// FreeTDS; SQL Server authentication with user name and password.

#include <QWidget>

#include "ConnectionUni.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TConnectionMSSQL;
class TDropDownComboBox;

class TConnectionMSSQLFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionMSSQLFrame(TConnectionMSSQL *connection, QWidget *parent = nullptr);
    TConnectionMSSQL *FConnection;
    QLineEdit *eHost;
    QComboBox *eAuthentication;
    QLabel *lblUserName;
    QLineEdit *eUserName;
    QLabel *lblPassword;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
    TDropDownComboBox *eDatabase;

public slots:
    // The login controls are enabled exactly with SQL Server authentication.
    void eAuthenticationChange();
};

class TConnectionMSSQL : public TConnectionUni {
    Q_OBJECT
public:
    enum TMSAuthentication { auServer, auWindows };
    Q_ENUM(TMSAuthentication)

private:
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(TMSAuthentication Authentication READ Authentication WRITE SetAuthentication)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_CLASSINFO("ConnectionName", "MSSQL")

public:
    Q_INVOKABLE explicit TConnectionMSSQL(QObject *parent = nullptr);

    QString Server() const { return FServer; }
    void SetServer(const QString &value) { FServer = value; }
    // Kept as the provider option "Authentication"; anything but "auWindows"
    // reads as auServer.
    TMSAuthentication Authentication() const;
    void SetAuthentication(TMSAuthentication value);
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &value) { FDatabase = value; }

    void Assign(TPersistent *source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override;
    void GetInfo(QStringList &sl) override;
    QWidget *CreateEditFrame() override;
    QString GetSelectSQL(const QString &TableName, int Top, bool WithFields) override;
    QString GetParameters() override { return FDatabase + QStringLiteral(" on ") + FServer; }
    QString QuoteBegin() override { return QStringLiteral("["); }
    QString QuoteEnd() override { return QStringLiteral("]"); }

    // The ODBC connection string of one attempt.
    QString ConnectString(const QString &userName, const QString &password) const;

protected:
    QString GetProviderName() const override { return QStringLiteral("SQL Server"); }
    QString OpenTarget() const override { return FServer; }
    UniMetadata::Kind MetadataKind() const override { return UniMetadata::Kind::MSSQL; }
    void SetCredentials(const QString &userName, const QString &password) override;

private:
    QString FServer;
    QString FDatabase;
    // The values of the attempt under way, after ModifyString.
    QString FOpenServer;
    QString FOpenDatabase;
};
