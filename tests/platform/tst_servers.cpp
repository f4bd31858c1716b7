// The real database engines the tests rely on are reachable: the two servers
// of scripts/test-servers.sh and Firebird's embedded engine on a local file.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "TestSupport.h"

using namespace testsupport;

// Each slot is a Qt Test case; a slot with a _data partner runs once per row that partner adds,
// and QFETCH reads that row's columns.
class TestServers : public QObject {
    Q_OBJECT
private slots:
    // Rows carry the Server value as an int column, and serverAnswers casts it back with
    // Server(server).
    void serverAnswers_data()
    {
        QTest::addColumn<int>("server");
        QTest::newRow("PostgreSQL") << int(Server::PostgreSQL);
        QTest::newRow("MariaDB") << int(Server::MariaDB);
    }

    void serverAnswers()
    {
        QFETCH(int, server);
        // s supplies the host, port, database, user and password used to open the connection
        // below.
        VDX_REQUIRE_SERVER(s, Server(server));
        {
            // The inner block ends db and q before removeDatabase runs, because Qt warns and cuts
            // off queries when a connection is removed while QSqlDatabase or QSqlQuery objects
            // still use it.
            QSqlDatabase db = QSqlDatabase::addDatabase(driverName(Server(server)), "smoke");
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setDatabaseName(s.database);
            db.setUserName(s.user);
            db.setPassword(s.password);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            // Reading back 42 shows the server evaluated the expression, not merely that the
            // connection opened.
            QVERIFY2(q.exec("SELECT 40 + 2"), qPrintable(q.lastError().text()));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 42);
        }
        // The connection name is freed so the next data row can add "smoke" again.
        QSqlDatabase::removeDatabase("smoke");
    }

    void scratchDatabaseIsPrivate()
    {
        VDX_REQUIRE_SERVER(s, Server::PostgreSQL);
        // Both calls get the same prefix, so the differing names must come from
        // createScratchDatabase itself; both are dropped afterwards.
        const ServerSettings a = createScratchDatabase(Server::PostgreSQL, "servers");
        const ServerSettings b = createScratchDatabase(Server::PostgreSQL, "servers");
        QVERIFY(a.database != b.database);
        dropScratchDatabase(Server::PostgreSQL, a);
        dropScratchDatabase(Server::PostgreSQL, b);
    }

    void firebirdEmbeddedOpensNewFile()
    {
        // The file lives in a temporary directory that QTemporaryDir deletes with its contents
        // when dir leaves scope.
        QTemporaryDir dir;
        const QString path = dir.filePath("new.fdb");
        createFirebirdDatabase(path);
        {
            // QIBASE is Qt's InterBase/Firebird driver; no host is set, only a file path.
            QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "fb");
            db.setDatabaseName(path);
            db.setUserName("SYSDBA");
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY2(q.exec("CREATE TABLE t (a INTEGER)"), qPrintable(q.lastError().text()));
            // The table is committed before rows are inserted into it.
            db.commit();
            QVERIFY2(q.exec("INSERT INTO t VALUES (7)"), qPrintable(q.lastError().text()));
            QVERIFY(q.exec("SELECT a FROM t"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 7);
        }
        // As in serverAnswers, this runs only after db and q have left the block.
        QSqlDatabase::removeDatabase("fb");
    }
};

QTEST_MAIN(TestServers)
#include "tst_servers.moc"
