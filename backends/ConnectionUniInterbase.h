#pragma once
// The InterBase/Firebird kind over QIBASE. The Database value goes to the
// client library whole: a local path opens the file with the embedded engine,
// "host:path" reaches a server.

#include <QWidget>

#include "ConnectionUni.h"

class QCheckBox;
class QLineEdit;
class TConnectionInterbase;

class TConnectionInterbaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionInterbaseFrame(TConnectionInterbase *connection, QWidget *parent = nullptr);
    TConnectionInterbase *FConnection;
    QLineEdit *eDatabase;
    QLineEdit *eUserName;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
};

class TConnectionInterbase : public TConnectionUni {
    Q_OBJECT
    // Kept in files and copied, but not used to connect: the Database value
    // names the server itself.
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_CLASSINFO("ConnectionName", "Interbase/Firebird")

public:
    Q_INVOKABLE explicit TConnectionInterbase(QObject *parent = nullptr);

    QString Server() const { return FServer; }
    void SetServer(const QString &value) { FServer = value; }
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &value) { FDatabase = value; }

    void Assign(TPersistent *source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override;
    void GetInfo(QStringList &sl) override;
    QWidget *CreateEditFrame() override;
    QString GetSelectSQL(const QString &TableName, int Top, bool WithFields) override;
    QString GetParameters() override { return FDatabase; }

protected:
    QString GetProviderName() const override { return QStringLiteral("Interbase"); }
    QString OpenTarget() const override { return FDatabase; }
    UniMetadata::Kind MetadataKind() const override { return UniMetadata::Kind::Interbase; }
    const UniColumnTypes *ColumnTypes() const override;

private:
    QString FServer;
    QString FDatabase;
};
