#pragma once
// The base of the two tabs that show rows in a grid, the query tab and the
// table tab, and of their frames.
//
// TDatasetTab adds to the tab base the history of texts the tab ran, the
// stored grid columns and editor kinds, the editor and row heights, the shown
// dataset (owned by the tab; a dataset that is replaced is freed) and the
// tool-bar state the main window asks for (ButtonEnabled).
//
// TDatasetFrame is the layout both frames share: a top panel for the SQL
// editor or the filter, and below it the "Data" page with the grid and the
// "Messages" page. The grid's title row opens the grid menu: the editor kind
// of the selected field, Sum, freezing columns, fitting column widths.

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "VandrelDbExplorerClasses.h"
#include "dataset/DataSet.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class TDBGridEh;
class TDatasetTab;
class TqvPrinter;

// The private message ($06BD) a data frame sends, synchronously, to its
// window for Page Up (WParam 1: back in the tab's history) and Page Down
// (WParam 2: forward).
class THistoryMessage : public QEvent {
public:
    static constexpr int MessageNumber = 0x06BD;
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + MessageNumber);
    explicit THistoryMessage(int wParam) : QEvent(EventType), WParam(wParam) {}
    int WParam;
};

// Opens the field value editor for a field of a grid: the "Edit Value"
// window (editors/FEdit.h) unless another handler is set; nullptr sets that
// window back.
using TEditFieldValueHandler = std::function<void(TField *Field, TEditType EditType, bool ReadOnly)>;
void SetEditFieldValueHandler(TEditFieldValueHandler handler);

// Gives a tab made by another tab (a copy) its page, the way the main window
// places every new tab; the main window installs its own. Without one the
// page is appended to the tab widget that holds the copied tab.
using TPlaceTabHandler = std::function<void(TVandrelDbExplorerTab *Tab)>;
void SetPlaceTabHandler(TPlaceTabHandler handler);

class TDatasetFrame : public QWidget {
    Q_OBJECT
public:
    // topHeight: the starting height of the top panel.
    TDatasetFrame(TDatasetTab *tab, int topHeight, QWidget *parent = nullptr);
    ~TDatasetFrame() override;

    TDatasetTab *GetVandrelTab() const { return FTab; }

    QSplitter *Splitter1;
    QWidget *pTop;
    QWidget *Panel1;
    QLabel *lblEditing;
    // Shown while the tab is held back (TVandrelDbExplorerTab::HeldBack):
    // says why the grid is empty and how to run the tab.
    QLabel *lblHeldBack;
    QTabWidget *PageControl1;
    QWidget *tabData;
    QWidget *tabMessages;
    TDBGridEh *DBGridEh1;
    QPlainTextEdit *Memo1;

    QMenu *popupGrid;
    QAction *mnuInGrid;
    QAction *mnuMemo;
    QAction *mnuRich;
    QAction *mnuXml;
    QAction *mnuHtml;
    QAction *mnuPicture;
    QAction *mnuOther;
    QAction *mnuSum;
    QAction *mnuFreezeColumns;
    QAction *mnuAutoColWidths;
    // The seven editor kinds in menu order; each one's data is its TEditType.
    QList<QAction *> EditTypeItems() const;

    // The top panel's height: as laid out once the frame was shown, else the
    // height asked for.
    int TopHeight() const;
    void SetTopHeight(int height);

    void AddMessage(const QString &line);
    void ShowData();
    void ShowMessages();

    // Opens the selected field in the field value editor when an editor kind
    // is kept for it (one is chosen by field type the first time); answers
    // whether an editor other than the grid cell is meant.
    bool EditSelectedField();
    // Before the grid menu opens: Sum for numeric fields, the kept editor kind.
    void popupGridPopup();
    void mnuInGridClick(QAction *item);
    void mnuOtherClick() { mnuInGridClick(mnuOther); }
    void mnuSumClick();
    void mnuFreezeColumnsClick();
    void mnuAutoColWidthsClick();
    // Page Up and Page Down in the editor move in the tab's history.
    void eSQLKeyDown(QKeyEvent *event);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTopHeight();

    TDatasetTab *FTab;
    int FTopHeight;
    bool FShown = false;
};

