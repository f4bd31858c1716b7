#pragma once
// TSqlConnection: the database operations of every kind that works on one
// Qt Sql connection (the six SQL kinds, ADO over ODBC, Excel and Access
// files loaded into SQLite, Absolute Database files). It publishes nothing:
// each kind adds its own settings and how it opens.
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

#include <QSqlDatabase>
#include <QString>

#include "UniMetadata.h"
#include "foundation/VandrelDatabaseConnection.h"

class TSqlQuery;

class TSqlConnection : public TConnection {
    Q_OBJECT

public:
    explicit TSqlConnection(QObject *parent = nullptr);
    ~TSqlConnection() override;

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
    bool InTransaction() override { return FInTransaction; }
    QVariant Find(const QString &sql, const QString &KeyField, const QString &ResultField,
                  const TVandrelParams *ParamList) override;
    int Import(TDataSet *SourceDataset, const QString &TableName, const QString &Fields,
               const QString &KeyFields, const QString &Mode) override;

    // The name of the connection's QSqlDatabase.
    const QString &ConnectionId() const { return FConnName; }

protected:
    // The Qt Sql driver of the kind ("QODBC", "QSQLITE"...).
    virtual QString QtDriverName() const = 0;
    virtual UniMetadata::Kind MetadataKind() const = 0;
    // The statement text the database runs for the user's text sql; the
    // kinds whose stored SQL is in another dialect translate it here.
    virtual QString NativeSql(const QString &sql) { return sql; }

    QSqlDatabase SqlDatabase() const;
    // Gives the QSqlDatabase another name; only before it was first used.
    void SetConnectionId(const QString &name) { FConnName = name; }
    // Opens the database with the settings put on SqlDatabase(), then runs
    // AfterConnect. A failure leaves the connection closed and raises the
    // driver's message. The open is bounded (BoundedOpen): a server that
    // does not answer in time gives an error that names OpenTarget, and the
    // window goes on meanwhile.
    void OpenDatabase();
    // What that error names: the server (and port) or database the kind
    // reaches; empty for a kind without one. Never a connection string,
    // which may hold a password.
    virtual QString OpenTarget() const { return QString(); }
    // Runs once the connection is open (the PostgreSQL schema).
    virtual void AfterConnect() {}
    UniMetadata::Statements &Catalog() { return FCatalog; }
    // The settings frame of the kind; another widget raises EConvertError.
    template <class Frame>
    static Frame *FrameOf(QWidget *frame)
    {
        auto *f = qobject_cast<Frame *>(frame);
        if (!f) throw EConvertError(QStringLiteral("Invalid class typecast"));
        return f;
    }

private:
    static QString newConnectionId();
    TSqlQuery *query(TComponent *owner) const;
    TSqlQuery *asQuery(TDataSet *dataset) const;
    void ensureDatabase();
    // Commits or rolls back; a session the server dropped reports the
    // transaction lost.
    void endTransaction(bool commit);

    QString FConnName;
    bool FInTransaction = false;
    // Opened and not closed since: a closed database then means a lost
    // session.
    bool FSessionWanted = false;
    UniMetadata::Statements FCatalog;
};
