#include "tabs/FrameQuery.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "grid/DBGridEh.h"
#include "sql/FParameters.h"
#include "grid/GridOperations.h"
#include "sql/ImportStatement.h"
#include "sql/EditorPrinting.h"
#include "sql/SqlEditor.h"
#include "sql/SqlStatements.h"
#include "tabs/TabHistory.h"
#include "UiServices.h"
#include "dataset/DataSet.h"
#include "core/qvPrinter.h"

namespace {
QString timeText(qint64 ms) { return QStringLiteral("Query time: %1 ms").arg(ms); }
QString noStatementText() { return QStringLiteral("No statement to run."); }
// The rows an import reports include those that failed; it says how many.
QString affectedText(int count, int failed = 0)
{
    QString text = QString::number(count) + QStringLiteral(" rows affected by last query");
    if (failed > 0) text += QStringLiteral(", %1 of them failed").arg(failed);
    return text;
}
} // namespace

// ---------------------------------------------------------------------------
// TQueryFrame

TQueryFrame::TQueryFrame(TDatasetTab *tab, QWidget *parent) : TDatasetFrame(tab, 121, parent)
{
    eSQL = new TSqlEditor(pTop);
    eSQL->setObjectName(QStringLiteral("eSQL"));
    eSQL->installEventFilter(this);
    eSQL->CompletionConnection = [tab] { return tab->Connection(); };
    pTop->layout()->addWidget(eSQL);

    Panel4 = new QWidget(tabData);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *strip = new QHBoxLayout(Panel4);
    strip->setContentsMargins(4, 2, 4, 2);
    lblTime = new QLabel(Panel4);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblRows = new QLabel(QStringLiteral("rows"), Panel4);
    lblRows->setObjectName(QStringLiteral("lblRows"));
    strip->addWidget(lblTime);
    strip->addStretch(1);
    strip->addWidget(lblRows);
    tabData->layout()->addWidget(Panel4);
}

bool TQueryFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eSQL && event->type() == QEvent::KeyPress) eSQLKeyDown(static_cast<QKeyEvent *>(event));
    return TDatasetFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TQueryTab

TQueryTab::TQueryTab(TComponent *AOwner) : TDatasetTab(AOwner) {}

TQueryTab::~TQueryTab() = default;

QWidget *TQueryTab::CreateFrame() { return SetupFrame(new TQueryFrame(this)); }

void TQueryTab::SetSQL(const QString &Text) { QueryFrame()->eSQL->SetText(Text); }

QString TQueryTab::SQLText() { return QueryFrame()->eSQL->Text(); }

void TQueryTab::Execute(bool Loading)
{
    CursorGuard cursor;
    TQueryFrame *frame = QueryFrame();
    auto report = [frame](const std::exception &e) {
        frame->ShowMessages();
        frame->AddMessage(QStringLiteral("Error: ") + exceptionMessage(e));
    };
    TVandrelParams params;
    try {
        const QString text = SQLText();
        TSqlEditor *editor = frame->eSQL;
        const QStringList statements =
            SplitStatements(TextLines(editor->HasSelection() ? editor->SelectedText() : text));
        // The rows shown are replaced: a row being edited is posted or
        // dropped first, as the user answers; Cancel keeps it and runs nothing.
        if (!statements.isEmpty() && !EndRowEditBeforeClose()) return;
        frame->Memo1->clear();
        if (statements.isEmpty()) {
            // Nothing ran: the grid keeps the rows it shows and the history
            // gets no item, but the user learns why.
            frame->AddMessage(noStatementText());
            frame->ShowMessages();
            return;
        }
        if (Dataset() && Dataset()->Active()) SaveColumns();
        SetDataset(nullptr);
        TConnection *connection = Connection();
        if (!connection) throw Exception(QStringLiteral("The tab has no connection."));
        for (const QString &statement : statements) CollectStatementParams(*connection, statement, params);
        if (!params.isEmpty()) AskParameters(params, FStoredParams, frame);
        for (const QString &statement : statements) {
            try {
                ExecuteStatement(*connection, statement.trimmed(), params);
            } catch (const std::exception &e) {
                report(e);
            }
        }
        RecordHistory(text);
    } catch (const std::exception &e) {
        report(e);
    }
}

