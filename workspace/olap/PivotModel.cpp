/*
 * Presents a TPivotLayout as a flat Qt table model. Each query builds a TPivotSheet from the
 * current layout, so no sheet state is kept between calls. The sheet's header rows feed
 * headerData, and model row r is sheet row r + HeaderRows(). LayoutChanged must be called after
 * toggling or filtering the layout, because the model caches nothing and only a reset tells views
 * that row and column counts changed.
 */
#include "olap/PivotModel.h"

#include <QBrush>
#include <QFont>

#include "olap/PivotLayout.h"
#include "olap/PivotSheet.h"

TPivotModel::TPivotModel(QObject *parent) : QAbstractTableModel(parent) {}

void TPivotModel::SetLayout(TPivotLayout *layout)
{
    beginResetModel();
    m_layout = layout;
    endResetModel();
}

void TPivotModel::LayoutChanged()
{
    beginResetModel();
    endResetModel();
}

int TPivotModel::HeaderRows() const { return m_layout ? TPivotSheet(*m_layout).HeaderRows() : 0; }

int TPivotModel::HeaderColumns() const { return m_layout ? TPivotSheet(*m_layout).HeaderColumns() : 0; }

int TPivotModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_layout) return 0;
    const TPivotSheet sheet(*m_layout);
    // Sheet header rows are shown in the horizontal header, not as model rows.
    return sheet.RowCount() - sheet.HeaderRows();
}

int TPivotModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_layout) return 0;
    return TPivotSheet(*m_layout).ColumnCount();
}

QVariant TPivotModel::data(const QModelIndex &index, int role) const
{
    if (!m_layout || !index.isValid()) return QVariant();
    const TPivotSheet sheet(*m_layout);
    // The model row is shifted by the header rows to address the sheet; columns map one to one.
    const int r = index.row() + sheet.HeaderRows(), c = index.column();
    switch (role) {
    case Qt::DisplayRole: return sheet.Text(r, c);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignVCenter | (c < sheet.HeaderColumns() ? Qt::AlignLeft : Qt::AlignRight));
    case Qt::FontRole:
        // Totals and non-empty row-header labels are bold; empty header cells inside a block keep
        // the regular font.
        if (sheet.IsTotal(r, c) || (c < sheet.HeaderColumns() && !sheet.Text(r, c).isEmpty())) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::BackgroundRole:
        if (c < sheet.HeaderColumns()) return QBrush(QColor(236, 236, 236));
        if (sheet.IsTotal(r, c)) return QBrush(QColor(246, 246, 240));
        return QVariant();
    default: return QVariant();
    }
}

QVariant TPivotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_layout || orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    const TPivotSheet sheet(*m_layout);
    QStringList lines;
    // One header text line per sheet header row, in top-to-bottom order, joined with newlines.
    for (int r = 0; r < sheet.HeaderRows(); ++r) lines << sheet.Text(r, section);
    return lines.join(QLatin1Char('\n'));
}
