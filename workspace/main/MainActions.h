#pragma once
// The main window's actions: what each one is called, its shortcut and hint,
// and the one rule table that decides from the window's state which actions
// are enabled and checked. The rules are a pure function of TActionInputs, so
// they are tested without a window; the window only copies the answer onto
// its QActions.

#include <QString>
#include <array>

enum TActionId {
    acNew,
    acOpenConnection,
    acOpenConnectionNoQueries,
    acCloseConnection,
    acEditConnection,
    acDeleteConnection,
    acOptions,
    acPageSetup,
    acPrint,
    acExport,
    acImportWizard,
    acExit,
    acOpenQuery,
    acOpenTable,
    acNewQuery,
    acOpen,
    acSave,
    acExecute,
    acEditData,
    acOpenOlap,
    acCloseTab,
    acRenameTab,
    acCopyTab,
    acLockTab,
    acSaveHistory,
    acExecuteAtLoad,
    acClearHistory,
    acBack,
    acForward,
    acStartTransaction,
    acCommit,
    acRollback,
    acOlap,
    acHelp,
    acCount
};

// The tool-bar button codes a tab answers through ButtonEnabled.
enum TTabButton : quint8 {
    tbForward = 2,
    tbBack = 3,
    tbPrint = 4, // also "Edit data"
    tbExport = 5,
    tbStartTransaction = 6,
    tbCommit = 7,
    tbRollback = 8,
    tbOlap = 9,
};

struct TActionInfo {
    const char *Name;
    QString Caption;
    QString Shortcut; // portable key-sequence text, empty when none
    QString Hint;
};

// Name, caption, shortcut and hint of an action.
const TActionInfo &ActionInfo(TActionId id);

// The state the rules look at, gathered when the rules are applied.
struct TActionInputs {
    bool ListMode = false;       // the connection list is shown
    bool RowSelected = false;    // a row of the connection list is selected
    bool ConnectionMode = false; // the tree and the tabs are shown
    bool SheetActive = false;    // the page control has an active page
    bool TabExists = false;      // the active page has a tab
    bool TabLocked = false;
    bool TableNode = false; // the selected tree node is a table
    // The open connection's capabilities; only asked in connection mode.
    bool SupportsSQL = false;
    bool SupportsTable = false;
    bool SupportsFilter = false;
    bool FileExists = false; // a connection file object is held
    // Bit n set when the current tab answers ButtonEnabled(n).
    quint16 Buttons = 0;
    bool TabReadOnly = true;
    bool TabSaveHistory = false;
    bool TabExecuteAtLoad = false;
    bool QueryFrame = false; // the active page shows a query frame
    bool HelpFileExists = false; // the help file lies beside the program

    bool button(quint8 n) const { return TabExists && (Buttons & (1u << n)); }
};

struct TActionState {
    bool Enabled = false;
    bool Checked = false;
};

struct TActionRules {
    std::array<TActionState, acCount> Actions;
    bool FilterVisible = false;       // the search panel of the connection list
    bool ScriptTableAsEnabled = false; // the tree menu's "Script table as"
    QString EditDataHint;

    const TActionState &operator[](TActionId id) const { return Actions[id]; }
};

TActionRules ComputeActionRules(const TActionInputs &in);

// Whether "Rename" is offered when the tab menu pops up: besides the usual
// rule, the tab must allow editing its caption.
bool RenameTabOffered(const TActionInputs &in, bool canEditTab);
