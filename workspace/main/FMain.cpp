/*
 * Builds the main window and routes its input to MainController. The window owns the widgets, the
 * action table, the menus and the tool bar. The controller holds connections, tabs and rules, and
 * its signals tell the window when the list, tree, caption, mode or actions must change. Action
 * handlers run through handle, which wraps them in guarded and then recomputes every action's
 * enabled and checked state from ComputeActionRules. The window switches between a connection list
 * mode and a connection mode with the database tree beside the tab pages, and its event filter
 * adds tab dragging, middle-click closing and keys for the tree, list and search box.
 */
#include "main/FMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "TerminationSignal.h"
#include "main/ConnectionList.h"
#include "setup/FPageSetup.h"
#include "FDefineConnection.h"
#include "main/FRenameTab.h"
#include "tabs/FrameDataset.h"
#include "IniFile.h"
#include "main/MainImages.h"
#include "main/MainStatus.h"
#include "main/PageTabs.h"
#include "main/TabStrip.h"
#include "olap/FOlapWizard.h"
#include "wizards/FImportWizard.h"
#include "VandrelDatabaseConnection.h"
#include "VandrelDbExplorerClasses.h"
#include "qvFileUtils.h"
#include "qvIniUtils.h"
#include "qvMarker.h"
#include "qvMsgBox.h"
#include "shell/BuildSettings.h"
#include "shell/FAbout.h"
#include "shell/FOptions.h"
#include "shell/FSplash.h"
#include "shell/Help.h"
#include "shell/NewVersionBar.h"
#include "shell/qvCheckVersion.h"

