#pragma once
// The table-list tab: the table names of the open connection, refilled
// whenever the tab is loaded or executed.

#include <QWidget>

#include "VandrelDbExplorerClasses.h"

class QTreeWidget;

class TTablesFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTablesFrame(QWidget *parent = nullptr);
    QTreeWidget *eTables;
};

class TTablesTab : public TVandrelDbExplorerTab {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTablesTab(TComponent *AOwner = nullptr) : TVandrelDbExplorerTab(AOwner) {}

    TTablesFrame *TablesFrame() { return static_cast<TTablesFrame *>(Frame()); }
    QWidget *CreateFrame() override { return new TTablesFrame; }
    // Refills the list from the connection.
    void Execute(bool Loading) override;
    void Load() override;
    // Saves the names, one a line, to a text file the user chooses.
    void DoExport() override;
    void Print() override;
    bool ButtonEnabled(quint8 button) override { return button == 4 || button == 5; }
    int GetImageIndex() override { return 27; }
};
