/*
 * Implements the shared test helpers. Recorders stand in for each UI service: they log every call
 * and answer from queues the test fills, and ScopedUiRecorders installs them and clears them
 * again. Database helpers read server settings from the VDX_PG_ and VDX_MY_ variables and open
 * throw-away connections through withAdminConnection. They also create and drop uniquely named
 * scratch databases and write connection files in the text form. The rest writes files, queries
 * SQLite, prepares Firebird and takes screenshots. Several helpers stop the process through qFatal
 * on failure rather than returning an error.
 */
#include "TestSupport.h"

#include <QAtomicInt>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QUuid>
#include <dlfcn.h>
#include <glob.h>

#include "StringCoding.h"
#include "VandrelDbExplorerClasses.h"

namespace testsupport {

// VDX_FIXTURES overrides the fixtures folder; otherwise the source tree's tests/fixtures, built in
// through VDX_SOURCE_DIR, is used.
QString fixturePath(const QString &name)
{
    QString dir = qEnvironmentVariable("VDX_FIXTURES");
    if (dir.isEmpty()) dir = QStringLiteral(VDX_SOURCE_DIR "/tests/fixtures");
    return dir + QLatin1Char('/') + name;
}

TempConfigHome::TempConfigHome()
{
    // Whether the variable was set is kept apart from its value, so a variable that was set but
    // empty is restored as empty rather than removed.
    m_hadOld = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
}

TempConfigHome::~TempConfigHome()
{
    if (m_hadOld)
        qputenv("XDG_CONFIG_HOME", m_old);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Each box is logged before it is answered. Queued answers are used first, in order. After that,
// the OK and OK/Cancel button sets get OK and every other set gets Yes.
int RecordingMessages::showMessageBox(const QString &text, const QString &caption,
                                      TMsgBoxButtons buttons, TMsgBoxImages images)
{
    boxes.append({text, caption, buttons, images});
    if (!answers.isEmpty()) return answers.dequeue();
    switch (buttons) {
    case mbbOK:
    case mbbOKCancel: return mrOk;
    default: return mrYes;
    }
}

void RecordingMessages::showApplicationError(const QString &text) { applicationErrors << text; }

QStringList RecordingMessages::texts() const
{
    QStringList l;
    for (const auto &b : boxes) l << b.text;
    return l;
}

// Every dialog logs its caption whether it is answered or not. An empty answer, as from an empty
// queue, means the dialog was cancelled.
QString RecordingFileDialogs::next(const QString &caption)
{
    captions << caption;
    return answers.isEmpty() ? QString() : answers.dequeue();
}

QString RecordingFileDialogs::openFileName(QWidget *, const QString &caption, const QString &,
                                           const QString &)
{
    return next(caption);
}

QString RecordingFileDialogs::saveFileName(QWidget *, const QString &caption, const QString &,
                                           const QString &, QString *)
{
    return next(caption);
}

QString RecordingFileDialogs::existingDirectory(QWidget *, const QString &caption, const QString &)
{
    return next(caption);
}

bool RecordingLogin::askLogin(QString &userName, QString &password, bool userEnabled,
                              bool passwordEnabled)
{
    // The call and the enabled flags are recorded even when the login is cancelled. A cancelled or
    // missing answer leaves userName and password untouched.
    ++asked;
    lastUserEnabled = userEnabled;
    lastPasswordEnabled = passwordEnabled;
    if (answers.isEmpty()) return false;
    const Answer a = answers.dequeue();
    if (!a.ok) return false;
    userName = a.user;
    password = a.password;
    return true;
}

// Every UI service points at this object's recorders, so the object must outlive each call the
// code under test makes.
ScopedUiRecorders::ScopedUiRecorders()
{
    UiServices::setMessages(&messages);
    UiServices::setFileDialogs(&files);
    UiServices::setShell(&shell);
    UiServices::setLogin(&login);
    UiServices::setStatus(&status);
    UiServices::setCursor(&cursor);
}

ScopedUiRecorders::~ScopedUiRecorders()
{
    // Services are reset to null rather than to what was installed before.
    UiServices::setMessages(nullptr);
    UiServices::setFileDialogs(nullptr);
    UiServices::setShell(nullptr);
    UiServices::setLogin(nullptr);
    UiServices::setStatus(nullptr);
    UiServices::setCursor(nullptr);
}

ServerSettings serverSettingsFrom(Server server, const std::function<QString(const QString &name)> &lookup)
{
    // PostgreSQL reads VDX_PG_HOST, VDX_PG_PORT and so on, and MariaDB reads the same names with
    // VDX_MY_. A port that is not a number becomes 0.
    const QString prefix = server == Server::PostgreSQL ? QStringLiteral("VDX_PG_") : QStringLiteral("VDX_MY_");
    auto value = [&](const char *key) { return lookup(prefix + QLatin1String(key)); };
    ServerSettings s;
    s.host = value("HOST");
    s.port = value("PORT").toInt();
    s.database = value("DATABASE");
    s.user = value("USER");
    s.password = value("PASSWORD");
    return s;
}

std::optional<ServerSettings> serverSettings(Server server)
{
    const ServerSettings s = serverSettingsFrom(server, [](const QString &name) { return qEnvironmentVariable(name.toLatin1().constData()); });
    // User and password may be empty, but a missing host, a port that is not positive or a missing
    // database means no server.
    if (s.host.isEmpty() || s.port <= 0 || s.database.isEmpty()) return std::nullopt;
    return s;
}

bool serversRequired() { return qEnvironmentVariable("VDX_REQUIRE_SERVERS") == QLatin1String("1"); }

QString driverName(Server server) { return server == Server::PostgreSQL ? "QPSQL" : "QMYSQL"; }

namespace {
// Runs body on a connection of its own, under a name made unique by a UUID, so calls never share a
// registered connection. The inner scope ends the QSqlDatabase handle before removeDatabase, since
// Qt warns when a connection is removed while a handle to it still exists.
template <class F>
void withAdminConnection(Server server, const ServerSettings &s, F body)
{
    const QString name = QStringLiteral("vdx_admin_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(server), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!db.open())
            qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

QVariant execOnServer(Server server, const ServerSettings &settings, const QStringList &statements)
{
    QVariant result;
    withAdminConnection(server, settings, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        for (const QString &sql : statements) {
            if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            // Each statement replaces result, so only the last one counts. A statement that
            // returns no row, or is not a query, leaves an invalid QVariant.
            result = q.isSelect() && q.next() ? q.value(0) : QVariant();
        }
    });
    return result;
}

void writeServerConnectionFile(const QString &name, Server server, const ServerSettings &settings,
                               bool savePassword)
{
    // The file is a TVandrelExplorerFile in text form with CRLF line ends. The connection class
    // follows from the server kind, and string values are put between single quotes as given.
    ForceDataFolder();
    QByteArray text = "object TVandrelExplorerFile\r\n  ConnectionType = '";
    text += server == Server::PostgreSQL ? "TConnectionPostgre" : "TConnectionMySQL";
    text += "'\r\n  Connection.SavePassword = ";
    text += savePassword ? "True" : "False";
    text += "\r\n  Connection.UserName = '" + settings.user.toUtf8() + "'\r\n";
    // The password is written in coded form, and only when savePassword is set.
    if (savePassword) text += "  Connection.Password = '" + EncodeString(settings.password).toLatin1() + "'\r\n";
    text += "  Connection.Server = '" + settings.host.toUtf8() + "'\r\n  Connection.Port = "
            + QByteArray::number(settings.port) + "\r\n  Connection.Database = '" + settings.database.toUtf8()
            + "'\r\n  ActiveTab = 0\r\nend\r\n";
    QFile f(ConnectionFilePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write a connection file");
}

void writeSqliteConnectionFile(const QString &name, const QString &database)
{
    // An SQLite file holds only ConnectionType, the database path and ActiveTab.
    ForceDataFolder();
    writeTestFile(ConnectionFilePath(name), "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n"
                                            "  Connection.Database = '"
                                                + database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
}

ServerSettings createScratchDatabase(Server server, const QString &prefix)
{
    auto base = serverSettings(server);
    if (!base) qFatal("createScratchDatabase: no server settings");
    ServerSettings s = *base;
    // The prefix is lowercased, stripped to letters, digits and underscores, and cut to 30
    // characters. It is then joined with the process id and the first 8 hex digits of a UUID:
    // prefix "My-Test" in process 4242 gives a name like t_mytest_4242_1a2b3c4d.
    QString clean;
    for (QChar c : prefix.toLower())
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) clean += c;
    s.database = QStringLiteral("t_%1_%2_%3")
                     .arg(clean.left(30))
                     .arg(QCoreApplication::applicationPid())
                     .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // The database is created through a connection to the script's own database, since the new one
    // does not exist yet. On PostgreSQL it copies template0, the template that accepts an encoding
    // other than the server's default.
    withAdminConnection(server, *base, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        const QString sql = server == Server::PostgreSQL
                                ? QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(s.database)
                                : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(s.database);
        if (!q.exec(sql)) qFatal("cannot create %s: %s", qPrintable(s.database), qPrintable(q.lastError().text()));
    });
    return s;
}

void dropScratchDatabase(Server server, const ServerSettings &settings)
{
    auto base = serverSettings(server);
    // Without server settings there is nothing to drop. A failing DROP is ignored, and
    // PostgreSQL's FORCE ends any sessions still attached to the database.
    if (!base) return;
    withAdminConnection(server, *base, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        const QString sql = server == Server::PostgreSQL
                                ? QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database)
                                : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(settings.database);
        q.exec(sql);
    });
}

void shootScreen(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VDX_SCREENSHOTS");
    if (dir.isEmpty()) return;
    // Five rounds of event processing with 20 ms waits let pending paints and layouts finish
    // before the picture is taken.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    // On X, ImageMagick's import captures the root window, so window frames and separate dialogs
    // show; elsewhere only the window's own rendering is saved.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    else
        window->grab().save(file);
}

} // namespace testsupport

#include <QProcess>

namespace testsupport {

// Firebird's embedded engine loads its engine and character-set modules and
// unloads them again when the last attachment ends. Both carry thread-local
// storage, and LeakSanitizer's exit check crashes on the thread-local blocks
// of unloaded modules; keeping the modules loaded for the whole process
// avoids that.
void keepFirebirdModulesLoaded()
{
    // The static initialiser runs the search once per process, however many times this is called.
    static const bool done = [] {
        for (const char *pattern : {"/usr/lib/*/firebird/*/plugins/libEngine*.so", "/usr/lib/*/firebird/*/intl/libfbintl.so"}) {
            glob_t found{};
            if (glob(pattern, 0, nullptr, &found) == 0)
                for (size_t i = 0; i < found.gl_pathc; ++i) dlopen(found.gl_pathv[i], RTLD_NOW | RTLD_NODELETE);
            // globfree runs whether or not glob matched, on a result that starts zeroed.
            globfree(&found);
        }
        return true;
    }();
    Q_UNUSED(done);
}

void createFirebirdDatabase(const QString &path)
{
    // Every test that opens Firebird creates its database here first.
    keepFirebirdModulesLoaded();
    // The statement goes to isql-fb on standard input, and closing the write channel ends that
    // input so the program finishes. Success is judged by the file existing after a wait of up to
    // 60 seconds, not by the exit code.
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    if (!isql.waitForStarted()) qFatal("isql-fb is missing");
    isql.write(QStringLiteral("create database '%1' user 'SYSDBA' password 'masterkey' default character set UTF8;\n")
                   .arg(path).toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    if (!QFile::exists(path))
        qFatal("isql-fb could not create %s: %s", qPrintable(path), isql.readAll().constData());
}
QString writeTestFile(const QString &path, const QByteArray &bytes)
{
    // Truncate replaces any earlier content, and a short write stops the process just as a failed
    // open does.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QStringList sqliteRows(const QString &path, const QStringList &statements)
{
    QStringList rows;
    {
        // The fixed connection name means calls must not overlap, and the inner scope ends the
        // handle before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("testsupport-sqlite"));
        db.setDatabaseName(path);
        if (!db.open()) qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        for (const QString &s : statements)
            if (!q.exec(s)) qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
        // The query object is reused, so rows come from the last statement only. A row of 1 and
        // 'a' becomes "1|a", and a last statement that is not a SELECT gives no rows.
        while (q.isSelect() && q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testsupport-sqlite"));
    return rows;
}

void screenshot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VDX_SCREENSHOTS");
    if (dir.isEmpty()) return;
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    // Under X the whole screen is grabbed through window id 0; elsewhere only window is grabbed.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    else
        window->grab().save(file);
}

} // namespace testsupport
