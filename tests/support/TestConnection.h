/*
 * Declares the error Open raises, the edit frame and the connection class. The connection
 * publishes SavePassword, Database and Password. Its class info ties the storing of Password to
 * isPasswordStored and gives the kind its display name. Every data method is an empty stub:
 * listings fill nothing, queries and tables answer null, executions answer 0, Find answers an
 * invalid QVariant, and each Supports query answers false. The class therefore serves tests where
 * only opening, editing, assigning and streaming matter.
 */
#pragma once
// A small connection class for tests of what every connection kind goes
// through (connection files, the define-connection dialog). It opens nothing
// real: Open fails for the database name "bad" and succeeds otherwise. Its
// Password is kept plain in memory and published coded, as the backends do.

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include "VandrelDatabaseConnection.h"

VDX_EXCEPTION_CLASS(ETestConnectError, Exception)

class TTestConnectionFrame : public QWidget {
    Q_OBJECT
public:
    // Stacks the three widgets vertically. They are public so the connection and the tests reach
    // them directly.
    explicit TTestConnectionFrame(QWidget *parent = nullptr);
    QLineEdit *eDatabase;
    QLineEdit *ePassword;
    QCheckBox *cbSavePassword;
};

class TTestConnection : public TConnection {
    Q_OBJECT
    Q_PROPERTY(bool SavePassword READ SavePassword WRITE SetSavePassword)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_CLASSINFO("storedIf:Password", "isPasswordStored")
    Q_CLASSINFO("ConnectionName", "Test database")
public:
    // Q_INVOKABLE lets Qt's meta-object system construct the class from its metaobject, which
    // newInstance requires.
    Q_INVOKABLE explicit TTestConnection(QObject *parent = nullptr);

    bool SavePassword() const { return FSavePassword; }
    void SetSavePassword(bool v) { FSavePassword = v; }
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &v) { FDatabase = v; }
    QString Password() const;
    void SetPassword(const QString &v);
    // Password is written only when saving is chosen and there is a password; SavePassword true
    // with an empty password stores none.
    Q_INVOKABLE bool isPasswordStored() const { return FSavePassword && !FPlainPassword.isEmpty(); }
    // The password as held, without the coding that the published Password applies.
    QString PlainPassword() const { return FPlainPassword; }
    void SetPlainPassword(const QString &v) { FPlainPassword = v; }

    void Assign(TPersistent *Source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override;
    void Close() override { FActive = false; }
    bool GetActive() override { return FActive; }
    // A new frame without a parent, so the caller owns it; GetValues fills it and SetValues reads
    // it.
    QWidget *CreateEditFrame() override { return new TTestConnectionFrame; }
    // The parameters shown for the connection are just the database name.
    QString GetParameters() override { return FDatabase; }

    void GetTables(QStringList &) override {}
    void GetFields(const QString &, QStringList &) override {}
    void ProcessParameters(const QString &, TVandrelParams &) override {}
    void GetInfo(QStringList &) override {}
    void ApplyFilter(TDataSet *, const QString &, const TVandrelParams *, const TFilterItems *) override {}
    TDataSet *OpenQuery(TComponent *, const QString &, const TVandrelParams *, bool) override { return nullptr; }
    int ExecuteQuery(const QString &, const TVandrelParams *) override { return 0; }
    int ExecuteQuery(TDataSet *, const TVandrelParams *) override { return 0; }
    TDataSet *OpenTable(TComponent *, const QString &) override { return nullptr; }
    bool SupportsSQL() override { return false; }
    bool SupportsTable() override { return false; }
    bool SupportsFilter() override { return false; }
    bool SupportsTransaction() override { return false; }
    QVariant Find(const QString &, const QString &, const QString &, const TVandrelParams *) override
    {
        return QVariant();
    }

    // Number of Open calls, so tests can check whether a connection was attempted.
    int opens = 0;

private:
    bool FSavePassword = false;
    QString FDatabase;
    QString FPlainPassword;
    // Set only by a successful Open and cleared by Close.
    bool FActive = false;
};
