/*
 * Presents a TDataSet as a flat Qt table whose rows are the dataset's fetched records; each column
 * maps through m_fieldIndexes to a field index, rebuilt by resolveColumns on every reset.
 * SetDataSet wires the dataset's signals to the private handlers. These turn inserts, deletes,
 * fetches and edits into the matching begin/end row calls, and fall back to a full reset when a
 * reported row does not fit the rows the view holds. m_indicatorRow follows the current record for
 * the vertical header's marker. FetchRows sets m_fetching so that fetch signals during a read are
 * dropped and the view gets one insert at the end.
 */
#include "grid/DBGridModel.h"

#include "dataset/FieldTypes.h"
#include "Exceptions.h"

namespace {
// How many rows one fetchMore asks for when the view reaches the end.
constexpr int kFetchRows = 1024;
} // namespace

TDBGridModel::TDBGridModel(QObject *parent) : QAbstractTableModel(parent) {}

TDBGridModel::~TDBGridModel() = default;

void TDBGridModel::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet) return;
    // Removes every connection from the old dataset to this model, so its later signals no longer
    // reach these handlers.
    if (m_dataSet) disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TDataSet::activeChanged, this, &TDBGridModel::reset);
        connect(dataSet, &TDataSet::dataSetChanged, this, &TDBGridModel::reset);
        connect(dataSet, &TDataSet::recordsFetched, this, &TDBGridModel::onRecordsFetched);
        connect(dataSet, &TDataSet::recordInserted, this, &TDBGridModel::onRecordInserted);
        connect(dataSet, &TDataSet::recordDeleted, this, &TDBGridModel::onRecordDeleted);
        connect(dataSet, &TDataSet::recordChanged, this, &TDBGridModel::onRecordChanged);
        connect(dataSet, &TDataSet::stateChanged, this, &TDBGridModel::onStateChanged);
        connect(dataSet, &TDataSet::scrolled, this, &TDBGridModel::onScrolled);
        // Connected with this as context; it clears only the model's own state and, unlike
        // reset(), reads nothing from the dataset.
        connect(dataSet, &QObject::destroyed, this, [this] {
            // The dataset is going: nothing may be read from it any more.
            beginResetModel();
            m_fieldIndexes.clear();
            m_rows = 0;
            m_indicatorRow = -1;
            endResetModel();
        });
    }
    reset();
}

void TDBGridModel::SetDefinedColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_defined = fieldNames;
    resolveColumns();
    endResetModel();
}

void TDBGridModel::SetEditable(bool editable)
{
    if (m_editable == editable) return;
    m_editable = editable;
    // flags() is where m_editable takes effect; the signal covers every cell and, with an empty
    // roles list, every role.
    if (m_rows > 0 && !m_fieldIndexes.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_fieldIndexes.size()) - 1), {});
}

void TDBGridModel::reset()
{
    beginResetModel();
    resolveColumns();
    const bool active = m_dataSet && m_dataSet->Active();
    m_rows = active ? m_dataSet->FetchedRecordCount() : 0;
    m_indicatorRow = active ? m_dataSet->CurrentRow() : -1;
    endResetModel();
    emit currentRowChanged(m_indicatorRow);
}

void TDBGridModel::resolveColumns()
{
    m_fieldIndexes.clear();
    if (!m_dataSet || !m_dataSet->Active()) {
        // Defined columns stay visible (empty) while there is no data.
        m_fieldIndexes = QList<int>(m_defined.size(), -1);
        return;
    }
    const TFields &fields = m_dataSet->Fields();
    // With no defined columns, hidden fields are skipped, so column numbers differ from field
    // indexes: fields 0 visible, 1 hidden, 2 visible give m_fieldIndexes {0, 2}.
    if (m_defined.isEmpty()) {
        for (int i = 0; i < fields.Count(); ++i)
            if (fields.Fields(i)->Visible()) m_fieldIndexes << i;
        return;
    }
    for (const QString &name : m_defined) {
        TField *field = fields.FindField(name);
        // A name the dataset lacks still takes a column holding -1, so columns keep the defined
        // order and count.
        m_fieldIndexes << (field ? field->Index() : -1);
    }
}

TField *TDBGridModel::ColumnField(int column) const
{
    // Out-of-range columns and -1 entries both give nullptr, so callers need only one null check.
    if (!m_dataSet || !m_dataSet->Active() || column < 0 || column >= m_fieldIndexes.size()) return nullptr;
    const int fieldIndex = m_fieldIndexes.at(column);
    return fieldIndex >= 0 ? m_dataSet->Fields().Fields(fieldIndex) : nullptr;
}

QString TDBGridModel::ColumnFieldName(int column) const
{
    // Defined columns report their own name even when the field is missing or the dataset is
    // closed, so headers and ColumnOfField still find them.
    if (!m_defined.isEmpty()) return m_defined.value(column);
    TField *field = ColumnField(column);
    return field ? field->FieldName() : QString();
}

