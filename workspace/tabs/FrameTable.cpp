#include "tabs/FrameTable.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>

#include "grid/DBGridEh.h"
#include "tabs/TabHistory.h"
#include "UiServices.h"
#include "dataset/DataSet.h"

// ---------------------------------------------------------------------------
// TTableFrame

TTableFrame::TTableFrame(TDatasetTab *tab, QWidget *parent) : TDatasetFrame(tab, 49, parent)
{
    auto *row = new QWidget(pTop);
    auto *layout = new QHBoxLayout(row);
    // The edit reaches to 20 pixels before the panel's right edge.
    layout->setContentsMargins(8, 4, 20, 4);
    Label1 = new QLabel(QStringLiteral("Filter:"), row);
    Label1->setObjectName(QStringLiteral("Label1"));
    eFilter = new QLineEdit(row);
    eFilter->setObjectName(QStringLiteral("eFilter"));
    Label1->setBuddy(eFilter);
    layout->addWidget(Label1);
    layout->addWidget(eFilter, 1);
    pTop->layout()->addWidget(row);
    pTop->setFixedHeight(49);
    // The filter panel keeps its height: no splitter under it.
    Splitter1->setHandleWidth(0);
    Splitter1->handle(1)->setEnabled(false);
}

bool TTableFrame::FilterVisible() const { return !pTop->isHidden(); }

// ---------------------------------------------------------------------------
// TTableTab

TTableTab::TTableTab(TComponent *AOwner) : TDatasetTab(AOwner) {}

TTableTab::~TTableTab() = default;

QWidget *TTableTab::CreateFrame()
{
    auto *frame = new TTableFrame(this);
    // Until Show says otherwise the panel follows the connection, so a tab
    // executed while loading applies no filter the connection cannot use.
    TConnection *connection = Connection();
    frame->pTop->setVisible(connection && connection->SupportsFilter());
    return SetupFrame(frame);
}

void TTableTab::Execute(bool Loading)
{
    // The rows shown are replaced: a row being edited is posted or dropped
    // first, as the user answers; Cancel keeps it and runs nothing.
    if (!EndRowEditBeforeClose()) return;
    CursorGuard cursor;
    TTableFrame *frame = TableFrame();
    SetDataset(nullptr);
    frame->Memo1->clear();
    try {
        TConnection *connection = Connection();
        if (!connection) throw Exception(QStringLiteral("The tab has no connection."));
        TDataSet *dataset = connection->OpenTable(this, FTableName);
        SetDataset(dataset);
        QElapsedTimer timer;
        timer.start();
        const QString filter = frame->eFilter->text();
        const bool filtered = frame->FilterVisible() && !filter.isEmpty();
        if (filtered) {
            dataset->SetFilter(filter);
            dataset->SetFiltered(true);
        }
        dataset->Open();
        const qint64 elapsed = timer.elapsed();
        frame->DBGridEh1->ClearColumns();
        if (ColumnsMatchFields()) LoadColumns();
        if (filtered) RecordHistory(filter);
        frame->ShowData();
        frame->AddMessage(QStringLiteral("Open time: %1 ms").arg(elapsed));
    } catch (const std::exception &e) {
        frame->ShowMessages();
        frame->Memo1->clear();
        frame->AddMessage(QStringLiteral("Error: ") + exceptionMessage(e));
    }
}

void TTableTab::Show()
{
    TDatasetTab::Show();
    TConnection *connection = Connection();
    TableFrame()->pTop->setVisible(connection && connection->SupportsFilter());
}

void TTableTab::Load()
{
    HistoryPosition = History()->Count() - 1;
    if (History()->Count() > 0) ShowHistoryItem(History()->Count() - 1);
    TableFrame()->eFilter->end(false);
    TDatasetTab::Load();
}

void TTableTab::ShowHistoryItem(int Index)
{
    HistoryPosition = Index;
    QLineEdit *edit = TableFrame()->eFilter;
    edit->setText(HistoryItemText(*History(), Index).trimmed());
    edit->end(false);
}

void TTableTab::Copy()
{
    auto *copy = new TTableTab(GetFile());
    copy->SetDescription(QStringLiteral("Copy of ") + Description());
    copy->SetTableName(FTableName);
    // The table may be a view of the file's own making: a copy of a tab the
    // user has not run is held back as the original is.
    copy->SetHeldBack(HeldBack());
    PlaceCopy(copy);
    if (!copy->HeldBack()) copy->Execute(false);
    copy->Show();
}

void TTableTab::RanByUser()
{
    // Load applies the last filter of the history: the tab is the user's own
    // once that is the filter that ran (an empty one leaves the history as
    // it was).
    TTableFrame *frame = TableFrame();
    const int last = History()->Count() - 1;
    const QString stored = last >= 0 ? HistoryItemText(*History(), last).trimmed() : QString();
    if (!frame->FilterVisible() || frame->eFilter->text().trimmed() == stored) TDatasetTab::RanByUser();
}
