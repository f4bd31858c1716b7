#pragma once
// The PostgreSQL kind over QPSQL. The Schema setting becomes the session's
// search_path, passed as a bound value.

#include <QWidget>

#include "ConnectionUni.h"

class QCheckBox;
class QLineEdit;
class TConnectionPostgre;
class TDropDownComboBox;

class TConnectionPostgreFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionPostgreFrame(TConnectionPostgre *connection, QWidget *parent = nullptr);
    TConnectionPostgre *FConnection;
    QLineEdit *eHost;
    QLineEdit *ePort;
    QLineEdit *eUserName;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
    TDropDownComboBox *eDatabase;
    QLineEdit *eSchema;
};

class TConnectionPostgre : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString Schema READ Schema WRITE SetSchema)
    Q_CLASSINFO("default:Port", "5432")
    Q_CLASSINFO("ConnectionName", "PostgreSQL")

public:
    Q_INVOKABLE explicit TConnectionPostgre(QObject *parent = nullptr);

    QString Server() const { return FServer; }
    void SetServer(const QString &value) { FServer = value; }
    int Port() const { return FPort; }
    void SetPort(int value) { FPort = value; }
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &value) { FDatabase = value; }
    QString Schema() const { return FSchema; }
    void SetSchema(const QString &value) { FSchema = value; }

    void Assign(TPersistent *source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override;
    void GetInfo(QStringList &sl) override;
    QWidget *CreateEditFrame() override;
    QString GetSelectSQL(const QString &TableName, int Top, bool WithFields) override;
    QString GetParameters() override { return FDatabase + QStringLiteral(" on ") + FServer; }

protected:
    QString GetProviderName() const override { return QStringLiteral("PostgreSQL"); }
    UniMetadata::Kind MetadataKind() const override { return UniMetadata::Kind::PostgreSQL; }
    void AfterConnect() override;

private:
    QString FServer;
    int FPort = 5432;
    QString FDatabase;
    QString FSchema;
};
