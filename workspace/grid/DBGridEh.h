#pragma once
// The data grid of the query and table tabs: a QTableView over a dataset
// (TDBGridModel) with the grid's own behaviour:
//  - columns defined by field name and width, or one per field by default;
//    widths the user sets are kept per field name until the columns are
//    cleared;
//  - one row height for all rows, which the user may drag;
//  - a row indicator (the vertical header) showing the current row and
//    whether it is being edited or inserted;
//  - frozen columns that stay at the left while the rest scrolls;
//  - fitting a column to its widest value (double click on the column's
//    right border) or all columns to title and current value;
//  - Ctrl+C copies the selected column's value of the current record;
//  - Ctrl+End goes to the last row, and dragging the scroll bar to its end
//    shows the last rows: the rows not read yet are read in steps while the
//    window keeps painting (TRowFetcher); Escape stops the reading;
//  - editing rows in place when the grid is not read-only and editing is
//    allowed: typing or F2 edits a cell, Insert inserts a row, Ctrl+Delete
//    deletes the current row after asking, Escape cancels the row's changes,
//    moving to another row posts them. A cell text the field refuses shows
//    the error box and keeps its editor open (TDBGridCellDelegate); until it
//    is corrected or cancelled, clicks into the grid do not move the cell.
// The current cell follows the dataset's cursor and moves it.

#include <QHash>
#include <QPointer>
#include <QTableView>
#include <functional>

class QTimer;
class TDBGridCellDelegate;
class TRowFetcher;

#include "grid/DBGridModel.h"

class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget *parent = nullptr);
    ~TDBGridEh() override;

    TDBGridModel *GridModel() const { return m_model; }
    TDataSet *DataSet() const { return m_model->DataSet(); }
    void SetDataSet(TDataSet *dataSet);
    // An open dataset is shown.
    bool HasOpenDataSet() const;

    // --- columns
    // Back to one column per field, with default widths.
    void ClearColumns();
    void AddColumn(const QString &fieldName, int width);
    // Columns for these fields with these widths, in order.
    void SetColumns(const QStringList &fieldNames, const QList<int> &widths);
    int ColumnCount() const { return m_model->columnCount(); }
    QString ColumnFieldName(int column) const { return m_model->ColumnFieldName(column); }
    int ColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width);
    // The grid column of the current cell; -1 when none.
    int SelectedIndex() const;
    // The current cell moves to the column; without one, the cell of the
    // dataset's row in that column becomes current.
    void SetSelectedIndex(int column);
    // The field of the current cell's column; nullptr when none.
    TField *SelectedField() const;

    // --- states
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    // Whether editing is possible at all (off for read-only connections:
    // then ReadOnly false still edits nothing).
    bool AllowEditing() const { return m_allowEditing; }
    void SetAllowEditing(bool value);
    int RowHeight() const;
    // The height rows have until the user sets one: the font's line and a
    // little room.
    int DefaultRowHeight() const;
    // Heights below 1 are ignored.
    void SetRowHeight(int height);
    int FrozenCols() const { return m_frozenCols; }
    void SetFrozenCols(int count);

    // --- operations
    // Width of a text in the grid's cells and in its title row.
    int CellTextWidth(const QString &text) const;
    int TitleTextWidth(const QString &text) const;
    // The column as wide as its widest value over all records plus 20.
    void FitColumnToData(int column);
    // Every column as wide as the larger of its title and its value in the
    // current record, plus 10.
    void AutoFitColumns();
    // Puts the selected column's value of the current record on the
    // clipboard as text; nothing without an open dataset.
    void CopySelectedValue();
    // Reads the rows not read yet and then makes the last row current
    // (Ctrl+End); a pending edit is posted first.
    void GoToLastRow();
    // Whether rows are being read in the background of the window.
    bool Fetching() const;

    // --- the row being edited
    // Whether work would be lost if the grid went now: an open cell editor
    // whose text differs from its cell, or a changed row not yet posted.
    bool HasUnpostedChanges() const;
    // Writes an open cell editor's text into the row, then posts the row.
    // False when the field refused the text (the error box showed and the
    // editor waits); raises the database's error when it refuses the row,
    // which then stays being edited.
    bool PostChanges();
    // Drops an open cell editor's text and the row's changes.
    void CancelChanges();

    // Asked on a double click on a cell and on Enter: answers whether it
    // handled the request (then the cell is not edited in place).
    std::function<bool()> OnEditField;

signals:
    // The right button on a column title: the menu of the grid belongs there.
    void titleMenuRequested(const QPoint &globalPos);
    // The user changed the row height.
    void rowHeightChanged(int height);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A cell editor waits for its text to be corrected or cancelled.
    bool editorHeld() const;
    // The open cell editor, in the grid or in its frozen part, with the
    // delegate that made it; nullptr when none is open.
    QWidget *openEditor(TDBGridCellDelegate **delegate = nullptr) const;
    void onModelReset();
    void onDataSetRow(int row);
    void onSectionResized(int column, int oldSize, int newSize);
    void onRowResized(int row, int oldSize, int newSize);
    void applyPendingRowHeight();
    void onTitleMenu(const QPoint &pos, QHeaderView *header);
    void applyColumnWidths();
    int defaultColumnWidth(int column) const;
    bool isNumberColumn(int column) const;
    // The widest text of the column in the rows first to last.
    int widestText(int column, int first, int last) const;
    // Number columns of default width grow to the numbers of the rows in view.
    void fitNumbersToShownRows();
    QString widthKey(int column) const;
    void onSliderMoved(int position);
    void onFetched(bool complete);
    void insertRow();
    void deleteRow();
    void cancelRow();
    void setupFrozen();
    void updateFrozen();
    void updateFrozenGeometry();
    int frozenWidth() const;

    TDBGridModel *m_model;
    QHash<QString, int> m_widths;
    bool m_readOnly = true;
    bool m_allowEditing = true;
    int m_frozenCols = 0;
    int m_currentColumn = 0;
    bool m_syncing = false;
    int m_structureChanges = 0;
    bool m_applyingWidths = false;
    QTableView *m_frozen = nullptr;
    TDBGridCellDelegate *m_cellDelegate = nullptr;
    TDBGridCellDelegate *m_frozenDelegate = nullptr;
    QTimer *m_rowHeightTimer = nullptr;
    int m_pendingRowHeight = 0;
    TRowFetcher *m_fetcher = nullptr;
    // What the end of the reading leads to: the last row made current, or
    // only shown.
    bool m_lastRowWanted = false;
};
