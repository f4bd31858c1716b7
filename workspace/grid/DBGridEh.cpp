#include "grid/DBGridEh.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QScrollBar>
#include <QTimer>

#include "Exceptions.h"
#include "grid/DBGridCellDelegate.h"
#include "grid/GridOperations.h"
#include "grid/RowFetcher.h"
#include "qvMsgBox.h"

namespace {
// Default widths: the field's display width in average characters, but no
// wider than this many, so a VARCHAR(4000) column does not fill the screen.
constexpr int kDefaultWidthChars = 40;
constexpr int kCellPadding = 8;
// How many rows a default width looks at.
constexpr int kWidthSampleRows = 50;
// A row-height drag is applied to all rows once the drag rests this long.
constexpr int kRowHeightDelayMs = 120;
} // namespace

TDBGridEh::TDBGridEh(QWidget *parent) : QTableView(parent), m_model(new TDBGridModel(this))
{
    // Rows come and go only as the dataset changes; while they do, the view
    // and its selection may move the current cell, which must not move the
    // dataset's cursor (the dataset says where its cursor went right after).
    // So the hold is connected before the view's own handlers, the release
    // after them.
    auto hold = [this] { ++m_structureChanges; };
    auto release = [this] { --m_structureChanges; };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cellDelegate = new TDBGridCellDelegate(this);
    setItemDelegate(m_cellDelegate);
    viewport()->installEventFilter(this);

    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Interactive);
    rows->setMinimumSectionSize(6);
    rows->setDefaultSectionSize(DefaultRowHeight());
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setFixedWidth(18);
    rows->setHighlightSections(false);
    // Fitting a row to its contents would break the one height of all rows.
    disconnect(rows, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeRowToContents(int)));
    connect(rows, &QHeaderView::sectionResized, this, &TDBGridEh::onRowResized);

    QHeaderView *titles = horizontalHeader();
    titles->setHighlightSections(false);
    titles->setMinimumSectionSize(8);
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double click on a column's right border fits it to all its values,
    // not only to the rows on the screen.
    disconnect(titles, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
    connect(titles, &QHeaderView::sectionHandleDoubleClicked, this, &TDBGridEh::FitColumnToData);
    connect(titles, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint &pos) { onTitleMenu(pos, horizontalHeader()); });
    connect(titles, &QHeaderView::sectionResized, this, &TDBGridEh::onSectionResized);

    m_rowHeightTimer = new QTimer(this);
    m_rowHeightTimer->setSingleShot(true);
    m_rowHeightTimer->setInterval(kRowHeightDelayMs);
    connect(m_rowHeightTimer, &QTimer::timeout, this, &TDBGridEh::applyPendingRowHeight);

    connect(m_model, &QAbstractItemModel::modelReset, this, &TDBGridEh::onModelReset);
    connect(m_model, &QAbstractItemModel::modelReset, this, release);
    connect(m_model, &TDBGridModel::currentRowChanged, this, &TDBGridEh::onDataSetRow);
    setupFrozen();

    m_fetcher = new TRowFetcher(m_model, this);
    connect(m_fetcher, &TRowFetcher::finished, this, &TDBGridEh::onFetched);
    connect(verticalScrollBar(), &QAbstractSlider::sliderMoved, this, &TDBGridEh::onSliderMoved);
    // A number is never cut to "...": its column widens when rows with wider
    // numbers come into view.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, &TDBGridEh::fitNumbersToShownRows);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TDBGridEh::fitNumbersToShownRows);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TDBGridEh::fitNumbersToShownRows);
}

TDBGridEh::~TDBGridEh() = default;

void TDBGridEh::SetDataSet(TDataSet *dataSet) { m_model->SetDataSet(dataSet); }

bool TDBGridEh::HasOpenDataSet() const { return DataSet() && DataSet()->Active(); }

// --- columns ---------------------------------------------------------------

void TDBGridEh::ClearColumns()
{
    m_widths.clear();
    m_model->SetDefinedColumns({});
}

void TDBGridEh::AddColumn(const QString &fieldName, int width)
{
    m_widths.insert(fieldName.toLower(), width);
    m_model->SetDefinedColumns(m_model->DefinedColumns() + QStringList{fieldName});
}

void TDBGridEh::SetColumns(const QStringList &fieldNames, const QList<int> &widths)
{
    m_widths.clear();
    for (int i = 0; i < fieldNames.size(); ++i) m_widths.insert(fieldNames.at(i).toLower(), widths.value(i));
    m_model->SetDefinedColumns(fieldNames);
}