namespace {

// The role under which tree nodes keep their image index, which tells the
// connection node, the "Tables" node and the table nodes apart.
constexpr int NodeImageRole = Qt::UserRole + 1;
// Marks a drag started from the tab strip. It carries no data, because a drop moves the active
// tab.
const char *const TabMimeType = "application/x-vandrel-tab";

// Caption and pattern pairs separated by '|'. acOpenExecute passes the filter through
// DialogFilter, while acSaveExecute hands it to AskSaveFileName as it is.
QString sqlFileFilter()
{
    return QStringLiteral("SQL Files (*.sql)|*.sql|Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
}

// The window's action shortcuts come before the keys of the focused control,
// as a menu's shortcuts do: the SQL editor binds Ctrl+L, Ctrl+T and others
// to editing commands of its own and would otherwise take them first. Only
// enabled actions take their key; a disabled one leaves it to the control.
class ActionShortcutsFirst : public QObject {
public:
    ActionShortcutsFirst(QWidget *window, const std::array<QAction *, acCount> &actions)
        : QObject(window), m_window(window), m_actions(actions)
    {
        // The filter is installed on the whole application so it sees the key events of every
        // widget. Being parented to the window, it would go with it, but the destructor deletes it
        // first.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only widgets inside this main window count; dialogs and other windows keep their keys.
        if (!widget || widget == m_window || widget->window() != m_window) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is dropped, so a keypad key matches the same shortcut as the main
        // key.
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (QAction *a : m_actions) {
            // Only each action's primary shortcut is compared with the pressed key.
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
                // Not accepted and not delivered: the shortcut runs.
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    QWidget *m_window;
    // A copy of the window's action pointers, taken after createActions filled the array.
    const std::array<QAction *, acCount> m_actions;
};

} // namespace

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vandrel Database Explorer"));
    resize(968, 693);

    createControls();
    // PageTabs wraps the tab widget made by createControls, so the controls must exist first. The
    // controller takes the pages, and createActions, createMenus and connectActions need both.
    FPages = new PageTabs(pageTabs);
    FController = new MainController(FPages, this);
    createActions();
    createMenus();
    connectActions();
    // This must follow createActions, because the filter copies the filled action array.
    FShortcutsFirst = new ActionShortcutsFirst(this, FActions);

    // Registers this window as the status sink UiServices hands out, until the destructor clears
    // it.
    UiServices::setStatus(this);
    // A copied tab gets its page the way every new tab does.
    SetPlaceTabHandler([this](TVandrelDbExplorerTab *Tab) { FController->PlaceTab(Tab); });
    connect(FController, &MainController::connectionsChanged, this, &TMainForm::RefreshConnectionList);
    connect(FController, &MainController::treeChanged, this, &TMainForm::fillTree);
    connect(FController, &MainController::captionChanged, this, &QWidget::setWindowTitle);
    connect(FController, &MainController::modeChanged, this, &TMainForm::updateMode);
    connect(FController, &MainController::actionsChanged, this, &TMainForm::UpdateActions);

    // The splash window says which connection file is being read.
    connect(FController, &MainController::loadingConnection, this, [](const QString &name) {
        if (SplashForm) SplashForm->ShowLoading(name);
    });
    // Start runs only after the signals are connected, so whatever it emits reaches the list, the
    // tree, the caption and the splash.
    FController->Start();

    DropMarker = new TqvMarker(this);
    DropMarker->resize(10, 10);
    DropMarker->SetColor(QColor(0, 0, 255));
    DropMarker->SetDirection(tdDown);
    DropMarker->hide();

    // The window starts in list mode, with the tree and the tabs hidden.
    updateMode(false);
    const QUrl productPage = BuildSettings::ProductPage();
    // The version check starts with the product page and its derived archive address, comparing
    // against the program's own version.
    pNewVersion->StartCheck(productPage, ArchiveUrl(productPage), OwnVersion());
}

TMainForm::~TMainForm()
{
    // Teardown runs in order: the shortcut filter goes first, then the place-tab handler that
    // captures this, then the controller before the pages it was given, and the status sink last.
    delete FShortcutsFirst;
    SetPlaceTabHandler(nullptr);
    delete FController;
    // With FController null, UpdateActions and eventFilter return early during the rest of the
    // teardown.
    FController = nullptr;
    delete FPages;
    UiServices::setStatus(nullptr);
}

// --- building the window ---------------------------------------------------

void TMainForm::createControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pNewVersion = new TNewVersionBar(central);
    layout->addWidget(pNewVersion);

    // The connection list has one row per connection file, selected as a whole and never edited in
    // place.
    eFiles = new QTreeWidget(central);
    eFiles->setObjectName(QStringLiteral("eFiles"));
    eFiles->setRootIsDecorated(false);
    eFiles->setUniformRowHeights(true);
    eFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    eFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    eFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eFiles->setHeaderLabels({QStringLiteral("Connection"), QStringLiteral("Connection type"),
                             QStringLiteral("Parameters"), QStringLiteral("Description")});
    const int widths[] = {200, 150, 300, 300};
    // The four columns start at 200, 150, 300 and 300 pixels.
    for (int i = 0; i < 4; ++i) eFiles->header()->resizeSection(i, widths[i]);
    eFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // The window filters the list's keys, so Return opens the selected connection.
    eFiles->installEventFilter(this);
    layout->addWidget(eFiles);

    pMain = new QWidget(central);
    pMain->setObjectName(QStringLiteral("pMain"));
    auto *mainLayout = new QVBoxLayout(pMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, pMain);
    Splitter1->setHandleWidth(4);
    Splitter1->setOpaqueResize(true);
    Splitter1->setChildrenCollapsible(false);
    treeDb = new QTreeWidget(Splitter1);
    treeDb->setObjectName(QStringLiteral("treeDb"));
    treeDb->setHeaderHidden(true);
    // A double click opens a tab; the tree stays fully expanded.
    treeDb->setExpandsOnDoubleClick(false);
    treeDb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeDb->setContextMenuPolicy(Qt::PreventContextMenu);
    treeDb->installEventFilter(this);
    // Right clicks arrive on the viewport and keys on the tree itself, so both are filtered.
    treeDb->viewport()->installEventFilter(this);
    pageTabs = new QTabWidget(Splitter1);
    pageTabs->setObjectName(QStringLiteral("pageTabs"));
    pageTabs->setIconSize(QSize(16, 16));
    // The tab bar accepts drops and its events go through eventFilter, which implements dragging a
    // tab to a new place.
    pageTabs->tabBar()->setAcceptDrops(true);
    pageTabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    pageTabs->tabBar()->installEventFilter(this);
    Splitter1->addWidget(treeDb);
    Splitter1->addWidget(pageTabs);
    // Only the tab pages grow with the window; the tree keeps its width.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({201, 763});
    mainLayout->addWidget(Splitter1);
    // pMain stays hidden until a connection opens, and updateMode swaps it with the list.
    pMain->hide();
    layout->addWidget(pMain, 1);
    setCentralWidget(central);

    // The search panel has no parent layout here; createMenus puts it on the tool bar and keeps
    // the action that shows or hides it.
    pFilter = new QWidget(this);
    pFilter->setObjectName(QStringLiteral("pFilter"));
    auto *filterLayout = new QHBoxLayout(pFilter);
    filterLayout->setContentsMargins(12, 0, 4, 0);
    auto *searchLabel = new QLabel(QStringLiteral("Search:"), pFilter);
    eFilter = new QLineEdit(pFilter);
    eFilter->setObjectName(QStringLiteral("eFilter"));
    eFilter->setMinimumWidth(180);
    // The box is filtered so Down moves to the first list row.
    eFilter->installEventFilter(this);
    searchLabel->setBuddy(eFilter);
    filterLayout->addWidget(searchLabel);
    filterLayout->addWidget(eFilter);

    for (int i = 0; i < 2; ++i) {
        // Panel 0 is the wider one and panel 1 the narrow one; setStatusText accepts only these
        // two indexes.
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setMinimumWidth(i == 0 ? 150 : 50);
        statusBar()->addWidget(StatusPanels[i]);
    }
    StatusPanels[0]->setText(MainStatus::Ready());
}

void TMainForm::createActions()
{
    // One QAction is made per action id, named, captioned, keyed and given an icon from the
    // ActionInfo table, so FActions is indexed by TActionId everywhere.
    for (int i = 0; i < acCount; ++i) {
        const auto id = TActionId(i);
        const TActionInfo &info = ActionInfo(id);
        auto *a = new QAction(info.Caption, this);
        a->setObjectName(QString::fromLatin1(info.Name));
        // Shortcuts are stored in portable text form and read that way.
        if (!info.Shortcut.isEmpty()) a->setShortcut(QKeySequence(info.Shortcut, QKeySequence::PortableText));
        if (!info.Hint.isEmpty()) a->setToolTip(info.Hint);
        a->setIcon(MainImages::ForAction(id));
        FActions[i] = a;
    }
    // Only these four are toggles; UpdateActions sets their checked state from the rules.
    for (TActionId id : {acEditData, acLockTab, acSaveHistory, acExecuteAtLoad}) FActions[id]->setCheckable(true);
    // Adding the actions to the window keeps their shortcuts working even while they sit in no
    // visible menu.
    addActions({FActions.begin(), FActions.end()});
}

void TMainForm::createMenus()
{
    // A negative id stands for a separator, so the id lists read the way the menus look.
    auto add = [this](QMenu *menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id < 0) menu->addSeparator();
            else menu->addAction(FActions[id]);
        }
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, {acNew, acEditConnection, acDeleteConnection, -1, acOpenConnection, acCloseConnection, -1, acOptions,
               -1, acPageSetup, acPrint, -1, acExport, -1, acImportWizard, -1, acExit});
    QMenu *query = menuBar()->addMenu(QStringLiteral("Query"));
    add(query, {acOpenQuery, acOpenTable, acNewQuery, -1, acOpen, acSave, -1, acExecute, -1, acEditData});
    QMenu *tab = menuBar()->addMenu(QStringLiteral("&Tab"));
    add(tab, {acOpenOlap, -1, acCloseTab, -1, acRenameTab, acCopyTab, acLockTab, -1, acSaveHistory,
              acExecuteAtLoad, -1, acClearHistory});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, {acHelp, -1});
    mnuAbout = help->addAction(QStringLiteral("About"));
    connect(mnuAbout, &QAction::triggered, this, [this] {
        handle([this] {
            ShowAboutDialog(QStringLiteral("Vandrel Database Explorer"), BuildSettings::ProductPage().toString(), this);
        });
    });

    QToolBar *tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    tools->setIconSize(QSize(24, 24));
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto addTools = [tools, this](std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id < 0) tools->addSeparator();
            else tools->addAction(FActions[id]);
        }
    };
    addTools({acNew, -1, acOpenConnection, acCloseConnection, -1, acOpenQuery, acOpenTable, acNewQuery, -1, acOpen,
              acSave, -1, acExecute, -1});
    // The edit button carries a caption of its own.
    auto *edit = new QToolButton(tools);
    edit->setDefaultAction(FActions[acEditData]);
    edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edit->setText(QStringLiteral("Edit"));
    // Setting the text again on every change of the action keeps "Edit" on the button, whatever
    // caption the action carries.
    connect(FActions[acEditData], &QAction::changed, edit, [edit] { edit->setText(QStringLiteral("Edit")); });
    tools->addWidget(edit);
    addTools({-1, acPrint, acExport, acOlap, -1, acBack, acForward, -1, acStartTransaction, acCommit, acRollback});
    auto *spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    // addWidget returns the action that shows the widget on the tool bar, and UpdateActions shows
    // or hides the search panel through it.
    FFilterAction = tools->addWidget(pFilter);

    popupFiles = new QMenu(this);
    add(popupFiles, {acOpenConnection, acOpenConnectionNoQueries, -1, acEditConnection, acDeleteConnection});
    popupTabs = new QMenu(this);
    add(popupTabs, {acRenameTab, acCopyTab, acLockTab, -1, acSaveHistory, acExecuteAtLoad, -1, acCloseTab});

    popupTree = new QMenu(this);
    // Entries of their own that run the actions: the entries are hidden on
    // nodes that are no tables, which must not hide the actions themselves
    // (a hidden QAction is disabled, in the menu bar and tool bar as well).
    for (int i = 0; i < 3; ++i) {
        const TActionId id = mnuTreeActionIds[i];
        // The entry copies the action's icon and text once; popupTreePopup copies the enabled
        // state each time the menu opens.
        mnuTreeActions[i] = popupTree->addAction(FActions[id]->icon(), FActions[id]->text());
        // A click goes through ExecuteAction, which refreshes the rules and triggers the action
        // only if it is still enabled.
        connect(mnuTreeActions[i], &QAction::triggered, this,
                [this, id] { handle([this, id] { ExecuteAction(id); }); });
    }
    popupTree->addSeparator();
    mnuProperties = popupTree->addAction(QStringLiteral("Properties"));
    mnuRefresh = popupTree->addAction(QStringLiteral("Refresh"));
    popupTree->addSeparator();
    mnuScriptTableAs = popupTree->addMenu(QStringLiteral("Script table as"));
    // The order must follow TScriptKind, because each entry's index i is turned into the script
    // kind.
    const char *const kinds[] = {"CREATE", "DROP", "SELECT", "INSERT", "UPDATE", "DELETE"};
    for (int i = 0; i < 6; ++i) {
        mnuScript[i] = mnuScriptTableAs->addAction(QString::fromLatin1(kinds[i]));
        connect(mnuScript[i], &QAction::triggered, this,
                [this, i] { handle([this, i] { FController->ScriptTable(TScriptKind(i), selectedTable()); }); });
    }
    connect(popupTree, &QMenu::aboutToShow, this, &TMainForm::popupTreePopup);
    connect(popupTabs, &QMenu::aboutToShow, this, &TMainForm::popupTabsPopup);
    // Properties on a non-table node does what a double click does.
    connect(mnuProperties, &QAction::triggered, this, [this] { handle([this] { treeDbDblClick(); }); });
    connect(mnuRefresh, &QAction::triggered, this, [this] { handle([this] { FController->RefreshTree(); }); });
}

