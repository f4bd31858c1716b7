#include "main/PageTabs.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "main/MainImages.h"
#include "VandrelDbExplorerClasses.h"

PageTabs::PageTabs(QTabWidget *pages) : m_pages(pages), m_context(std::make_unique<QObject>())
{
    // Another page becoming current (the user, or a page removed) ends the
    // "no active page" state.
    QObject::connect(m_pages, &QTabWidget::currentChanged, m_context.get(), [this] { activated(); });
}

PageTabs::~PageTabs() = default;

int PageTabs::Count() const { return m_pages->count(); }

int PageTabs::ActiveIndex() const { return m_noneActive ? -1 : m_pages->currentIndex(); }

void PageTabs::SetActiveIndex(int index)
{
    if (index >= 0 && index < m_pages->count()) {
        m_pages->setCurrentIndex(index);
        activated();
        return;
    }
    if (index != -1 || m_pages->count() == 0) return;
    m_noneActive = true;
    // The tab widget keeps a current page; it is hidden so that no page's
    // content shows as if it were active.
    if (QWidget *page = m_pages->currentWidget()) page->hide();
}

void PageTabs::activated()
{
    if (!m_noneActive) return;
    m_noneActive = false;
    if (QWidget *page = m_pages->currentWidget()) page->show();
}

TVandrelDbExplorerTab *PageTabs::TabAt(int index) const
{
    QWidget *page = m_pages->widget(index);
    return page ? m_tabs.value(page).data() : nullptr;
}

void PageTabs::AddPage(TVandrelDbExplorerTab *tab, const QString &caption, int imageIndex)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // A right click inside a page belongs to the page's content, never to
    // the tab menu.
    page->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tabs.insert(page, tab);
    QWidget *frame = tab->Frame();
    frame->setContextMenuPolicy(Qt::DefaultContextMenu);
    layout->addWidget(frame);
    m_pages->addTab(page, MainImages::ActionImage(imageIndex), caption);
}

void PageTabs::RemovePage(int index)
{
    QWidget *page = m_pages->widget(index);
    if (!page) return;
    m_tabs.remove(page);
    m_pages->removeTab(index);
    delete page;
}

void PageTabs::MovePage(int from, int to) { m_pages->tabBar()->moveTab(from, to); }

void PageTabs::SetCaption(int index, const QString &caption) { m_pages->setTabText(index, caption); }
