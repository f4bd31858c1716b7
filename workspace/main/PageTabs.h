#pragma once
// The tab pages of the open connection on a real tab widget: each page holds
// one tab's frame, filling it, and remembers its tab.

#include <QHash>
#include <QPointer>

#include "main/MainController.h"

class QTabWidget;
class QWidget;

class PageTabs : public TabHost {
public:
    explicit PageTabs(QTabWidget *pages) : m_pages(pages) {}

    int Count() const override;
    int ActiveIndex() const override;
    void SetActiveIndex(int index) override;
    TVandrelDbExplorerTab *TabAt(int index) const override;
    void AddPage(TVandrelDbExplorerTab *tab, const QString &caption, int imageIndex) override;
    void RemovePage(int index) override;
    void MovePage(int from, int to) override;
    void SetCaption(int index, const QString &caption) override;

private:
    QTabWidget *m_pages;
    QHash<QWidget *, QPointer<TVandrelDbExplorerTab>> m_tabs;
};