void TDBGridEh::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= ColumnCount()) return;
    m_widths.insert(widthKey(column), width);
    setColumnWidth(column, width);
}

QString TDBGridEh::widthKey(int column) const { return ColumnFieldName(column).toLower(); }

bool TDBGridEh::isNumberColumn(int column) const
{
    const TField *field = m_model->ColumnField(column);
    return field && IsNumericFieldType(field->DataType());
}

int TDBGridEh::widestText(int column, int first, int last) const
{
    int widest = 0;
    for (int r = first; r <= last; ++r) widest = qMax(widest, CellTextWidth(m_model->DisplayText(r, column)));
    return widest;
}

int TDBGridEh::defaultColumnWidth(int column) const
{
    // As wide as the title and the values of the first rows, but no wider
    // than kDefaultWidthChars characters; without rows, the field's display
    // width says how wide its values are. Numbers grow toward the end of a
    // sorted result (ids, running totals), so a number column measures the
    // last rows read as well.
    const QString title = m_model->headerData(column, Qt::Horizontal).toString();
    const int limit = kDefaultWidthChars * fontMetrics().averageCharWidth();
    const int count = m_model->rowCount();
    const int rows = qMin(count, kWidthSampleRows);
    int widest = 0;
    if (rows > 0) {
        for (int r = 0; r < rows && widest < limit; ++r)
            widest = qMax(widest, CellTextWidth(m_model->DisplayText(r, column)));
        if (count > rows && isNumberColumn(column))
            widest = qMax(widest, widestText(column, qMax(rows, count - kWidthSampleRows), count - 1));
    } else {
        TField *field = m_model->ColumnField(column);
        widest = (field ? field->DisplayWidth() : 10) * fontMetrics().averageCharWidth();
    }
    return qMax(qMin(widest, limit), TitleTextWidth(title)) + kCellPadding;
}

void TDBGridEh::applyColumnWidths()
{
    m_applyingWidths = true;
    for (int c = 0; c < ColumnCount(); ++c) setColumnWidth(c, m_widths.value(widthKey(c), defaultColumnWidth(c)));
    m_applyingWidths = false;
    fitNumbersToShownRows();
}

void TDBGridEh::fitNumbersToShownRows()
{
    const int count = m_model->rowCount();
    if (count == 0 || m_applyingWidths) return;
    const int first = qMax(rowAt(0), 0);
    int last = rowAt(viewport()->height() - 1);
    // Not laid out yet, or the rows end above the bottom.
    if (last < 0) last = qMin(count, first + kWidthSampleRows) - 1;
    m_applyingWidths = true;
    for (int c = 0; c < ColumnCount(); ++c) {
        // A width the user or the tab set stays as it is.
        if (m_widths.contains(widthKey(c)) || !isNumberColumn(c)) continue;
        const int wanted = widestText(c, first, last) + kCellPadding;
        if (wanted > columnWidth(c)) setColumnWidth(c, wanted);
    }
    m_applyingWidths = false;
}

void TDBGridEh::onSectionResized(int column, int, int newSize)
{
    if (!m_applyingWidths) m_widths.insert(widthKey(column), newSize);
    if (m_frozen->isVisible() && column < m_frozenCols) {
        m_frozen->setColumnWidth(column, newSize);
        updateFrozenGeometry();
    }
}

int TDBGridEh::SelectedIndex() const
{
    const int count = ColumnCount();
    if (count == 0) return -1;
    return qBound(0, m_currentColumn, count - 1);
}

void TDBGridEh::SetSelectedIndex(int column)
{
    if (column < 0 || column >= ColumnCount()) return;
    m_currentColumn = column;
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        if (current.column() != column) setCurrentIndex(m_model->index(current.row(), column));
        return;
    }
    // Without a current cell the grid's next focus (as when a menu opened on
    // a title closes) would make the first cell current and so choose the
    // first column: the cell of the dataset's row in this column becomes
    // current instead.
    if (!HasOpenDataSet()) return;
    const int row = DataSet()->CurrentRow();
    if (row < 0 || row >= m_model->rowCount()) return;
    m_syncing = true;
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

TField *TDBGridEh::SelectedField() const { return m_model->ColumnField(SelectedIndex()); }

// --- states ------------------------------------------------------------------