void TMainForm::connectActions()
{
    auto on = [this](TActionId id, std::function<void()> body) {
        // Each action runs its body through handle, so the action states are recomputed after the
        // body.
        connect(FActions[id], &QAction::triggered, this, [this, body] { handle(body); });
    };
    // Tab commands act on the current tab and do nothing when there is none.
    auto tab = [this] { return FController->CurrentTab(); };
    on(acNew, [this] { acNewExecute(); });
    on(acOpenConnection, [this] { acOpenConnectionExecute(true); });
    on(acOpenConnectionNoQueries, [this] { acOpenConnectionExecute(false); });
    on(acCloseConnection, [this] {
        // The list takes the focus back only when the controller reports that the connection was
        // really closed.
        if (FController->CloseConnection()) eFiles->setFocus();
    });
    on(acEditConnection, [this] { acEditConnectionExecute(); });
    on(acDeleteConnection, [this] { acDeleteConnectionExecute(); });
    on(acPageSetup, [this] { ShowPageSetup(MainController::SettingsFileName(), this); });
    on(acPrint, [this] { FController->Print(); });
    on(acExport, [tab] {
        if (auto *t = tab()) t->DoExport();
    });
    on(acImportWizard, [this] {
        // The import progress hook is installed before the wizard runs. The script of an accepted
        // wizard opens in a new tab, while a cancelled wizard opens nothing.
        MainController::InstallImportProgress();
        TImportWizardForm wizard(this);
        wizard.SetDestFile(FController->File());
        if (wizard.exec() == QDialog::Accepted) FController->NewImportScriptTab(wizard.Script());
    });
    on(acExit, [this] { close(); });
    on(acOpenQuery, [this] {
        // Opening a query or a table needs a table node selected in the tree; otherwise nothing
        // happens.
        if (tableNodeSelected()) FController->OpenQueryTab(selectedTable());
    });
    on(acOpenTable, [this] {
        if (tableNodeSelected()) FController->OpenTableTab(selectedTable());
    });
    on(acNewQuery, [this] { FController->NewQueryTab(QString()); });
    on(acOpen, [this] { acOpenExecute(); });
    on(acSave, [this] { acSaveExecute(); });
    on(acOlap, [this] { acOlapExecute(); });
    on(acOpenOlap, [this] { acOpenOlapExecute(); });
    on(acExecute, [this] { FController->Execute(); });
    on(acEditData, [this] { FController->ToggleEditData(); });
    on(acCloseTab, [this] { FController->CloseTab(); });
    on(acRenameTab, [this] { RenameActiveTab(QCursor::pos()); });
    on(acCopyTab, [tab] {
        if (auto *t = tab()) t->Copy();
    });
    on(acLockTab, [this] { FController->ToggleLock(); });
    on(acSaveHistory, [this] { FController->ToggleSaveHistory(); });
    on(acExecuteAtLoad, [this] { FController->ToggleExecuteAtLoad(); });
    on(acClearHistory, [tab] {
        if (auto *t = tab()) t->ClearHistory();
    });
    on(acBack, [tab] {
        if (auto *t = tab()) t->HistoryBack();
    });
    on(acForward, [tab] {
        if (auto *t = tab()) t->HistoryForward();
    });
    on(acStartTransaction, [this] { FController->StartTransaction(); });
    on(acCommit, [this] { FController->Commit(); });
    on(acRollback, [this] { FController->Rollback(); });
    on(acHelp, [] { ShowHelp(); });
    on(acOptions, [this] { ShowOptions(this); });

    connect(eFilter, &QLineEdit::textChanged, this, [this](const QString &text) { FController->SetFilter(text); });
    // Selection changes in the list, the tree and the tabs recompute the actions, because the
    // rules depend on what is selected.
    connect(eFiles, &QTreeWidget::itemSelectionChanged, this, &TMainForm::UpdateActions);
    connect(eFiles, &QTreeWidget::itemDoubleClicked, this,
            [this] { handle([this] { acOpenConnectionExecute(true); }); });
    connect(eFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The actions are refreshed before the menu opens, so its entries match the current
        // selection.
        UpdateActions();
        popupFiles->popup(eFiles->viewport()->mapToGlobal(pos));
    });
    connect(treeDb, &QTreeWidget::itemSelectionChanged, this, &TMainForm::UpdateActions);
    // FTreeWidth follows the user's splitter moves; updateMode restores it and FormClose receives
    // it.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FTreeWidth = Splitter1->sizes().value(0); });
    connect(treeDb, &QTreeWidget::itemDoubleClicked, this, [this] { handle([this] { treeDbDblClick(); }); });
    connect(pageTabs, &QTabWidget::currentChanged, this, &TMainForm::UpdateActions);
    connect(pageTabs, &QTabWidget::tabBarDoubleClicked, this,
            [this] { handle([this] { RenameActiveTab(QCursor::pos()); }); });
    connect(pageTabs->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click on a tab activates that tab first, so the menu's commands act on it. On
        // empty strip space the active tab stays.
        const int i = pageTabs->tabBar()->tabAt(pos);
        if (i >= 0) FPages->SetActiveIndex(i);
        popupTabs->popup(pageTabs->tabBar()->mapToGlobal(pos));
    });
}

