#pragma once
// TConnectionUni: the base of the six SQL database kinds (SQL Server,
// PostgreSQL, MySQL, SQLite, Oracle, InterBase/Firebird) over Qt Sql.
//
// Each connection object owns one uniquely named QSqlDatabase. Tables and
// fields come from catalogue queries of the current database or schema
// (UniMetadata), queries and tables are TSqlQuery / TSqlTable datasets on that
// connection, statements find their parameters through the SQL parameter
// scanner, and Import runs the import loop on a TSqlImportDestination.
// Transactions keep their own InTransaction state. Driver errors surface with
// the driver's own message.
//
// A session the server dropped (server restarted, connection killed) fails
// its next statement with the driver's message. The statement after that,
// and every other operation that reaches the database, first opens the
// connection again with its stored settings (the login prompt asks where no
// password is saved). A transaction that was open then is over: that is
// raised as an error and the operation does not run, so nothing meant for
// the transaction runs outside it.
//
// The password is held plain in memory; the published Password reads as its
// coded form and decodes on write, so connection files hold only the coded
// form, and only while SavePassword is set.

#include <QMap>
#include <QSqlDatabase>
#include <QString>

#include "UniMetadata.h"
#include "foundation/VandrelDatabaseConnection.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TSqlQuery;

// The integer a settings edit holds; raises EConvertError "'text' is not a
// valid integer value" otherwise.
int EditTextToInt(const QString &text);

class TConnectionUni : public TConnection {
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

    void Close() override;
    // Opens the connection again when the server dropped its session (see
    // above); nothing otherwise. Every operation that reaches the database
    // calls it first.
    void EnsureSession();
    void GetTables(QStringList &sl) override;
    void GetFields(const QString &TableName, QStringList &sl) override;
    void ProcessParameters(const QString &sql, TVandrelParams &ParamList) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    void ApplyFilter(TDataSet *ADataset, const QString &sql, const TVandrelParams *ParamList,
                     const TFilterItems *FilterList) override;
    void ApplyParameters(TDataSet *ADataset, const TVandrelParams *ParamList) override;
    bool GetActive() override;
    TDataSet *OpenQuery(TComponent *AOwner, const QString &sql, const TVandrelParams *ParamList,
                        bool UniDirectional) override;
    int ExecuteQuery(const QString &sql, const TVandrelParams *ParamList) override;
    int ExecuteQuery(TDataSet *q, const TVandrelParams *ParamList) override;
    TDataSet *OpenTable(TComponent *AOwner, const QString &TableName) override;
    bool SupportsSQL() override { return true; }
    bool SupportsTable() override { return true; }
    bool SupportsFilter() override { return true; }
    bool SupportsTransaction() override { return true; }
    bool SupportsGetStruct() override { return true; }
    bool InTransaction() override { return FInTransaction; }
    QVariant Find(const QString &sql, const QString &KeyField, const QString &ResultField,
                  const TVandrelParams *ParamList) override;
    int Import(TDataSet *SourceDataset, const QString &TableName, const QString &Fields,
               const QString &KeyFields, const QString &Mode) override;
    QString GetCreateTable(const QString &TableName) override;

    // The name of the connection's QSqlDatabase.
    const QString &ConnectionId() const { return FConnName; }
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
    virtual UniMetadata::Kind MetadataKind() const = 0;

    QSqlDatabase SqlDatabase() const;
    // Connects: asks for user name and password first when prompt is set
    // (Cancel raises the silent abort; the answers serve this attempt only),
    // hands the credentials to SetCredentials, opens, then AfterConnect. A
    // failure leaves the connection closed and raises the driver's message.
    void Connect(const QString &userName, const QString &password, bool prompt);
    // Puts the credentials of one attempt on the connection. The ODBC kinds
    // build their connection string here.
    virtual void SetCredentials(const QString &userName, const QString &password);
    // Runs once the connection is open (the PostgreSQL schema).
    virtual void AfterConnect() {}
    // Copies the settings every kind shares: user name, password, save flag.
    void AssignLogin(const TConnectionUni *source);
    // Whether Open asks for user name and password: no password is saved, or
    // the saved one cannot be decoded (coded with another key file, or
    // damaged), which counts as none saved.
    bool LoginNeeded() const { return !FSavePassword || FPasswordUnreadable; }
    // The login values in a settings frame: the edit shows the plain
    // password, and the typed text becomes the plain password.
    void ShowLogin(QLineEdit *userName, QLineEdit *password, QCheckBox *savePassword) const;
    void TakeLogin(QLineEdit *userName, QLineEdit *password, QCheckBox *savePassword);
    // The settings frame of the kind; another widget raises EConvertError.
    template <class Frame>
    static Frame *FrameOf(QWidget *frame)
    {
        auto *f = qobject_cast<Frame *>(frame);
        if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
        return f;
    }
    // The column list of a row-limited SELECT: the field names, or "*".
    QString SelectFields(const QString &TableName, bool WithFields)
    {
        return WithFields ? GetFieldList(TableName) : QStringLiteral("*");
    }
    // The row-limited SELECT with a LIMIT clause (PostgreSQL, MySQL, SQLite).
    QString SelectWithLimit(const QString &TableName, int Top, bool WithFields)
    {
        return QStringLiteral("SELECT ") + SelectFields(TableName, WithFields) + QStringLiteral(" FROM ") + TableName
               + QStringLiteral(" LIMIT ") + QString::number(Top);
    }

    QString FUserName;
    QString FPassword;
    bool FSavePassword = false;
    bool FPasswordUnreadable = false;

private:
    TSqlQuery *query(TComponent *owner) const;
    TSqlQuery *asQuery(TDataSet *dataset) const;
    void ensureDatabase();
    // Commits or rolls back; a session the server dropped reports the
    // transaction lost.
    void endTransaction(bool commit);

    QString FConnName;
    QMap<QString, QString> FSpecificOptions;
    bool FInTransaction = false;
    // Opened and not closed since: a closed database then means a lost
    // session.
    bool FSessionWanted = false;
    UniMetadata::Statements FCatalog;
};
