#pragma once
// Opening a database connection without freezing the window. A server that
// accepts the connection and then stops answering would keep the client
// library waiting for good, on the user-interface thread. The open runs on a
// thread of its own while the event loop goes on (timers fire and windows
// paint; the user's input waits until the open is over, so nothing acts on
// the connection meanwhile), and it is given up when the bound passes first.
// A given-up open is left to its thread: its connection is removed once the
// client library returns, and the caller must not use that QSqlDatabase
// (nor its name) again. Statements run after the open are not bounded.

#include <QSqlDatabase>

enum class BoundedOpenResult { Opened, Failed, TimedOut };

// Opens db, waiting at most seconds (at least one). Failed leaves the
// driver's error in db.lastError(). Off the application's main thread, or
// without an application object, it opens and waits as long as it takes.
BoundedOpenResult openWithin(QSqlDatabase db, int seconds);

// True while an open that was given up has not returned yet.
bool givenUpOpensPending();

// The bound for opening a connection: key ConnectTimeout (seconds) of
// section Settings in the settings file, 30 when missing or not positive.
int connectTimeoutSeconds();