void TQueryTab::ExecuteStatement(TConnection &Connection, const QString &Statement, TVandrelParams &Params)
{
    TQueryFrame *frame = QueryFrame();
    QElapsedTimer timer;
    qint64 elapsed = 0;
    switch (StatementKind(Statement)) {
    case TStatementKind::Query: {
        TDataSet *dataset = Connection.OpenQuery(this, Statement, &Params, false);
        SetDataset(dataset);
        int rows = 0;
        {
            // The grid hears of the rows once, when all are read.
            TControlsDisabler disabled(dataset);
            timer.start();
            // Every row is read now: in one pass where the server can.
            dataset->OpenAll();
            // The time covers reading the rows the label counts.
            rows = dataset->RecordCount();
            elapsed = timer.elapsed();
            FStoredParams.StoreParams(Params);
            frame->DBGridEh1->ClearColumns();
            if (ColumnsMatchFields()) LoadColumns();
            frame->ShowData();
        }
        frame->lblRows->setText(QStringLiteral("%1 rows").arg(rows));
        break;
    }
    case TStatementKind::Import: {
        timer.start();
        frame->ShowMessages();
        int failed = 0;
        const int count = ExecuteImportStatement(Statement, &Params, Connection, [frame, &failed](const QString &error) {
            ++failed;
            frame->AddMessage(error);
        });
        elapsed = timer.elapsed();
        frame->AddMessage(affectedText(count, failed));
        break;
    }
    case TStatementKind::Command: {
        timer.start();
        const int count = Connection.ExecuteQuery(Statement, &Params);
        elapsed = timer.elapsed();
        FStoredParams.StoreParams(Params);
        if (count != -1) frame->AddMessage(affectedText(count));
        frame->ShowMessages();
        break;
    }
    }
    frame->lblTime->setText(timeText(elapsed));
    frame->AddMessage(timeText(elapsed));
}

void TQueryTab::Show()
{
    TDatasetTab::Show();
    QueryFrame()->eSQL->CaretToEnd();
}

void TQueryTab::Load()
{
    HistoryPosition = History()->Count() - 1;
    if (History()->Count() > 0) ShowHistoryItem(History()->Count() - 1);
    QueryFrame()->eSQL->CaretToEnd();
    TDatasetTab::Load();
}

void TQueryTab::ShowHistoryItem(int Index)
{
    HistoryPosition = Index;
    SetSQL(HistoryItemText(*History(), Index));
    QueryFrame()->eSQL->CaretToEnd();
}

void TQueryTab::Copy()
{
    auto *copy = new TQueryTab(GetFile());
    copy->SetDescription(QStringLiteral("Copy of ") + Description());
    const QString text = SQLText();
    copy->SetSQL(text);
    // A copy of text the user has not run is held back as the original is.
    copy->SetHeldBack(HeldBack());
    PlaceCopy(copy);
    // Copying a tab must not repeat its commands or imports.
    if (!copy->HeldBack() && OnlySelectStatements(text)) copy->Execute(false);
    copy->Show();
}

bool TQueryTab::HoldsStatements()
{
    const int last = History()->Count() - 1;
    return last >= 0 && !HistoryItemText(*History(), last).trimmed().isEmpty();
}

void TQueryTab::RanByUser()
{
    // A selection ran, but the whole text is what runs at the next load.
    if (!QueryFrame()->eSQL->HasSelection()) TDatasetTab::RanByUser();
}

void TQueryTab::SaveSQL(const QString &FileName)
{
    TStringList lines;
    lines.SetText(SQLText());
    lines.SaveToFile(FileName);
}

void TQueryTab::OpenSQL(const QString &FileName)
{
    TStringList lines;
    lines.LoadFromFile(FileName);
    SetSQL(lines.Lines().join(QLatin1Char('\n')));
}

void TQueryTab::Save()
{
    TDatasetTab::Save();
    // Text typed and never run would go with the page: it is kept as the
    // newest history item, which Load puts back into the editor. Whether it
    // runs then is CanExecuteOnLoad's rule, as for any stored text.
    const QString text = SQLText();
    if (text.trimmed().isEmpty() || FindHistoryItem(*History(), text) >= 0) return;
    RecordHistory(text);
}

bool TQueryTab::CanExecuteOnLoad()
{
    if (!TDatasetTab::CanExecuteOnLoad()) return false;
    const QString text = SQLText();
    // A tab with nothing to run is not run at load, so it opens quietly.
    if (SplitStatements(TextLines(text)).isEmpty() || !OnlySelectStatements(text)) return false;
    TConnection *connection = Connection();
    if (!connection) return false;
    TVandrelParams params;
    connection->ProcessParameters(text, params);
    return params.isEmpty();
}

int TQueryTab::PrintPreamble(TqvPrinter *Printer)
{
    const int bottom = PrintEditorText(*Printer, *QueryFrame()->eSQL);
    const TqvPageSettings *settings = Printer->PageSettings();
    const int y = bottom + Printer->MMToPixV(10);
    Printer->Canvas()->drawLine(Printer->MMToPixH(settings->Margins()->Left()), y,
                                Printer->MMToPixH(settings->PaperWidth() - settings->Margins()->Right()), y);
    return bottom + Printer->MMToPixV(20);
}
