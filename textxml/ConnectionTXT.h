#pragma once
// The kind "Txt Files": a folder of text files, each described once as a
// table (TxtTables.h). A table opens as a text-file dataset; SQL runs
// through the SQL engine over our datasets, which writes a changed table's
// file once per statement. The connection reports ReadOnly, so grids do
// not edit text tables: they change through SQL only.

#include <functional>
#include <memory>
#include <vector>

#include "FolderTablesFrame.h"
#include "TxtTables.h"
#include "VandrelDatabaseConnection.h"

class TConnectionTXT;
class TSqlEngine;
class TqvTxtDataset;

// Describes a file as a table: the text import wizard, installed by the
// program. True when the user finished it; table is then filled.
using TTxtTableWizard = std::function<bool(QWidget *parent, const QString &fileName, TTxtTable &table)>;
void SetTxtTableWizard(TTxtTableWizard wizard);

struct TSqlEngineTableHooks;
// The SQL engine's hooks for a text-file dataset: its columns from its
// field descriptions, values read straight from its lines, its snapshot and
// its save.
TSqlEngineTableHooks TxtEngineHooks(TqvTxtDataset *dataset);

class TConnectionTXTFrame : public TFolderTablesFrame {
    Q_OBJECT
public:
    explicit TConnectionTXTFrame(QWidget *parent = nullptr);
    ~TConnectionTXTFrame() override;
    // The working copy the frame edits.
    TConnectionTXT *FConnection;
    void RefreshTableList();

protected:
    void AddTable() override;
    void DeleteTable(int index) override;
};

class TConnectionTXT : public TConnection {
    Q_OBJECT
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(TTxtTables *Tables READ Tables WRITE SetTables)
    Q_CLASSINFO("ConnectionName", "Txt Files")
    Q_CLASSINFO("ThreadReady", "False")
    Q_CLASSINFO("default:Database", "")

public:
    Q_INVOKABLE explicit TConnectionTXT(QObject *parent = nullptr);
    ~TConnectionTXT() override;

    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &value) { FDatabase = value; }
    TTxtTables *Tables() const { return FTables; }
    void SetTables(TTxtTables *value);

    void Assign(TPersistent *source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override;
    void Close() override;
    void GetTables(QStringList &sl) override;
    void GetFields(const QString &TableName, QStringList &sl) override;
    void ProcessParameters(const QString &sql, TVandrelParams &ParamList) override {}
    void GetInfo(QStringList &sl) override;
    void ApplyFilter(TDataSet *ADataset, const QString &sql, const TVandrelParams *ParamList,
                     const TFilterItems *FilterList) override;
    void ApplyParameters(TDataSet *ADataset, const TVandrelParams *ParamList) override;
    bool GetActive() override { return FActive; }
    QWidget *CreateEditFrame() override;
    TDataSet *OpenQuery(TComponent *AOwner, const QString &sql, const TVandrelParams *ParamList,
                        bool UniDirectional) override;
    int ExecuteQuery(const QString &sql, const TVandrelParams *ParamList) override;
    int ExecuteQuery(TDataSet *q, const TVandrelParams *ParamList) override;
    TDataSet *OpenTable(TComponent *AOwner, const QString &TableName) override;
    bool SupportsSQL() override { return true; }
    bool SupportsTable() override { return true; }
    bool SupportsFilter() override { return true; }
    bool SupportsTransaction() override { return false; }
    QVariant Find(const QString &sql, const QString &KeyField, const QString &ResultField,
                  const TVandrelParams *ParamList) override;
    bool ReadOnly() override { return true; }
    QString GetSelectSQL(const QString &TableName, int Top, bool WithFields) override;
    QString GetParameters() override { return FDatabase; }
    QString GetTableNameForSql(const QString &TableName) override;

    // The datasets of the SQL engine, in table order (none before the first
    // statement); for tests that watch the files being written.
    QList<TqvTxtDataset *> QueryTables() const;

private:
    // The folder with a trailing delimiter, after ModifyString.
    QString folder();
    TqvTxtDataset *newTableDataset(TComponent *AOwner, TTxtTable *table);
    TSqlEngine *PrepareQueryTables();

    bool FActive = false;
    QString FDatabase;
    TTxtTables *FTables;
    std::vector<std::unique_ptr<TqvTxtDataset>> FQueryTables;
    std::unique_ptr<TSqlEngine> FEngine;
};
