/*
 * Runs the main window's data: the connection list read from the data folder, the one open
 * connection file (FFile, FFileName, FConnectionMode), the table names for the tree, and the pages
 * reached through TabHost. Start registers the classes, reads the settings, loads the list and
 * creates an empty FFile. Opening or creating a connection reads or writes the file, opens the
 * connection and fills FTables, and opening also switches mode and loads tabs. Any failure runs
 * undoOpen to return to list mode, and then rethrows. Changes are reported through the signals
 * connectionsChanged, treeChanged, captionChanged, modeChanged and actionsChanged.
 */
#include "main/MainController.h"

#include <QFileInfo>
#include <memory>

#include "ConnectionFileTrust.h"
#include "main/Backups.h"
#include "tabs/FrameConnection.h"
#include "tabs/FrameDataset.h"
#include "tabs/FrameOlap.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "tabs/FrameTables.h"
#include "IniFile.h"
#include "main/MainStatus.h"
#include "main/RegConnections.h"
#include "wizards/RegTableWizards.h"
#include "main/TabStrip.h"
#include "shell/Help.h"
#include "UiServices.h"
#include "VandrelDatabaseConnection.h"
#include "VandrelDbExplorerClasses.h"
#include "qvDfmUtils.h"
#include "qvFileUtils.h"
#include "qvIniUtils.h"
#include "qvMsgBox.h"

TabHost::~TabHost() = default;

namespace {

// A file read without a connection (its text names no connection class
// known here) cannot be opened or listed.
void requireConnection(TVandrelExplorerFile *file)
{
    // A file with no connection type at all gets a plain Exception, while one that names an
    // unknown type gets EClassNotFound with that name.
    if (!file->Connection()) {
        if (file->ConnectionType().isEmpty()) throw Exception(QStringLiteral("The connection file names no connection type"));
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(file->ConnectionType()));
    }
}

// Numbered backups of connection files are stored in this folder inside the data folder.
QString historyFolder() { return DataFolder() + QStringLiteral("history"); }

} // namespace

MainController::MainController(TabHost *tabs, QObject *parent) : QObject(parent), FTabsHost(tabs) {}

MainController::~MainController()
{
    // Clears the import progress hook that Start installed. FFile is owned here, and deleting null
    // does nothing.
    if (OnImportProgress) OnImportProgress = nullptr;
    delete FFile;
}

// --- start and stop --------------------------------------------------------

void MainController::Start()
{
    // Registration comes before LoadConnections, because a file only gets a Connection for a class
    // known here.
    RegisterConnectionClasses();
    RegisterTabClasses();
    RegisterTableWizards();
    ReadPortableSwitch();
    SecureDataFolder();
    LoadConnections();
    // FFile is created empty, so FileExists holds in list mode until CloseConnection frees it.
    FFile = new TVandrelExplorerFile;
    InstallImportProgress();
}

void MainController::ReadPortableSwitch()
{
    // Only the exact text "1" turns portable mode on, and a missing key reads as "0".
    PortableMode = IniReadString(GetIniFileName(), QStringLiteral("Options"), QStringLiteral("Portable"),
                                 QStringLiteral("0"))
                   == QLatin1String("1");
}

QString MainController::SettingsFileName() { return SettingsFilePath(); }

MainController::ShowSettings MainController::ReadShowSettings(int currentTreeWidth) const
{
    const IniFile ini(SettingsFileName());
    // Missing keys fall back to the current tree width and to row 0.
    return {ini.readInteger(MainSettings::Settings, MainSettings::TreeWidth, currentTreeWidth),
            ini.readInteger(MainSettings::Settings, MainSettings::LastDB, 0)};
}

int MainController::LastDBRow(int lastDB, int rowCount, int current)
{
    // A stored row outside the list keeps current. Example: lastDB 5 with 3 rows, or lastDB -1,
    // returns current.
    return lastDB >= 0 && lastDB < rowCount ? lastDB : current;
}

void MainController::FormClose(QWidget *form, int treeWidth, int selectedRow)
{
    // Closing never stops on a failed save: the error is shown, and the
    // backup made before the save holds the previous version.
    if (!FFileName.isEmpty()) guarded([this] { SaveConnectionFile(); });
    guarded([&] {
        // The settings live in the data folder, which exists only once a
        // connection was saved.
        ForceDataFolder();
        IniFile ini(SettingsFileName());
        if (form) SaveFormPlacement(form, ini);
        ini.writeInteger(MainSettings::Settings, MainSettings::TreeWidth, treeWidth);
        ini.writeInteger(MainSettings::Settings, MainSettings::LastDB, selectedRow);
    });
}

