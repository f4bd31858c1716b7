#pragma once
// The connection-information tab: the connection's information lines,
// refilled whenever the tab is loaded or executed.

#include <QWidget>

#include "VandrelDbExplorerClasses.h"

class QPlainTextEdit;

class TConnectionFrame : public QWidget {
    Q_OBJECT
public:
    explicit TConnectionFrame(QWidget *parent = nullptr);
    QPlainTextEdit *eInfo;
};

class TConnectionTab : public TVandrelDbExplorerTab {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TConnectionTab(TComponent *AOwner = nullptr) : TVandrelDbExplorerTab(AOwner) {}

    TConnectionFrame *ConnectionFrame() { return static_cast<TConnectionFrame *>(Frame()); }
    QWidget *CreateFrame() override { return new TConnectionFrame; }
    // Refills the text from the connection.
    void Execute(bool Loading) override;
    void Load() override;
    bool ButtonEnabled(quint8 button) override { return button == 4; }
    void Print() override;
    bool CanEditTab() override { return false; }
    int GetImageIndex() override { return 26; }
};
