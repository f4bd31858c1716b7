/*
 * Holds the in-memory model of a connection file: tab collections that copy themselves through
 * Assign, a tab base class, and the file object that owns the connection and lists its tabs. A tab
 * creates its frame the first time it is needed, and finds its page in a QTabWidget to set the
 * caption or make that page current. The path helpers build data-folder and connection-file paths,
 * and refuse names that would leave the folder. The folder helpers create and tighten the folders
 * to owner-only mode. WriteConnectionFile streams the text form into an atomic writer and feeds
 * each of the same pieces to a digest recorder.
 */
#include "VandrelDbExplorerClasses.h"

#include <QDir>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <optional>

#include "AtomicFile.h"
#include "AtomicFileWriter.h"
#include "ConnectionFileTrust.h"
#include "TextFormWriter.h"
#include "qvDfmUtils.h"
#include "qvFileUtils.h"

TTabHistoryItem::TTabHistoryItem(TCollection *Collection)
    : TCollectionItem(Collection), FSQL(new TStringList(this))
{
}

TTabHistoryItem::~TTabHistoryItem() = default;

void TTabHistoryItem::SetSQL(TStringList *Value) { FSQL->Assign(Value); }

void TTabHistoryItem::Assign(TPersistent *Source)
{
    // Another history item gives only its lines; any other source goes to the base Assign.
    if (auto *other = qobject_cast<TTabHistoryItem *>(Source)) {
        FSQL->Assign(other->FSQL);
        return;
    }
    TCollectionItem::Assign(Source);
}

TTabHistory::TTabHistory(QObject *parent) : TOwnedCollection<TTabHistoryItem>(parent) {}
TTabHistory::~TTabHistory() = default;

TTabColumn::TTabColumn(TCollection *Collection) : TCollectionItem(Collection) {}
TTabColumn::~TTabColumn() = default;

TTabColumns::TTabColumns(QObject *parent) : TOwnedCollection<TTabColumn>(parent) {}
TTabColumns::~TTabColumns() = default;

TEditItem::TEditItem(TCollection *Collection) : TCollectionItem(Collection) {}
TEditItem::~TEditItem() = default;

void TEditItem::Assign(TPersistent *Source)
{
    // Both the field name and the editor kind are copied; other sources go to the base Assign.
    if (auto *other = qobject_cast<TEditItem *>(Source)) {
        FFieldName = other->FFieldName;
        FEditType = other->FEditType;
        return;
    }
    TCollectionItem::Assign(Source);
}

TEditItems::TEditItems(QObject *parent) : TOwnedCollection<TEditItem>(parent) {}
TEditItems::~TEditItems() = default;

namespace {
// Equal when only the letter case of ASCII letters differs.
bool sameIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Subtracting 32 maps 'a'..'z' onto 'A'..'Z', so "id" and "ID" match ('i' 105 becomes 73,
        // which is 'I'). Other characters, non-ASCII letters included, must match exactly, so "é"
        // and "É" differ.
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

// The page of a tab widget that holds w, with its tab widget.
QWidget *tabPageOf(QWidget *w, QTabWidget **tabs)
{
    // A QTabWidget keeps its pages in a QStackedWidget child. The page is therefore the ancestor
    // whose parent is a stack, whose own parent is a tab widget that lists it. *tabs is written
    // only when such a page is found.
    for (QWidget *page = w; page && page->parentWidget(); page = page->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        auto *tabWidget = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabWidget && tabWidget->indexOf(page) >= 0) {
            *tabs = tabWidget;
            return page;
        }
    }
    return nullptr;
}
} // namespace

TEditItem *TEditItems::ByName(const QString &FieldName) const
{
    // This is a linear scan, so when names repeat, the lowest index wins.
    for (int i = 0; i < Count(); ++i)
        if (sameIgnoringAsciiCase(Items(i)->FieldName(), FieldName)) return Items(i);
    return nullptr;
}

// ---------------------------------------------------------------------------

TVandrelDbExplorerTab::TVandrelDbExplorerTab(TComponent *AOwner) : TComponent(AOwner) {}

// FFrame is a QPointer: if the frame was destroyed elsewhere, data() is null and the delete does
// nothing.
TVandrelDbExplorerTab::~TVandrelDbExplorerTab() { delete FFrame.data(); }

QWidget *TVandrelDbExplorerTab::GetFrame()
{
    // The QPointer also becomes null after the frame is destroyed, so a later call creates a fresh
    // frame.
    if (!FFrame) FFrame = CreateFrame();
    return FFrame;
}

void TVandrelDbExplorerTab::SetDescription(const QString &Value)
{
    FDescription = Value;
    // Returning here stores the value only, so reading a file creates no frame.
    if (IsLoading()) return;
    QTabWidget *tabs = nullptr;
    // When the frame sits on no tab page, only the stored value changes.
    if (QWidget *page = tabPageOf(GetFrame(), &tabs)) tabs->setTabText(tabs->indexOf(page), Value);
}

TVandrelExplorerFile *TVandrelDbExplorerTab::GetFile() const
{
    return qobject_cast<TVandrelExplorerFile *>(Owner());
}

QString TVandrelDbExplorerTab::CalculatedDescription() const
{
    // For example, a locked tab described as "Orders" gives "*Orders".
    return FLocked ? QLatin1Char('*') + FDescription : FDescription;
}

