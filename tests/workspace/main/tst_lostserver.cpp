// A server that drops the session under an open connection (stopped and
// started again): the first failure reports the driver's message, the next
// statement or refresh opens the connection again with its stored settings
// (asking for the password where none is saved) and runs, a transaction that
// was open is reported lost, never replayed, and no message names the
// program's internal connection. An IMPORT whose source or destination
// server goes away ends at once with one error that says which and how many
// rows were copied. On PostgreSQL and MariaDB servers of the test's own.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "main/FMain.h"
#include "PrivateServers.h"
#include "tabs/FrameQuery.h"
#include "TestSupport.h"
#include "VandrelDatabaseConnection.h"

using namespace testsupport;

namespace {

QTreeWidgetItem *tablesNode(TMainForm &w)
{
    const QList<QTreeWidgetItem *> found = w.treeDb->findItems(QStringLiteral("Tables"), Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// Every text the user was shown: error boxes and the tab's messages.
QString shown(const ScopedUiRecorders &ui, TQueryTab *tab)
{
    return ui.messages.applicationErrors.join(QLatin1Char('\n')) + QLatin1Char('\n')
           + tab->QueryFrame()->Memo1->toPlainText();
}

void storeSqliteConnection(const QString &name, const QString &database)
{
    QFile f(ConnectionFilePath(name));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a connection file");
    f.write("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = '" +
            database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
}

} // namespace

class TestLostServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sessionComesBack_data();
    void sessionComesBack();
    void importEndsWithTheServer_data();
    void importEndsWithTheServer();

private:
    std::unique_ptr<PrivateServers> m_servers;
};

void TestLostServer::initTestCase()
{
    // Without the test servers there is no server here to start either.
    if (!serverSettings(Server::PostgreSQL)) {
        if (serversRequired()) QFAIL("the test servers should be running");
        QSKIP("no test server; run scripts/test.sh");
    }
    m_servers = std::make_unique<PrivateServers>();
    QVERIFY(m_servers->Ok());
}

void TestLostServer::sessionComesBack_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<bool>("savePassword");
    QTest::newRow("PostgreSQL") << int(Server::PostgreSQL) << true;
    QTest::newRow("PostgreSQL, password not saved") << int(Server::PostgreSQL) << false;
    QTest::newRow("MariaDB") << int(Server::MariaDB) << true;
    QTest::newRow("MariaDB, password not saved") << int(Server::MariaDB) << false;
}

void TestLostServer::sessionComesBack()
{
    QFETCH(int, server);
    QFETCH(bool, savePassword);
    const Server kind = Server(server);
    const ServerSettings db = m_servers->Settings(kind);
    execOnServer(kind, db, {QStringLiteral("DROP TABLE IF EXISTS t"), QStringLiteral("DROP TABLE IF EXISTS u"),
                            QStringLiteral("CREATE TABLE t (id INTEGER)"),
                            QStringLiteral("INSERT INTO t VALUES (1)")});
    TempConfigHome home;
    ScopedUiRecorders ui;
    writeServerConnectionFile(QStringLiteral("Db"), kind, db, savePassword);
    auto answerLogin = [&] {
        if (!savePassword) ui.login.answers.enqueue({true, db.user, db.password});
    };

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    answerLogin();
    w.ExecuteAction(acOpenConnection);
    QVERIFY(w.pMain->isVisible());
    QCOMPARE(tablesNode(w)->childCount(), 1);
    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    query->SetSQL(QStringLiteral("SELECT * FROM t"));
    w.ExecuteAction(acExecute);
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));

    // The first statement after the restart fails with the driver's message;
    // the next one opens the connection again and runs.
    QVERIFY(m_servers->Restart(kind));
    w.ExecuteAction(acExecute);
    const QString failure = query->QueryFrame()->Memo1->toPlainText();
    QVERIFY2(failure.startsWith(QLatin1String("Error: ")) && failure.size() > 12, qPrintable(failure));
    QVERIFY2(!failure.contains(QLatin1String("is not open")), qPrintable(failure));
    answerLogin();
    w.ExecuteAction(acExecute);
    QVERIFY2(!query->QueryFrame()->Memo1->toPlainText().contains(QLatin1String("Error")),
             qPrintable(query->QueryFrame()->Memo1->toPlainText()));
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
    QCOMPARE(ui.login.asked, savePassword ? 0 : 2);

    // A transaction the restart ended is reported lost: its insert is not
    // replayed, nor committed.
    w.ExecuteAction(acStartTransaction);
    query->SetSQL(QStringLiteral("INSERT INTO t VALUES (2)"));
    w.ExecuteAction(acExecute);
    TConnection *c = w.Controller()->File()->Connection();
    QVERIFY(c->InTransaction());
    QVERIFY(m_servers->Restart(kind));
    answerLogin();
    w.ExecuteAction(acCommit);
    QCOMPARE(ui.messages.applicationErrors.size(), 1);
    QVERIFY2(ui.messages.applicationErrors.first().contains(QLatin1String("transaction")),
             qPrintable(ui.messages.applicationErrors.first()));
    QVERIFY2(!ui.messages.applicationErrors.first().contains(QLatin1String("()")),
             qPrintable(ui.messages.applicationErrors.first()));
    QVERIFY(!c->InTransaction());
    QVERIFY(w.Action(acStartTransaction)->isEnabled());
    QCOMPARE(execOnServer(kind, db, {QStringLiteral("SELECT COUNT(*) FROM t")}).toInt(), 1);

    // Refreshing the table list after a restart never leaves the tree empty:
    // a failure keeps it and tells, the next refresh fills it again.
    execOnServer(kind, db, {QStringLiteral("CREATE TABLE u (id INTEGER)")});
    QVERIFY(m_servers->Restart(kind));
    for (int i = 0; i < 2 && tablesNode(w)->childCount() != 2; ++i) {
        answerLogin();
        QCOMPARE(tablesNode(w)->childCount(), 1);
        w.treeDb->setCurrentItem(tablesNode(w));
        w.mnuRefresh->trigger();
    }
    QCOMPARE(tablesNode(w)->childCount(), 2);

    QVERIFY2(!shown(ui, query).contains(QLatin1String("vdx_uni")), qPrintable(shown(ui, query)));
    w.ExecuteAction(acCloseConnection);
}