// --- connection list -------------------------------------------------------

void MainController::LoadConnections()
{
    CursorGuard cursor;
    // The list is rebuilt from scratch each time, so deleted files drop out.
    FConnections.clear();
    QStringList files;
    // Sorted by name ignoring case, so the stored LastDB row stays the same
    // connection from one start to the next.
    FindFiles(QStringLiteral("*.vdxc"), DataFolder(), false, files, true);
    for (const QString &path : files) {
        const QString name = FileNameWithoutExt(path);
        // Emitted for each file before it is read, even for one that is then left out.
        emit loadingConnection(name);
        try {
            // Each file is read into a local object that dies at the end of the loop, and only the
            // name, connection name, parameter text and description are kept.
            TVandrelExplorerFile file;
            LoadComponentFromFile(&file, path, false);
            requireConnection(&file);
            TConnectionEntry entry;
            entry.Name = name;
            entry.Item.ConnectionName = file.Connection()->ConnectionName();
            entry.Item.Parameters = ListText(file.Connection()->GetParameters());
            entry.Item.Description = ListDescription(file.Description()->Lines());
            FConnections.append(entry);
        } catch (...) {
            // A file that cannot be read is left out of the list.
        }
    }
    // Emitted once after all files, even when none loaded.
    emit connectionsChanged();
}

void MainController::SetFilter(const QString &text)
{
    // An unchanged filter emits nothing.
    if (text == FFilter) return;
    FFilter = text;
    emit connectionsChanged();
}

QList<TConnectionEntry> MainController::Rows() const
{
    QList<TConnectionEntry> rows;
    // The filtered rows are rebuilt on each call and keep the order of FConnections.
    for (const TConnectionEntry &e : FConnections)
        if (ConnectionMatches(e, FFilter)) rows.append(e);
    return rows;
}

// --- state -----------------------------------------------------------------

QString MainController::WindowCaption() const
{
    QString caption = QStringLiteral("Vandrel Database Explorer");
    // Example: FFileName "sales" gives "Vandrel Database Explorer - sales".
    if (!FFileName.isEmpty()) caption += QStringLiteral(" - ") + FFileName;
    return caption;
}

// Null when there is no file, or when the file holds no connection.
TConnection *MainController::connection() const { return FFile ? FFile->Connection() : nullptr; }

void MainController::setConnectionMode(bool on)
{
    // The caption depends only on FFileName, so callers set or clear FFileName before switching
    // mode.
    FConnectionMode = on;
    emit captionChanged(WindowCaption());
    emit modeChanged(on);
}

void MainController::freeFile()
{
    delete FFile;
    FFile = nullptr;
}

// --- one connection --------------------------------------------------------

void MainController::OpenConnection(const QString &Name, bool WithQueries)
{
    CursorGuard cursor;
    // Set before loading; on failure undoOpen clears it again.
    FFileName = Name;
    // The previous file object is deleted without being saved.
    freeFile();
    FFile = new TVandrelExplorerFile;
    FFile->SetFileName(Name);
    try {
        LoadConnectionFile(FFile, ConnectionFilePath(Name));
        requireConnection(FFile);
        FFile->SetWithQueries(WithQueries);
        FFile->Connection()->Open();
        RefreshTree();
        // The tabs fill themselves in the shown window: a hidden widget has
        // no size yet, and a query tab scrolls its editor to the caret.
        setConnectionMode(true);
        LoadTabs();
    } catch (...) {
        // undoOpen reverts pages, connection, file and mode, and then the original exception
        // reaches the caller.
        undoOpen();
        throw;
    }
    emit actionsChanged();
}

void MainController::undoOpen()
{
    while (FTabsHost->Count() > 0) FTabsHost->RemovePage(FTabsHost->Count() - 1);
    if (TConnection *c = connection()) {
        try {
            c->Close();
        } catch (...) {
            // The open failed already; that error is the one to show.
        }
    }
    freeFile();
    FFileName.clear();
    FTables.clear();
    emit treeChanged();
    // Mode goes off after FFileName is cleared, so the caption emitted here names no file.
    setConnectionMode(false);
    emit actionsChanged();
}

