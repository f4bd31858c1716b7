#pragma once
// Shared helpers for the tests: recorders for the UI services, a private
// configuration folder, fixture paths, and the real database servers started
// by scripts/test-servers.sh.

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>

#include "UiServices.h"

class QWidget;

namespace testsupport {

// Path of a file under tests/fixtures.
QString fixturePath(const QString &name);

// Points XDG_CONFIG_HOME (and so the data folder) at a temporary folder for its
// lifetime.
class TempConfigHome {
public:
    TempConfigHome();
    ~TempConfigHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld = false;
};

struct MessageRecord {
    QString text;
    QString caption;
    TMsgBoxButtons buttons;
    TMsgBoxImages images;
};

// Records every message box and answers from a queue (default: the first
// button's result: OK 1 or Yes 6).
class RecordingMessages : public MessageService {
public:
    QList<MessageRecord> boxes;
    QStringList applicationErrors;
    QQueue<int> answers;

    int showMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                       TMsgBoxImages images) override;
    void showApplicationError(const QString &text) override;
    QStringList texts() const;
};

class RecordingFileDialogs : public FileDialogService {
public:
    QQueue<QString> answers; // empty queue answers "cancelled"
    QStringList captions;

    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &,
                         QString *) override;
    QString existingDirectory(QWidget *, const QString &caption, const QString &) override;

private:
    QString next(const QString &caption);
};

class RecordingShell : public ShellService {
public:
    QList<QUrl> opened;
    // What the desktop answers: false as when no program opens the file.
    bool opens = true;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return opens;
    }
};

class RecordingLogin : public LoginService {
public:
    struct Answer {
        bool ok = false;
        QString user;
        QString password;
    };
    QQueue<Answer> answers; // empty queue answers "cancelled"
    int asked = 0;
    bool lastUserEnabled = true;
    bool lastPasswordEnabled = true;
    bool askLogin(QString &userName, QString &password, bool userEnabled, bool passwordEnabled) override;
};

class RecordingStatus : public StatusSink {
public:
    QList<QPair<int, QString>> texts;
    void setStatusText(int panel, const QString &text) override { texts.append({panel, text}); }
};

class NullCursor : public CursorService {
public:
    int depth = 0;
    void pushBusy() override { ++depth; }
    void pop() override { --depth; }
};

// Installs recorders for every UI service for its lifetime.
class ScopedUiRecorders {
public:
    ScopedUiRecorders();
    ~ScopedUiRecorders();
    RecordingMessages messages;
    RecordingFileDialogs files;
    RecordingShell shell;
    RecordingLogin login;
    RecordingStatus status;
    NullCursor cursor;
};

// Settings of a database server started by scripts/test-servers.sh.
struct ServerSettings {
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
};

enum class Server { PostgreSQL, MariaDB };

// The settings exported by the test-server script, or nothing.
std::optional<ServerSettings> serverSettings(Server server);
// The settings from the script's variables (VDX_PG_HOST, VDX_MY_PORT...) as
// lookup answers them by name.
ServerSettings serverSettingsFrom(Server server, const std::function<QString(const QString &name)> &lookup);
// True when the test script started the servers (then a missing one fails).
bool serversRequired();
// A new, empty database on the server, dropped again by dropScratchDatabase.
// The name is made unique from prefix, so tests running side by side do not
// meet. Raises a QtTest failure when it cannot be created.
ServerSettings createScratchDatabase(Server server, const QString &prefix);
void dropScratchDatabase(Server server, const ServerSettings &settings);

// A Qt Sql driver name for the server (QPSQL, QMYSQL).
QString driverName(Server server);

// Runs statements on the database of settings through a connection of the
// test's own; the first column of the last statement's first row, if any.
// A failing statement fails the test through qFatal.
QVariant execOnServer(Server server, const ServerSettings &settings, const QStringList &statements);

// Writes DataFolder + name + ".vdxc": a connection of the server's kind
// (PostgreSQL or MySQL) to the database of settings, with the user name, and
// the password (coded) only when savePassword is set.
void writeServerConnectionFile(const QString &name, Server server, const ServerSettings &settings,
                               bool savePassword);

// Writes DataFolder + name + ".vdxc": an SQLite connection to the file
// database, without tabs.
void writeSqliteConnectionFile(const QString &name, const QString &database);

// With VDX_SCREENSHOTS set to a folder, photographs the step there as
// name.png: the whole X screen through ImageMagick's import when running on
// X (as under xvfb-run), else the window itself. Nothing without it.
void shootScreen(QWidget *window, const QString &name);

} // namespace testsupport

// Fetches the server's settings into `var`, or skips the test (fails it when
// the test script started the servers).
#define VDX_REQUIRE_SERVER(var, server)                                                        \
    std::optional<testsupport::ServerSettings> var##_opt = testsupport::serverSettings(server); \
    if (!var##_opt) {                                                                          \
        if (testsupport::serversRequired())                                                    \
            QFAIL("the test servers should be running but their settings are missing");       \
        QSKIP("no test server; run scripts/test.sh");                                         \
    }                                                                                          \
    const testsupport::ServerSettings var = *var##_opt;

namespace testsupport {
// Creates an empty Firebird database file with the embedded engine (isql-fb).
// Raises a QtTest failure through qFatal when it cannot. The first call also
// keeps the engine's modules loaded until the process ends, so that the leak
// check at exit does not crash on modules unloaded mid-run: every test that
// opens Firebird creates its database through here.
void createFirebirdDatabase(const QString &path);
// What createFirebirdDatabase does first, for a process that opens a
// Firebird database another process made.
void keepFirebirdModulesLoaded();

// Writes bytes to path, replacing the file; answers path.
QString writeTestFile(const QString &path, const QByteArray &bytes);
// Runs statements on an SQLite file through a connection of the test's own
// and answers the rows of the last one, cells joined by "|". A failing
// statement fails the test through qFatal.
QStringList sqliteRows(const QString &path, const QStringList &statements);
// When VDX_SCREENSHOTS names a folder: name.png there, of the whole screen
// under X (so that window frames and dialogs show) or of window elsewhere.
void screenshot(QWidget *window, const QString &name);
} // namespace testsupport