// --- lifecycle -------------------------------------------------------------

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FormShow runs at the first show only, and FShown blocks every later one.
    if (!FShown) {
        FShown = true;
        guarded([this] { FormShow(); });
    }
}

void TMainForm::FormShow()
{
    const IniFile ini(MainController::SettingsFileName());
    LoadFormPlacement(this, ini);
    // The current tree width goes in and the width to use comes back as settings.TreeWidth.
    const MainController::ShowSettings settings = FController->ReadShowSettings(FTreeWidth);
    FTreeWidth = settings.TreeWidth;
    // LastDBRow picks the row to select from the last used connection, the row count and the
    // current row; a negative answer leaves the selection as it is.
    const int row = MainController::LastDBRow(settings.LastDB, eFiles->topLevelItemCount(), selectedRow());
    if (row >= 0) eFiles->setCurrentItem(eFiles->topLevelItem(row));
    eFiles->setFocus();
    UpdateActions();
    // The splash window is freed only after the placement, the selection and the focus are set.
    FreeSplashForm();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Rows being edited are posted or dropped, and an open transaction is
    // committed or rolled back, as the user says; Cancel, or a post or commit
    // that fails, keeps the window open.
    bool close = false;
    // close is set only when the body returns normally, so any failure there keeps the window
    // open.
    guarded([&] { close = FController->EndWorkBeforeClose(); });
    if (!close) {
        event->ignore();
        UpdateActions();
        return;
    }
    // FormClose runs only when the close goes ahead.
    FormClose();
    event->accept();
}

