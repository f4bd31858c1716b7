#pragma once
// The connection file object and the tab base class with the per-tab
// collections that data tabs store in connection files.
//
// A connection file is the text form of a TVandrelExplorerFile: its
// ConnectionType, the connection's settings under "Connection.", the
// description, ActiveTab, then one object block per tab.

#include <QFileDevice>
#include <QPointer>
#include <QString>

#include "Persistent.h"
#include "VandrelDatabaseConnection.h"

class QWidget;
class TVandrelExplorerFile;

namespace ExplorerEnums {
Q_NAMESPACE
// How a field of a data tab is edited: in the grid, or in the field value
// editor as plain text, rich text, XML, HTML, a picture or other data.
enum TEditType { etNone, etMemo, etRich, etXml, etHtml, etPicture, etOther };
Q_ENUM_NS(TEditType)
} // namespace ExplorerEnums
using ExplorerEnums::TEditType;
using enum ExplorerEnums::TEditType;

// One text a tab ran: the statements of a query tab, the filter of a table tab.
class TTabHistoryItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TStringList *SQL READ SQL WRITE SetSQL)
public:
    Q_INVOKABLE explicit TTabHistoryItem(TCollection *Collection = nullptr);
    ~TTabHistoryItem() override;
    TStringList *SQL() const { return FSQL; }
    // Copies the lines.
    void SetSQL(TStringList *Value);
    void Assign(TPersistent *Source) override;

private:
    TStringList *FSQL;
};

class TTabHistory : public TOwnedCollection<TTabHistoryItem> {
    Q_OBJECT
public:
    explicit TTabHistory(QObject *parent = nullptr);
    ~TTabHistory() override;
    // Assigns Value to the item at Index.
    void SetItems(int Index, TTabHistoryItem *Value) { Items(Index)->Assign(Value); }
};

// The saved width of one grid column.
class TTabColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    Q_INVOKABLE explicit TTabColumn(TCollection *Collection = nullptr);
    ~TTabColumn() override;
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value) { FFieldName = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }

private:
    QString FFieldName;
    int FWidth = 0;
};

class TTabColumns : public TOwnedCollection<TTabColumn> {
    Q_OBJECT
public:
    explicit TTabColumns(QObject *parent = nullptr);
    ~TTabColumns() override;
};

// The editor kind chosen for one field.
class TEditItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(ExplorerEnums::TEditType EditType READ EditType WRITE SetEditType)
public:
    Q_INVOKABLE explicit TEditItem(TCollection *Collection = nullptr);
    ~TEditItem() override;
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value) { FFieldName = Value; }
    TEditType EditType() const { return FEditType; }
    void SetEditType(TEditType Value) { FEditType = Value; }
    void Assign(TPersistent *Source) override;

private:
    QString FFieldName;
    TEditType FEditType = etNone;
};

class TEditItems : public TOwnedCollection<TEditItem> {
    Q_OBJECT
public:
    explicit TEditItems(QObject *parent = nullptr);
    ~TEditItems() override;
    void SetItems(int Index, TEditItem *Value) { Items(Index)->Assign(Value); }
    // The first item whose FieldName equals FieldName, ignoring the case of
    // ASCII letters; nullptr when none.
    TEditItem *ByName(const QString &FieldName) const;
};

// Base of every tab of an open connection, owned by its connection file. The
// frame (the tab's visible part) is created on first use and deleted with
// the tab.
class TVandrelDbExplorerTab : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(bool SaveHistory READ SaveHistory WRITE SetSaveHistory)
    Q_CLASSINFO("default:SaveHistory", "True")
    Q_PROPERTY(bool Locked READ Locked WRITE SetLocked)
    Q_CLASSINFO("default:Locked", "False")
    Q_PROPERTY(bool ExecuteAtLoad READ ExecuteAtLoad WRITE SetExecuteAtLoad)
    Q_CLASSINFO("default:ExecuteAtLoad", "True")
public:
    explicit TVandrelDbExplorerTab(TComponent *AOwner = nullptr);
    ~TVandrelDbExplorerTab() override;

    QString Description() const { return FDescription; }
    // Stores the value; unless the tab is being read from a file, also shows
    // it as the caption of the tab page that holds the frame (creating the
    // frame when it does not exist yet).
    void SetDescription(const QString &Value);
    bool SaveHistory() const { return FSaveHistory; }
    void SetSaveHistory(bool Value) { FSaveHistory = Value; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value) { FLocked = Value; }
    bool ExecuteAtLoad() const { return FExecuteAtLoad; }
    void SetExecuteAtLoad(bool Value) { FExecuteAtLoad = Value; }

    // The frame, created through CreateFrame on first use.
    QWidget *Frame() { return GetFrame(); }
    QWidget *GetFrame();
    bool ReadOnly() { return GetReadOnly(); }
    void SetReadOnlyValue(bool Value) { SetReadOnly(Value); }

    // The connection file that owns the tab; nullptr when the owner is none.
    TVandrelExplorerFile *GetFile() const;
    // "*" followed by Description when Locked, else Description.
    QString CalculatedDescription() const;

    // --- virtual operations, in slot order
    // This tab kind's frame, without parent; the tab deletes it.
    virtual QWidget *CreateFrame() = 0;
    virtual bool GetReadOnly() { return true; }
    virtual void SetReadOnly(bool Value) {}
    // Loading: the run happens while the connection is being opened.
    virtual void Execute(bool Loading) {}
    // Makes the tab page that holds the frame the current page of its tab widget.
    virtual void Show();
    // After the file was read and the frame was placed on its page.
    virtual void Load() {}
    // Before the file is written.
    virtual void Save() {}
    virtual void Print() {}
    virtual void DoExport() {}
    virtual void ClearHistory() {}
    virtual void HistoryBack() {}
    virtual void HistoryForward() {}
    // Subclasses create a duplicate tab.
    virtual void Copy() {}
    virtual void Refresh() {}
    virtual void SaveSQL(const QString &FileName) {}
    virtual void OpenSQL(const QString &FileName) {}
    // button: the number of a toolbar button of the main window.
    virtual bool ButtonEnabled(quint8 button) { return false; }
    virtual bool CanEditTab() { return true; }
    virtual int GetImageIndex() { return 0; }

    // Whether the tab holds text that runs when it loads: a query, a table
    // with its filter. Reading an untrusted connection file holds such tabs
    // back (ConnectionFileTrust.h).
    virtual bool HoldsStatements() { return false; }
    // Whether the text the tab holds came from a connection file that is not
    // the user's own and the user has not run it yet: it runs only when the
    // user says so, and a save keeps it held back. Never written to the
    // file; false for a tab the user makes.
    bool HeldBack() const { return FHeldBack; }
    virtual void SetHeldBack(bool Value) { FHeldBack = Value; }

