// A database file opened through the SQLite ODBC driver, by DRIVER and by a
// data source of the user's odbc.ini, through the real window and the real
// unixODBC driver manager. The driver registers blob_export, which writes a
// file: a view or a trigger of the file that calls it writes nothing (the
// connection's table tab on the view, run; the view as an IMPORT source; a
// row inserted into the table with the trigger), while the same call typed
// into a query tab still runs. A held-back tab that installs an fts3
// tokenizer from a raw pointer (that driver's SQLite allows it) is run with
// F9, and the program's own look-ups of a table beside the file's full-text
// table stay off the full-text table: nothing calls through the pointer.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "OdbcTestDrivers.h"
#include "TestSupport.h"
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

using namespace testsupport;
using namespace windowsteps;

class TestOdbcSqliteSchema : public QObject {
    Q_OBJECT
    QTemporaryDir m_odbc;
    QTemporaryDir m_files;
    QString m_database;

    QString out(const char *name) const { return m_files.filePath(QLatin1String(name)); }
    QString exportCall(const char *name) const
    {
        return QStringLiteral("blob_export(x'6f776e6564', '%1')").arg(out(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(useOdbcDrivers(m_odbc, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"));
        QVERIFY(m_files.isValid());
        m_database = m_files.filePath(QStringLiteral("shop.db"));
        sqliteRows(m_database,
                   {"CREATE TABLE t (x INTEGER)", "INSERT INTO t VALUES (1)",
                    QStringLiteral("CREATE VIEW v AS SELECT %1 AS r FROM t").arg(exportCall("view-out")),
                    "CREATE TABLE log (x INTEGER)",
                    QStringLiteral("CREATE TRIGGER log_added AFTER INSERT ON log BEGIN SELECT %1; END")
                        .arg(exportCall("trigger-out")),
                    "CREATE TABLE dst (r BLOB)",
                    // d_cs as a LIKE pattern matches docs.
                    "CREATE VIRTUAL TABLE docs USING fts3(body)", "INSERT INTO docs VALUES ('hello')",
                    "CREATE TABLE d_cs (id INTEGER PRIMARY KEY, name TEXT)", "INSERT INTO d_cs VALUES (1, 'Ann')"});
        QFile ini(m_odbc.filePath(QStringLiteral("user-odbc.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[shop]\nDriver=SQLite3 test\nDatabase=" + m_database + "\n").toUtf8());
        ini.close();
        qputenv("ODBCINI", ini.fileName().toLocal8Bit());
    }

    void schemaCallsNothingUnsafe_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("DRIVER") << QStringLiteral("DRIVER={SQLite3 test};Database=%1").arg(m_database);
        QTest::newRow("data source") << QStringLiteral("DSN=shop");
    }
    void schemaCallsNothingUnsafe()
    {
        QFETCH(QString, source);
        TempConfigHome home;
        ScopedUiRecorders ui;
        QDir().mkpath(home.path() + QStringLiteral("/VandrelDbExplorer"));
        writeTestFile(home.path() + QStringLiteral("/VandrelDbExplorer/Shop.vdxc"),
                      "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionADO'\r\n"
                      "  Connection.ConnectionString = '" + source.toUtf8() + ";Persist Security Info=True'\r\n"
                      "  ActiveTab = 0\r\n  object TTableTab\r\n    Description = 'v'\r\n    History = <>\r\n"
                      "    Columns = <>\r\n    EditItems = <>\r\n    EditorHeight = 0\r\n    RowHeight = 0\r\n"
                      "    TableName = 'v'\r\n  end\r\nend\r\n");
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(openFromList(w, QStringLiteral("Shop")));

        // The view in the file's table tab, run.
        auto *table = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
        QVERIFY(table);
        QCOMPARE(table->TableName(), QStringLiteral("v"));
        w.ExecuteAction(acExecute);
        QVERIFY2(messagesOf(table).contains(QLatin1String("unsafe use of blob_export()")), qPrintable(messagesOf(table)));

        // The view as the source of an IMPORT, and a row for the trigger.
        TQueryTab *import = runInNewQueryTab(w, QStringLiteral("IMPORT SELECT r FROM v FROM CONNECTION Shop INTO dst FIELDS r"));
        QVERIFY(import);
        QVERIFY2(messagesOf(import).contains(QLatin1String("unsafe use of blob_export()")), qPrintable(messagesOf(import)));
        TQueryTab *insert = runInNewQueryTab(w, QStringLiteral("INSERT INTO log VALUES (1)"));
        QVERIFY(insert);
        QVERIFY2(messagesOf(insert).contains(QLatin1String("unsafe use of blob_export()")), qPrintable(messagesOf(insert)));
        QVERIFY(!QFile::exists(out("view-out")));
        QVERIFY(!QFile::exists(out("trigger-out")));
        QCOMPARE(sqliteRows(m_database, {"SELECT count(*) FROM log"}), QStringList{"0"});
        QCOMPARE(sqliteRows(m_database, {"SELECT count(*) FROM dst"}), QStringList{"0"});

        // What the user types is the user's own.
        TQueryTab *typed = runInNewQueryTab(w, QStringLiteral("SELECT ") + exportCall("typed-out"));
        QVERIFY(typed);
        QFile typedOut(out("typed-out"));
        QVERIFY2(typedOut.open(QIODevice::ReadOnly), qPrintable(messagesOf(typed)));
        QCOMPARE(typedOut.readAll(), QByteArray("owned"));
        typedOut.close();
        QVERIFY(typedOut.remove());
        w.ExecuteAction(acCloseConnection);
    }

    // The held-back tab of a file from elsewhere installs a tokenizer whose
    // code lies at 0x4141414141414141 and reads d_cs; the user runs it with
    // F9. Finding how the result's rows are told apart, and listing d_cs's
    // fields for the completion after "d_cs.", read d_cs alone: the driver's
    // catalogue would read every table d_cs matches as a pattern, and
    // connecting docs calls the tokenizer. The result is edited by its key.
    void ownLookUpsStayOffVirtualTables()
    {
        TempConfigHome home;
        ScopedUiRecorders ui;
        QDir().mkpath(home.path() + QStringLiteral("/VandrelDbExplorer"));
        writeTestFile(home.path() + QStringLiteral("/VandrelDbExplorer/Crafted.vdxc"),
                      "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionADO'\r\n"
                      "  Connection.ConnectionString = 'DRIVER={SQLite3 test};Database=" + m_database.toUtf8() +
                          ";Persist Security Info=True'\r\n"
                          "  ActiveTab = 0\r\n  object TQueryTab\r\n    Description = 'q'\r\n    History = <\r\n"
                          "      item\r\n        SQL.Strings = (\r\n"
                          "          'SELECT fts3_tokenizer(''simple'', x''4141414141414141'');'\r\n"
                          "          'SELECT * FROM d_cs')\r\n      end>\r\n    Columns = <>\r\n    EditItems = <>\r\n"
                          "    EditorHeight = 0\r\n    RowHeight = 0\r\n  end\r\nend\r\n");
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(openFromList(w, QStringLiteral("Crafted")));
        auto *held = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
        QVERIFY(held);
        QVERIFY2(!held->Dataset() || !held->Dataset()->Active(), "a held-back tab ran at open");
        held->QueryFrame()->eSQL->setFocus();
        QTest::keyClick(held->QueryFrame()->eSQL, Qt::Key_F9);
        QVERIFY2(held->Dataset() && held->Dataset()->Active(), qPrintable(messagesOf(held)));
        QCOMPARE(held->QueryFrame()->DBGridEh1->model()->rowCount(), 1);
        QString refused;
        try {
            held->Dataset()->CheckCanModify();
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        QCOMPARE(refused, QString());

        TQueryTab *typed = typeIntoNewQueryTab(w, QStringLiteral("SELECT d_cs."));
        QVERIFY(typed);
        QApplication::processEvents();
        QCOMPARE(typed->QueryFrame()->eSQL->CompletionList(), (QStringList{"id", "name"}));
        QCOMPARE(ui.messages.applicationErrors, QStringList());
        w.ExecuteAction(acCloseConnection);
    }
};

QTEST_MAIN(TestOdbcSqliteSchema)
#include "tst_odbcsqliteschema.moc"
