#pragma once
// The pivot sheet (PivotSheet.h) as a table model for the grid: one model
// row per row line, the row header columns first, then the value columns.
// The column header lines go into the horizontal header, one text line per
// sheet header row. Values are read from the layout only for the cells a
// view asks for.

#include <QAbstractTableModel>

class TPivotLayout;

class TPivotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TPivotModel(QObject *parent = nullptr);

    // The layout shown, or none; not owned.
    void SetLayout(TPivotLayout *layout);
    TPivotLayout *Layout() const { return m_layout; }
    // Call after the layout changed.
    void LayoutChanged();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int HeaderRows() const;
    int HeaderColumns() const;

private:
    TPivotLayout *m_layout = nullptr;
};