void TDBGridEh::SetReadOnly(bool value)
{
    m_readOnly = value;
    SetAllowEditing(m_allowEditing);
}

void TDBGridEh::SetAllowEditing(bool value)
{
    m_allowEditing = value;
    const bool editable = !m_readOnly && m_allowEditing;
    if (!editable && state() == QAbstractItemView::EditingState) {
        // The open cell editor goes without writing its text.
        if (QWidget *editor = indexWidget(currentIndex())) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    m_model->SetEditable(editable);
    const EditTriggers triggers = editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed)
                                           : QAbstractItemView::NoEditTriggers;
    setEditTriggers(triggers);
    m_frozen->setEditTriggers(triggers);
}

int TDBGridEh::RowHeight() const { return verticalHeader()->defaultSectionSize(); }

int TDBGridEh::DefaultRowHeight() const { return fontMetrics().height() + 6; }

void TDBGridEh::SetRowHeight(int height)
{
    if (height < 1) return;
    verticalHeader()->setDefaultSectionSize(height);
    m_frozen->verticalHeader()->setDefaultSectionSize(height);
}

void TDBGridEh::onRowResized(int, int, int newSize)
{
    if (m_syncing || newSize == RowHeight()) return;
    // Dragging one row's border sets the height of all rows, once the drag
    // rests rather than on each mouse move (a grid may hold a million rows).
    m_pendingRowHeight = newSize;
    m_rowHeightTimer->start();
}

void TDBGridEh::applyPendingRowHeight()
{
    m_syncing = true;
    SetRowHeight(m_pendingRowHeight);
    m_syncing = false;
    emit rowHeightChanged(m_pendingRowHeight);
}

// --- operations ----------------------------------------------------------------

int TDBGridEh::CellTextWidth(const QString &text) const { return fontMetrics().horizontalAdvance(text); }

int TDBGridEh::TitleTextWidth(const QString &text) const
{
    return horizontalHeader()->fontMetrics().horizontalAdvance(text);
}

void TDBGridEh::FitColumnToData(int column)
{
    if (!HasOpenDataSet()) return;
    TField *field = m_model->ColumnField(column);
    if (!field) return;
    TDataSet *dataSet = DataSet();
    const int fieldIndex = field->Index();
    const QFontMetrics metrics = fontMetrics();
    const int widestChar = metrics.maxWidth();
    int widest = 0;
    {
        TControlsDisabler disabled(dataSet);
        FetchAllRows(dataSet);
        const int rows = dataSet->FetchedRecordCount();
        for (int r = 0; r < rows; ++r) {
            const QString text = field->FormatValue(dataSet->ValueAt(r, fieldIndex));
            // A text that cannot be wider than the widest so far is not measured.
            if (int(text.size()) * widestChar <= widest) continue;
            widest = qMax(widest, metrics.horizontalAdvance(text));
        }
    }
    SetColumnWidth(column, widest + 20);
}

void TDBGridEh::AutoFitColumns()
{
    const int row = HasOpenDataSet() ? DataSet()->CurrentRow() : -1;
    for (int c = 0; c < ColumnCount(); ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        const QString text = m_model->DisplayText(row, c);
        SetColumnWidth(c, qMax(TitleTextWidth(title), CellTextWidth(text)) + 10);
    }
}

void TDBGridEh::CopySelectedValue()
{
    if (!HasOpenDataSet() || SelectedIndex() < 0) return;
    TField *field = DataSet()->FieldByName(ColumnFieldName(SelectedIndex()));
    QApplication::clipboard()->setText(field->AsString());
}

bool TDBGridEh::Fetching() const { return m_fetcher->Running(); }

void TDBGridEh::GoToLastRow()
{
    if (!HasOpenDataSet()) return;
    DataSet()->CheckBrowseMode();
    m_lastRowWanted = true;
    if (!m_fetcher->Running()) m_fetcher->Start();
}

void TDBGridEh::onSliderMoved(int position)
{
    // The end of the scroll bar stands for the end of the table.
    if (position < verticalScrollBar()->maximum() || m_fetcher->Running()) return;
    if (!HasOpenDataSet() || !DataSet()->CanFetchMore()) return;
    m_lastRowWanted = false;
    m_fetcher->Start();
}