void MainController::CreateConnection(const QString &Name, TConnection *Connection, const QStringList &Description)
{
    CursorGuard cursor;
    // Refuse a name that cannot be a file of the data folder before anything
    // changes.
    const QString target = ConnectionFilePath(Name);
    // The connection of that name that this one replaces (the user said so)
    // is kept as a backup first, as when editing.
    if (QFileInfo::exists(target)) backUpBeforeReplacing(target);
    // From here on, a failure is undone by undoOpen, but a backup made above stays.
    FFileName = Name;
    freeFile();
    FFile = new TVandrelExplorerFile;
    try {
        FFile->SetConnectionType(Connection->ClassName());
        FFile->Connection()->Assign(Connection);
        // After the copy, so that a connection string is taken as the dialog
        // holds it.
        FFile->Connection()->SetCoded(Connection->Coded());
        TStringList lines;
        lines.SetLines(Description);
        FFile->SetDescription(&lines);
        FFile->SetFileName(Name);
        // The file is written before Open, so a connection that then fails to open still stays on
        // disk.
        writeOpenFile();
        FFile->Connection()->Open();
        RefreshTree();
    } catch (...) {
        undoOpen();
        throw;
    }
    // Unlike OpenConnection, LoadTabs is not called here.
    setConnectionMode(true);
    emit actionsChanged();
}

TVandrelExplorerFile *MainController::ReadConnectionFile(const QString &Name) const
{
    // The unique_ptr frees the file if loading throws; on success the caller owns the returned
    // pointer.
    auto file = std::make_unique<TVandrelExplorerFile>();
    // Written back by WriteEditedConnection: the dialog shows none of the
    // tabs, so those held back stay so.
    LoadConnectionFile(file.get(), ConnectionFilePath(Name));
    return file.release();
}

bool MainController::ConfirmEditTarget(const QString &OldName, const QString &NewName) const
{
    // Keeping the same name, or choosing a name with no file yet, needs no question.
    if (NewName == OldName || !QFileInfo::exists(ConnectionFilePath(NewName))) return true;
    return AskYesNo(QStringLiteral("Connection %1 already exists. Replace it?").arg(NewName));
}

void MainController::WriteEditedConnection(TVandrelExplorerFile *File, const QString &OldName,
                                           const QString &NewName, TConnection *Connection,
                                           const QStringList &Description)
{
    CursorGuard cursor;
    const QString target = ConnectionFilePath(NewName);
    File->SetConnectionType(Connection->ClassName());
    File->Connection()->Assign(Connection);
    File->Connection()->SetCoded(Connection->Coded());
    // The user saved these settings: they are the user's own now, whatever
    // the file was (its held-back tabs stay held back).
    File->Connection()->SetSettingsTrusted(true);
    TStringList lines;
    lines.SetLines(Description);
    File->SetDescription(&lines);
    // Tabs() is refilled from the file's own tab components, in component order, with their
    // current descriptions.
    File->Tabs()->Clear();
    for (TComponent *c : File->Components())
        if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c)) File->Tabs()->AddObject(tab->Description(), tab);
    // The replaced connection is another one: keep it as a backup.
    if (NewName != OldName && QFileInfo::exists(target)) backUpBeforeReplacing(target);
    // Writes under NewName only; the file under OldName is not removed here, and File stays owned
    // by the caller.
    WriteConnectionFile(File, target);
}

bool MainController::DeleteConnection(const QString &Name)
{
    // Returns false, with nothing changed, when the user declines.
    if (!AskYesNo(QStringLiteral("Delete %1").arg(Name))) return false;
    DeleteFileError(ConnectionFilePath(Name));
    // The list is reloaded from disk rather than edited in place.
    LoadConnections();
    return true;
}

bool MainController::EndTransactionBeforeClose()
{
    TConnection *c = connection();
    // There is nothing to ask outside connection mode, with no connection, or with no open
    // transaction.
    if (!FConnectionMode || !c || !c->InTransaction()) return true;
    switch (ShowMessageBox(QStringLiteral("Commit the open transaction?"), QStringLiteral("Question"), mbbYesNoCancel,
                           mbiQuestion)) {
    case mrYes: {
        StatusGuard status(MainStatus::TransactionPanel, MainStatus::Commiting());
        c->Commit();
        break;
    }
    case mrNo: {
        StatusGuard status(MainStatus::TransactionPanel, MainStatus::Rollback());
        c->Rollback();
        break;
    }
    // Cancel, or any other answer, stops the close; errors from Commit or Rollback propagate.
    default: return false;
    }
    emit actionsChanged();
    return true;
}