void TVandrelDbExplorerTab::Show()
{
    QTabWidget *tabs = nullptr;
    if (QWidget *page = tabPageOf(GetFrame(), &tabs)) tabs->setCurrentWidget(page);
}

// ---------------------------------------------------------------------------

TVandrelExplorerFile::TVandrelExplorerFile(TComponent *AOwner)
    : TComponent(AOwner), FDescription(new TStringList(this)), FTabs(new TStringList(this))
{
}

TVandrelExplorerFile::~TVandrelExplorerFile() { delete FConnection.data(); }

void TVandrelExplorerFile::SetConnectionType(const QString &Value)
{
    FConnectionType = Value;
    // The old connection is deleted before CreateConnection runs, so a failing type name leaves
    // the file with no connection.
    delete FConnection.data();
    FConnection = CreateConnection(Value, this);
}

void TVandrelExplorerFile::SetConnection(TConnection *Value)
{
    // Without this guard, setting the current connection again would delete it and then keep a
    // dangling pointer.
    if (FConnection == Value) return;
    delete FConnection.data();
    FConnection = Value;
}

void TVandrelExplorerFile::SetDescription(TStringList *Value) { FDescription->Assign(Value); }

void TVandrelExplorerFile::LoadFromStrings(TStringList *Lines)
{
    TMyReader reader;
    reader.ReadRootComponent(this, Lines->Text());
}

QList<TComponent *> TVandrelExplorerFile::GetChildren() const
{
    QList<TComponent *> tabs;
    // Entries whose object is null or not a tab are skipped, so the children keep the order of the
    // Tabs list.
    for (int i = 0; i < FTabs->Count(); ++i)
        if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(FTabs->Objects(i))) tabs << tab;
    return tabs;
}

bool TVandrelExplorerFile::HoldsTabsBack() const
{
    // This scans the owned components rather than FTabs, because reading a file does not fill
    // Tabs.
    for (TComponent *c : Components())
        if (auto *tab = qobject_cast<TVandrelDbExplorerTab *>(c); tab && tab->HeldBack()) return true;
    return false;
}

// ---------------------------------------------------------------------------

bool PortableMode = false;

QString DataFolder()
{
    if (PortableMode) return GetExeFolder();
    return GetAppDataFolder(QStringLiteral("VandrelDbExplorer"));
}

QString SettingsFilePath() { return DataFolder() + QStringLiteral("VandrelDbExplorer.ini"); }

void CheckConnectionName(const QString &Name)
{
    // A separator could point the path out of the data folder, and "." or ".." would name the
    // folder or its parent. In the message, NUL is replaced by a space.
    if (Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) || Name.contains(QChar(0))
        || Name == QLatin1String(".") || Name == QLatin1String(".."))
        throw EConnectionName(QStringLiteral("Invalid connection name \"%1\": a connection name cannot contain "
                                             "\"/\", \"\\\" or NUL characters, nor be \".\" or \"..\".")
                                  .arg(QString(Name).replace(QChar(0), QLatin1Char(' '))));
}

QString ConnectionFilePath(const QString &Name)
{
    CheckConnectionName(Name);
    // DataFolder already ends with a delimiter, so plain concatenation is enough.
    return DataFolder() + Name + QLatin1String(".vdxc");
}

namespace {
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
}

void ForceDataFolder()
{
    const QString folder = QDir::cleanPath(DataFolder());
    // The data folder comes first, so "history" finds its parent in place.
    for (const QString &path : {folder, folder + QLatin1String("/history")}) {
        if (QDir(path).exists()) continue;
        const QString parent = QFileInfo(path).absolutePath();
        // The parents (such as ~/.config) keep the system's usual mode.
        if (!QDir().mkpath(parent) || !QDir().mkdir(path, kOwnerOnly))
            throw EFileError(QStringLiteral("Cannot create folder \"%1\".").arg(path));
    }
    // Folders that already existed were skipped above and may still be open to others.
    SecureDataFolder();
}

void SecureDataFolder()
{
    if (PortableMode) return;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QString folder = QDir::cleanPath(DataFolder());
    for (const QString &path : {folder, folder + QLatin1String("/history")}) {
        const QFileInfo info(path);
        // Missing paths and folders with no group or other bits are skipped. A failing
        // setPermissions is ignored, so a folder the user cannot change stays as it is.
        if (!info.isDir() || !(info.permissions() & others)) continue;
        QFile::setPermissions(path, kOwnerOnly);
    }
}

void WriteConnectionFile(TVandrelExplorerFile *File, const QString &Path)
{
    // Streamed in pieces of ASCII bytes, never held whole, as lines or as
    // UTF-16 text: a file's tabs can hold megabytes of SQL. The digest is
    // taken over the very pieces written; a key that cannot be made stops
    // the write before the file is touched.
    ConnectionFileDigestRecorder digest(Path, ConnectionFileTrustOf(File));
    AtomicFileWriter file(Path, ConnectionFilePermissions);
    writeTextForm(File, [&](QByteArrayView piece) {
        file.write(piece);
        digest.Add(piece);
    });
    // The file is committed before the digest is recorded, so the digest follows the bytes now in
    // place.
    file.commit();
    digest.Record();
}
