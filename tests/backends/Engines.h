#pragma once
// The four SQL engines that run here, each as a private, empty database for
// one test: an SQLite file and a Firebird file in a temporary folder, and a
// scratch database on the PostgreSQL and MariaDB test servers.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "TestSupport.h"
#include "UniMetadata.h"

namespace engines {

enum class Engine { SQLite, Firebird, PostgreSQL, MariaDB };

inline const char *engineName(Engine e)
{
    switch (e) {
    case Engine::SQLite: return "SQLite";
    case Engine::Firebird: return "Firebird";
    case Engine::PostgreSQL: return "PostgreSQL";
    case Engine::MariaDB: return "MariaDB";
    }
    return "";
}

inline UniMetadata::Kind kindOf(Engine e)
{
    switch (e) {
    case Engine::SQLite: return UniMetadata::Kind::SQLite;
    case Engine::Firebird: return UniMetadata::Kind::Interbase;
    case Engine::PostgreSQL: return UniMetadata::Kind::PostgreSQL;
    case Engine::MariaDB: return UniMetadata::Kind::MySQL;
    }
    return UniMetadata::Kind::SQLite;
}

// Adds one row per engine to the current _data() table, in column "engine".
inline void addEngineRows()
{
    QTest::addColumn<int>("engine");
    for (Engine e : {Engine::SQLite, Engine::Firebird, Engine::PostgreSQL, Engine::MariaDB})
        QTest::newRow(engineName(e)) << int(e);
}

// One private database; dropped or deleted with the object.
class Scratch {
public:
    Engine engine;
    QString host;
    int port = 0;
    QString database; // file path for SQLite and Firebird
    QString user;
    QString password;

    Scratch(Engine e, const QString &prefix) : engine(e)
    {
        switch (e) {
        case Engine::SQLite:
            database = m_dir.filePath(QStringLiteral("test.db"));
            break;
        case Engine::Firebird:
            database = m_dir.filePath(QStringLiteral("test.fdb"));
            user = QStringLiteral("SYSDBA");
            testsupport::createFirebirdDatabase(database);
            break;
        case Engine::PostgreSQL:
        case Engine::MariaDB: {
            m_settings = testsupport::createScratchDatabase(serverOf(e), prefix);
            m_dropServer = true;
            host = m_settings.host;
            port = m_settings.port;
            database = m_settings.database;
            user = m_settings.user;
            password = m_settings.password;
            break;
        }
        }
    }
    ~Scratch()
    {
        closeAdmin();
        if (m_dropServer) testsupport::dropScratchDatabase(serverOf(engine), m_settings);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    UniMetadata::Kind kind() const { return kindOf(engine); }
    QString dir() const { return m_dir.path(); }

    static testsupport::Server serverOf(Engine e)
    {
        return e == Engine::PostgreSQL ? testsupport::Server::PostgreSQL : testsupport::Server::MariaDB;
    }
    static QString driverOf(Engine e)
    {
        switch (e) {
        case Engine::SQLite: return QStringLiteral("QSQLITE");
        case Engine::Firebird: return QStringLiteral("QIBASE");
        case Engine::PostgreSQL: return QStringLiteral("QPSQL");
        case Engine::MariaDB: return QStringLiteral("QMYSQL");
        }
        return QString();
    }

    // A plain Qt connection of the test's own, for preparing and checking
    // data next to the code under test.
    QSqlDatabase admin()
    {
        if (m_adminName.isEmpty()) {
            m_adminName = QStringLiteral("admin_") + QUuid::createUuid().toString(QUuid::Id128);
            QSqlDatabase db = QSqlDatabase::addDatabase(driverOf(engine), m_adminName);
            db.setHostName(host);
            if (port) db.setPort(port);
            db.setDatabaseName(database);
            db.setUserName(user);
            db.setPassword(password);
            if (!db.open()) qFatal("cannot open the scratch database: %s", qPrintable(db.lastError().text()));
        }
        return QSqlDatabase::database(m_adminName, false);
    }
    void closeAdmin()
    {
        if (m_adminName.isEmpty()) return;
        QSqlDatabase::database(m_adminName, false).close();
        QSqlDatabase::removeDatabase(m_adminName);
        m_adminName.clear();
    }

    // Runs statements on the admin connection; a failure fails the test.
    bool exec(const QStringList &statements)
    {
        QSqlDatabase db = admin();
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                return false;
            }
        }
        return true;
    }

    // An unquoted name as the engine stores it (Firebird folds to upper case).
    QString stored(const QString &name) const { return engine == Engine::Firebird ? name.toUpper() : name; }

private:
    QTemporaryDir m_dir;
    testsupport::ServerSettings m_settings;
    bool m_dropServer = false;
    QString m_adminName;
};

} // namespace engines

// Creates `var` (a std::unique_ptr<engines::Scratch>) for the engine of the
// current data row; skips when its server is missing (fails in CI).
#define VDX_SCRATCH(var, engineValue, prefix)                                                       \
    const engines::Engine var##_engine = engines::Engine(engineValue);                             \
    if (var##_engine == engines::Engine::PostgreSQL || var##_engine == engines::Engine::MariaDB) { \
        VDX_REQUIRE_SERVER(var##_s, engines::Scratch::serverOf(var##_engine));                     \
        Q_UNUSED(var##_s);                                                                          \
    }                                                                                               \
    auto var = std::make_unique<engines::Scratch>(var##_engine, QStringLiteral(prefix));
