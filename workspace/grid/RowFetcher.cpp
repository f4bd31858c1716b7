#include "grid/RowFetcher.h"

#include <QElapsedTimer>
#include <QTimer>

#include "Exceptions.h"
#include "UiServices.h"
#include "grid/DBGridModel.h"
#include "main/MainStatus.h"

namespace {
// Rows read between two looks at the clock; how long one step reads before
// the window gets its turn, and how many rows it reads at most, so that the
// count goes up in steps the user sees also where rows come in fast.
constexpr int kRowsPerRead = 4096;
constexpr qint64 kStepMs = 40;
constexpr int kMaxStepRows = 50000;
} // namespace

TRowFetcher::TRowFetcher(TDBGridModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &TRowFetcher::step);
}

TRowFetcher::~TRowFetcher()
{
    if (m_running) {
        m_model->SetFetchHeld(false);
        MainStatus::SetActivity(MainStatus::Ready());
    }
}

void TRowFetcher::Start()
{
    if (m_running) return;
    m_dataSet = m_model->DataSet();
    if (!m_dataSet || !m_dataSet->CanFetchMore()) {
        emit finished(m_dataSet && m_dataSet->Active());
        return;
    }
    m_running = true;
    m_model->SetFetchHeld(true);
    step();
}

void TRowFetcher::Stop()
{
    if (m_running) end(false);
}

void TRowFetcher::step()
{
    if (!m_running) return;
    // The dataset may have been closed or replaced while the window had
    // its turn.
    if (!m_dataSet || !m_dataSet->Active() || m_model->DataSet() != m_dataSet) {
        end(false);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int start = m_dataSet->FetchedRecordCount();
    const bool read = guarded([&] {
        do {
            m_model->FetchRows(kRowsPerRead);
        } while (m_dataSet->CanFetchMore() && clock.elapsed() < kStepMs &&
                 m_dataSet->FetchedRecordCount() - start < kMaxStepRows);
    });
    if (!read) {
        end(false);
        return;
    }
    if (!m_dataSet->CanFetchMore()) {
        end(true);
        return;
    }
    MainStatus::SetActivity(MainStatus::Fetching(m_dataSet->FetchedRecordCount()));
    m_timer->start();
}

void TRowFetcher::end(bool complete)
{
    m_running = false;
    m_timer->stop();
    m_model->SetFetchHeld(false);
    MainStatus::SetActivity(MainStatus::Ready());
    emit finished(complete);
}