bool MainController::EndWorkBeforeClose()
{
    if (!FConnectionMode) return true;
    // Rows first: a posted row belongs to the transaction asked about next.
    for (int i = 0; i < FTabsHost->Count(); ++i) {
        auto *tab = qobject_cast<TDatasetTab *>(FTabsHost->TabAt(i));
        if (!tab || !tab->HasUnpostedChanges()) continue;
        // The tab is made current before it asks, so the user sees which row is meant.
        FTabsHost->SetActiveIndex(i);
        emit actionsChanged();
        if (!tab->EndRowEditBeforeClose()) return false;
    }
    return EndTransactionBeforeClose();
}

bool MainController::CloseConnection()
{
    // A false here leaves everything open. After it comes the save (tabs included), then page
    // removal, close and free.
    if (!EndWorkBeforeClose()) return false;
    // Saved while the pages still exist, because writeOpenFile reads the tabs from FTabsHost.
    SaveConnectionFile();
    CloseAllTabs();
    if (TConnection *c = connection()) c->Close();
    freeFile();
    FFileName.clear();
    FTables.clear();
    emit treeChanged();
    setConnectionMode(false);
    emit actionsChanged();
    return true;
}

void MainController::backUpBeforeReplacing(const QString &path)
{
    ForceDataFolder();
    // Unlike BackupConnectionFile, a backup that fails here stops the replacement by throwing.
    if (CopyToNumberedBackup(path, historyFolder()).isEmpty())
        throw EFileError(QStringLiteral("Cannot back up %1 before replacing it").arg(path));
}

void MainController::SaveConnectionFile()
{
    BackupConnectionFile();
    writeOpenFile();
}

void MainController::writeOpenFile()
{
    // The first connection file creates the data folder.
    ForceDataFolder();
    // Refilled in page order, so the file keeps the tab strip's order. ActiveTab stores the host
    // index, which is -1 with no active page.
    FFile->Tabs()->Clear();
    FFile->SetActiveTab(FTabsHost->ActiveIndex());
    for (int i = 0; i < FTabsHost->Count(); ++i) {
        TVandrelDbExplorerTab *tab = FTabsHost->TabAt(i);
        if (!tab) continue;
        tab->Save();
        FFile->Tabs()->AddObject(tab->Description(), tab);
    }
    WriteConnectionFile(FFile, ConnectionFilePath(FFileName));
    emit actionsChanged();
}

void MainController::BackupConnectionFile()
{
    try {
        ForceDataFolder();
        // The returned path is ignored. Only std::exception is caught, so other throws still
        // escape.
        CopyToNumberedBackup(ConnectionFilePath(FFileName), historyFolder());
    } catch (const std::exception &) {
        // A backup that cannot be made does not stop the save; the save
        // itself replaces the file as a whole or not at all.
    }
}

void MainController::CloseAllTabs()
{
    // Removed from the end, so the indices not yet visited stay valid.
    for (int i = FTabsHost->Count() - 1; i >= 0; --i) FTabsHost->RemovePage(i);
    emit actionsChanged();
}

void MainController::RefreshTree()
{
    // The tree changes only once the new names are read: a connection that
    // fails here leaves the tree as it was, with the error shown.
    QStringList tables;
    FFile->Connection()->GetTables(tables);
    FTables = tables;
    emit treeChanged();
}

void MainController::LoadTabs()
{
    QList<TDatasetTab *> heldBack;
    for (TComponent *c : FFile->Components()) {
        auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c);
        if (!tab) continue;
        // Tabs are placed in component order, and each is loaded right after its page becomes
        // active.
        PlaceTab(tab);
        // Loading shows the tab anyway; its page is shown first so that the
        // frame has its real size while the tab fills it.
        FTabsHost->SetActiveIndex(FTabsHost->Count() - 1);
        tab->Load();
        auto *data = qobject_cast<TDatasetTab *>(tab);
        if (data && data->HeldBackAtLoad()) heldBack << data;
    }
    const int active = FFile->ActiveTab();
    // A stored index outside the loaded pages leaves no active page. Example: index 4 with 3 pages
    // gives -1.
    FTabsHost->SetActiveIndex(active >= 0 && active < FTabsHost->Count() ? active : -1);
    if (heldBack.isEmpty()) return;
    // Said once, where the user looks first: the active tab when it is one
    // that did not run, else the first that did not.
    auto *current = qobject_cast<TDatasetTab *>(CurrentTab());
    TDatasetTab *shown = heldBack.contains(current) ? current : heldBack.first();
    // Only one message is added, however many tabs were held back.
    shown->DatasetFrame()->AddMessage(UntrustedStatementsMessage(ConnectionFilePath(FFileName)));
    shown->DatasetFrame()->ShowMessages();
}

