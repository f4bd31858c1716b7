#pragma once
// The abstract connection: the one interface through which the workspace
// reaches every kind of database. Each backend is a subclass; the main window,
// the tabs, the IMPORT statement and the wizards never name a concrete class.
//
// Besides the virtual operations every backend supplies, the base builds the
// generic SQL texts (VandrelDatabaseConnectionSql.cpp), runs the import loop
// (VandrelDatabaseImport.cpp) and keeps the registry of connection classes
// through which a connection is created from its stored class name.
//
// Class-level facts are Q_CLASSINFO side metadata of each connection class:
//     Q_CLASSINFO("ConnectionName", "SQLite")   display name of the kind (required)
//     Q_CLASSINFO("ThreadReady", "False")       only where it differs from True
// read without an instance through ConnectionName(meta) / ThreadReady(meta) and
// on an instance through ConnectionName() / ThreadReady().

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "Exceptions.h"
#include "Persistent.h"

class QWidget;
class TDataSet;
class TField;
class TImportDestination;

// One named query parameter: its name as the driver reports it and its value,
// Empty (an invalid QVariant) until the parameters dialog fills it.
struct TVandrelParam {
    QString ParamName;
    QVariant ParamValue;
};
// A parameter list. Operations take a pointer: nullptr is "no list", which
// some texts tell apart from an empty list.
using TVandrelParams = QList<TVandrelParam>;

enum TVandrelDbException { vexUnknown, vexDuplicate };

// One filter condition for ApplyFilter and BuildSQLFromFilter.
struct TFilterItem {
    QString FieldName;
    quint8 Kind = 0;     // 0 equality, 2 range, 7 pattern (LIKE)
    quint8 DataType = 0; // the column's field type number (TFieldType)
    QVariant Value;      // the value, or the lower bound of a range
    QVariant ValueTo;    // the upper bound of a range
};
using TFilterItems = QList<TFilterItem>;

class TConnection;
using TOnModifyString = std::function<void(TConnection *Sender, QString &s)>;
using TOnImportRecordError = std::function<void(const QString &error)>;
// The import loop's progress hook, in percent; empty until the main window
// installs its progress display.
using TOnImportProgress = std::function<void(int Percent)>;
extern TOnImportProgress OnImportProgress;

class TConnection : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Coded READ Coded WRITE SetCoded)
    Q_PROPERTY(TStringList *SQL READ SQL WRITE SetSQL STORED false)
    Q_CLASSINFO("default:Coded", "False")
    Q_CLASSINFO("ThreadReady", "True")

