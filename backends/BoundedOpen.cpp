#include "BoundedOpen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "IniFile.h"
#include "VandrelDbExplorerClasses.h"

namespace {

std::atomic<int> pendingGivenUp{0};

// What the opening thread and the waiting side share. The last reference
// is dropped on the user-interface thread, so the driver object is never
// freed on the opening thread.
struct OpenState {
    QSqlDatabase db;
    bool opened = false;
};

} // namespace

BoundedOpenResult openWithin(QSqlDatabase db, int seconds)
{
    // Without an event loop to keep going (a tool without an application
    // object, or a thread of its own) the open simply waits.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return db.open() ? BoundedOpenResult::Opened : BoundedOpenResult::Failed;
    auto state = std::make_shared<OpenState>();
    state->db = db;
    OpenState *shared = state.get();
    QThread *thread = QThread::create([shared] { shared->opened = shared->db.open(); });
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    bound.start(qMax(1, seconds) * 1000);
    if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (thread->isFinished()) {
        thread->wait();
        delete thread;
        return state->opened ? BoundedOpenResult::Opened : BoundedOpenResult::Failed;
    }
    // Given up: the connection goes when the client library returns, on
    // this thread. The thread may end while this is set up, so the cleanup
    // is asked for twice and runs once.
    ++pendingGivenUp;
    auto cleanup = [thread, state, done = std::make_shared<bool>(false)] {
        if (*done) return;
        *done = true;
        thread->wait();
        thread->deleteLater();
        const QString name = state->db.connectionName();
        state->db.close();
        state->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        --pendingGivenUp;
    };
    QObject::connect(thread, &QThread::finished, app, cleanup);
    if (thread->isFinished()) QTimer::singleShot(0, app, cleanup);
    return BoundedOpenResult::TimedOut;
}

bool givenUpOpensPending() { return pendingGivenUp.load() > 0; }

int connectTimeoutSeconds()
{
    const int seconds = IniFile(SettingsFilePath()).readInteger(QStringLiteral("Settings"), QStringLiteral("ConnectTimeout"), 30);
    return seconds > 0 ? seconds : 30;
}