void TMainForm::QuitOnTerminationSignal()
{
    // On a termination signal, FormClose runs directly and the application exits with code 0.
    // EndWorkBeforeClose is not called on this path.
    TerminationSignal::install([this] {
        FormClose();
        QCoreApplication::exit(0);
    });
}

void TMainForm::FormClose()
{
    FController->FormClose(this, FTreeWidth, selectedRow());
}

// --- the list, the tree and the modes --------------------------------------

void TMainForm::RefreshConnectionList()
{
    // Painting is off while the list is rebuilt, so it paints once instead of once per row.
    eFiles->setUpdatesEnabled(false);
    eFiles->clear();
    for (const TConnectionEntry &e : FController->Rows()) {
        auto *row = new QTreeWidgetItem(eFiles, {e.Name, e.Item.ConnectionName, e.Item.Parameters, e.Item.Description});
        row->setIcon(0, MainImages::ListImage(ConnectionImageIndex(e.Item.ConnectionName, e.Item.Parameters)));
    }
    eFiles->setUpdatesEnabled(true);
    // After each rebuild the first row, if there is one, becomes current.
    if (eFiles->topLevelItemCount() > 0) eFiles->setCurrentItem(eFiles->topLevelItem(0));
    UpdateActions();
}

void TMainForm::fillTree()
{
    treeDb->clear();
    // Without a file name and an open connection file, the tree stays empty.
    if (FController->FileName().isEmpty() || !FController->File()) return;
    auto *root = new QTreeWidgetItem(treeDb, {FController->FileName()});
    root->setIcon(0, MainImages::ListImage(liDefault));
    // Each node stores its image index under NodeImageRole. Double click, the popup and F5 tell
    // node kinds apart by it, not by text.
    root->setData(0, NodeImageRole, int(liDefault));
    auto *tables = new QTreeWidgetItem(root, {QStringLiteral("Tables")});
    tables->setIcon(0, MainImages::ListImage(liTables));
    tables->setData(0, NodeImageRole, int(liTables));
    const QIcon tableIcon = MainImages::ListImage(liTable);
    for (const QString &name : FController->Tables()) {
        auto *node = new QTreeWidgetItem(tables, {name});
        node->setIcon(0, tableIcon);
        node->setData(0, NodeImageRole, int(liTable));
    }
    // The tree is expanded fully, and setExpandsOnDoubleClick(false) keeps it that way.
    treeDb->expandAll();
}

void TMainForm::updateMode(bool connectionMode)
{
    eFiles->setVisible(!connectionMode);
    pMain->setVisible(connectionMode);
    if (connectionMode) {
        // The splitter has its real width only now that it is shown.
        centralWidget()->layout()->activate();
        const int width = FTreeWidth;
        // The tree gets the stored width and the tabs get the rest, at least 1 pixel. For example,
        // a 968-pixel splitter with a 201-pixel tree and a 4-pixel handle gives the tabs 763.
        Splitter1->setSizes({width, qMax(1, Splitter1->width() - width - Splitter1->handleWidth())});
        FTreeWidth = width;
    }
    if (!connectionMode) eFiles->setFocus();
    UpdateActions();
}

int TMainForm::selectedRow() const
{
    QTreeWidgetItem *item = eFiles->currentItem();
    // A current item that is not selected counts as no selection and answers -1, as an empty list
    // does.
    return item && item->isSelected() ? eFiles->indexOfTopLevelItem(item) : -1;
}

QString TMainForm::selectedConnection() const
{
    const int row = selectedRow();
    return row >= 0 ? eFiles->topLevelItem(row)->text(0) : QString();
}

