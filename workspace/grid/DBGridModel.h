#pragma once
// The table model of the data grid: the rows of a dataset, one column per
// grid column. A grid column shows one field; with no columns defined the
// grid shows every visible field of the dataset in field order.
//
// Reading a cell never moves the dataset's cursor and costs the same for
// every row (TDataSet::ValueAt), so a grid over a million rows scrolls as
// fast as over ten. The model follows the dataset's change signals; while the
// dataset's controls are disabled it sends nothing and catches up at once
// when they are enabled again.
//
// Editing goes through the dataset: the first change of a row puts the
// dataset into edit state, and moving to another row posts it.

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

#include "dataset/DataSet.h"

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(QObject *parent = nullptr);
    ~TDBGridModel() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);

    // --- columns
    // Defined columns, by field name; empty: every visible field.
    const QStringList &DefinedColumns() const { return m_defined; }
    void SetDefinedColumns(const QStringList &fieldNames);
    // The field a column shows now; nullptr while the dataset is closed or
    // when the dataset has no field of the column's name.
    TField *ColumnField(int column) const;
    QString ColumnFieldName(int column) const;
    // The column showing that field (names compared ignoring letter case);
    // -1 when none.
    int ColumnOfField(const QString &fieldName) const;

    // Whether cells may be changed (the grid is editable); the dataset and
    // the field must allow it too.
    bool Editable() const { return m_editable; }
    void SetEditable(bool editable);

    // Text of a cell as the grid shows it.
    QString DisplayText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Raises what the dataset or the field raises (a value that does not
    // convert, a read-only dataset).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Reads up to count more rows of the dataset; the view hears of them
    // once, as one block of new rows.
    void FetchRows(int count);
    // While held, the view's own requests for more rows are ignored (a
    // reader of all rows is at work).
    void SetFetchHeld(bool held) { m_fetchHeld = held; }

signals:
    // The dataset's cursor moved to row (-1: none).
    void currentRowChanged(int row);

private:
    void reset();
    void resolveColumns();
    void onRecordsFetched(int first, int last);
    void onRecordInserted(int row);
    void onRecordDeleted(int row);
    void onRecordChanged(int row);
    void onStateChanged();
    void onScrolled(int row);

    QPointer<TDataSet> m_dataSet;
    QStringList m_defined;
    // Per column: the dataset's field index, -1 when the field is missing.
    QList<int> m_fieldIndexes;
    int m_rows = 0;
    int m_indicatorRow = -1;
    bool m_editable = false;
    bool m_fetchHeld = false;
    bool m_fetching = false;
};
