#pragma once
// The query tab: an SQL editor above the result grid.
//
// Executing the tab cuts the editor text (or its selection) into statements,
// collects the parameters of all of them and asks for their values once, then
// runs the statements in turn against the tab's connection: a statement that
// returns rows (SELECT, WITH ... SELECT, EXPLAIN, VALUES, SHOW, PRAGMA,
// DESCRIBE: StatementKind) into the grid, an IMPORT statement through the
// import loop, anything else as a command. A run that finds no statement
// (an empty text or selection, only comments) says so on the Messages page
// and leaves the grid and the history alone. "Query time" covers reading all
// the rows the tab counts; an import's count line says how many of its rows
// failed. A statement that fails writes "Error: " and its message to the
// Messages page and the run goes on. Afterwards the editor text becomes the
// newest history item. The SQL text is not stored by itself: it is the last
// history item, which Load puts back into the editor.

#include "tabs/FrameDataset.h"
#include "sql/QueryParams.h"

class QLabel;
class TSqlEditor;

class TQueryFrame : public TDatasetFrame {
    Q_OBJECT
public:
    explicit TQueryFrame(TDatasetTab *tab, QWidget *parent = nullptr);

    TSqlEditor *eSQL;
    QWidget *Panel4;
    QLabel *lblTime;
    QLabel *lblRows;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class TQueryTab : public TDatasetTab {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQueryTab(TComponent *AOwner = nullptr);
    ~TQueryTab() override;

    TQueryFrame *QueryFrame() { return static_cast<TQueryFrame *>(Frame()); }
    // Replaces the editor text.
    void SetSQL(const QString &Text);
    QString SQLText();
    // The parameter values of the last run, proposed in the next one.
    const TStoredParams &StoredParams() const { return FStoredParams; }

    QWidget *CreateFrame() override;
    void Execute(bool Loading) override;
    void Show() override;
    void Load() override;
    // Besides the grid's state, the editor's text: text never run becomes
    // the newest history item (when the tab saves its history).
    void Save() override;
    // A new query tab beside this one with the same text, run when all its
    // statements are queries that change nothing (OnlySelectStatements) and
    // this tab is not held back; the copy of a held-back tab is held back.
    void Copy() override;
    // The last history item, which Load puts into the editor, has text.
    bool HoldsStatements() override;
    void RanByUser() override;
    void SaveSQL(const QString &FileName) override;
    void OpenSQL(const QString &FileName) override;
    int GetImageIndex() override { return 10; }
    // Runs at load only when the file was opened with its queries, the text
    // has no parameters, and every statement is a query that changes
    // nothing: a stored command or IMPORT is never repeated unasked.
    bool CanExecuteOnLoad() override;
    // The SQL text above the grid, ruled off 1 mm below its last line;
    // the grid starts 2 mm below that line.
    int PrintPreamble(TqvPrinter *Printer) override;

protected:
    void ShowHistoryItem(int Index) override;

private:
    void ExecuteStatement(TConnection &Connection, const QString &Statement, TVandrelParams &Params);

    TStoredParams FStoredParams;
};

// A query tab made for a new or scripted query; only its image differs.
class TNewQueryTab : public TQueryTab {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TNewQueryTab(TComponent *AOwner = nullptr) : TQueryTab(AOwner) {}
    int GetImageIndex() override { return 13; }
};