QTreeWidgetItem *TMainForm::selectedNode() const
{
    const QList<QTreeWidgetItem *> items = treeDb->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

bool TMainForm::tableNodeSelected() const
{
    QTreeWidgetItem *node = selectedNode();
    // Table nodes are recognised by the stored image index, so a table named "Tables" is still a
    // table.
    return node && node->data(0, NodeImageRole).toInt() == liTable;
}

QString TMainForm::selectedTable() const { return tableNodeSelected() ? selectedNode()->text(0) : QString(); }

// --- actions ---------------------------------------------------------------

void TMainForm::handle(const std::function<void()> &body)
{
    guarded(body);
    // UpdateActions follows the body, so the actions match whatever the body changed.
    UpdateActions();
}

void TMainForm::UpdateActions()
{
    // Returns while there is no controller, as during the teardown in the destructor.
    if (!FController) return;
    // A list row counts only while the list is visible, and a table node only while the tree is.
    // The leftover selection of the hidden view therefore enables nothing.
    const TActionInputs in = FController->ActionInputs(!eFiles->isHidden() && selectedRow() >= 0,
                                                       !pMain->isHidden() && tableNodeSelected());
    const TActionRules rules = ComputeActionRules(in);
    // Every action takes its enabled state from the rules; the checked state is set only on the
    // four toggles.
    for (int i = 0; i < acCount; ++i) {
        FActions[i]->setEnabled(rules.Actions[i].Enabled);
        if (FActions[i]->isCheckable()) FActions[i]->setChecked(rules.Actions[i].Checked);
    }
    FActions[acEditData]->setToolTip(rules.EditDataHint);
    // A widget on a tool bar is shown and hidden through its action.
    if (FFilterAction) FFilterAction->setVisible(rules.FilterVisible);
    mnuScriptTableAs->setEnabled(rules.ScriptTableAsEnabled);
}

void TMainForm::ExecuteAction(TActionId id)
{
    // The rules are recomputed first, so a key or menu entry cannot trigger an action the current
    // state no longer allows.
    UpdateActions();
    if (FActions[id]->isEnabled()) FActions[id]->trigger();
}

void TMainForm::acNewExecute()
{
    TDefineConnectionForm dialog(this);
    // As when editing: replacing a stored connection is asked first, and a
    // no returns to the dialog.
    while (dialog.exec() == QDialog::Accepted && dialog.Connection()) {
        if (!FController->ConfirmEditTarget(QString(), dialog.eName->text())) continue;
        const QString name = dialog.eName->text();
        // The file is written before the connection opens, so it is listed
        // (and selected, ready to be edited) also when opening fails or its
        // login is cancelled.
        try {
            FController->CreateConnection(name, dialog.Connection(), dialog.DescriptionLines());
        } catch (...) {
            // On failure the list is reloaded and the new row selected before the error goes on to
            // the caller.
            FController->LoadConnections();
            if (QTreeWidgetItem *row = eFiles->findItems(name, Qt::MatchExactly).value(0))
                eFiles->setCurrentItem(row);
            throw;
        }
        FController->LoadConnections();
        // break ends the loop after a successful create; the loop only repeats through continue.
        break;
    }
}

void TMainForm::acOpenConnectionExecute(bool withQueries)
{
    // The hidden list keeps its selection while a connection is open.
    if (eFiles->isHidden()) return;
    const QString name = selectedConnection();
    if (name.isEmpty()) return;
    // The guard holds the working text in the activity panel while the connection opens.
    StatusGuard status(MainStatus::ActivityPanel, MainStatus::Working());
    FController->OpenConnection(name, withQueries);
}

void TMainForm::acEditConnectionExecute()
{
    // The row index is taken before the dialog and selected again after the reload, if the list
    // still has that many rows.
    const int row = selectedRow();
    const QString name = selectedConnection();
    if (name.isEmpty()) return;
    // The file read here is owned by this method and released on return, after being passed to
    // WriteEditedConnection.
    std::unique_ptr<TVandrelExplorerFile> file(FController->ReadConnectionFile(name));
    TDefineConnectionForm dialog(this);
    dialog.eName->setText(name);
    dialog.mDescription->setPlainText(file->Description()->Lines().join(QLatin1Char('\n')));
    if (file->Connection()) dialog.EditConnection(file->Connection());
    // Saying no to replacing another connection returns to the dialog.
    while (dialog.exec() == QDialog::Accepted && dialog.Connection()) {
        const QString newName = dialog.eName->text();
        if (!FController->ConfirmEditTarget(name, newName)) continue;
        FController->WriteEditedConnection(file.get(), name, newName, dialog.Connection(), dialog.DescriptionLines());
        FController->LoadConnections();
        if (row >= 0 && row < eFiles->topLevelItemCount()) eFiles->setCurrentItem(eFiles->topLevelItem(row));
        break;
    }
}

void TMainForm::acDeleteConnectionExecute()
{
    const QString name = selectedConnection();
    if (!name.isEmpty()) FController->DeleteConnection(name);
}

void TMainForm::acOpenExecute()
{
    TVandrelDbExplorerTab *tab = FController->CurrentTab();
    if (!tab) return;
    const QString fileName = UiServices::fileDialogs().openFileName(this, QStringLiteral("Open"), QString(),
                                                                     DialogFilter(sqlFileFilter()));
    if (!fileName.isEmpty()) tab->OpenSQL(fileName);
}

void TMainForm::acSaveExecute()
{
    TVandrelDbExplorerTab *tab = FController->CurrentTab();
    if (!tab) return;
    const QString fileName = AskSaveFileName(this, QStringLiteral("Save"), sqlFileFilter(), QStringLiteral("sql"));
    // An empty name from the save dialog ends here without saving.
    if (fileName.isEmpty()) return;
    tab->SaveSQL(fileName);
}

void TMainForm::acOlapExecute()
{
    // Only dataset tabs can build a cube; any other current tab does nothing.
    auto *tab = qobject_cast<TDatasetTab *>(FController->CurrentTab());
    if (!tab) return;
    QString fileName;
    {
        // The wizard lives in its own block, so it is destroyed before the cube tab opens.
        TOlapWizardForm wizard(this);
        wizard.SetDataset(tab->Dataset());
        if (wizard.exec() != QDialog::Accepted) return;
        fileName = wizard.BuildCube();
    }
    // An empty name from BuildCube opens no tab.
    if (!fileName.isEmpty()) FController->OpenOlapTab(fileName);
}

void TMainForm::acOpenOlapExecute()
{
    const QString fileName = UiServices::fileDialogs().openFileName(this, QStringLiteral("Open"), QString(),
                                                                     DialogFilter(QStringLiteral("Olap cube (*.hcube)|*.hcube")));
    if (!fileName.isEmpty()) FController->OpenOlapTab(fileName);
}

void TMainForm::treeDbDblClick()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node) return;
    // The connection node shows the connection tab and the Tables node shows the tables tab. A
    // table node tries Open query first and falls back to Open table when only that one is
    // enabled.
    switch (node->data(0, NodeImageRole).toInt()) {
    case liDefault: FController->ShowConnectionTab(); break;
    case liTables: FController->ShowTablesTab(); break;
    case liTable:
        UpdateActions();
        if (FActions[acOpenQuery]->isEnabled()) FActions[acOpenQuery]->trigger();
        else if (FActions[acOpenTable]->isEnabled()) FActions[acOpenTable]->trigger();
        break;
    default: break;
    }
}

