#pragma once
// The kind "AbsoluteDatabase": one database file, here an SQLite file. The
// file's password is asked for at every open unless it is saved with the
// connection (the prompt asks for the password only). SQLite files carry no
// password: the one given is kept and stored as the settings say, but the
// file is not encrypted, which the settings frame says.
//
// Each connection object takes its internal database name at its first
// open: "ABSDatabase", the millisecond tick count and a counter of this run,
// so two connections opened in the same millisecond still differ.

#include <QWidget>

#include "SqlConnection.h"
#include "StringCoding.h"

class QCheckBox;
class QLineEdit;
class TConnectionABS;

class TConnectionABSFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionABSFrame(TConnectionABS *connection, QWidget *parent = nullptr);
    TConnectionABS *FConnection;
    QLineEdit *eDatabaseName;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
};

class TConnectionABS : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
    Q_CLASSINFO("ConnectionName", "AbsoluteDatabase")
    Q_CLASSINFO("storedIf:Password", "isPasswordStored")

public:
    Q_INVOKABLE explicit TConnectionABS(QObject *parent = nullptr);

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString &value) { FDatabaseName = value; }
    // The coded form of the plain password; writing decodes. A coded value
    // that cannot be decoded counts as no saved password.
    QString Password() const;
    void SetPassword(const QString &value);
    bool SavePassword() const { return FSavePassword; }
    void SetSavePassword(bool value) { FSavePassword = value; }
    Q_INVOKABLE bool isPasswordStored() const { return FSavePassword; }
    // The internal database name; empty before the first Open.
    QString InternalName() const { return FInternalName; }

    void Assign(TPersistent *source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override;
    // A table that cannot be read gives no names and no error.
    void GetFields(const QString &TableName, QStringList &sl) override;
    void GetInfo(QStringList &sl) override;
    QWidget *CreateEditFrame() override;
    QString GetParameters() override { return FDatabaseName; }

protected:
    QString QtDriverName() const override { return QStringLiteral("QSQLITE"); }
    UniMetadata::Kind MetadataKind() const override { return UniMetadata::Kind::SQLite; }

private:
    QString FDatabaseName;
    TSavedSecret FPassword;
    bool FSavePassword = false;
    QString FInternalName;
};