void TDBGridEh::onFetched(bool complete)
{
    if (!complete || !HasOpenDataSet()) return;
    const int last = m_model->rowCount() - 1;
    if (last < 0) return;
    if (m_lastRowWanted) {
        const int column = qMax(SelectedIndex(), 0);
        setCurrentIndex(m_model->index(last, column));
        scrollTo(m_model->index(last, column));
    } else {
        // Laid out first, so the scroll bar's end is the new last row.
        scrollToBottom();
    }
}

// --- editing rows ---------------------------------------------------------------

void TDBGridEh::insertRow()
{
    guarded([this] { DataSet()->Insert(); });
}

void TDBGridEh::deleteRow()
{
    if (DataSet()->IsEmpty()) return;
    if (!AskYesNo(QStringLiteral("Delete record?"))) return;
    guarded([this] { DataSet()->Delete(); });
}

void TDBGridEh::cancelRow()
{
    const TDataSetState state = DataSet()->State();
    if (state == dsEdit || state == dsInsert) DataSet()->Cancel();
}

QWidget *TDBGridEh::openEditor(TDBGridCellDelegate **delegate) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return nullptr;
    const std::pair<const QTableView *, TDBGridCellDelegate *> views[] = {{this, m_cellDelegate},
                                                                          {m_frozen, m_frozenDelegate}};
    for (const auto &[view, cells] : views) {
        if (!view || !view->model()) continue;
        if (QWidget *editor = view->indexWidget(current)) {
            if (delegate) *delegate = cells;
            return editor;
        }
    }
    return nullptr;
}

bool TDBGridEh::HasUnpostedChanges() const
{
    if (!HasOpenDataSet()) return false;
    if (QWidget *editor = openEditor()) {
        const QMetaProperty text = editor->metaObject()->userProperty();
        if (text.isValid() && text.read(editor).toString() != currentIndex().data(Qt::EditRole).toString())
            return true;
    }
    const TDataSetState state = DataSet()->State();
    return (state == dsEdit || state == dsInsert) && DataSet()->Modified();
}

bool TDBGridEh::PostChanges()
{
    TDBGridCellDelegate *delegate = nullptr;
    if (QWidget *editor = openEditor(&delegate))
        if (!delegate->Submit(editor)) return false;
    if (HasOpenDataSet()) DataSet()->CheckBrowseMode();
    return true;
}

void TDBGridEh::CancelChanges()
{
    TDBGridCellDelegate *delegate = nullptr;
    if (QWidget *editor = openEditor(&delegate)) emit delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    if (HasOpenDataSet()) cancelRow();
}

// --- events -----------------------------------------------------------------------

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
    const bool editing = state() == QAbstractItemView::EditingState;
    const bool editable = !m_readOnly && m_allowEditing && HasOpenDataSet() && DataSet()->CanModify();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!editing && HasOpenDataSet()) {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (OnEditField) OnEditField();
            event->accept();
            return;
        }
        if (editable && key == Qt::Key_Insert && mods == Qt::NoModifier) {
            insertRow();
            event->accept();
            return;
        }
        if (editable && key == Qt::Key_Delete && mods == Qt::ControlModifier) {
            deleteRow();
            event->accept();
            return;
        }
        if (key == Qt::Key_End && mods == Qt::ControlModifier) {
            guarded([this] { GoToLastRow(); });
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape && mods == Qt::NoModifier && m_fetcher->Running()) {
            m_fetcher->Stop();
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape && mods == Qt::NoModifier &&
            (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert)) {
            cancelRow();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
    if (!editing && mods == Qt::ControlModifier && event->key() == Qt::Key_C) guarded([this] { CopySelectedValue(); });
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton && OnEditField) {
        if (index.column() != SelectedIndex() || index.row() != currentIndex().row()) setCurrentIndex(index);
        if (OnEditField()) {
            event->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool TDBGridEh::editorHeld() const
{
    return m_cellDelegate->HoldsEditor() || (m_frozenDelegate && m_frozenDelegate->HoldsEditor());
}

bool TDBGridEh::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the grid would move the current cell away from an editor
    // whose text was refused, and so close it with the text lost.
    if ((watched == viewport() || (m_frozen && watched == m_frozen->viewport()))
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && editorHeld())
        return true;
    return QTableView::eventFilter(watched, event);
}

void TDBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid()) m_currentColumn = current.column();
    if (m_syncing || m_structureChanges > 0 || !current.isValid() || !HasOpenDataSet()) return;
    TDataSet *dataSet = DataSet();
    if (current.row() == dataSet->CurrentRow()) return;
    // Leaving a row posts its changes; when the database refuses them the
    // cursor stays on that row and so does the current cell.
    if (!guarded([&] { dataSet->MoveToRow(current.row()); }))
        QTimer::singleShot(0, this, [this] {
            if (HasOpenDataSet()) onDataSetRow(DataSet()->CurrentRow());
        });
}