class TDatasetTab : public TVandrelDbExplorerTab {
    Q_OBJECT
    Q_PROPERTY(TTabHistory *History READ History WRITE SetHistory)
    Q_CLASSINFO("storedIf:History", "isHistoryStored")
    Q_PROPERTY(TTabColumns *Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(TEditItems *EditItems READ EditItems WRITE SetEditItems)
    Q_PROPERTY(int EditorHeight READ EditorHeight WRITE SetEditorHeight)
    Q_PROPERTY(int RowHeight READ RowHeight WRITE SetRowHeight)
public:
    explicit TDatasetTab(TComponent *AOwner = nullptr);
    ~TDatasetTab() override;

    TTabHistory *History() const { return FHistory; }
    void SetHistory(TTabHistory *Value) { FHistory->Assign(Value); }
    Q_INVOKABLE bool isHistoryStored() const { return SaveHistory(); }
    TTabColumns *Columns() const { return FColumns; }
    void SetColumns(TTabColumns *Value) { FColumns->Assign(Value); }
    TEditItems *EditItems() const { return FEditItems; }
    void SetEditItems(TEditItems *Value) { FEditItems->Assign(Value); }
    int EditorHeight() const { return FEditorHeight; }
    void SetEditorHeight(int Value) { FEditorHeight = Value; }
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value) { FRowHeight = Value; }

    // The dataset shown in the grid, owned by the tab; nullptr when none.
    TDataSet *Dataset() const { return FDataset; }
    // The history item shown in the editor or the filter.
    int HistoryPosition = 0;

    TDatasetFrame *DatasetFrame() { return static_cast<TDatasetFrame *>(Frame()); }
    // The connection of the tab's connection file; nullptr when none.
    TConnection *Connection() const;

    bool GetReadOnly() override;
    // Switching editing on raises, with the reason, when the shown rows
    // cannot be changed; the grid then stays read-only.
    void SetReadOnly(bool Value) override;
    void Load() override;
    void Save() override;
    // The grid's rows through the grid printer into the preview, below what
    // PrintPreamble prints; nothing without an open dataset.
    void Print() override;
    // The export dialog over the grid.
    void DoExport() override;
    void ClearHistory() override;
    // Back and forward show the older or newer history item in the editor or
    // the filter, without running it.
    void HistoryBack() override;
    void HistoryForward() override;
    void Refresh() override;
    bool ButtonEnabled(quint8 button) override;

    // Prints what stands above the grid on the first page; answers where
    // the grid begins (printer pixels), 0 when nothing was printed.
    virtual int PrintPreamble(TqvPrinter *Printer) { return 0; }
    // Whether Load may run the tab: the file was opened with its queries.
    virtual bool CanExecuteOnLoad();
    // Whether the last Load would have run the tab but did not, because the
    // tab is held back (ConnectionFileTrust.h). A table tab counts too: the
    // table it opens and its filter are stored text as well.
    bool HeldBackAtLoad() const { return FHeldBackAtLoad; }
    // Also shows or hides the frame's note.
    void SetHeldBack(bool Value) override;
    // The user ran the tab (F9): its text is the user's own from now on,
    // unless what runs at its next load is not what ran now (a selection
    // that ran, a filter left empty).
    virtual void RanByUser();

    // A row of the grid being edited with changes not yet posted (a cell
    // editor's text included).
    bool HasUnpostedChanges() const;
    // Before the tab goes (its page, its connection or the window closes)
    // or its rows are replaced (a run, a refresh): such a row is posted or
    // dropped as the user answers. False when the user keeps the tab and its
    // rows (Cancel) or the field refused an editor's text; raises when the
    // database refuses the row, which then stays edited.
    bool EndRowEditBeforeClose();

    void LoadColumns();
    void SaveColumns();
    bool ColumnsMatchFields() const;
    void PruneEditItems();
    bool AtHistoryStart() const;
    bool AtHistoryEnd() const;

protected:
    // Replaces the shown dataset (nullptr: none); the one shown before is
    // freed.
    void SetDataset(TDataSet *Value);
    // Records a text that ran as the newest history item.
    void RecordHistory(const QString &Text);
    // Puts history item Index into the editor or the filter, caret at the
    // end, and makes it the history position.
    virtual void ShowHistoryItem(int Index) = 0;
    // The frame made by this tab's CreateFrame, or nullptr before.
    TDatasetFrame *ExistingFrame() const { return FFrame; }
    // Called by CreateFrame of the subclasses with their new frame.
    TDatasetFrame *SetupFrame(TDatasetFrame *Frame);
    // Gives a tab copied from this one its page.
    void PlaceCopy(TVandrelDbExplorerTab *Copy);

private:
    TTabHistory *FHistory;
    TTabColumns *FColumns;
    TEditItems *FEditItems;
    int FEditorHeight = 0;
    int FRowHeight = 0;
    QPointer<TDataSet> FDataset;
    QPointer<TDatasetFrame> FFrame;
    bool FHeldBackAtLoad = false;
};
