#pragma once
// The table tab: one table of the open connection in the grid, restricted by
// a filter typed above it where the connection can filter. The filters used
// form the tab's history.

#include "tabs/FrameDataset.h"

class QLabel;
class QLineEdit;

class TTableFrame : public TDatasetFrame {
    Q_OBJECT
public:
    explicit TTableFrame(TDatasetTab *tab, QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *eFilter;
    // The filter panel is shown (the connection can filter).
    bool FilterVisible() const;
};

class TTableTab : public TDatasetTab {
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
public:
    Q_INVOKABLE explicit TTableTab(TComponent *AOwner = nullptr);
    ~TTableTab() override;

    QString TableName() const { return FTableName; }
    void SetTableName(const QString &Value) { FTableName = Value; }

    TTableFrame *TableFrame() { return static_cast<TTableFrame *>(Frame()); }

    QWidget *CreateFrame() override;
    // Opens the table with the filter shown, timing it ("Open time: %d ms").
    void Execute(bool Loading) override;
    void Show() override;
    void Load() override;
    // A new table tab beside this one on the same table, opened unless this
    // tab is held back; the copy of a held-back tab is held back.
    void Copy() override;
    bool CanEditTab() override { return false; }
    // The table it opens is stored text too: it may name a view.
    bool HoldsStatements() override { return !FTableName.isEmpty(); }
    void RanByUser() override;
    int GetImageIndex() override { return 7; }

protected:
    void ShowHistoryItem(int Index) override;

private:
    QString FTableName;
};
