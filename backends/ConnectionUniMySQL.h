#pragma once
// The MySQL kind over QMYSQL (MySQL and MariaDB servers).

#include <QWidget>

#include "ConnectionUni.h"

class QCheckBox;
class QLineEdit;
class TConnectionMySQL;
class TDropDownComboBox;

class TConnectionMySQLFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionMySQLFrame(TConnectionMySQL *connection, QWidget *parent = nullptr);
    TConnectionMySQL *FConnection;
    QLineEdit *eHost;
    QLineEdit *ePort;
    QLineEdit *eUserName;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
    TDropDownComboBox *eDatabase;
};

class TConnectionMySQL : public TConnectionUni {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    // Older files name these DatabaseName and Host; read, never written.
    Q_PROPERTY(QString DatabaseName READ Database WRITE SetDatabase STORED false)
    Q_PROPERTY(QString Host READ Server WRITE SetServer STORED false)
    Q_CLASSINFO("default:Port", "3306")
    Q_CLASSINFO("ConnectionName", "MySQL")

public:
    Q_INVOKABLE explicit TConnectionMySQL(QObject *parent = nullptr);

    QString Server() const { return FServer; }
    void SetServer(const QString &value) { FServer = value; }
    int Port() const { return FPort; }
    void SetPort(int value) { FPort = value; }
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
    QString QuoteBegin() override { return QStringLiteral("`"); }
    QString QuoteEnd() override { return QStringLiteral("`"); }

protected:
    QString GetProviderName() const override { return QStringLiteral("MySQL"); }
    UniMetadata::Kind MetadataKind() const override { return UniMetadata::Kind::MySQL; }

private:
    QString FServer;
    int FPort = 3306;
    QString FDatabase;
};