void TDBGridEh::onDataSetRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row) return;
    const int column = SelectedIndex();
    if (column < 0) return;
    m_syncing = true;
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

void TDBGridEh::onModelReset()
{
    applyColumnWidths();
    updateFrozen();
}

void TDBGridEh::onTitleMenu(const QPoint &pos, QHeaderView *header)
{
    if (!HasOpenDataSet()) return;
    const int column = header->logicalIndexAt(pos);
    if (column < 0) return;
    SetSelectedIndex(column);
    emit titleMenuRequested(header->viewport()->mapToGlobal(pos));
}

// --- frozen columns ------------------------------------------------------------------
//
// Frozen columns are drawn by a second view over the same model and the same
// selection, laid over the left edge of this one; it scrolls vertically with
// this view and never horizontally. It is given the model only while shown:
// a view keeps a few bytes for every row of its model (8 MB for a million
// rows), hidden or not.

void TDBGridEh::setupFrozen()
{
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("FrozenColumns"));
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setHighlightSections(false);
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < m_frozenCols && size != columnWidth(column)) SetColumnWidth(column, size);
    });
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, &TDBGridEh::FitColumnToData);
    disconnect(m_frozen->horizontalHeader(), SIGNAL(sectionHandleDoubleClicked(int)), m_frozen,
               SLOT(resizeColumnToContents(int)));
    m_frozen->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_frozen->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint &pos) { onTitleMenu(pos, m_frozen->horizontalHeader()); });
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(verticalScrollMode());
    m_frozen->setWordWrap(false);
    m_frozen->setEditTriggers(editTriggers());
    m_frozenDelegate = new TDBGridCellDelegate(m_frozen);
    m_frozen->setItemDelegate(m_frozenDelegate);
    m_frozen->viewport()->installEventFilter(this);
    viewport()->stackUnder(m_frozen);
    // A hidden frozen part is not laid out, so its scroll range lags behind
    // the grid's: it must not pull the grid back into that range.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (m_frozen->isVisible()) verticalScrollBar()->setValue(value);
    });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A double click in the frozen part acts as one in the grid.
    connect(m_frozen, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (OnEditField && index.isValid()) OnEditField();
    });
    m_frozen->hide();
}

void TDBGridEh::SetFrozenCols(int count)
{
    m_frozenCols = qMax(0, count);
    updateFrozen();
}

int TDBGridEh::frozenWidth() const
{
    int width = 0;
    for (int c = 0; c < qMin(m_frozenCols, ColumnCount()); ++c) width += columnWidth(c);
    return width;
}

void TDBGridEh::updateFrozen()
{
    const int columns = ColumnCount();
    if (m_frozenCols <= 0 || columns == 0) {
        m_frozen->hide();
        if (m_frozen->model()) m_frozen->setModel(nullptr);
        return;
    }
    if (!m_frozen->model()) {
        m_frozen->setModel(m_model);
        m_frozen->setSelectionModel(selectionModel());
    }
    for (int c = 0; c < columns; ++c) {
        m_frozen->setColumnHidden(c, c >= m_frozenCols);
        if (c < m_frozenCols) m_frozen->setColumnWidth(c, columnWidth(c));
    }
    m_frozen->verticalHeader()->setDefaultSectionSize(RowHeight());
    m_frozen->show();
    updateFrozenGeometry();
}

void TDBGridEh::updateFrozenGeometry()
{
    if (!m_frozen || m_frozen->isHidden()) return;
    const int left = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    m_frozen->setGeometry(left + frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TDBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
    fitNumbersToShownRows();
}

void TDBGridEh::updateGeometries()
{
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

QModelIndex TDBGridEh::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    if (m_frozen->isVisible() && cursorAction == MoveLeft && current.column() >= m_frozenCols) {
        const int left = visualRect(current).left();
        if (left < frozenWidth()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
    }
    return current;
}

void TDBGridEh::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!m_frozen->isVisible() || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // A frozen cell needs only the vertical scroll; any other cell must not
    // end up under the frozen part.
    const int horizontal = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.column() < m_frozenCols) {
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    const int left = visualRect(index).left();
    if (left < frozenWidth()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
}
