#pragma once
// The kind "BDE": a folder of table files. Paradox (.db) and dBASE (.dbf)
// tables are read and written by readers of our own (bde/BdeTable.h);
// .txt tables are comma-delimited text with a header line of field names,
// every field text. A table is named by its file name without extension;
// where two files share that name, the .db file wins, then the .dbf.
//
// Tables open as datasets that a table tab edits; each posted change writes
// the file. SQL runs through the SQL engine over our datasets, which writes
// a changed table once per statement; the rows of a query of one table edit
// as a table tab's do. A file changed since the engine read it (by a table
// tab, or by anyone) is read again before the next statement. A file of the
// folder that cannot be read is listed, and fails with "Cannot read <file>:
// ..." only where it is opened or named: other statements do not see it.
// Table names that are not a bare file name are no table. No transactions,
// no import.
//
// There are no BDE aliases here: a DatabaseName that is not a folder fails
// with a clear error when tables are listed or opened.

#include <QHash>
#include <QSet>
#include <QWidget>
#include <memory>
#include <vector>

#include "FileStamp.h"
#include "VandrelDatabaseConnection.h"

class QLineEdit;
class QPushButton;
class TConnectionBDE;
class TSqlEngine;

// Whether the table readers of this kind are present: always, they are the
// program's own.
bool BDEInstalled();

class TConnectionBDEFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionBDEFrame(TConnectionBDE *connection, QWidget *parent = nullptr);
    TConnectionBDE *FConnection;
    QLineEdit *eDatabaseName;
    QPushButton *btnDatabaseName;
    // The folder picker "Set DatabaseName"; a chosen folder replaces the
    // edit's text.
    void btnDatabaseNameClick();
};

class TConnectionBDE : public TConnection {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_CLASSINFO("ConnectionName", "BDE")
    Q_CLASSINFO("ThreadReady", "False")

public:
    Q_INVOKABLE explicit TConnectionBDE(QObject *parent = nullptr);
    ~TConnectionBDE() override;

    QString DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString &value) { FDatabaseName = value; }

    void Assign(TPersistent *source) override;
    void SetValues(QWidget *frame) override;
    void GetValues(QWidget *frame) override;
    void Open() override {}
    // Drops what the SQL engine read; nothing else is open.
    void Close() override;
    void GetTables(QStringList &sl) override;
    // A table that cannot be read gives no names and no error.
    void GetFields(const QString &TableName, QStringList &sl) override;
    void ProcessParameters(const QString &sql, TVandrelParams &ParamList) override;
    void GetInfo(QStringList &sl) override;
    void ApplyFilter(TDataSet *ADataset, const QString &sql, const TVandrelParams *ParamList,
                     const TFilterItems *FilterList) override;
    void ApplyParameters(TDataSet *ADataset, const TVandrelParams *ParamList) override;
    bool GetActive() override { return true; }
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
    QString GetParameters() override { return FDatabaseName; }

    // The file name a table opens: TableName + ".db", ".dbf" or ".txt",
    // the first whose file exists in the folder (letter case ignored, as on
    // the systems these tables come from); TableName itself when none does.
    QString ResolveTableFile(const QString &TableName);

private:
    // The folder with a trailing delimiter; raises when DatabaseName is no
    // folder.
    QString folder();
    // The table names of the folder and the file each opens, in name order.
    QList<QPair<QString, QString>> tableFiles();
    TDataSet *newTableDataset(TComponent *AOwner, const QString &fileName, bool saveEachPost);
    // The engine with every table, read again where a file changed.
    TSqlEngine *engine();
    // Notes the files as the engine's datasets hold them now.
    void stampFiles();
    void stampFile(const QString &file);

    QString FDatabaseName;
    std::unique_ptr<TSqlEngine> FEngine;
    std::vector<std::unique_ptr<TDataSet>> FQueryTables;
    QStringList FEngineFiles;
    QHash<QString, FileStamp> FStamps;
    // Files the engine holds as tables that only raise why they cannot be read.
    QSet<QString> FUnreadable;
};