// --- tabs ------------------------------------------------------------------

TVandrelDbExplorerTab *MainController::CurrentTab() const
{
    const int i = FTabsHost->ActiveIndex();
    // Null when the host has no active page.
    return i >= 0 ? FTabsHost->TabAt(i) : nullptr;
}

void MainController::PlaceTab(TVandrelDbExplorerTab *Tab)
{
    FTabsHost->AddPage(Tab, Tab->CalculatedDescription(), Tab->GetImageIndex());
}

void MainController::ApplyTabDefaults(TDatasetTab *Tab) const
{
    const IniFile ini(SettingsFileName());
    Tab->SetSaveHistory(ini.readBool(MainSettings::Settings, MainSettings::TabsHistory, true));
    // Both default to true when the settings lack the keys.
    Tab->SetExecuteAtLoad(ini.readBool(MainSettings::Settings, MainSettings::ExecuteTabs, true));
}

void MainController::NewQueryTab(const QString &SQL)
{
    // Without a connection that supports SQL, nothing opens and no signal is sent.
    if (!connection() || !connection()->SupportsSQL()) return;
    auto *tab = new TNewQueryTab(FFile);
    tab->SetDescription(QStringLiteral("New query"));
    tab->SetSQL(SQL);
    // The starting text also becomes the tab's first history entry.
    tab->History()->Add()->SQL()->SetText(SQL);
    ApplyTabDefaults(tab);
    PlaceTab(tab);
    tab->Show();
    emit actionsChanged();
}

void MainController::OpenOlapTab(const QString &FileName)
{
    // Does nothing without a file or a file name.
    if (!FFile || FileName.isEmpty()) return;
    auto *tab = new TOlapTab(FFile);
    tab->SetDescription(QStringLiteral("OLAP cube"));
    tab->SetFileName(FileName);
    PlaceTab(tab);
    // actionsChanged is emitted both before and after Execute.
    emit actionsChanged();
    tab->Execute(false);
    tab->Show();
    emit actionsChanged();
}

void MainController::NewImportScriptTab(const QString &Script)
{
    if (!connection()) return;
    // Not run at load, whatever the settings say: the user runs the script.
    auto *tab = new TNewQueryTab(FFile);
    tab->SetDescription(QStringLiteral("New query"));
    // ApplyTabDefaults is not called, so only execute-at-load is forced and save-history keeps the
    // tab's own default.
    tab->SetExecuteAtLoad(false);
    PlaceTab(tab);
    tab->SetSQL(Script);
    tab->History()->Add()->SQL()->SetText(Script);
    tab->Show();
    emit actionsChanged();
}

void MainController::InstallImportProgress()
{
    // The lambda captures nothing, so it never refers to this controller.
    OnImportProgress = [](int Percent) { MainStatus::SetActivity(MainStatus::ImportProgress(Percent)); };
}

void MainController::OpenQueryTab(const QString &TableName)
{
    if (!connection() || !connection()->SupportsSQL() || TableName.isEmpty()) return;
    auto *tab = new TQueryTab(FFile);
    tab->SetDescription(TableName);
    // The tab starts with the connection's select for that table and runs it at once below.
    tab->SetSQL(connection()->GetSelectSQL(TableName, 100, false));
    ApplyTabDefaults(tab);
    PlaceTab(tab);
    tab->Execute(false);
    tab->Show();
    emit actionsChanged();
}

void MainController::OpenTableTab(const QString &TableName)
{
    if (!connection() || !connection()->SupportsTable() || TableName.isEmpty()) return;
    auto *tab = new TTableTab(FFile);
    tab->SetDescription(TableName);
    tab->SetTableName(TableName);
    ApplyTabDefaults(tab);
    PlaceTab(tab);
    tab->Execute(false);
    tab->Show();
    emit actionsChanged();
}

