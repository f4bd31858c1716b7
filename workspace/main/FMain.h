#pragma once
// The main window. In list mode the connection list fills the window and the
// search box is shown; in connection mode the object tree and the tab pages of
// the open connection fill it instead. The behaviour lives in MainController;
// the window shows its state, asks the user and forwards the actions.

#include <QMainWindow>
#include <array>

#include "main/MainActions.h"
#include "main/MainController.h"
#include "UiServices.h"

class PageTabs;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TNewVersionBar;
class TqvMarker;

class TMainForm : public QMainWindow, public StatusSink {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    MainController *Controller() const { return FController; }
    QAction *Action(TActionId id) const { return FActions[id]; }

    // Sets every action's Enabled and Checked flags from the window's state.
    void UpdateActions();
    // Runs the action only when it is enabled, as a menu click would.
    void ExecuteAction(TActionId id);
    // Rebuilds the rows of the connection list with the current search text.
    void RefreshConnectionList();
    // The window's handler of the import-progress hook.
    void ImportProgress(int Percent);
    // The history steps the SQL editor asks for: 1 back, 2 forward.
    void HistoryMessage(int WParam);
    // Makes SIGTERM end the program as Quit does: what closing the window
    // saves is saved, then the event loop ends. Nothing can be asked then,
    // so rows being edited and an open transaction are not kept (the
    // database drops them with the connection).
    void QuitOnTerminationSignal();

    // Tab strip dragging: over, drop and end, with points in the strip's
    // coordinates.
    void TabDragOver(const QPoint &point);
    void TabDrop(const QPoint &point);
    void TabEndDrag();
    // The rename dialog for the active tab, at the given screen position.
    void RenameActiveTab(const QPoint &globalPos);

    // StatusSink: panel 0 the activity, panel 1 the transaction state.
    void setStatusText(int panel, const QString &text) override;

    // The controls the behaviour depends on.
    QTreeWidget *eFiles = nullptr;
    QWidget *pMain = nullptr;
    QTreeWidget *treeDb = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTabWidget *pageTabs = nullptr;
    QWidget *pFilter = nullptr;
    QAction *FFilterAction = nullptr;
    QLineEdit *eFilter = nullptr;
    QLabel *StatusPanels[2] = {};
    TNewVersionBar *pNewVersion = nullptr;
    TqvMarker *DropMarker = nullptr;
    QMenu *popupTree = nullptr;
    QMenu *popupTabs = nullptr;
    QMenu *popupFiles = nullptr;
    QAction *mnuAbout = nullptr;
    QMenu *mnuScriptTableAs = nullptr;
    // The tree menu's entries for "Open query", "Open table", "New query".
    static constexpr TActionId mnuTreeActionIds[3] = {acOpenQuery, acOpenTable, acNewQuery};
    std::array<QAction *, 3> mnuTreeActions{};
    QAction *mnuProperties = nullptr;
    QAction *mnuRefresh = nullptr;
    std::array<QAction *, 6> mnuScript{};

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The history message of the data frames (Page Up / Page Down).
    bool event(QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createControls();
    void connectActions();
    void FormShow();
    void FormClose();
    void updateMode(bool connectionMode);
    void fillTree();
    int selectedRow() const;
    QString selectedConnection() const;
    QTreeWidgetItem *selectedNode() const;
    bool tableNodeSelected() const;
    QString selectedTable() const;
    // Runs body through the program's error box, then UpdateActions.
    void handle(const std::function<void()> &body);

    void acNewExecute();
    void acOpenConnectionExecute(bool withQueries);
    void acEditConnectionExecute();
    void acDeleteConnectionExecute();
    void acOpenExecute();
    void acSaveExecute();
    // The OLAP wizard over the current data tab's rows, then the cube's tab.
    void acOlapExecute();
    // A cube file the user picks, in a new OLAP tab.
    void acOpenOlapExecute();
    void treeDbDblClick();
    void popupTreePopup();
    void popupTabsPopup();

    MainController *FController = nullptr;
    PageTabs *FPages = nullptr;
    std::array<QAction *, acCount> FActions{};
    // Puts the enabled actions' shortcuts before the focused control's keys.
    QObject *FShortcutsFirst = nullptr;
    bool FShown = false;
    // The tree's width, kept while the tree is hidden.
    int FTreeWidth = 201;
    int FDragStartIndex = -1;
    QPoint FPressPos;
    bool FPressed = false;
};