void TMainForm::popupTreePopup()
{
    UpdateActions();
    QTreeWidgetItem *node = selectedNode();
    const int kind = node ? node->data(0, NodeImageRole).toInt() : -1;
    const bool table = kind == liTable;
    for (int i = 0; i < 3; ++i) {
        // Table commands appear only on table nodes, and each copies its enabled state from the
        // real action just refreshed.
        mnuTreeActions[i]->setVisible(table);
        mnuTreeActions[i]->setEnabled(FActions[mnuTreeActionIds[i]]->isEnabled());
    }
    // Properties appears on every node that is not a table, and Refresh only on the Tables node.
    mnuProperties->setVisible(node && !table);
    mnuRefresh->setVisible(kind == liTables);
    TConnection *c = FController->File() ? FController->File()->Connection() : nullptr;
    // CREATE needs both the enabled submenu and an open connection whose SupportsGetStruct answers
    // true.
    mnuScript[skCreate]->setEnabled(mnuScriptTableAs->isEnabled() && c && c->SupportsGetStruct());
}

void TMainForm::popupTabsPopup()
{
    UpdateActions();
    TVandrelDbExplorerTab *tab = FController->CurrentTab();
    // After UpdateActions, rename is decided again with the tab's own CanEditTab, passing false
    // for the list and table selection inputs.
    FActions[acRenameTab]->setEnabled(
        RenameTabOffered(FController->ActionInputs(false, false), tab && tab->CanEditTab()));
}

void TMainForm::RenameActiveTab(const QPoint &globalPos)
{
    TVandrelDbExplorerTab *tab = FController->CurrentTab();
    // No tab or a locked tab opens no dialog, and the actions are refreshed either way.
    if (tab && !tab->Locked()) {
        TRenameTabForm dialog(this);
        // The dialog opens at the given point, the cursor position for both the menu command and
        // the double click.
        dialog.move(globalPos);
        dialog.eName->setText(pageTabs->tabText(pageTabs->currentIndex()));
        if (dialog.exec() == QDialog::Accepted) FController->RenameTab(dialog.eName->text());
    }
    UpdateActions();
}

void TMainForm::ImportProgress(int Percent) { setStatusText(0, MainStatus::ImportProgress(Percent)); }

void TMainForm::HistoryMessage(int WParam)
{
    // 1 steps back and 2 steps forward, both through ExecuteAction, so a disabled step does
    // nothing; any other value only refreshes the actions.
    if (WParam == 1) ExecuteAction(acBack);
    else if (WParam == 2) ExecuteAction(acForward);
    UpdateActions();
}