template <class Tab>
int MainController::firstPageOf() const
{
    // Returns the first page whose tab is of type Tab, or -1 when there is none; qobject_cast also
    // matches subclasses.
    for (int i = 0; i < FTabsHost->Count(); ++i)
        if (qobject_cast<Tab *>(FTabsHost->TabAt(i))) return i;
    return -1;
}

void MainController::ShowConnectionTab()
{
    // An existing connection tab is reused rather than a second one opened.
    if (const int i = firstPageOf<TConnectionTab>(); i >= 0) {
        FTabsHost->SetActiveIndex(i);
    } else {
        auto *tab = new TConnectionTab(FFile);
        tab->SetDescription(FFileName);
        PlaceTab(tab);
        tab->Execute(false);
        tab->Show();
    }
    emit actionsChanged();
}

void MainController::ShowTablesTab()
{
    if (const int i = firstPageOf<TTablesTab>(); i >= 0) {
        FTabsHost->SetActiveIndex(i);
    } else {
        auto *tab = new TTablesTab(FFile);
        tab->SetDescription(QStringLiteral("Tables"));
        PlaceTab(tab);
        tab->Execute(false);
        tab->Show();
    }
    emit actionsChanged();
}

void MainController::ScriptTable(TScriptKind Kind, const QString &TableName)
{
    TConnection *c = connection();
    if (!c || TableName.isEmpty()) return;
    QString sql;
    switch (Kind) {
    // An unlisted kind leaves sql empty, which opens an empty query tab.
    case skCreate: sql = c->GetCreateTable(TableName); break;
    case skDrop: sql = c->GetDropSQL(TableName); break;
    case skSelect: sql = c->GetSelectAllSQL(TableName); break;
    case skInsert: sql = c->GetInsertSQL(TableName); break;
    case skUpdate: sql = c->GetUpdateSQL(TableName); break;
    case skDelete: sql = c->GetDeleteSQL(TableName); break;
    }
    // NewQueryTab checks SQL support again, so on a connection without it nothing opens.
    NewQueryTab(sql);
}

void MainController::CloseTab()
{
    const int i = FTabsHost->ActiveIndex();
    TVandrelDbExplorerTab *tab = CurrentTab();
    // A locked tab stays open, and so does a dataset tab that refuses to end its row edit.
    if (!tab || tab->Locked()) return;
    if (auto *data = qobject_cast<TDatasetTab *>(tab); data && !data->EndRowEditBeforeClose()) return;
    // i was taken before the delete, so the right page is removed afterwards.
    delete tab;
    FTabsHost->RemovePage(i);
    // TabStrip picks the next active index from the closed one, and a negative result leaves the
    // active page as the host set it.
    if (const int next = TabStrip::ActiveAfterClose(i); next >= 0) FTabsHost->SetActiveIndex(next);
    emit actionsChanged();
}

void MainController::RenameTab(const QString &Description)
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    if (!tab || tab->Locked()) return;
    tab->SetDescription(Description);
    // The page caption comes from CalculatedDescription, not from the raw text just set.
    FTabsHost->SetCaption(FTabsHost->ActiveIndex(), tab->CalculatedDescription());
    emit actionsChanged();
}

void MainController::ToggleLock()
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    if (!tab) return;
    tab->SetLocked(!tab->Locked());
    FTabsHost->SetCaption(FTabsHost->ActiveIndex(), tab->CalculatedDescription());
    emit actionsChanged();
}

void MainController::ToggleSaveHistory()
{
    // actionsChanged is sent even when there is no tab.
    if (TVandrelDbExplorerTab *tab = CurrentTab()) tab->SetSaveHistory(!tab->SaveHistory());
    emit actionsChanged();
}

void MainController::ToggleExecuteAtLoad()
{
    if (TVandrelDbExplorerTab *tab = CurrentTab()) tab->SetExecuteAtLoad(!tab->ExecuteAtLoad());
    emit actionsChanged();
}

void MainController::MoveTab(int from, int to)
{
    // Out-of-range or equal indices are ignored. Example: with 3 pages, MoveTab(1, 3) does
    // nothing.
    if (from < 0 || to < 0 || from == to || from >= FTabsHost->Count() || to >= FTabsHost->Count()) return;
    FTabsHost->MovePage(from, to);
    emit actionsChanged();
}

