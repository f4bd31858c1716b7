#pragma once
// TCustomConnectionADO: the base of the two ADO kinds, "ADO" (any connection
// string, through unixODBC) and "Excel and Access files" (one file loaded
// into an in-memory SQLite database). It holds the connection string as
// plain text; the ConnectionString property that TConnectionADO publishes
// reads it coded and decodes on write while Coded is set.
//
// Open asks for user name and password unless the string's "Persist
// Security Info" entry says "True" (any letter case).

#include "SqlConnection.h"

class TCustomConnectionADO : public TSqlConnection {
    Q_OBJECT

public:
    explicit TCustomConnectionADO(QObject *parent = nullptr);

    // The string as stored: coded while Coded is set. A coded string that
    // cannot be decoded here (coded with another user's key) is kept as it
    // was and given back unchanged, so a save never writes an empty string
    // over it; the plain string is then empty and Open says why.
    QString ConnectionString() const;
    void SetConnectionString(const QString &value);
    // The plain string.
    const QString &PlainConnectionString() const { return FConnectionString; }
    bool ConnectionStringUnreadable() const { return !FUndecodedString.isEmpty(); }

    void Assign(TPersistent *source) override;
    void Open() override;
    void GetTables(QStringList &sl) override;
    void GetFields(const QString &TableName, QStringList &sl) override;
    // "Connection string:" and the string (the coded one while Coded is
    // set); passwords of a plain string are masked.
    void GetInfo(QStringList &sl) override;
    // Provider, Data Source and Initial Catalog of the stored string.
    QString GetParameters() override;

    // Whether Open asks for user name and password for this string.
    static bool LoginPromptFor(const QString &connectionString);
    // Why a connection whose coded string cannot be decoded does not open.
    static QString UndecodableConnectionStringMessage();

protected:
    // The login prompt of Open: asks for user name and password when
    // LoginPromptFor says so (both empty otherwise); a cancel aborts.
    void PromptLogin(QString &userName, QString &password);
    QString QtDriverName() const override { return QStringLiteral("QODBC"); }
    UniMetadata::Kind MetadataKind() const override { return UniMetadata::Kind::MSSQL; }

    // Sets the plain string (typed, or derived from a file name).
    void SetPlainConnectionString(const QString &value)
    {
        FConnectionString = value;
        FUndecodedString.clear();
    }

    QString FConnectionString;
    // The stored coded string that could not be decoded, or empty.
    QString FUndecodedString;
};
