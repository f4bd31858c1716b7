/*
 * Holds the static name, caption, shortcut and hint table behind ActionInfo, and the rule function
 * that turns one TActionInputs snapshot into an enabled and checked state for each TActionId.
 * ComputeActionRules first derives short flags, counting a row selection only in list mode, a lock
 * only when a tab exists and connection capabilities only in connection mode. It then sets every
 * action exactly once through one lambda. RenameTabOffered adds the tab's own caption permission
 * to the rename rule for the tab menu.
 */
#include "main/MainActions.h"

namespace {

// A function-local static is built once, on first call, and that start-up is thread-safe in C++11.
// Lookup by TActionId depends on the rows staying in enum order. Extra rows fail to compile, but
// missing trailing rows are value-initialised, with a null Name.
const std::array<TActionInfo, acCount> &infos()
{
    // In TActionId order.
    static const std::array<TActionInfo, acCount> table = {{
        {"acNew", QStringLiteral("&New connection"), QStringLiteral("Ctrl+N"), QStringLiteral("New connection")},
        {"acOpenConnection", QStringLiteral("&Open connection"), QString(), QStringLiteral("Open connection")},
        {"acOpenConnectionNoQueries", QStringLiteral("Open connection &no queries executed"), QString(), QString()},
        {"acCloseConnection", QStringLiteral("&Close connection"), QStringLiteral("Ctrl+Q"),
         QStringLiteral("Close connection")},
        {"acEditConnection", QStringLiteral("&Edit connection..."), QString(), QString()},
        {"acDeleteConnection", QStringLiteral("&Delete connection"), QString(), QString()},
        {"acOptions", QStringLiteral("Options"), QString(), QString()},
        {"acPageSetup", QStringLiteral("Page set&up..."), QString(), QString()},
        {"acPrint", QStringLiteral("&Print"), QStringLiteral("Ctrl+P"), QStringLiteral("Print")},
        {"acExport", QStringLiteral("Expor&t..."), QString(), QStringLiteral("Export")},
        {"acImportWizard", QStringLiteral("Import wizard..."), QString(), QString()},
        {"acExit", QStringLiteral("E&xit"), QString(), QStringLiteral("Exit")},
        {"acOpenQuery", QStringLiteral("Open query"), QString(), QStringLiteral("Open query")},
        {"acOpenTable", QStringLiteral("Open table"), QString(), QStringLiteral("Open table")},
        {"acNewQuery", QStringLiteral("New query"), QString(), QStringLiteral("New query")},
        {"acOpen", QStringLiteral("Open"), QString(), QStringLiteral("Open")},
        {"acSave", QStringLiteral("Save"), QString(), QStringLiteral("Save")},
        {"acExecute", QStringLiteral("Execute"), QStringLiteral("F9"), QStringLiteral("Execute")},
        {"acEditData", QStringLiteral("Edit data"), QStringLiteral("Ctrl+E"), QStringLiteral("Enable editing")},
        {"acOpenOlap", QStringLiteral("Open OLAP tab"), QString(), QString()},
        {"acCloseTab", QStringLiteral("Close &tab"), QStringLiteral("Ctrl+W"), QString()},
        {"acRenameTab", QStringLiteral("&Rename this tab..."), QStringLiteral("Ctrl+R"), QString()},
        {"acCopyTab", QStringLiteral("&Copy this tab"), QStringLiteral("Ctrl+T"), QString()},
        {"acLockTab", QStringLiteral("Lock this tab"), QStringLiteral("Ctrl+L"), QString()},
        {"acSaveHistory", QStringLiteral("Save history on this tab"), QString(), QString()},
        {"acExecuteAtLoad", QStringLiteral("Execute this tab at load"), QString(), QString()},
        {"acClearHistory", QStringLiteral("Clear &history"), QString(), QStringLiteral("Clear history")},
        {"acBack", QStringLiteral("Back"), QStringLiteral("Alt+Left"), QStringLiteral("Back")},
        {"acForward", QStringLiteral("Forward"), QStringLiteral("Alt+Right"), QStringLiteral("Forward")},
        {"acStartTransaction", QStringLiteral("Start transaction"), QString(), QStringLiteral("Start transaction")},
        {"acCommit", QStringLiteral("Commit"), QString(), QStringLiteral("Commit")},
        {"acRollback", QStringLiteral("Rollback"), QString(), QStringLiteral("Rollback")},
        {"acOlap", QStringLiteral("Olap cube"), QString(), QStringLiteral("Export data to OLAP cube")},
        {"acHelp", QStringLiteral("Help"), QStringLiteral("F1"), QString()},
    }};
    return table;
}

} // namespace