public:
    explicit TConnection(QObject *parent = nullptr);
    ~TConnection() override;

    // --- published settings
    bool Coded() const { return FCoded; }
    void SetCoded(bool value) { FCoded = value; }
    TStringList *SQL() const { return FSQL; }
    // Replaces the whole list with a copy of value.
    void SetSQL(TStringList *value);

    // --- public properties
    QString Name() const { return FName; }
    void SetName(const QString &value) { FName = value; }
    bool Active() { return GetActive(); }
    QObject *Owner() const { return FOwner; }
    void SetOwner(QObject *value) { FOwner = value; }
    TOnModifyString OnModifyString() const { return FOnModifyString; }
    void SetOnModifyString(TOnModifyString value) { FOnModifyString = std::move(value); }
    bool ValidateSelect() const { return FValidateSelect; }
    void SetValidateSelect(bool value) { FValidateSelect = value; }
    TOnImportRecordError OnImportRecordError() const { return FOnImportRecordError; }
    void SetOnImportRecordError(TOnImportRecordError value) { FOnImportRecordError = std::move(value); }
    // Whether the settings are the user's own: made or saved by the user
    // here, not read from a connection file that is not (ConnectionFileTrust.h).
    // Only then may opening make something, such as the database file that
    // ForceCreate asks for. True for a connection made in the program; never
    // written to the file.
    bool SettingsTrusted() const { return FSettingsTrusted; }
    void SetSettingsTrusted(bool value) { FSettingsTrusted = value; }

    // --- virtual operations, in slot order
    // (GetFieldSQL, slot 1, is protected below.)
    // Settings frame: copy its edits into the connection / show the settings in it.
    virtual void SetValues(QWidget *frame) = 0;
    virtual void GetValues(QWidget *frame) = 0;
    virtual void Open() = 0;
    // Must be harmless on a closed connection.
    virtual void Close() = 0;
    // Append the table names / the table's field names / lines describing the connection.
    virtual void GetTables(QStringList &sl) = 0;
    virtual void GetFields(const QString &TableName, QStringList &sl) = 0;
    // Append one item per parameter of the statement.
    virtual void ProcessParameters(const QString &sql, TVandrelParams &ParamList) = 0;
    virtual void GetInfo(QStringList &sl) = 0;
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    // Re-open the query with the conditions of BuildSQLFromFilter and the parameters.
    virtual void ApplyFilter(TDataSet *ADataset, const QString &sql, const TVandrelParams *ParamList,
                             const TFilterItems *FilterList) = 0;
    // Set the dataset's parameters by name; names it does not have are ignored.
    virtual void ApplyParameters(TDataSet *ADataset, const TVandrelParams *ParamList) {}
    virtual bool GetActive() = 0;
    // A settings frame bound to this connection, without owner.
    virtual QWidget *CreateEditFrame() = 0;
    // A new, unopened query dataset owned by AOwner. Implementations call
    // CheckSelect first.
    virtual TDataSet *OpenQuery(TComponent *AOwner, const QString &sql, const TVandrelParams *ParamList,
                                bool UniDirectional) = 0;
    // Execute a statement that returns no rows; the rows affected.
    virtual int ExecuteQuery(const QString &sql, const TVandrelParams *ParamList) = 0;
    virtual int ExecuteQuery(TDataSet *q, const TVandrelParams *ParamList) = 0;
    // A new, unopened table dataset owned by AOwner.
    virtual TDataSet *OpenTable(TComponent *AOwner, const QString &TableName) = 0;
    virtual bool SupportsSQL() = 0;
    virtual bool SupportsTable() = 0;
    virtual bool SupportsFilter() = 0;
    virtual bool SupportsTransaction() = 0;
    virtual bool SupportsGetStruct() { return false; }
    virtual bool InTransaction() { return false; }
    // The value of ResultField in the row whose KeyField equals the parameter of that name.
    virtual QVariant Find(const QString &sql, const QString &KeyField, const QString &ResultField,
                          const TVandrelParams *ParamList) = 0;
    // Copies the rows of SourceDataset into TableName; the rows counted.
    // The base answers "Importing not supported.".
    virtual int Import(TDataSet *SourceDataset, const QString &TableName, const QString &Fields,
                       const QString &KeyFields, const QString &Mode);
    virtual QString GetCreateTableFromDataset(const QString &TableName, TDataSet *FTblSrc);
    virtual TVandrelDbException TranslateException(const std::exception &E) { return vexUnknown; }
    virtual bool ReadOnly() { return false; }
    virtual QString GetSelectSQL(const QString &TableName, int Top, bool WithFields);
    virtual QString GetDropSQL(const QString &TableName);
    virtual QString GetDeleteSQL(const QString &TableName);
    virtual QString GetUpdateSQL(const QString &TableName);
    virtual QString GetInsertSQL(const QString &TableName);
    virtual QString GetWhereSQL(const QString &TableName, const TVandrelParams *ParamList);
    virtual QString GetSelectAllSQL(const QString &TableName);
    virtual QString GetCreateTable(const QString &TableName) { return QString(); }
    // One-line summary for the connection list.
    virtual QString GetParameters() = 0;
    virtual QString GetTableNameForSql(const QString &TableName) { return TableName; }
    // A field name as the generated SQL texts write it; the base leaves it as it is.
    virtual QString GetFieldNameForSql(const QString &FieldName) { return FieldName; }
    virtual QString QuoteBegin() { return QString(); }
    virtual QString QuoteEnd() { return QString(); }

    // --- class-level facts (Q_CLASSINFO of the class, see the top of this file)
    static QString ConnectionName(const QMetaObject *cls);
    static bool ThreadReady(const QMetaObject *cls);
    QString ConnectionName() const { return ConnectionName(metaObject()); }
    bool ThreadReady() const { return ThreadReady(metaObject()); }

    // --- shared operations
    // Refuses a data-changing statement while ValidateSelect is set.
    void CheckSelect(const QString &sql) const;
    // s, as changed by OnModifyString when one is installed.
    QString ModifyString(const QString &s);
    // The table names, fetched once for the life of the object.
    const QStringList &RuntimeTables();
    // The cached field names of a table listed by RuntimeTables, or nullptr.
    const QStringList *RuntimeFields(const QString &TableName);
    // Opens the connection when needed, then an owner-less query; the caller frees it.
    TDataSet *OpenSimpleQuery(const QString &sql);
    QString BuildSQLFromFilter(const TFilterItems *FilterList);
    // The field names joined with ", "; "*" when they cannot be fetched.
    QString GetFieldList(const QString &TableName);
    static QString ReplaceWildCard(const QString &s);

    // The import loop: copies Source from its current row to its end into
    // Dest. Fields names the destination field of each source field in order;
    // KeyFields the fields that find an existing row for the modes "SKIP",
    // "OVERWRITE" and "DELETE" (any other Mode appends). Returns the rows
    // counted. Backends call it from Import with a destination of their own.
    int ImportDataset(TDataSet *Source, TImportDestination &Dest, const QString &Fields,
                      const QString &KeyFields, const QString &Mode);

protected:
    // One column definition for GetCreateTableFromDataset: name, type and a comma.
    virtual QString GetFieldSQL(TField *Field);

private:
    std::unique_ptr<QStringList> FRuntimeTables;
    // Parallel to FRuntimeTables: the cached field list of each table, or none.
    std::vector<std::unique_ptr<QStringList>> FRuntimeFieldLists;
    QString FName;
    bool FCoded = false;
    TStringList *FSQL = nullptr;
    QObject *FOwner = nullptr;
    TOnModifyString FOnModifyString;
    bool FValidateSelect = true;
    TOnImportRecordError FOnImportRecordError;
    bool FSettingsTrusted = true;
};

// --- the registry of connection classes

// The class names of the registered connection classes, in registration order
// (a class registered twice is listed twice).
QStringList &ConnectionTypes();

namespace connectionregistry {
inline const QString category = QStringLiteral("connection");
void registerConnection(const QMetaObject *meta, ClassRegistry::Factory factory);
} // namespace connectionregistry

// Registers a connection class for creation by name and lists it in
// ConnectionTypes. T is created as new T(owner).
template <class T>
void RegisterConnection()
{
    static_assert(std::is_base_of_v<TConnection, T>, "RegisterConnection takes connection classes");
    connectionregistry::registerConnection(
        &T::staticMetaObject, [](TComponent *owner) -> TPersistent * { return new T(owner); });
}

// Creates a connection of the class registered under ClassName; fails with
// "Class %s not found" (EClassNotFound) for a name that is not a registered
// connection class.
TConnection *CreateConnection(const QString &ClassName, TComponent *owner = nullptr);
