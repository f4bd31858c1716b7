#pragma once
// TConnectionUni: the base of the six SQL database kinds (SQL Server,
// PostgreSQL, MySQL, SQLite, Oracle, InterBase/Firebird) over Qt Sql: the
// database operations of TSqlConnection plus the login every server kind
// shares (user name, password, save flag) and the CREATE scripts.
//
// The password is held plain in memory; the published Password reads as its
// coded form and decodes on write, so connection files hold only the coded
// form, and only while SavePassword is set.

#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include "SqlConnection.h"
#include "StringCoding.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
struct UniColumnTypes;

// The integer a settings edit holds; raises EConvertError "'text' is not a
// valid integer value" otherwise.
int EditTextToInt(const QString &text);

class TConnectionUni : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_CLASSINFO("storedIf:Password", "isPasswordStored")

public:
    explicit TConnectionUni(QObject *parent = nullptr);
    ~TConnectionUni() override;

    bool SavePassword() const { return FSavePassword; }
    void SetSavePassword(bool value) { FSavePassword = value; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString &value) { FUserName = value; }
    // The coded form of the plain password; writing decodes.
    QString Password() const;
    void SetPassword(const QString &value);
    Q_INVOKABLE bool isPasswordStored() const { return FSavePassword; }

    bool SupportsGetStruct() override { return true; }
    QString GetCreateTable(const QString &TableName) override;
    // Names in the generated SQL texts: quoted only where the database would
    // not read them as written (UniMetadata::nameForSql).
    QString GetTableNameForSql(const QString &TableName) override;
    QString GetFieldNameForSql(const QString &FieldName) override;
    QString GetSelectAllSQL(const QString &TableName) override;

    // A provider option ("Schema", "Authentication"...); empty when not set.
    QString SpecificOption(const QString &name) const { return FSpecificOptions.value(name); }
    void SetSpecificOption(const QString &name, const QString &value);

    // The database list of a settings frame (eDatabase on drop-down): the
    // frame's values go into this connection, which opens, lists the server's
    // databases into list and closes. An error leaves the list empty and
    // reaches the default error box; a cancelled login shows nothing.
    void FillDatabaseList(QComboBox *list, QWidget *frame);

protected:
    // The provider name of the kind ("SQL Server", "PostgreSQL"...).
    virtual QString GetProviderName() const = 0;
    QString QtDriverName() const override;
    // A column of the kind's own type where ColumnTypes names one, else the
    // generic column.
    QString GetFieldSQL(TField *Field) override;
    // The kind's column types for a CREATE TABLE written from a dataset;
    // none: the generic ones.
    virtual const UniColumnTypes *ColumnTypes() const { return nullptr; }
    // Opens the connection to list the server's databases (FillDatabaseList).
    virtual void OpenForDatabaseList() { Open(); }

    // Connects: asks for user name and password first when prompt is set
    // (Cancel raises the silent abort; the answers serve this attempt only,
    // except where they stand in for a saved password that cannot be
    // decoded: once connected, they become the saved login),
    // hands the credentials to SetCredentials, opens, then AfterConnect. A
    // failure leaves the connection closed and raises the driver's message.
    void Connect(const QString &userName, const QString &password, bool prompt);
    // Puts the credentials of one attempt on the connection. The ODBC kinds
    // build their connection string here.
    virtual void SetCredentials(const QString &userName, const QString &password);
    // Copies the settings every kind shares: user name, password, save flag.
    void AssignLogin(const TConnectionUni *source);
    // Whether Open asks for user name and password: no password is saved, or
    // the saved one cannot be decoded (coded with another key file, or
    // damaged), which counts as none saved.
    bool LoginNeeded() const { return !FSavePassword || FPassword.Unreadable(); }
    // The login values in a settings frame: the edit shows the plain
    // password, and the typed text becomes the plain password. A saved
    // password that cannot be decoded shows as an empty edit that says so;
    // left empty, the saved value stays as it was.
    void ShowLogin(QLineEdit *userName, QLineEdit *password, QCheckBox *savePassword) const;
    void TakeLogin(QLineEdit *userName, QLineEdit *password, QCheckBox *savePassword);
    // The column list of a row-limited SELECT: the field names, or "*".
    QString SelectFields(const QString &TableName, bool WithFields)
    {
        return WithFields ? GetFieldList(TableName) : QStringLiteral("*");
    }
    // The row-limited SELECT with a LIMIT clause (PostgreSQL, MySQL, SQLite).
    QString SelectWithLimit(const QString &TableName, int Top, bool WithFields)
    {
        return QStringLiteral("SELECT ") + SelectFields(TableName, WithFields) + QStringLiteral(" FROM ")
               + GetTableNameForSql(TableName) + QStringLiteral(" LIMIT ") + QString::number(Top);
    }

    QString FUserName;
    TSavedSecret FPassword;
    bool FSavePassword = false;

private:
    QMap<QString, QString> FSpecificOptions;
};