// id must name a real action, below acCount.
const TActionInfo &ActionInfo(TActionId id) { return infos()[id]; }

TActionRules ComputeActionRules(const TActionInputs &in)
{
    const bool L = in.ListMode;
    // A row selection reported while in connection mode enables nothing.
    const bool S = L && in.RowSelected;
    const bool C = in.ConnectionMode;
    const bool P = in.SheetActive;
    const bool T = in.TabExists;
    // Without a tab the lock is ignored, so the Close and Rename rules follow P alone.
    const bool K = T && in.TabLocked;
    const bool N = in.TableNode;
    // Capabilities count only in connection mode: in list mode there may be
    // no connection to ask.
    const bool SQL = C && in.SupportsSQL;
    const bool TBL = C && in.SupportsTable;
    const bool FLT = C && in.SupportsFilter;

    // Actions starts with all states false, and every id is then set below.
    TActionRules r;
    // checked defaults to false, so only the toggle actions pass a third argument.
    auto set = [&r](TActionId id, bool enabled, bool checked = false) {
        r.Actions[id] = {enabled, checked};
    };
    set(acNew, L);
    set(acOpenConnection, S);
    set(acOpenConnectionNoQueries, true);
    set(acCloseConnection, C);
    set(acEditConnection, S);
    set(acDeleteConnection, S);
    set(acOptions, true);
    set(acPageSetup, true);
    set(acPrint, in.button(tbPrint));
    set(acExport, in.button(tbExport));
    set(acImportWizard, C);
    set(acExit, true);
    set(acOpenQuery, C && SQL && N);
    set(acOpenTable, C && TBL && N);
    set(acNewQuery, C && SQL);
    set(acOpen, T);
    set(acSave, T);
    set(acExecute, T && in.FileExists && (SQL || FLT));
    // One flag drives both the check mark of Edit data and the hint below.
    const bool editing = T && !in.TabReadOnly;
    set(acEditData, in.button(tbPrint), editing);
    set(acOpenOlap, C);
    set(acCloseTab, P && !K);
    set(acRenameTab, P && !K);
    set(acCopyTab, P);
    set(acLockTab, P, K);
    set(acSaveHistory, P, T && in.TabSaveHistory);
    set(acExecuteAtLoad, P, T && in.TabExecuteAtLoad);
    set(acClearHistory, P && in.QueryFrame);
    set(acBack, in.button(tbBack));
    set(acForward, in.button(tbForward));
    set(acStartTransaction, in.button(tbStartTransaction));
    set(acCommit, in.button(tbCommit));
    set(acRollback, in.button(tbRollback));
    set(acOlap, in.button(tbOlap));
    set(acHelp, in.HelpFileExists);

    r.FilterVisible = L;
    // Uses the same rule as acOpenQuery, so the tree's "Script table as" menu matches Open query.
    r.ScriptTableAsEnabled = C && SQL && N;
    // The hint names the action a click would take: "Disable editing" while editing, else "Enable
    // editing".
    r.EditDataHint = editing ? QStringLiteral("Disable editing") : QStringLiteral("Enable editing");
    return r;
}

bool RenameTabOffered(const TActionInputs &in, bool canEditTab)
{
    // Stricter than the acRenameTab rule, because this one also needs TabExists. Example: an
    // active, unlocked tab with canEditTab false is not offered.
    return in.SheetActive && in.TabExists && !in.TabLocked && canEditTab;
}
