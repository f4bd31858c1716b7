#pragma once
// Reads the rest of a grid's rows in steps, so that a table of a million
// rows reaches its end while the window keeps painting and answering: each
// step reads rows for a short while, the status bar's activity panel counts
// them (" Fetching... (250000 rows)"), and the event loop runs before the
// next step. The grid hears of each step's rows at once (the scroll bar
// grows with them).
//
// finished(true) comes once every row is there, finished(false) when the
// reading stops first: Stop, the dataset closed, replaced or gone, or an
// error (shown in the error box). The panel says " Ready" again either way.

#include <QObject>
#include <QPointer>

class QTimer;
class TDBGridModel;
class TDataSet;

class TRowFetcher : public QObject {
    Q_OBJECT
public:
    explicit TRowFetcher(TDBGridModel *model, QObject *parent = nullptr);
    ~TRowFetcher() override;

    // Starts reading the rest of the model's dataset; with nothing left to
    // read, finished(true) comes at once.
    void Start();
    void Stop();
    bool Running() const { return m_running; }

signals:
    void finished(bool complete);

private:
    void step();
    void end(bool complete);

    TDBGridModel *m_model;
    QPointer<TDataSet> m_dataSet;
    QTimer *m_timer;
    bool m_running = false;
};
