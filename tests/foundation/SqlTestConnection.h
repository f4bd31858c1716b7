/*
 * A test connection built on a Qt Sql named connection, for running the connection model, its
 * generic SQL and the import loop against real databases. Each instance registers its own named
 * connection, which Open creates on first use and reuses afterwards. Queries, tables and imports
 * get only that name or the QSqlDatabase it looks up, never a handle they own. Close tells
 * TSqlDataSet first and then closes the database. The destructor closes and unregisters the name.
 */
#pragma once
// A small concrete connection over any Qt Sql driver, enough to drive the
// connection model, its generic SQL and the import loop against real
// databases (SQLite and Firebird files, the PostgreSQL and MariaDB test
// servers). The real backends live in backends/.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include "ImportDestination.h"
#include "SqlParams.h"
#include "VandrelDatabaseConnection.h"
#include "dataset/SqlDataSet.h"

class TSqlTestConnection : public TConnection {
    Q_OBJECT
    Q_PROPERTY(QString Driver READ Driver WRITE SetDriver)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_CLASSINFO("ConnectionName", "SQL test connection")

public:
    // The name is a prefix plus a UUID of 32 hex digits, so two instances never share a Qt
    // connection, even when they point at the same database file.
    explicit TSqlTestConnection(QObject *parent = nullptr)
        : TConnection(parent), m_name(QStringLiteral("vdx_test_") + QUuid::createUuid().toString(QUuid::Id128))
    {
    }
    ~TSqlTestConnection() override
    {
        // Close runs before removeDatabase so the datasets on this name are told and the database
        // is closed before its registration is dropped.
        Close();
        QSqlDatabase::removeDatabase(m_name);
    }

    QString Driver() const { return m_driver; }
    void SetDriver(const QString &value) { m_driver = value; }
    QString Database() const { return m_database; }
    void SetDatabase(const QString &value) { m_database = value; }
    // Plain fields that Open copies into the QSqlDatabase on every call, so a change made between
    // two opens takes effect at the next Open.
    QString host, user, password;
    int port = 0;

    // Passing false looks the connection up without opening it. Before the first Open the name is
    // not registered and an invalid QSqlDatabase comes back.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Counters for the tests of the caches.
    int getTablesCalls = 0;
    // Each GetTables or GetFields call adds one, so a test can tell whether a cache answered or
    // the database was asked again.
    int getFieldsCalls = 0;