private:
    QString FDescription;
    QPointer<QWidget> FFrame;
    bool FExecuteAtLoad = true;
    bool FLocked = false;
    bool FSaveHistory = true;
    bool FHeldBack = false;
};

// One connection file in memory: the connection kind with its settings, a
// description, the index of the active tab, and the tabs as owned children.
class TVandrelExplorerFile : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionType READ ConnectionType WRITE SetConnectionType)
    Q_PROPERTY(TConnection *Connection READ Connection WRITE SetConnection)
    Q_PROPERTY(TStringList *Description READ Description WRITE SetDescription)
    Q_PROPERTY(int ActiveTab READ ActiveTab WRITE SetActiveTab)
public:
    Q_INVOKABLE explicit TVandrelExplorerFile(TComponent *AOwner = nullptr);
    ~TVandrelExplorerFile() override;

    QString ConnectionType() const { return FConnectionType; }
    // Stores the name and replaces the connection by a new one of the
    // connection class registered under it. A name that is no registered
    // connection class fails with "Class %s not found" and leaves the file
    // without a connection.
    void SetConnectionType(const QString &Value);
    TConnection *Connection() const { return FConnection; }
    // Takes the connection over (the file deletes it); the old one, if any,
    // is deleted.
    void SetConnection(TConnection *Value);
    TStringList *Description() const { return FDescription; }
    // Copies the lines.
    void SetDescription(TStringList *Value);
    int ActiveTab() const { return FActiveTab; }
    void SetActiveTab(int Value) { FActiveTab = Value; }

    // The tabs to write, in order: each line is a tab's Description, its
    // object the tab. The list does not own the tabs; reading does not fill it.
    TStringList *Tabs() const { return FTabs; }
    // The connection's name: the file name without folder and extension.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }
    bool WithQueries() const { return FWithQueries; }
    void SetWithQueries(bool Value) { FWithQueries = Value; }
    // Whether any of the file's tabs is held back: the file is then not the
    // user's own, and none of its tabs runs by itself.
    bool HoldsTabsBack() const;

    // Reads the lines of a connection file into this object, showing every
    // error in an error box and reading on.
    void LoadFromStrings(TStringList *Lines);

    QList<TComponent *> GetChildren() const override;
    const QMetaObject *ChildClass() const override { return &TVandrelDbExplorerTab::staticMetaObject; }

private:
    QString FConnectionType;
    QPointer<TConnection> FConnection;
    TStringList *FDescription;
    int FActiveTab = 0;
    TStringList *FTabs;
    QString FFileName;
    bool FWithQueries = true;
};

// Set at start-up from the portable switch; DataFolder answers the program's
// folder while it is true.
extern bool PortableMode;

// The folder of connection files and settings, with a trailing delimiter:
// the program's folder in portable mode, else the user's configuration
// folder plus "VandrelDbExplorer". Nothing is created.
QString DataFolder();
// The program's settings file: DataFolder + "VandrelDbExplorer.ini".
QString SettingsFilePath();

VDX_EXCEPTION_CLASS(EConnectionName, Exception)

// Refuses a connection name that cannot safely become a file name in the data
// folder: one holding "/", "\" or a NUL character, or equal to "." or "..".
void CheckConnectionName(const QString &Name);
// DataFolder + Name + ".vdxc", after CheckConnectionName.
QString ConnectionFilePath(const QString &Name);
// Creates the data folder and its "history" folder where missing, readable
// by the user only (0700), and tightens them as SecureDataFolder does.
// Raises EFileError when that fails.
void ForceDataFolder();
// Tightens the data folder and its "history" folder, where they exist, to the
// user only (0700): one made by an earlier version or by hand may be open to
// others (0755). The portable copy's folder is the program's own and keeps
// its mode. A folder that cannot be changed (not the user's) is left as it is.
void SecureDataFolder();
// Connection files are readable by the user only: they hold coded passwords.
constexpr QFileDevice::Permissions ConnectionFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Writes the text form of File to Path with CR LF after every line, replacing
// the file as a whole (never half written), mode 0600. What of it is the
// user's own (its connection's settings, the tabs not held back) is recorded
// with a digest of the bytes written, so that it counts again when the file
// is read (ConnectionFileTrust.h).
void WriteConnectionFile(TVandrelExplorerFile *File, const QString &Path);