int TDBGridModel::ColumnOfField(const QString &fieldName) const
{
    for (int c = 0; c < m_fieldIndexes.size(); ++c)
        if (ColumnFieldName(c).compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

QString TDBGridModel::DisplayText(int row, int column) const
{
    TField *field = ColumnField(column);
    if (!field || row < 0 || row >= m_rows) return QString();
    return field->FormatValue(m_dataSet->ValueAt(row, field->Index()));
}

int TDBGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fieldIndexes.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.row(), index.column());
    case Qt::EditRole: {
        TField *field = ColumnField(index.column());
        if (!field) return QVariant();
        // Unlike DisplayRole, the raw value becomes text without the field's display format;
        // setData compares against this same text.
        return VariantAsString(m_dataSet->ValueAt(index.row(), field->Index()));
    }
    case Qt::TextAlignmentRole: {
        TField *field = ColumnField(index.column());
        if (field && IsNumericFieldType(field->DataType()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) {
        if (TField *field = ColumnField(section)) return field->DisplayLabel();
        return ColumnFieldName(section);
    }
    // The row indicator: the current row, marked by the dataset's state.
    if (section != m_indicatorRow || !m_dataSet) return QString();
    switch (m_dataSet->State()) {
    case dsEdit: return QStringLiteral("I");
    case dsInsert: return QStringLiteral("*");
    default: return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    TField *field = ColumnField(index.column());
    // Editing needs a grid set editable, a present and writable field, a modifiable dataset, and a
    // storage type other than QByteArray, so binary values are never edited in a cell.
    if (m_editable && field && !field->ReadOnly() && m_dataSet->CanModify() &&
        FieldStorageType(field->DataType()) != QMetaType::fromType<QByteArray>())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid()) return false;
    TField *field = ColumnField(index.column());
    if (!field) return false;
    const QString text = value.toString();
    // An editor confirmed as it was opened changes nothing: the row is not
    // put into edit state, and in a row being edited a Null cell stays Null
    // (its editor showed it as an empty text).
    if (text == data(index, Qt::EditRole).toString()) return false;
    if (m_dataSet->CurrentRow() != index.row()) m_dataSet->MoveToRow(index.row());
    // Only a row this call put into edit state is cancelled on failure; an edit or insert already
    // under way is left as it is.
    const bool started = m_dataSet->State() == dsBrowse;
    if (started) m_dataSet->Edit();
    try {
        field->SetAsString(text);
    } catch (...) {
        // A refused text leaves a row it began to edit as it was.
        if (started) m_dataSet->Cancel();
        throw;
    }
    return true;
}

bool TDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_dataSet && m_dataSet->CanFetchMore();
}

void TDBGridModel::fetchMore(const QModelIndex &parent)
{
    // Called by the view outside any action: a read that fails shows its
    // error here, and the rows read before it stay.
    if (!parent.isValid() && !m_fetchHeld) guarded([this] { FetchRows(kFetchRows); });
}

void TDBGridModel::FetchRows(int count)
{
    if (!m_dataSet || !m_dataSet->Active()) return;
    // The dataset reports every few hundred rows; the view is told once,
    // also of the rows read before an error.
    auto catchUp = [this] {
        // m_fetching is cleared first, otherwise onRecordsFetched would ignore this call.
        m_fetching = false;
        // If the dataset was closed or destroyed during the read, m_rows is used, so nothing is
        // inserted.
        const int fetched = m_dataSet && m_dataSet->Active() ? m_dataSet->FetchedRecordCount() : m_rows;
        // Example: with 1024 rows held and 3072 fetched, onRecordsFetched(1024, 3071) inserts rows
        // 1024 to 3071 in one block.
        if (fetched > m_rows) onRecordsFetched(m_rows, fetched - 1);
    };
    m_fetching = true;
    try {
        m_dataSet->FetchMore(count);
    } catch (...) {
        catchUp();
        throw;
    }
    catchUp();
}

void TDBGridModel::onRecordsFetched(int first, int last)
{
    if (m_fetching) return;
    // An empty range, or one not starting right after the last held row (first 500 while m_rows is
    // 1024), means model and dataset disagree.
    if (last < first || first != m_rows) {
        // Not a plain extension of what the view holds: read everything again.
        reset();
        return;
    }
    beginInsertRows(QModelIndex(), first, last);
    m_rows = last + 1;
    endInsertRows();
}

void TDBGridModel::onRecordInserted(int row)
{
    // row == m_rows is allowed and appends after the last row; anything further forces a reset.
    if (row < 0 || row > m_rows) {
        reset();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++m_rows;
    // The current row moves down when a row is inserted at or above it.
    if (m_indicatorRow >= row) ++m_indicatorRow;
    endInsertRows();
}

void TDBGridModel::onRecordDeleted(int row)
{
    if (row < 0 || row >= m_rows) {
        reset();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    // Deleting the current row leaves no indicator until the next scrolled signal.
    if (m_indicatorRow > row) --m_indicatorRow;
    else if (m_indicatorRow == row) m_indicatorRow = -1;
    endRemoveRows();
}

void TDBGridModel::onRecordChanged(int row)
{
    if (row < 0 || row >= m_rows || m_fieldIndexes.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, int(m_fieldIndexes.size()) - 1));
}

void TDBGridModel::onStateChanged()
{
    if (m_indicatorRow >= 0 && m_indicatorRow < m_rows)
        emit headerDataChanged(Qt::Vertical, m_indicatorRow, m_indicatorRow);
}

void TDBGridModel::onScrolled(int row)
{
    const int old = m_indicatorRow;
    m_indicatorRow = row;
    // Both the old and the new header row are refreshed so the marker moves; currentRowChanged
    // goes out even for a row the view does not hold.
    if (old >= 0 && old < m_rows) emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < m_rows) emit headerDataChanged(Qt::Vertical, row, row);
    emit currentRowChanged(row);
}