    void SetValues(QWidget *) override {}
    void GetValues(QWidget *) override {}
    void Open() override
    {
        if (GetActive()) return;
        // The first Open registers the name with the chosen driver. Later opens reuse that
        // registration, so a driver changed after the first Open is not picked up.
        QSqlDatabase d = QSqlDatabase::contains(m_name) ? db() : QSqlDatabase::addDatabase(m_driver, m_name);
        d.setDatabaseName(ModifyString(m_database));
        d.setHostName(host);
        d.setPort(port);
        d.setUserName(user);
        d.setPassword(password);
        // On failure the registration stays and GetActive stays false. The driver's error text is
        // carried in EDatabaseError.
        if (!d.open()) throw EDatabaseError(d.lastError().text());
    }
    void Close() override
    {
        // If the name was never registered, nothing was opened, so there is nothing to close or
        // announce.
        if (!QSqlDatabase::contains(m_name)) return;
        // Datasets bound to this name are told before the database closes, while they can still
        // use it.
        TSqlDataSet::ConnectionClosing(m_name);
        // Closing ends any open transaction, so the flag is reset here as well.
        m_inTransaction = false;
        db().close();
    }
    void GetTables(QStringList &sl) override
    {
        ++getTablesCalls;
        QStringList tables = db().tables();
        tables.sort(Qt::CaseInsensitive);
        // The sorted names are appended, so whatever sl already holds stays in front.
        sl << tables;
    }
    void GetFields(const QString &TableName, QStringList &sl) override
    {
        ++getFieldsCalls;
        QSqlQuery q(db());
        // A condition that is never true returns no rows, yet the record still carries the column
        // names. The table name goes into the text exactly as given.
        if (!q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(TableName)))
            throw EDatabaseError(q.lastError().text());
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) sl << r.fieldName(i);
    }
    void ProcessParameters(const QString &sql, TVandrelParams &ParamList) override
    {
        for (const SqlParamMarker &m : scanSqlParams(sql, sqlDialectOfDriver(m_driver)).markers)
            ParamList.append(TVandrelParam{m.name, QVariant()});
    }
    void GetInfo(QStringList &sl) override { sl << m_driver << m_database; }
    void StartTransaction() override
    {
        if (!db().transaction()) throw EDatabaseError(db().lastError().text());
        // The flag is set only after the driver has accepted the transaction.
        m_inTransaction = true;
    }
    void Commit() override
    {
        // The flag is cleared before the commit, so it reads false even when the commit throws.
        m_inTransaction = false;
        if (!db().commit()) throw EDatabaseError(db().lastError().text());
    }
    void Rollback() override
    {
        m_inTransaction = false;
        if (!db().rollback()) throw EDatabaseError(db().lastError().text());
    }
    void ApplyFilter(TDataSet *, const QString &, const TVandrelParams *, const TFilterItems *) override {}
    void ApplyParameters(TDataSet *ADataset, const TVandrelParams *ParamList) override
    {
        // A null list leaves the dataset's parameters as they were. Names the dataset does not
        // know are skipped.
        if (!ParamList) return;
        for (const TVandrelParam &p : *ParamList)
            if (TParam *param = ADataset->FindParam(p.ParamName)) param->SetValue(p.ParamValue);
    }
    // Both checks are needed because db() would give an invalid, closed database when nothing is
    // registered.
    bool GetActive() override { return QSqlDatabase::contains(m_name) && db().isOpen(); }
    QWidget *CreateEditFrame() override { return nullptr; }
    TDataSet *OpenQuery(TComponent *AOwner, const QString &sql, const TVandrelParams *ParamList,
                        bool UniDirectional) override
    {
        // The check runs before any dataset exists, so if it throws nothing has been allocated.
        CheckSelect(sql);
        // AOwner owns the new query, and it runs on this connection by name.
        auto *q = new TSqlQuery(AOwner);
        q->SetConnectionName(m_name);
        q->SetUniDirectional(UniDirectional);
        q->SetSQL(sql);
        ApplyParameters(q, ParamList);
        return q;
    }
    int ExecuteQuery(const QString &sql, const TVandrelParams *ParamList) override
    {
        TSqlQuery q;
        q.SetConnectionName(m_name);
        q.SetSQL(sql);
        ApplyParameters(&q, ParamList);
        return q.ExecSQL();
    }
    int ExecuteQuery(TDataSet *q, const TVandrelParams *ParamList) override
    {
        ApplyParameters(q, ParamList);
        // The dataset must be a TSqlQuery, such as one returned by OpenQuery.
        return static_cast<TSqlQuery *>(q)->ExecSQL();
    }
    TDataSet *OpenTable(TComponent *AOwner, const QString &TableName) override
    {
        auto *t = new TSqlTable(AOwner);
        t->SetConnectionName(m_name);
        t->SetTableName(TableName);
        return t;
    }
    bool SupportsSQL() override { return true; }
    bool SupportsTable() override { return true; }
    bool SupportsFilter() override { return false; }
    bool SupportsTransaction() override { return true; }
    bool InTransaction() override { return m_inTransaction; }
    QVariant Find(const QString &, const QString &, const QString &, const TVandrelParams *) override
    {
        // Always null, whatever is asked.
        return QVariant();
    }
    int Import(TDataSet *SourceDataset, const QString &TableName, const QString &Fields,
               const QString &KeyFields, const QString &Mode) override
    {
        // The destination writes into the table named here on this connection's database, and
        // ImportDataset returns its count.
        TSqlImportDestination dest(db(), TableName);
        return ImportDataset(SourceDataset, dest, Fields, KeyFields, Mode);
    }
    QString GetParameters() override { return m_database; }

private:
    QString m_name;
    QString m_driver = QStringLiteral("QSQLITE");
    QString m_database;
    bool m_inTransaction = false;
};