bool TMainForm::event(QEvent *event)
{
    // History messages arrive as custom events and are handled and accepted here; every other
    // event goes to QMainWindow.
    if (event->type() == THistoryMessage::EventType) {
        const int wParam = static_cast<THistoryMessage *>(event)->WParam;
        handle([this, wParam] { HistoryMessage(wParam); });
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::setStatusText(int panel, const QString &text)
{
    if (panel < 0 || panel > 1) return;
    // The import loop reports after every row; painting only a changed text
    // costs one repaint per percent instead of one per row.
    if (StatusPanels[panel]->text() == text) return;
    StatusPanels[panel]->setText(text);
    // repaint paints at once, so the text shows even while a long loop keeps the event loop from
    // running.
    StatusPanels[panel]->repaint();
}

// --- the tab strip ---------------------------------------------------------

namespace {
QList<QRect> tabRects(QTabBar *bar)
{
    QList<QRect> rects;
    for (int i = 0; i < bar->count(); ++i) rects << bar->tabRect(i);
    return rects;
}
} // namespace

void TMainForm::TabDragOver(const QPoint &point)
{
    QTabBar *bar = pageTabs->tabBar();
    const QList<QRect> rects = tabRects(bar);
    const int i = TabStrip::TabAt(rects, point);
    // With no tab under the point, the marker stays where it is.
    if (i < 0) return;
    // The marker is placed in global coordinates, from the strip's origin and the rectangle of the
    // hovered tab.
    DropMarker->move(TabStrip::MarkerPosition(bar->mapToGlobal(QPoint(0, 0)), rects[i]));
    DropMarker->Popup();
}

void TMainForm::TabDrop(const QPoint &point)
{
    const QList<QRect> rects = tabRects(pageTabs->tabBar());
    // A drop beside all tabs does nothing and leaves the marker for the caller's TabEndDrag.
    if (TabStrip::TabAt(rects, point) < 0) return;
    DropMarker->hide();
    const int active = pageTabs->currentIndex();
    const int target = TabStrip::DropTarget(rects, point, active);
    // The active tab is moved to the computed place; a negative target moves nothing.
    if (target >= 0) FController->MoveTab(active, target);
}

void TMainForm::TabEndDrag() { DropMarker->hide(); }

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Events reach the filter while the window is still being built.
    if (!FController) return QMainWindow::eventFilter(watched, event);
    QTabBar *bar = pageTabs->tabBar();
    if (watched == bar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Only a left press arms a drag, and FPressPos is the start point for the drag
            // distance.
            FPressed = e->button() == Qt::LeftButton;
            FPressPos = e->position().toPoint();
            // A click on the tab that the strip shows as current activates
            // it too when no page is active.
            if (FPressed && bar->tabAt(FPressPos) >= 0 && FController->Tabs()->ActiveIndex() < 0) {
                FPages->SetActiveIndex(bar->tabAt(FPressPos));
                UpdateActions();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            // A drag starts once the mouse has moved the platform's start distance with the left
            // button held. exec blocks until the drag ends, and returning true keeps the move from
            // the tab bar.
            if (FPressed && (e->buttons() & Qt::LeftButton)
                && (e->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
                // FPressed is cleared first, so one press starts at most one drag.
                FPressed = false;
                auto *drag = new QDrag(bar);
                auto *mime = new QMimeData;
                mime->setData(QString::fromLatin1(TabMimeType), QByteArray());
                drag->setMimeData(mime);
                drag->exec(Qt::MoveAction);
                TabEndDrag();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            FPressed = false;
            // A middle-button release closes the active tab through ExecuteAction, so a disabled
            // close does nothing.
            if (e->button() == Qt::MiddleButton) {
                handle([this] { ExecuteAction(acCloseTab); });
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *e = static_cast<QDragMoveEvent *>(event);
            // Entering and moving both accept the drag and show the marker above the tab under the
            // cursor.
            e->acceptProposedAction();
            TabDragOver(e->position().toPoint());
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            e->acceptProposedAction();
            // TabDrop runs through handle within this call, while the drop event still exists.
            handle([this, e] { TabDrop(e->position().toPoint()); });
            // A drop ends the drag; one that began outside the strip ends
            // without TabEndDrag, so the marker goes here.
            TabEndDrag();
            return true;
        }
        case QEvent::DragLeave:
            TabEndDrag();
            return true;
        default: break;
        }
    } else if (watched == treeDb->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        // A right click makes the node under the cursor current before the menu opens. It is
        // consumed even over empty space, so the tree does not act on it.
        if (e->button() == Qt::RightButton) {
            if (QTreeWidgetItem *node = treeDb->itemAt(e->position().toPoint())) {
                treeDb->setCurrentItem(node);
                UpdateActions();
                popupTree->popup(e->globalPosition().toPoint());
            }
            return true;
        }
    } else if (watched == treeDb && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *node = selectedNode();
        // F5 reloads the tree only when the Tables node is selected.
        if (e->key() == Qt::Key_F5 && node && node->data(0, NodeImageRole).toInt() == liTables) {
            handle([this] { FController->RefreshTree(); });
            return true;
        }
    } else if (watched == eFiles && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        // Return and Enter open the selected connection with its queries, as a double click does.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            handle([this] { ExecuteAction(acOpenConnection); });
            return true;
        }
    } else if (watched == eFilter && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        // Down in the search box jumps to the first list row and gives the list the focus; with an
        // empty list the key goes on to the box.
        if (e->key() == Qt::Key_Down && eFiles->topLevelItemCount() > 0) {
            eFiles->setCurrentItem(eFiles->topLevelItem(0));
            eFiles->setFocus();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