void TestLostServer::importEndsWithTheServer_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<bool>("serverIsSource");
    QTest::newRow("PostgreSQL destination") << int(Server::PostgreSQL) << false;
    QTest::newRow("MariaDB destination") << int(Server::MariaDB) << false;
    QTest::newRow("PostgreSQL source") << int(Server::PostgreSQL) << true;
    QTest::newRow("MariaDB source") << int(Server::MariaDB) << true;
}

// 300,000 rows between an SQLite file and the server, which is stopped
// (and started again) once the first rows are reported copied.
void TestLostServer::importEndsWithTheServer()
{
    QFETCH(int, server);
    QFETCH(bool, serverIsSource);
    const Server kind = Server(server);
    const ServerSettings db = m_servers->Settings(kind);
    const int total = 300000;
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString file = home.path() + QStringLiteral("/local.db");
    const QString sqliteTable = serverIsSource ? QStringLiteral("t") : QStringLiteral("s");
    const QString serverTable = serverIsSource ? QStringLiteral("s") : QStringLiteral("t");
    sqliteRows(file, {QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(40))").arg(sqliteTable)});
    execOnServer(kind, db, {QStringLiteral("DROP TABLE IF EXISTS s"), QStringLiteral("DROP TABLE IF EXISTS t"),
                            QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(40))").arg(serverTable)});
    const QString rows = QString::number(total);
    if (!serverIsSource)
        sqliteRows(file, {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                         "INSERT INTO s SELECT i, 'row ' || i FROM n").arg(rows)});
    else if (kind == Server::PostgreSQL)
        execOnServer(kind, db, {QStringLiteral("INSERT INTO s SELECT i, 'row ' || i FROM generate_series(1, %1) i").arg(rows)});
    else
        execOnServer(kind, db, {QStringLiteral("INSERT INTO s SELECT seq, CONCAT('row ', seq) FROM seq_1_to_%1").arg(rows)});
    writeServerConnectionFile(QStringLiteral("Server"), kind, db, true);
    storeSqliteConnection(QStringLiteral("Local"), file);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.eFiles->setCurrentItem(
        w.eFiles->findItems(serverIsSource ? QStringLiteral("Local") : QStringLiteral("Server"), Qt::MatchExactly).value(0));
    w.ExecuteAction(acOpenConnection);
    QVERIFY(w.pMain->isVisible());
    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    query->SetSQL(QStringLiteral("IMPORT SELECT id, name FROM s\nFROM CONNECTION %1\nINTO t\nFIELDS id, name")
                      .arg(serverIsSource ? QStringLiteral("Server") : QStringLiteral("Local")));
    const TOnImportProgress display = OnImportProgress;
    bool restarted = false, stopped = false;
    OnImportProgress = [&](int percent) {
        if (!restarted) {
            restarted = true;
            stopped = m_servers->Restart(kind);
        }
        display(percent);
    };
    w.ExecuteAction(acExecute);
    OnImportProgress = display;
    QVERIFY(stopped);

    // One error, naming the lost side and the rows copied before, with the
    // driver's own words after it; no error of a row before it.
    const QString copied = serverIsSource ? sqliteRows(file, {QStringLiteral("SELECT COUNT(*) FROM t")}).value(0)
                                          : execOnServer(kind, db, {QStringLiteral("SELECT COUNT(*) FROM t")}).toString();
    QVERIFY2(copied.toInt() > 0 && copied.toInt() < total, qPrintable(copied));
    const QString expected = QStringLiteral("Error: The connection to the %1 database was lost after %2 rows were copied: ")
                                 .arg(serverIsSource ? QStringLiteral("source") : QStringLiteral("destination"), copied);
    const QString messages = query->QueryFrame()->Memo1->toPlainText();
    QVERIFY2(messages.startsWith(expected) && messages.trimmed().size() > expected.size() + 3
                 && messages.count(QStringLiteral("Error")) == 1,
             qPrintable(messages.left(2000) + QStringLiteral("\nexpected: ") + expected));
    QVERIFY(ui.messages.applicationErrors.isEmpty());
    w.ExecuteAction(acCloseConnection);
}

QTEST_MAIN(TestLostServer)
#include "tst_lostserver.moc"
