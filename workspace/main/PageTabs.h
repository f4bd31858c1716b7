#pragma once
// The tab pages of the open connection on a real tab widget: each page holds
// one tab's frame, filling it, and remembers its tab.
//
// A tab widget always has a current page while it has pages; a connection
// file may ask for none (ActiveTab -1 or past the end). Then no page is
// active: ActiveIndex answers -1 and the page area shows nothing, until a
// page is activated again (SetActiveIndex, or the user picking a tab, which
// the window passes on).

#include <QHash>
#include <QPointer>
#include <memory>

#include "main/MainController.h"

class QObject;
class QTabWidget;
class QWidget;

class PageTabs : public TabHost {
public:
    explicit PageTabs(QTabWidget *pages);
    ~PageTabs() override;

    int Count() const override;
    int ActiveIndex() const override;
    void SetActiveIndex(int index) override;
    TVandrelDbExplorerTab *TabAt(int index) const override;
    void AddPage(TVandrelDbExplorerTab *tab, const QString &caption, int imageIndex) override;
    void RemovePage(int index) override;
    void MovePage(int from, int to) override;
    void SetCaption(int index, const QString &caption) override;

private:
    // Ends the "no active page" state: the current page shows again.
    void activated();

    QTabWidget *m_pages;
    QHash<QWidget *, QPointer<TVandrelDbExplorerTab>> m_tabs;
    bool m_noneActive = false;
    // Holds the connections to the tab widget for this object's lifetime.
    std::unique_ptr<QObject> m_context;
};
