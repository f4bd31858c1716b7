#pragma once
// The OLAP tab: a cube file shown in a pivot grid, stored with its file name.

#include <QWidget>

#include "VandrelDbExplorerClasses.h"

class TOlapFrame : public QWidget {
    Q_OBJECT
public:
    explicit TOlapFrame(QWidget *parent = nullptr);
};

class TOlapTab : public TVandrelDbExplorerTab {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
    Q_INVOKABLE explicit TOlapTab(TComponent *AOwner = nullptr) : TVandrelDbExplorerTab(AOwner) {}

    QString FileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }

    QWidget *CreateFrame() override { return new TOlapFrame; }
    bool CanEditTab() override { return false; }
    int GetImageIndex() override { return 29; }

private:
    QString FFileName;
};