void MainController::RefreshTabs()
{
    for (int i = 0; i < FTabsHost->Count(); ++i) {
        TVandrelDbExplorerTab *tab = FTabsHost->TabAt(i);
        if (!tab) continue;
        // A tab about to ask about its row being edited is shown first.
        if (auto *data = qobject_cast<TDatasetTab *>(tab); data && data->HasUnpostedChanges()) {
            FTabsHost->SetActiveIndex(i);
            emit actionsChanged();
        }
        // Every tab is refreshed in page order, including pages that were not made active.
        tab->Refresh();
    }
}

void MainController::Execute()
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    if (!tab) return;
    {
        StatusGuard status(MainStatus::ActivityPanel, MainStatus::Working());
        // The braces end the status as soon as Execute returns. If Execute throws, the tab is not
        // marked as run by the user.
        tab->Execute(false);
    }
    // Running a tab is the user's decision on its text: a held-back tab
    // becomes the user's own.
    if (auto *data = qobject_cast<TDatasetTab *>(tab); data && data->HeldBack()) data->RanByUser();
    emit actionsChanged();
}

void MainController::Print()
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    if (!tab) return;
    {
        StatusGuard status(MainStatus::ActivityPanel, MainStatus::Printing());
        tab->Print();
    }
    emit actionsChanged();
}

void MainController::StartTransaction()
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    // Uses the connection of the tab's own file, and does nothing when the tab has no file or
    // connection.
    if (!tab || !tab->GetFile() || !tab->GetFile()->Connection()) return;
    tab->GetFile()->Connection()->StartTransaction();
    // The status is set only after StartTransaction returns.
    MainStatus::SetTransaction(MainStatus::Transaction());
    emit actionsChanged();
}

void MainController::Commit()
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    if (!tab || !tab->GetFile() || !tab->GetFile()->Connection()) return;
    {
        StatusGuard status(MainStatus::TransactionPanel, MainStatus::Commiting());
        tab->GetFile()->Connection()->Commit();
    }
    emit actionsChanged();
}

void MainController::Rollback()
{
    TVandrelDbExplorerTab *tab = CurrentTab();
    if (!tab || !tab->GetFile() || !tab->GetFile()->Connection()) return;
    {
        StatusGuard status(MainStatus::TransactionPanel, MainStatus::Rollback());
        tab->GetFile()->Connection()->Rollback();
    }
    emit actionsChanged();
    // After a rollback every tab is refreshed, and a tab with unposted rows is made active first.
    RefreshTabs();
}

void MainController::ToggleEditData()
{
    if (TVandrelDbExplorerTab *tab = CurrentTab()) tab->SetReadOnly(!tab->GetReadOnly());
    emit actionsChanged();
}

TActionInputs MainController::ActionInputs(bool rowSelected, bool tableNode) const
{
    TActionInputs in;
    in.ListMode = !FConnectionMode;
    in.RowSelected = rowSelected;
    in.ConnectionMode = FConnectionMode;
    in.SheetActive = FTabsHost->ActiveIndex() >= 0;
    // The tree node counts as a table only in connection mode.
    in.TableNode = FConnectionMode && tableNode;
    in.FileExists = FFile != nullptr;
    in.HelpFileExists = HelpFileExists();
    if (FConnectionMode) {
        if (TConnection *c = connection()) {
            in.SupportsSQL = c->SupportsSQL();
            in.SupportsTable = c->SupportsTable();
            in.SupportsFilter = c->SupportsFilter();
        }
    }
    if (TVandrelDbExplorerTab *tab = CurrentTab()) {
        in.TabExists = true;
        in.TabLocked = tab->Locked();
        // Asks each code from tbForward (2) to tbOlap (9) and sets bit n for each yes. Example:
        // codes 4 and 5 give Buttons 0x30.
        for (quint8 n = tbForward; n <= tbOlap; ++n)
            if (tab->ButtonEnabled(n)) in.Buttons |= quint16(1u << n);
        in.TabReadOnly = tab->GetReadOnly();
        in.TabSaveHistory = tab->SaveHistory();
        in.TabExecuteAtLoad = tab->ExecuteAtLoad();
        // True for TQueryTab and for any subclass of it, because qobject_cast follows inheritance.
        in.QueryFrame = qobject_cast<TQueryTab *>(tab) != nullptr;
    }
    return in;
}
