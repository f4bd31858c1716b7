// The query and table tabs over real SQLite files (and the PostgreSQL test
// server): runs of several statements with parameters, timing and messages,
// history, loading and saving tabs in connection files, the grid menu,
// editing rows, filters, and IMPORT between stored connections.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "../CellFits.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionXML2.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "grid/DBGridEh.h"
#include "sql/FParameters.h"
#include "FormatSettings.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "sql/SqlEditor.h"
#include "sql/SqlStatements.h"
#include "StringCoding.h"
#include "tabs/TabHistory.h"
#include "TestSupport.h"
#include "dataset/DataSet.h"
#include "dataset/SqlSupport.h"
#include "qvDfmUtils.h"

#include <sqlite3.h>

using namespace testsupport;

// An SQLite connection that answers as the read-only kinds do: no filter,
// no changes.
class TReadOnlySQLite : public TConnectionSQLite {
    Q_OBJECT
    Q_CLASSINFO("ConnectionName", "Read-only SQLite")
public:
    // Passes the parent on; everything else is inherited from TConnectionSQLite.
    Q_INVOKABLE explicit TReadOnlySQLite(QObject *parent = nullptr) : TConnectionSQLite(parent) {}
    // readOnly expects SetReadOnly(false) on a tab over this connection to throw and leave the
    // grid uneditable.
    bool ReadOnly() override { return true; }
    // tableWithoutFilter expects the filter box hidden and a stored filter left unapplied when
    // this returns false.
    bool SupportsFilter() override { return false; }
};

namespace {

// Runs body on the parameters dialog once it is up.
void onParametersDialog(std::function<void(TParametersForm &)> body)
{
    // A zero-delay timer runs only once an event loop turns. It is queued before Execute, so it
    // fires inside the loop of the modal dialog that Execute opens.
    QTimer::singleShot(0, [body] {
        auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
        // No TParametersForm is modal at that moment, for instance when the run asked for no
        // parameters, so the body is skipped.
        if (!form) return;
        body(*form);
    });
}

// Types the value into the dialog's first row, which is being edited when
// the dialog opens, and presses OK.
void answerParameter(const QString &value)
{
    onParametersDialog([value](TParametersForm &form) {
        // Edit1 is the editor already open on the first row, so setting its text answers that
        // row's parameter.
        form.Edit1->setText(value);
        form.btnOk->click();
    });
}

// Reads a database through its own QSQLITE connection, independent of the tab's. It returns rows
// joined by ';' and cells by '|'; a NULL becomes an empty cell. It stops the test program if
// opening or running fails.
QString sqlite(const QString &path, const QString &sql)
{
    const QString name = QStringLiteral("peek");
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open()) qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // Example: two rows with cells (1, Ann) and (2, NULL) give "1|Ann;2|".
        result = rows.join(QLatin1Char(';'));
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The messages of a run with the milliseconds taken out.
QStringList messages(TDatasetTab *tab)
{
    // Empty lines are dropped, so a blank line in the memo never shifts the expected indexes.
    QStringList lines = tab->DatasetFrame()->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression ms(QStringLiteral("^(Query|Open) time: \\d+ ms$"));
    for (QString &line : lines)
        if (ms.match(line).hasMatch()) line = line.section(QLatin1Char(':'), 0, 0) + QStringLiteral(": # ms");
    return lines;
}

// Both frames place their tab in a page of this tab widget, as the main
// window does.
void place(QTabWidget &pages, TVandrelDbExplorerTab *tab)
{
    // The page gets zero margins and holds only the tab's frame. The page's text comes from the
    // tab's calculated description.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tab->Frame());
    pages.addTab(page, tab->CalculatedDescription());
}

bool dataPageActive(TDatasetTab *tab)
{
    // True when the frame's page control shows the data page rather than the messages.
    return tab->DatasetFrame()->PageControl1->currentWidget() == tab->DatasetFrame()->tabData;
}

} // namespace

// One SQLite database with a people table, held by an open connection file,
// and a second database ("Source", stored as a connection file) to import
// from.
struct Fixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    QTemporaryDir dir;
    QString path;
    QString sourcePath;
    std::unique_ptr<TVandrelExplorerFile> file;
    // Declared last, so it is destroyed first: the pages and the frames in them go before file,
    // dir and home.
    QTabWidget pages;

    // The connection class can be TReadOnlySQLite. The static_cast below holds because that class
    // derives from TConnectionSQLite.
    explicit Fixture(const QString &connectionClass = QStringLiteral("TConnectionSQLite"))
    {
        path = dir.filePath("main.sqlite");
        sourcePath = dir.filePath("source.sqlite");
        // Bob has a NULL price; gridMenu's sum relies on it. The four notes are an XML
        // declaration, plain text, NULL and capitalized HTML, and editSelectedField needs those.
        sqlite(path, "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, price REAL, note TEXT)");
        sqlite(path, "INSERT INTO people VALUES (1, 'Ann', 1.5, '<?xml version=\"1.0\"?><a/>'), (2, 'Bob', NULL, "
                     "'plain'), (3, 'Cy', 2.25, NULL), (4, 'Dee', 4, '<HTML>x')");
        sqlite(sourcePath, "CREATE TABLE src (id INTEGER, name TEXT, price REAL)");
        // Source id 3 collides with people, while 5 and 6 are new. The import modes rely on this
        // split.
        sqlite(sourcePath, "INSERT INTO src VALUES (3, 'Cyrus', 9), (5, 'Eve', 5), (6, 'Smith', 6)");
        file = std::make_unique<TVandrelExplorerFile>();
        file->SetFileName("Main");
        file->SetConnectionType(connectionClass);
        auto *c = static_cast<TConnectionSQLite *>(file->Connection());
        c->SetDatabase(path);
        // Opened here so tabs can run without opening the connection themselves.
        c->Open();
        pages.resize(800, 600);
    }

    // Stores a connection file for an SQLite database.
    void storeSQLite(const QString &name, const QString &database)
    {
        // The file is written under name at ConnectionFilePath, where an IMPORT's FROM CONNECTION
        // clause finds it by that name.
        ForceDataFolder();
        TVandrelExplorerFile stored;
        stored.SetConnectionType("TConnectionSQLite");
        static_cast<TConnectionSQLite *>(stored.Connection())->SetDatabase(database);
        WriteConnectionFile(&stored, ConnectionFilePath(name));
    }

    // The description doubles as the page text through place.
    template <class Tab>
    Tab *newTab(const QString &description = QStringLiteral("Tab"))
    {
        auto *tab = new Tab(file.get());
        tab->SetDescription(description);
        place(pages, tab);
        return tab;
    }

    TQueryTab *query(const QString &sql)
    {
        auto *tab = newTab<TQueryTab>();
        tab->SetSQL(sql);
        return tab;
    }

    TTableTab *table(const QString &name = QStringLiteral("people"))
    {
        // A table tab's description defaults to the table name; copyTabs expects "Copy of people"
        // from it.
        auto *tab = newTab<TTableTab>(name);
        tab->SetTableName(name);
        return tab;
    }

    QString db(const QString &sql) const { return sqlite(path, sql); }
};

// A connection file open on a scratch database of a test server.
struct ServerFixture {
    Server server;
    ServerSettings scratch;
    std::unique_ptr<TVandrelExplorerFile> file;
    QTabWidget pages;

    ServerFixture(Server kind, const ServerSettings &) : server(kind)
    {
        // Each fixture gets its own scratch database. Servers other than PostgreSQL use
        // TConnectionMySQL.
        scratch = createScratchDatabase(kind, QStringLiteral("tabs"));
        file = std::make_unique<TVandrelExplorerFile>();
        file->SetFileName(QStringLiteral("Server"));
        file->SetConnectionType(kind == Server::PostgreSQL ? QStringLiteral("TConnectionPostgre")
                                                           : QStringLiteral("TConnectionMySQL"));
        auto *c = static_cast<TConnectionUniServer *>(file->Connection());
        c->SetServer(scratch.host);
        c->SetPort(scratch.port);
        c->SetDatabase(scratch.database);
        c->SetUserName(scratch.user);
        // The password is stored encoded, and SetSavePassword keeps it with the connection.
        c->SetPassword(EncodeString(scratch.password));
        c->SetSavePassword(true);
        c->Open();
        pages.resize(800, 600);
    }
    ~ServerFixture()
    {
        // Resetting file first closes the connection before the drop. PostgreSQL refuses to drop a
        // database that still has sessions.
        file.reset();
        dropScratchDatabase(server, scratch);
    }
    TConnection *connection() { return file->Connection(); }
    void exec(const QString &sql) { connection()->ExecuteQuery(sql, nullptr); }
    TQueryTab *query(const QString &sql)
    {
        auto *tab = new TQueryTab(file.get());
        tab->SetDescription(QStringLiteral("Tab"));
        place(pages, tab);
        tab->SetSQL(sql);
        return tab;
    }
};

class tst_DataTabs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before every test function so number texts such as "7.75" do not depend on the
    // machine's locale.
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }

    // query runs
    void historyItems_data();
    void historyItems();
    void runs_data();
    void runs();
    void rowStatementsOnServers_data();
    void rowStatementsOnServers();
    void queryTimeCoversReadingRows();
    void replacedDatasetsAreFreed();
    void selectionRunsButHistoryTakesAll();
    void emptyEditor();
    void history();
    void parameters();
    void cancelledParameters();
    // loading, saving, copying
    void canExecuteOnLoad_data();
    void canExecuteOnLoad();
    void storedTabsComeBack();
    void copyTabs();
    void sqlFiles();
    // the grid of a data tab
    void buttonEnabled();
    void editSelectedField_data();
    void editSelectedField();
    void gridMenu();
    void readOnly();
    void numbersShownWhole();
    void editQueryResults_data();
    void editQueryResults();
    void editQueryResultsOnServers_data();
    void editQueryResultsOnServers();
    // table tab
    void tableOpen();
    void tableFilter();
    void tableEditRow();
    void tableWithoutFilter();
    void xmlTableFilter();
    // IMPORT
    void importModes_data();
    void importModes();
    void importRecordErrors();
    void importCountsFailures();
    void importErrors_data();
    void importErrors();
    void importFromPostgreSQL();
};

void tst_DataTabs::initTestCase()
{
    RegisterConnection<TConnectionSQLite>();
    RegisterConnection<TConnectionPostgre>();
    RegisterConnection<TConnectionMySQL>();
    RegisterConnection<TReadOnlySQLite>();
    RegisterConnection<TConnectionXML>();
    RegisterClass<TQueryTab>();
    RegisterClass<TNewQueryTab>();
    RegisterClass<TTableTab>();
}

// --- query runs --------------------------------------------------------------

void tst_DataTabs::historyItems_data()
{
    // Rows show AddToHistory's rules. Texts match ignoring letter case, line-break kind and
    // surrounding blanks, but not inner blanks. The first match moves to the end holding the text
    // as it ran; otherwise the text is appended.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("ran");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("new text is appended") << QStringList{"a"} << "b" << QStringList{"a", "b"};
    QTest::newRow("first history item") << QStringList{} << "x" << QStringList{"x"};
    QTest::newRow("match moves to the end with the text as it ran")
        << QStringList{"SELECT 1", "SELECT 2"} << "  select 1 " << QStringList{"SELECT 2", "  select 1 "};
    QTest::newRow("line breaks do not count")
        << QStringList{"SELECT *\r\nFROM t", "x"} << "select *\nfrom T" << QStringList{"x", "select *\nfrom T"};
    // "a" matches both "a" and "A", yet only the first, "a", moves; "A" stays.
    QTest::newRow("only the first match moves")
        << QStringList{"a", "A", "b"} << "a" << QStringList{"A", "b", "a"};
    QTest::newRow("inner blanks count") << QStringList{"select  1"} << "select 1" << QStringList{"select  1", "select 1"};
}

void tst_DataTabs::historyItems()
{
    QFETCH(QStringList, before);
    QFETCH(QString, ran);
    QFETCH(QStringList, after);
    TTabHistory history;
    // Items are seeded directly through Add so the history starts in a known state.
    for (const QString &text : before) history.Add()->SQL()->SetText(text);
    // The return value is the index of the added or moved item, which is always the last: size -
    // 1.
    QCOMPARE(AddToHistory(history, ran), int(after.size()) - 1);
    QStringList got;
    for (int i = 0; i < history.Count(); ++i) got << HistoryItemText(history, i);
    // HistoryItemText gives the lines joined by LF, so the expected texts are put in the same
    // form.
    for (QString &a : after) a = TextLines(a).join('\n');
    QCOMPARE(got, after);
}

void tst_DataTabs::runs_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected"); // message lines; "Error: *" matches any error
    QTest::addColumn<QString>("rows");         // the row label
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<bool>("dataPage");
    QTest::addColumn<QString>("table"); // the people table afterwards

    // Expected id|name rows in the form the sqlite helper returns them.
    const QString people = "1|Ann;2|Bob;3|Cy;4|Dee";
    QTest::newRow("two selects: the grid shows the second")
        << "SELECT * FROM people;\nSELECT name FROM people WHERE id < 3;"
        << QStringList{"Query time: # ms", "Query time: # ms"} << "2 rows" << 2 << true << people;
    // The GO after "SELECT * FROM people;" makes an empty statement that fails. The grid keeps the
    // first select's 4 rows while the messages page shows the error.
    QTest::newRow("select then GO: the empty statement fails")
        << "SELECT * FROM people;\nGO" << QStringList{"Query time: # ms", "Error: *"} << "4 rows" << 4 << false
        << people;
    QTest::newRow("go in lower case between selects")
        << "select id from people\ngo\nselect name from people" << QStringList{"Query time: # ms", "Query time: # ms"}
        << "4 rows" << 4 << true << people;
    // A command shows its count, then the time. With no rows the label reads just "rows".
    QTest::newRow("command with a count")
        << "UPDATE people SET name = name || '!' WHERE id <= 2"
        << QStringList{"2 rows affected by last query", "Query time: # ms"} << "rows" << 0 << false
        << "1|Ann!;2|Bob!;3|Cy;4|Dee";
    // SQLite has no SELECT INTO. Run as a command, the statement fails and nothing is shown.
    QTest::newRow("select into runs as a command")
        << "select id into other from people" << QStringList{"Error: *"} << "rows" << 0 << false << people;
    // Each statement adds its own line, and an error does not stop the next ones. The DELETE takes
    // Dee, and the last SELECT fills the grid with one row.
    QTest::newRow("a failing statement does not stop the run")
        << "SELECT * FROM nosuch;\nDELETE FROM people WHERE id = 4;\nSELECT 1 AS one"
        << QStringList{"Error: *", "1 rows affected by last query", "Query time: # ms", "Query time: # ms"} << "1 rows"
        << 1 << true << "1|Ann;2|Bob;3|Cy";
    // Nothing to run gives one message line, and the history stays empty as checked in runs.
    QTest::newRow("comment lines only") << "-- nothing to run" << QStringList{"No statement to run."} << "rows" << 0
                                        << false << people;
    QTest::newRow("with select shows its rows")
        << "WITH cheap AS (SELECT * FROM people WHERE price < 3)\nSELECT name FROM cheap" << QStringList{"Query time: # ms"}
        << "2 rows" << 2 << true << people;
    QTest::newRow("with delete stays a command")
        << "WITH gone AS (SELECT 4 AS id) DELETE FROM people WHERE id IN (SELECT id FROM gone)"
        << QStringList{"1 rows affected by last query", "Query time: # ms"} << "rows" << 0 << false
        << "1|Ann;2|Bob;3|Cy";
    QTest::newRow("values") << "VALUES (1, 'a'), (2, 'b'), (3, 'c')" << QStringList{"Query time: # ms"} << "3 rows"
                            << 3 << true << people;
    QTest::newRow("pragma") << "PRAGMA table_info(people)" << QStringList{"Query time: # ms"} << "4 rows" << 4 << true
                            << people;
    QTest::newRow("explain query plan")
        << "EXPLAIN QUERY PLAN SELECT * FROM people WHERE id = 2" << QStringList{"Query time: # ms"} << "1 rows" << 1
        << true << people;
    // abs() of the smallest integer overflows when the second row is read:
    // the error shows, and the row read before it stays in the grid.
    QTest::newRow("a select that fails after its first row")
        << "SELECT id, CASE WHEN id = 2 THEN abs(-9223372036854775807 - 1) ELSE id END AS v FROM people ORDER BY id"
        << QStringList{"Error: *"} << "rows" << 1 << false << people;
    // An alias named printout keeps the statement a select that shows its row.
    QTest::newRow("a column named printout is selected")
        << "SELECT name AS printout FROM people WHERE id = 1" << QStringList{"Query time: # ms"} << "1 rows" << 1
        << true << people;
}

void tst_DataTabs::runs()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    QFETCH(QString, rows);
    QFETCH(int, gridRows);
    QFETCH(bool, dataPage);
    QFETCH(QString, table);

    Fixture fx;
    TQueryTab *tab = fx.query(sql);
    tab->Execute(false);
    const QStringList got = messages(tab);
    // Sizes are compared first so the loop below never reads past either list.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        if (expected.at(i) == QLatin1String("Error: *"))
            QVERIFY2(got.at(i).startsWith(QLatin1String("Error:")), qPrintable(got.at(i)));
        else
            QCOMPARE(got.at(i), expected.at(i));
    }
    QCOMPARE(tab->QueryFrame()->lblRows->text(), rows);
    QCOMPARE(tab->QueryFrame()->DBGridEh1->model()->rowCount(), gridRows);
    QCOMPARE(dataPageActive(tab), dataPage);
    QCOMPARE(fx.db("SELECT id, name FROM people ORDER BY id"), table);
    // When the last line is a time, the time label shows a query time too.
    if (!expected.isEmpty() && expected.last().startsWith(QLatin1String("Query time")))
        QCOMPARE(tab->QueryFrame()->lblTime->text().section(':', 0, 0), QStringLiteral("Query time"));
    // A run that found nothing to run records nothing.
    QCOMPARE(tab->History()->Count(), expected == QStringList{"No statement to run."} ? 0 : 1);
    // Every busy cursor set during the run has been restored.
    QCOMPARE(fx.ui.cursor.depth, 0);
}

// The statements that return rows show them on the servers too; a WITH
// that changes rows stays a command.
void tst_DataTabs::rowStatementsOnServers_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows"); // -1: some rows, count not fixed; 0: a command

    // The QTest column is int, so the server kinds are stored as ints and cast back with
    // Server(server).
    const int pg = int(Server::PostgreSQL);
    const int maria = int(Server::MariaDB);
    for (int server : {pg, maria}) {
        const char *name = server == pg ? "PostgreSQL" : "MariaDB";
        // The same three rows are added once per server, with the server's name in the row name.
        QTest::newRow(qPrintable(QStringLiteral("%1: with select").arg(name)))
            << server << "WITH big AS (SELECT * FROM t WHERE n > 1) SELECT n FROM big" << 2;
        QTest::newRow(qPrintable(QStringLiteral("%1: explain").arg(name))) << server << "EXPLAIN SELECT * FROM t" << -1;
        QTest::newRow(qPrintable(QStringLiteral("%1: values").arg(name))) << server << "VALUES (1), (2)" << 2;
    }
    // MariaDB takes a WITH only before a SELECT.
    QTest::newRow("PostgreSQL: with update")
        << pg << "WITH one AS (SELECT 1 AS n) UPDATE t SET n = n + 10 WHERE n IN (SELECT n FROM one)" << 0;
    QTest::newRow("PostgreSQL: show") << pg << "SHOW server_version" << 1;
    QTest::newRow("MariaDB: show") << maria << "SHOW TABLES" << 1;
    QTest::newRow("MariaDB: describe") << maria << "DESCRIBE t" << 1;
    QTest::newRow("MariaDB: desc") << maria << "desc t" << 1;
}

void tst_DataTabs::rowStatementsOnServers()
{
    QFETCH(int, server);
    QFETCH(QString, sql);
    QFETCH(int, rows);
    VDX_REQUIRE_SERVER(settings, Server(server));
    ServerFixture fx(Server(server), settings);
    fx.exec("CREATE TABLE t (n INTEGER)");
    fx.exec("INSERT INTO t VALUES (1), (2), (3)");
    TQueryTab *tab = fx.query(sql);
    tab->Execute(false);
    const QStringList lines = messages(tab);
    // A command shows the count and the time, and leaves the tab with no dataset.
    if (rows == 0) {
        QCOMPARE(lines, (QStringList{"1 rows affected by last query", "Query time: # ms"}));
        QVERIFY(!tab->Dataset());
        return;
    }
    QCOMPARE(lines, QStringList{"Query time: # ms"});
    QVERIFY(dataPageActive(tab));
    const int shown = tab->QueryFrame()->DBGridEh1->model()->rowCount();
    // EXPLAIN output differs between servers, so only a non-empty grid is required.
    if (rows > 0) QCOMPARE(shown, rows);
    else QVERIFY(shown > 0);
    // The row label counts the same rows the grid holds.
    QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("%1 rows").arg(shown));
}

namespace {
// pause(value, ms): waits ms milliseconds and answers value.
void pauseFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // Sleeps for the second argument in milliseconds, then returns the first argument unchanged.
    QThread::msleep(sqlite3_value_int(arguments[1]));
    sqlite3_result_value(context, arguments[0]);
}
} // namespace

// "Query time" includes reading all the rows the row label counts: here the
// last row of many takes 300 ms to make.
void tst_DataTabs::queryTimeCoversReadingRows()
{
    Fixture fx;
    fx.db("CREATE TABLE nums (n INTEGER)");
    fx.db("INSERT INTO nums WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 20000) "
          "SELECT n FROM c");
    auto *c = static_cast<TConnectionSQLite *>(fx.file->Connection());
    // The handle of the very connection the tab runs on. SQLite functions are registered per
    // connection, so a handle from another connection would leave pause unknown to the tab's
    // query.
    sqlite3 *handle = sqliteHandle(QSqlDatabase::database(c->ConnectionId(), false));
    QVERIFY(handle);
    QCOMPARE(sqlite3_create_function(handle, "pause", 2, SQLITE_UTF8, nullptr, pauseFunction, nullptr, nullptr),
             SQLITE_OK);
    // Only the 20000th row calls pause. The 300 ms therefore fall while the last row is read, and
    // a time of at least 300 proves reading is timed.
    TQueryTab *tab = fx.query("SELECT CASE WHEN n = 20000 THEN pause(n, 300) ELSE n END AS n FROM nums");
    tab->Execute(false);
    QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("20000 rows"));
    const QString time = tab->QueryFrame()->lblTime->text();
    static const QRegularExpression pattern(QStringLiteral("^Query time: (\\d+) ms$"));
    const QRegularExpressionMatch m = pattern.match(time);
    QVERIFY2(m.hasMatch(), qPrintable(time));
    QVERIFY2(m.captured(1).toInt() >= 300, qPrintable(time));
    QCOMPARE(messages(tab), QStringList{"Query time: # ms"});
}

void tst_DataTabs::replacedDatasetsAreFreed()
{
    Fixture fx;
    TQueryTab *tab = fx.query("SELECT 1 AS a");
    tab->Execute(false);
    // QPointer turns null when the dataset is deleted. The next run must free it when it is
    // replaced.
    QPointer<TDataSet> first = tab->Dataset();
    QVERIFY(first && first->Active());
    tab->SetSQL("SELECT 1 AS a;\nSELECT 2 AS b;\nSELECT 3 AS c;");
    tab->Execute(false);
    QVERIFY(!first);
    // Of the three selects only the last result, with field c, stays shown.
    QCOMPARE(tab->Dataset()->Fields().Fields(0)->FieldName(), QStringLiteral("c"));
    // Exactly one dataset remains a child of the tab, so the two intermediate results were freed
    // as well.
    QCOMPARE(tab->findChildren<TDataSet *>().size(), 1);
}

void tst_DataTabs::selectionRunsButHistoryTakesAll()
{
    Fixture fx;
    const QString text = "UPDATE people SET price = 0;\nSELECT * FROM people WHERE id = 2;";
    TQueryTab *tab = fx.query(text);
    TSqlEditor *editor = tab->QueryFrame()->eSQL;
    editor->setSelection(1, 0, 1, editor->text(1).size());
    tab->Execute(false);
    QCOMPARE(messages(tab), QStringList{"Query time: # ms"});
    QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
    QCOMPARE(fx.db("SELECT COUNT(*) FROM people WHERE price = 0"), QStringLiteral("0"));
    // The history item holds the whole editor text, not just the selection.
    QCOMPARE(HistoryItemText(*tab->History(), 0), text);
}

void tst_DataTabs::emptyEditor()
{
    Fixture fx;
    TQueryTab *tab = fx.query("SELECT * FROM nosuch");
    tab->Execute(false);
    // A failed select gives one error line; it still enters the history, as the count of 2 below
    // shows.
    QCOMPARE(messages(tab).size(), 1);
    tab->SetSQL("SELECT 1");
    tab->Execute(false);
    QVERIFY(tab->Dataset());
    TDataSet *shown = tab->Dataset();
    // Nothing to run: said so, and the rows shown and the history stay.
    tab->SetSQL(QString());
    tab->Execute(false);
    QVERIFY(tab->Dataset() == shown);
    QCOMPARE(messages(tab), QStringList{"No statement to run."});
    QCOMPARE(tab->History()->Count(), 2);
}

void tst_DataTabs::history()
{
    Fixture fx;
    TQueryTab *tab = fx.query("SELECT 1 AS a");
    // Per the checks below, code 3 is enabled when there is an item to go back to and code 2 when
    // there is one to go forward to.
    QVERIFY(!tab->ButtonEnabled(2));
    QVERIFY(!tab->ButtonEnabled(3));
    tab->Execute(false);
    tab->SetSQL("SELECT 2 AS b");
    tab->Execute(false);
    // The same text again, in other letters and blanks: one item, moved to
    // the end, holding the text as it ran this time.
    tab->SetSQL("  select 1 as A\n");
    // Matches "SELECT 1 AS a" ignoring letter case and blanks around it. Per TextLines the
    // trailing LF leaves no line behind.
    tab->Execute(false);
    QCOMPARE(tab->History()->Count(), 2);
    QCOMPARE(HistoryItemText(*tab->History(), 0), QStringLiteral("SELECT 2 AS b"));
    QCOMPARE(HistoryItemText(*tab->History(), 1), QStringLiteral("  select 1 as A"));
    // HistoryPosition is the index of the item now current, here the last.
    QCOMPARE(tab->HistoryPosition, 1);
    QVERIFY(tab->ButtonEnabled(3));
    QVERIFY(!tab->ButtonEnabled(2));

    tab->HistoryBack();
    QCOMPARE(tab->SQLText(), QStringLiteral("SELECT 2 AS b"));
    QCOMPARE(tab->HistoryPosition, 0);
    // Going back from index 0 stays at 0.
    tab->HistoryBack(); // nothing before the first item
    QCOMPARE(tab->HistoryPosition, 0);
    QVERIFY(tab->ButtonEnabled(2));
    tab->HistoryForward();
    QCOMPARE(tab->SQLText(), QStringLiteral("  select 1 as A"));

    // Page Up in the editor asks the window to go back.
    struct Catcher : QObject {
        // WParam of every history event that reaches the window.
        QList<int> got;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == THistoryMessage::EventType) got << static_cast<THistoryMessage *>(e)->WParam;
            // Returning false lets the events go on to their target.
            return false;
        }
    } catcher;
    fx.pages.window()->installEventFilter(&catcher);
    QTest::keyClick(tab->QueryFrame()->eSQL, Qt::Key_PageUp);
    QTest::keyClick(tab->QueryFrame()->eSQL, Qt::Key_PageDown);
    QTest::keyClick(tab->QueryFrame()->eSQL, Qt::Key_Home);
    // Page Up sends 1, Page Down sends 2, and Home sends nothing.
    QCOMPARE(catcher.got, (QList<int>{1, 2}));

    tab->ClearHistory();
    QCOMPARE(tab->History()->Count(), 0);
    QVERIFY(!tab->ButtonEnabled(2));
    QVERIFY(!tab->ButtonEnabled(3));
}

void tst_DataTabs::parameters()
{
    Fixture fx;
    // Both statements use :id. One dialog answer serves them both, and one stored parameter
    // results.
    TQueryTab *tab = fx.query("SELECT * FROM people WHERE id = :id;\nSELECT name FROM people WHERE id > :id;");
    answerParameter("2");
    tab->Execute(false);
    QCOMPARE(messages(tab), (QStringList{"Query time: # ms", "Query time: # ms"}));
    QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));
    QCOMPARE(tab->StoredParams().Items().size(), 1);
    // The value is stored as a number: the typed "2" reads back as 2.0.
    QCOMPARE(tab->StoredParams().Items().first().ParamValue.toDouble(), 2.0);

    // The next run proposes the last value; leaving it gives the same rows.
    QString proposed;
    onParametersDialog([&proposed](TParametersForm &form) {
        // Reads the value the dialog proposes before confirming it unchanged.
        proposed = form.RowValue(0).toString();
        form.btnOk->click();
    });
    tab->Execute(false);
    QCOMPARE(proposed, QStringLiteral("2"));
    QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));

    // A command with a parameter.
    tab->SetSQL("UPDATE people SET name = :n WHERE id = 1");
    // Typed with quotes, the value reaches the column as the text Annie.
    answerParameter("'Annie'");
    tab->Execute(false);
    QCOMPARE(fx.db("SELECT name FROM people WHERE id = 1"), QStringLiteral("Annie"));
}

void tst_DataTabs::cancelledParameters()
{
    Fixture fx;
    TQueryTab *tab = fx.query("DELETE FROM people;\nSELECT * FROM people WHERE id = :id");
    // Cancel aborts the whole run. The DELETE before the parameterized SELECT does not run either,
    // so all 4 rows stay and the history stays empty.
    onParametersDialog([](TParametersForm &form) { form.btnCancel->click(); });
    tab->Execute(false);
    QCOMPARE(messages(tab), QStringList{"Error: Operation aborted"});
    QVERIFY(!dataPageActive(tab));
    QCOMPARE(fx.db("SELECT COUNT(*) FROM people"), QStringLiteral("4"));
    QCOMPARE(tab->History()->Count(), 0);
}

// --- loading, saving, copying --------------------------------------------------

void tst_DataTabs::canExecuteOnLoad_data()
{
    // A tab runs at load only when the file is opened with queries and every statement is a query
    // without parameters.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("withQueries");
    QTest::addColumn<bool>("runs");

    QTest::newRow("select") << "SELECT * FROM people" << true << true;
    QTest::newRow("file opened without queries") << "SELECT * FROM people" << false << false;
    QTest::newRow("parameter") << "SELECT * FROM people WHERE id = :id" << true << false;
    QTest::newRow("delete") << "DELETE FROM people" << true << false;
    QTest::newRow("drop after a select") << "SELECT 1;\nDROP TABLE people;" << true << false;
    QTest::newRow("import")
        << "IMPORT SELECT * FROM src FROM CONNECTION Source INTO people FIELDS id, name, price" << true << false;
    QTest::newRow("two selects") << "SELECT 1;\nSELECT 2;" << true << true;
    QTest::newRow("with select and a pragma") << "WITH x AS (SELECT 1) SELECT * FROM x;\nPRAGMA table_info(people);"
                                              << true << true;
    QTest::newRow("with delete") << "WITH x AS (SELECT 1 AS id) DELETE FROM people WHERE id IN (SELECT id FROM x)"
                                 << true << false;
    QTest::newRow("pragma setting") << "PRAGMA journal_mode = WAL" << true << false;
    // The run sends this line as one piece: it must count as a command.
    QTest::newRow("delete after a select on one line") << "SELECT COUNT(*) FROM people; DELETE FROM people" << true
                                                       << false;
    // A semicolon inside a literal does not split off a second statement.
    QTest::newRow("semicolon in a literal") << "SELECT * FROM people WHERE name <> ';'" << true << true;
    // Comment-only text is not run at load, even though OnlySelectStatements accepts it.
    QTest::newRow("nothing to run") << "-- later\n" << true << false;
}

void tst_DataTabs::canExecuteOnLoad()
{
    QFETCH(QString, sql);
    QFETCH(bool, withQueries);
    QFETCH(bool, runs);
    Fixture fx;
    fx.file->SetWithQueries(withQueries);
    TQueryTab *tab = fx.query(sql);
    QCOMPARE(tab->CanExecuteOnLoad(), runs);
}

// A connection file with a query tab and a table tab, written and read back:
// the tabs come back with their history, columns, editor kinds and sizes,
// and only a tab holding nothing but SELECTs runs at load.
void tst_DataTabs::storedTabsComeBack()
{
    Fixture fx;
    TQueryTab *select = fx.query("SELECT id, name FROM people");
    select->Execute(false);
    select->QueryFrame()->DBGridEh1->SetColumnWidth(1, 123);
    select->EditItems()->Add()->SetFieldName("name");
    // Save drops edit items whose field is not in the result, so only "name" stays.
    select->EditItems()->Add()->SetFieldName("gone"); // pruned: no such field
    select->QueryFrame()->DBGridEh1->SetRowHeight(27);
    select->QueryFrame()->SetTopHeight(150);
    TQueryTab *erase = fx.query("DELETE FROM people");
    // With SaveHistory on, the history item goes into the file together with the tab.
    erase->SetSaveHistory(true);
    erase->History()->Add()->SQL()->SetText("DELETE FROM people");
    TQueryTab *noHistory = fx.query("SELECT 1");
    noHistory->Execute(false);
    // With SaveHistory off, the reloaded tab comes back with empty SQL text.
    noHistory->SetSaveHistory(false);
    TTableTab *table = fx.table(); // never opened: no columns stored
    table->Columns()->Add()->SetFieldName("id");

    for (TVandrelDbExplorerTab *tab : std::initializer_list<TVandrelDbExplorerTab *>{select, erase, noHistory, table}) {
        // Save puts each tab's state into its stored properties before the file is streamed. The
        // tab is then listed under its description.
        tab->Save();
        fx.file->Tabs()->AddObject(tab->Description(), tab);
    }
    QCOMPARE(select->EditItems()->Count(), 1);
    QCOMPARE(select->EditorHeight(), 150);
    QCOMPARE(select->RowHeight(), 27);
    // The table tab was never opened, so the column added by hand is dropped on Save.
    QCOMPARE(table->Columns()->Count(), 0);
    TStringList lines;
    // Streams the file, with its connection and tabs, to the text form that connection files hold.
    ComponentToStrings(fx.file.get(), &lines);
    const QString text = lines.Text();
    QVERIFY(text.contains("EditorHeight = 150"));
    QVERIFY(text.contains("TableName = 'people'"));

    TVandrelExplorerFile loaded;
    loaded.SetFileName("Main");
    LoadComponentFromStrings(&loaded, &lines, false);
    // The connection is opened before Load so the select tab can run as it loads.
    loaded.Connection()->Open();
    const QList<TComponent *> tabs = loaded.Components();
    QList<TVandrelDbExplorerTab *> read;
    for (TComponent *c : tabs)
        if (auto *t = qobject_cast<TVandrelDbExplorerTab *>(c)) read << t;
    // Four tabs were written, so four tabs must be read back.
    QCOMPARE(read.size(), 4);
    QTabWidget pages;
    for (TVandrelDbExplorerTab *t : read) {
        place(pages, t);
        // Load runs the tabs that hold only SELECTs. The DELETE tab is left alone, and all 4 rows
        // remain.
        t->Load();
    }
    auto *select2 = qobject_cast<TQueryTab *>(read.at(0));
    QVERIFY(select2);
    QCOMPARE(select2->SQLText(), QStringLiteral("SELECT id, name FROM people"));
    QVERIFY(select2->Dataset() && select2->Dataset()->Active());
    QCOMPARE(select2->QueryFrame()->DBGridEh1->ColumnWidth(1), 123);
    QCOMPARE(select2->QueryFrame()->DBGridEh1->RowHeight(), 27);
    QCOMPARE(select2->QueryFrame()->TopHeight(), 150);
    // The lookup by "NAME" finds the item stored as "name"; its type is etNone.
    QCOMPARE(select2->EditItems()->ByName("NAME")->EditType(), etNone);

    auto *erase2 = qobject_cast<TQueryTab *>(read.at(1));
    QCOMPARE(erase2->SQLText(), QStringLiteral("DELETE FROM people"));
    QVERIFY(!erase2->Dataset());
    QCOMPARE(fx.db("SELECT COUNT(*) FROM people"), QStringLiteral("4"));

    auto *noHistory2 = qobject_cast<TQueryTab *>(read.at(2));
    QVERIFY(!noHistory2->SaveHistory());
    QCOMPARE(noHistory2->SQLText(), QString());

    auto *table2 = qobject_cast<TTableTab *>(read.at(3));
    QCOMPARE(table2->TableName(), QStringLiteral("people"));
    QVERIFY(table2->Dataset() && table2->Dataset()->Active());
    QCOMPARE(table2->TableFrame()->DBGridEh1->model()->rowCount(), 4);
    // After loading, the page of the last tab, the table tab, is the current one.
    QCOMPARE(pages.currentIndex(), 3);
}

void tst_DataTabs::copyTabs()
{
    Fixture fx;
    TQueryTab *select = fx.query("SELECT * FROM people WHERE id < 3");
    select->SetDescription("Some");
    // Copy puts the copy on a new page, makes it current and names it "Copy of" the description.
    // It runs the copy because it holds only a SELECT, so the copy shows 2 rows.
    select->Copy();
    QCOMPARE(fx.pages.count(), 2);
    QCOMPARE(fx.pages.tabText(1), QStringLiteral("Copy of Some"));
    QCOMPARE(fx.pages.currentIndex(), 1);
    auto *copy = qobject_cast<TQueryTab *>(fx.file->Components().last());
    QVERIFY(copy && copy != select);
    QCOMPARE(copy->SQLText(), select->SQLText());
    QCOMPARE(copy->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));

    // A copy never repeats a command.
    TQueryTab *erase = fx.query("DELETE FROM people WHERE id = 1");
    // The copy of a DELETE gets its page but is not run, so all 4 rows stay.
    erase->Copy();
    QCOMPARE(fx.pages.count(), 4);
    QCOMPARE(fx.db("SELECT COUNT(*) FROM people"), QStringLiteral("4"));

    // The main window may place copies itself.
    QList<TVandrelDbExplorerTab *> placed;
    // With a handler set, Copy hands the new tab to it instead of placing it. Resetting it to
    // nullptr keeps later tests on the default placing.
    SetPlaceTabHandler([&](TVandrelDbExplorerTab *tab) {
        placed << tab;
        place(fx.pages, tab);
    });
    TTableTab *table = fx.table();
    table->Copy();
    SetPlaceTabHandler(nullptr);
    QCOMPARE(placed.size(), 1);
    auto *tableCopy = qobject_cast<TTableTab *>(placed.first());
    QCOMPARE(tableCopy->TableName(), QStringLiteral("people"));
    QCOMPARE(tableCopy->Description(), QStringLiteral("Copy of people"));
    QVERIFY(tableCopy->Dataset()->Active());
}

void tst_DataTabs::sqlFiles()
{
    Fixture fx;
    // Non-ASCII text in a literal and in a comment must survive SaveSQL and OpenSQL unchanged.
    const QString text = "SELECT 'Grüße' AS a\n-- ☃\nFROM people";
    TQueryTab *tab = fx.query(text);
    const QString name = fx.dir.filePath("q.sql");
    tab->SaveSQL(name);
    TQueryTab *other = fx.query(QString());
    other->OpenSQL(name);
    QCOMPARE(other->SQLText(), text);
    // A missing file throws EFileError and leaves the editor text as it was.
    QVERIFY_THROWS_EXCEPTION(EFileError, other->OpenSQL(fx.dir.filePath("missing.sql")));
    QCOMPARE(other->SQLText(), text);
}

// --- the grid of a data tab ------------------------------------------------------

void tst_DataTabs::buttonEnabled()
{
    Fixture fx;
    TQueryTab *tab = fx.query("SELECT 1");
    // A position past the end of an empty history still gives no back and no forward.
    tab->HistoryPosition = 5; // an empty history has no back and no forward
    // Before any run, of these codes only 6 is enabled.
    for (int code : {2, 3, 4, 5, 7, 8, 9, 0, 1, 10}) QVERIFY2(!tab->ButtonEnabled(code), qPrintable(QString::number(code)));
    QVERIFY(tab->ButtonEnabled(6));
    tab->Execute(false);
    // After a run with rows, 4, 5 and 9 become enabled.
    for (int code : {4, 5, 9}) QVERIFY(tab->ButtonEnabled(code));
    fx.file->Connection()->StartTransaction();
    // While a transaction is open, 6 is off and 7 and 8 are on.
    QVERIFY(!tab->ButtonEnabled(6));
    QVERIFY(tab->ButtonEnabled(7));
    QVERIFY(tab->ButtonEnabled(8));
    fx.file->Connection()->Rollback();
    tab->SetSQL("SELECT * FROM nosuch");
    tab->Execute(false);
    // A failed run leaves no result, and 4 goes off.
    QVERIFY(!tab->ButtonEnabled(4));
}

void tst_DataTabs::editSelectedField_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kind"); // -1: no editor, the cell is edited in the grid

    // Row 0's note starts with an XML declaration, so the XML editor opens for it.
    QTest::newRow("xml text") << 0 << "note" << int(etXml);
    QTest::newRow("plain text") << 1 << "note" << int(etMemo);
    // Capitalized HTML text gets the plain memo editor.
    QTest::newRow("HTML in capitals is plain") << 3 << "note" << int(etMemo);
    QTest::newRow("integer") << 0 << "id" << -1;
    // The blob x'00ff' is shown as a picture field.
    QTest::newRow("picture") << 0 << "pic" << int(etPicture);
}

void tst_DataTabs::editSelectedField()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(int, kind);
    Fixture fx;
    TQueryTab *tab = fx.query("SELECT id, note, x'00ff' AS pic FROM people");
    tab->Execute(false);
    TDBGridEh *grid = tab->QueryFrame()->DBGridEh1;
    QList<int> opened;
    // Stands in for the editor dialog and records which kind opened. Query results are not
    // editable here, so every editor opens read-only.
    SetEditFieldValueHandler([&](TField *, TEditType type, bool readOnly) {
        opened << int(type);
        QVERIFY(readOnly);
    });
    tab->Dataset()->MoveToRow(row);
    // The grid column is found from the field name, since the column order can differ from the
    // field order.
    grid->SetSelectedIndex(grid->GridModel()->ColumnOfField(field));
    const bool handled = tab->QueryFrame()->EditSelectedField();
    SetEditFieldValueHandler(nullptr);
    // EditSelectedField reports true only when an editor opened. The integer cell is edited in the
    // grid instead.
    QCOMPARE(handled, kind >= 0);
    QCOMPARE(opened, kind >= 0 ? QList<int>{kind} : QList<int>{});
    TEditItem *item = tab->EditItems()->ByName(field);
    // Opening an editor records an edit item of that kind for the field; the integer field gets
    // none.
    QCOMPARE(item ? int(item->EditType()) : -1, kind);
}

void tst_DataTabs::gridMenu()
{
    Fixture fx;
    TQueryTab *tab = fx.query("SELECT id, name, price FROM people");
    tab->Execute(false);
    TQueryFrame *frame = tab->QueryFrame();
    TDBGridEh *grid = frame->DBGridEh1;

    // Column 1 is name. Sum is off for text, and "In grid" is checked because there is no item
    // yet.
    grid->SetSelectedIndex(1);
    frame->popupGridPopup();
    QVERIFY(!frame->mnuSum->isEnabled());
    QVERIFY(frame->mnuInGrid->isChecked());
    // Choosing Rich records an item. Choosing "In grid" afterwards keeps that one item as etNone
    // rather than removing it.
    frame->mnuInGridClick(frame->mnuRich);
    QCOMPARE(tab->EditItems()->ByName("name")->EditType(), etRich);
    frame->mnuInGridClick(frame->mnuInGrid);
    QCOMPARE(tab->EditItems()->Count(), 1);
    QCOMPARE(tab->EditItems()->ByName("name")->EditType(), etNone);
    // An item kept as "In grid" opens nothing: the cell is edited in place.
    QVERIFY(!frame->EditSelectedField());

    grid->SetSelectedIndex(2);
    frame->popupGridPopup();
    QVERIFY(frame->mnuSum->isEnabled());
    QVERIFY(frame->mnuInGrid->isChecked()); // no item: the marks stay
    // Sum over price: 1.5 + NULL as 0 + 2.25 + 4 = 7.75, shown in an Info box.
    frame->mnuSumClick();
    QCOMPARE(fx.ui.messages.texts(), QStringList{"7.75"}); // a null counts as 0
    QCOMPARE(fx.ui.messages.boxes.first().caption, QStringLiteral("Info"));

    grid->SetSelectedIndex(1);
    frame->popupGridPopup();
    QVERIFY(frame->mnuInGrid->isChecked());
    // The XML mark stays with the name column after the selection moves away and back. The menu
    // marks follow the selected column's item.
    frame->mnuInGridClick(frame->mnuXml);
    grid->SetSelectedIndex(0);
    frame->popupGridPopup();
    grid->SetSelectedIndex(1);
    frame->popupGridPopup();
    QVERIFY(frame->mnuXml->isChecked());

    grid->SetSelectedIndex(2);
    // Freezing at column index 2 freezes 3 columns, 0 through 2. A second click unfreezes them,
    // and the menu text toggles each time.
    frame->mnuFreezeColumnsClick();
    QCOMPARE(grid->FrozenCols(), 3);
    QCOMPARE(frame->mnuFreezeColumns->text(), QStringLiteral("Unfreeze columns"));
    frame->mnuFreezeColumnsClick();
    QCOMPARE(grid->FrozenCols(), 0);
    QCOMPARE(frame->mnuFreezeColumns->text(), QStringLiteral("Freeze columns"));

    // Sum over no rows.
    tab->SetSQL("SELECT price FROM people WHERE id > 100");
    tab->Execute(false);
    grid->SetSelectedIndex(0);
    // A sum over no rows shows "0".
    frame->mnuSumClick();
    QCOMPARE(fx.ui.messages.texts().last(), QStringLiteral("0"));
}

void tst_DataTabs::readOnly()
{
    Fixture fx;
    TTableTab *tab = fx.table();
    // A new table tab is read-only with its editing label hidden; SetReadOnly shows and hides that
    // label.
    QVERIFY(tab->GetReadOnly());
    QVERIFY(tab->TableFrame()->lblEditing->isHidden());
    tab->SetReadOnly(false);
    QVERIFY(!tab->GetReadOnly());
    QVERIFY(!tab->TableFrame()->lblEditing->isHidden());
    tab->SetReadOnly(true);
    QVERIFY(tab->TableFrame()->lblEditing->isHidden());

    // A read-only connection: "Edit data" cannot make the grid editable.
    Fixture ro(QStringLiteral("TReadOnlySQLite"));
    TTableTab *t = ro.table();
    t->Execute(false);
    // On a read-only connection, SetReadOnly(false) throws, the tab stays read-only and no cell
    // becomes editable.
    QVERIFY_THROWS_EXCEPTION(Exception, t->SetReadOnly(false));
    QVERIFY(t->GetReadOnly());
    QVERIFY(t->TableFrame()->lblEditing->isHidden());
    QAbstractItemModel *model = t->TableFrame()->DBGridEh1->model();
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    // Without a frame the tab is read-only.
    TQueryTab bare;
    QVERIFY(bare.GetReadOnly());
}

// A number is never cut to "...": ids that grow to seven digits toward the
// end of the result fit at once, a wider number fits once it is scrolled
// into view, and a width set by hand stays.
void tst_DataTabs::numbersShownWhole()
{
    Fixture fx;
    fx.db("CREATE TABLE nums (id INTEGER PRIMARY KEY, amount INTEGER, price REAL)");
    // 300 rows. The id is i * 10000, so it reaches 3000000 in the last row. Row 150 holds a
    // twelve-digit amount and row 160 a wide price.
    fx.db("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
          "INSERT INTO nums SELECT i * 10000, CASE WHEN i = 150 THEN 123456789012 ELSE i END, "
          "CASE WHEN i = 160 THEN 98765432.25 ELSE i END FROM n");
    TQueryTab *tab = fx.query("SELECT * FROM nums");
    // Shown and exposed so column widths are measured against real geometry.
    fx.pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.pages));
    tab->Execute(false);
    TDBGridEh *grid = tab->QueryFrame()->DBGridEh1;
    QAbstractItemModel *model = grid->model();
    QCOMPARE(model->rowCount(), 300);
    QCOMPARE(model->index(299, 0).data().toString(), QStringLiteral("3000000"));
    // The last row's seven-digit id fits right after the run, even though the first rows hold
    // shorter numbers.
    QVERIFY(cellFits(grid, model->index(299, 0)));
    grid->setFocus();
    grid->setCurrentIndex(model->index(0, 1));
    // 160 Down presses bring rows 149 and 159 into view, and their columns must have widened to
    // fit.
    for (int i = 0; i < 160; ++i) QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(cellFits(grid, model->index(149, 1)));
    QVERIFY(cellFits(grid, model->index(159, 2)));
    // The user's width stays, also as wider numbers come into view.
    grid->SetColumnWidth(0, 20);
    grid->scrollToTop();
    grid->scrollToBottom();
    QCOMPARE(grid->ColumnWidth(0), 20);
}

// A query tab's result is edited as a table tab's rows are when it reads one
// table with its key or row address; otherwise "Edit data" says why not.
void tst_DataTabs::editQueryResults_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refusal"); // empty: editable
    QTest::addColumn<QString>("after");   // the people or nokey table after "Zed" went into row 0's name

    const QString people = "1|Ann;2|Bob;3|Cy;4|Dee";
    QTest::newRow("all columns") << "SELECT * FROM people" << "" << "1|Zed;2|Bob;3|Cy;4|Dee";
    // Sorted by id descending, grid row 0 is id 4, so Dee becomes Zed.
    QTest::newRow("some columns, filtered and sorted")
        << "select name, id from people where id > 1 order by id desc;" << "" << "1|Ann;2|Bob;3|Cy;4|Zed";
    QTest::newRow("alias and qualified columns") << "SELECT p.id, p.name AS name FROM main.people AS p" << ""
                                                 << "1|Zed;2|Bob;3|Cy;4|Dee";
    // Selecting id twice, once by name and once through the star, makes the result uneditable.
    QTest::newRow("a star with a key named twice")
        << "SELECT id, * FROM people" << "The result cannot be edited: column id is shown twice." << people;
    QTest::newRow("without the key")
        << "SELECT name FROM people" << "The result cannot be edited: it does not hold the key of table people (id)."
        << people;
    QTest::newRow("a computed column")
        << "SELECT id, upper(name) AS name FROM people"
        << "The result cannot be edited: column name is not a column of table people as it stands." << people;
    QTest::newRow("a renamed column")
        << "SELECT id, note AS name FROM people"
        << "The result cannot be edited: column name is not a column of table people as it stands." << people;
    QTest::newRow("a join") << "SELECT p.id, q.name FROM people p JOIN people q ON q.id = p.id"
                            << "The result cannot be edited: it does not come from one table alone." << people;
    QTest::newRow("two tables") << "SELECT people.id, people.name FROM people, nokey"
                                << "The result cannot be edited: it does not come from one table alone." << people;
    QTest::newRow("distinct") << "SELECT DISTINCT id, name FROM people"
                              << "The result cannot be edited: it does not come from one table alone." << people;
    QTest::newRow("union") << "SELECT id, name FROM people UNION SELECT 9, 'x'"
                           << "The result cannot be edited: it does not come from one table alone." << people;
    QTest::newRow("grouped") << "SELECT id, name FROM people GROUP BY id, name"
                             << "The result cannot be edited: it does not come from one table alone." << people;
    // A keyless table can be edited when its rowid is selected. The row with n 1 gets Zed.
    QTest::newRow("keyless table with its rowid") << "SELECT rowid, * FROM nokey" << "" << "Zed|1;b|2";
    QTest::newRow("keyless table without its rowid")
        << "SELECT * FROM nokey"
        << "The result cannot be edited: table nokey has no primary key; select its rowid with the rows to edit them."
        << "a|1;b|2";
}

void tst_DataTabs::editQueryResults()
{
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    QFETCH(QString, after);
    Fixture fx;
    fx.db("CREATE TABLE nokey (name TEXT, n INTEGER)");
    fx.db("INSERT INTO nokey VALUES ('a', 1), ('b', 2)");
    TQueryTab *tab = fx.query(sql);
    tab->Execute(false);
    QVERIFY(tab->Dataset() && tab->Dataset()->Active());
    TDBGridEh *grid = tab->QueryFrame()->DBGridEh1;
    // Picks which table to read back: the nokey table only when the statement reads nokey alone.
    const bool nokey = sql.contains("nokey") && !sql.contains("people");
    const QString table = nokey ? "SELECT name, n FROM nokey ORDER BY n" : "SELECT id, name FROM people ORDER BY id";
    if (!refusal.isEmpty()) {
        // For a refusal, SetReadOnly must throw with exactly that message. Reaching QFAIL means
        // editing was switched on.
        try {
            tab->SetReadOnly(false);
            QFAIL("editing was switched on");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), refusal);
        }
        QVERIFY(tab->GetReadOnly());
        QVERIFY(tab->QueryFrame()->lblEditing->isHidden());
        QVERIFY(!(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(fx.db(table), after);
        return;
    }
    tab->SetReadOnly(false);
    QVERIFY(!tab->QueryFrame()->lblEditing->isHidden());
    QAbstractItemModel *model = grid->model();
    // The name column is found through its field, because each statement orders the columns
    // differently.
    const int nameColumn = grid->GridModel()->ColumnOfField("name");
    QVERIFY(model->flags(model->index(0, nameColumn)) & Qt::ItemIsEditable);
    QVERIFY(model->setData(model->index(0, nameColumn), "Zed"));
    // Post writes the row, and the check reads it back through a separate connection.
    tab->Dataset()->Post();
    QCOMPARE(fx.db(table), after);
    // A row address shown with the rows is read only.
    if (TField *rowid = tab->Dataset()->FindField("rowid")) QVERIFY(rowid->ReadOnly());
    QCOMPARE(fx.ui.messages.applicationErrors, QStringList{});
}

void tst_DataTabs::editQueryResultsOnServers_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refusal"); // empty: editable
    QTest::addColumn<QString>("after");   // names ordered by n after "Zed" went into row 0

    const int pg = int(Server::PostgreSQL);
    const int maria = int(Server::MariaDB);
    // A quoted mixed-case table name must be found as written.
    QTest::newRow("PostgreSQL: key") << pg << "CREATE TABLE \"Things\" (n INTEGER PRIMARY KEY, name TEXT)"
                                     << "SELECT * FROM \"Things\" ORDER BY n" << "" << "Zed|b";
    // Unquoted upper-case names in the query resolve to the lower-case table.
    QTest::newRow("PostgreSQL: upper-case name of a lower-case table")
        << pg << "CREATE TABLE things (n INTEGER PRIMARY KEY, name TEXT)" << "SELECT NAME, N FROM Things ORDER BY n"
        << "" << "Zed|b";
    // ctid serves PostgreSQL as the row address that rowid serves SQLite.
    QTest::newRow("PostgreSQL: keyless with ctid")
        << pg << "CREATE TABLE things (n INTEGER, name TEXT)" << "SELECT ctid, * FROM things ORDER BY n" << ""
        << "Zed|b";
    QTest::newRow("PostgreSQL: keyless without ctid")
        << pg << "CREATE TABLE things (n INTEGER, name TEXT)" << "SELECT * FROM things"
        << "The result cannot be edited: table things has no primary key; select its ctid with the rows to edit them."
        << "a|b";
    QTest::newRow("MariaDB: key") << maria << "CREATE TABLE things (n INTEGER PRIMARY KEY, name TEXT)"
                                  << "SELECT * FROM things ORDER BY n" << "" << "Zed|b";
    // MariaDB accepts a keyless table when every column is shown. The refusal in the next row
    // shows that leaving one out is refused.
    QTest::newRow("MariaDB: keyless, every column shown")
        << maria << "CREATE TABLE things (n INTEGER, name TEXT)" << "SELECT name, n FROM things ORDER BY n" << ""
        << "Zed|b";
    QTest::newRow("MariaDB: keyless, a column left out")
        << maria << "CREATE TABLE things (n INTEGER, name TEXT)" << "SELECT name FROM things ORDER BY name"
        << "The result cannot be edited: table things has no primary key, and column n of it is not shown." << "a|b";
    QTest::newRow("MariaDB: key not shown")
        << maria << "CREATE TABLE things (n INTEGER PRIMARY KEY, name TEXT)" << "SELECT name FROM things ORDER BY n"
        << "The result cannot be edited: it does not hold the key of table things (n)." << "a|b";
}

void tst_DataTabs::editQueryResultsOnServers()
{
    QFETCH(int, server);
    QFETCH(QString, create);
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    QFETCH(QString, after);
    VDX_REQUIRE_SERVER(settings, Server(server));
    ServerFixture fx(Server(server), settings);
    fx.exec(create);
    // The third word of the CREATE statement is the table name, quotes included: "\"Things\"" or
    // things.
    const QString table = create.section(QLatin1Char(' '), 2, 2);
    fx.exec(QStringLiteral("INSERT INTO %1 (n, name) VALUES (1, 'a'), (2, 'b')").arg(table));
    TQueryTab *tab = fx.query(sql);
    tab->Execute(false);
    QVERIFY2(tab->Dataset() && tab->Dataset()->Active(), qPrintable(messages(tab).join('\n')));
    // Reads the names in n order through a separate query that unique_ptr frees after reading.
    auto names = [&] {
        TDataSet *ds = fx.connection()->OpenQuery(nullptr, QStringLiteral("SELECT name FROM %1 ORDER BY n").arg(table),
                                                  nullptr, false);
        std::unique_ptr<TDataSet> owned(ds);
        ds->Open();
        QStringList got;
        for (; !ds->Eof(); ds->Next()) got << ds->Fields().Fields(0)->AsString();
        return got.join(QLatin1Char('|'));
    };
    if (!refusal.isEmpty()) {
        // The first call proves a throw happens; the second captures the message. The tab stays
        // read-only after both.
        QVERIFY_THROWS_EXCEPTION(Exception, tab->SetReadOnly(false));
        try {
            tab->SetReadOnly(false);
        } catch (const Exception &e) {
            QCOMPARE(e.message(), refusal);
        }
        QVERIFY(tab->GetReadOnly());
        QCOMPARE(names(), after);
        return;
    }
    tab->SetReadOnly(false);
    TDBGridEh *grid = tab->QueryFrame()->DBGridEh1;
    QAbstractItemModel *model = grid->model();
    QVERIFY(model->setData(model->index(0, grid->GridModel()->ColumnOfField("name")), "Zed"));
    tab->Dataset()->Post();
    QCOMPARE(names(), after);
    // Changed again through the same row: the identity read back holds.
    QVERIFY(model->setData(model->index(0, grid->GridModel()->ColumnOfField("name")), "Zoe"));
    tab->Dataset()->Post();
    // Posting the second change through the same row must update that row, not fail or touch the
    // other.
    QCOMPARE(names(), QString(after).replace("Zed", "Zoe"));
}

// --- table tab ------------------------------------------------------------------

void tst_DataTabs::tableOpen()
{
    Fixture fx;
    TTableTab *tab = fx.table();
    tab->Execute(false);
    // A table tab reports "Open time" where a query tab reports "Query time".
    QCOMPARE(messages(tab), QStringList{"Open time: # ms"});
    QVERIFY(dataPageActive(tab));
    QCOMPARE(tab->TableFrame()->DBGridEh1->model()->rowCount(), 4);
    QCOMPARE(tab->History()->Count(), 0); // an empty filter is no history

    TTableTab *missing = fx.table("nosuch");
    missing->Execute(false);
    const QStringList lines = messages(missing);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("Error: "));
    QVERIFY(!dataPageActive(missing));
    // A table that fails to open leaves code 4 off.
    QVERIFY(!missing->ButtonEnabled(4));
}

void tst_DataTabs::tableFilter()
{
    Fixture fx;
    TTableTab *tab = fx.table();
    tab->Show();
    QLineEdit *filter = tab->TableFrame()->eFilter;
    QVERIFY(tab->TableFrame()->FilterVisible());
    filter->setText("id > 2");
    tab->Execute(false);
    QCOMPARE(tab->TableFrame()->DBGridEh1->model()->rowCount(), 2);
    filter->setText("name = 'Bob'");
    tab->Execute(false);
    QCOMPARE(tab->TableFrame()->DBGridEh1->model()->rowCount(), 1);
    // Matches "id > 2" ignoring letter case and surrounding blanks. The count stays at 2, and item
    // 1 now holds the text as typed.
    filter->setText("  ID > 2 ");
    tab->Execute(false);
    QCOMPARE(tab->History()->Count(), 2);
    QCOMPARE(HistoryItemText(*tab->History(), 1), QStringLiteral("  ID > 2 "));
    filter->clear();
    tab->Execute(false);
    QCOMPARE(tab->TableFrame()->DBGridEh1->model()->rowCount(), 4);
    // Applying the empty filter adds no item.
    QCOMPARE(tab->History()->Count(), 2);

    // Back and forward show the filters without opening the table again.
    TDataSet *shown = tab->Dataset();
    tab->HistoryBack();
    // Going back puts the previous filter in the box with the cursor at its end.
    QCOMPARE(filter->text(), QStringLiteral("name = 'Bob'"));
    QCOMPARE(filter->cursorPosition(), filter->text().size());
    tab->HistoryForward();
    // The box gets the item trimmed, even though the history holds "  ID > 2 ".
    QCOMPARE(filter->text(), QStringLiteral("ID > 2"));
    // Moving through the history did not open the table again, so the dataset is unchanged.
    QCOMPARE(tab->Dataset(), shown);

    // A filter the database refuses.
    filter->setText("nosuch = 1");
    tab->Execute(false);
    const QStringList lines = messages(tab);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("Error: "));
    // A refused filter gives one error line, turns code 4 off and adds no history item.
    QVERIFY(!tab->ButtonEnabled(4));
    QCOMPARE(tab->History()->Count(), 2);
}

void tst_DataTabs::tableEditRow()
{
    Fixture fx;
    TTableTab *tab = fx.table();
    tab->Execute(false);
    tab->SetReadOnly(false);
    TDBGridEh *grid = tab->TableFrame()->DBGridEh1;
    QAbstractItemModel *model = grid->model();
    // Row 1, column 1 is Bob's name. Moving the current index to another row posts the edit
    // without an explicit Post.
    QVERIFY(model->setData(model->index(1, 1), "Robert"));
    grid->setCurrentIndex(model->index(2, 1));
    QCOMPARE(fx.db("SELECT name FROM people WHERE id = 2"), QStringLiteral("Robert"));
    QCOMPARE(fx.ui.messages.applicationErrors, QStringList{});
}

void tst_DataTabs::tableWithoutFilter()
{
    Fixture fx(QStringLiteral("TReadOnlySQLite"));
    TTableTab *tab = fx.table();
    // The item is given before Load, which puts it in the filter box but neither applies nor
    // re-adds it.
    tab->History()->Add()->SQL()->SetText("id = 1");
    tab->Load();
    QCOMPARE(tab->TableFrame()->eFilter->text(), QStringLiteral("id = 1"));
    QVERIFY(!tab->TableFrame()->FilterVisible());
    // The stored filter is neither applied nor extended.
    QCOMPARE(tab->TableFrame()->DBGridEh1->model()->rowCount(), 4);
    QCOMPARE(tab->History()->Count(), 1);
}

// --- IMPORT -----------------------------------------------------------------------

void tst_DataTabs::importModes_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("people"); // id|name|price after the import

    // The 'Smith' literal keeps its case, so only id 6 is appended.
    QTest::newRow("append with a literal in the source")
        << "IMPORT SELECT id, name, price FROM src WHERE name = 'Smith' FROM CONNECTION Source INTO people FIELDS id, "
           "name, price"
        << "1 rows affected by last query" << "1|Ann|1.5;2|Bob|;3|Cy|2.25;4|Dee|4;6|Smith|6";
    // The connection name matches in any letter case. Skip mode leaves id 3 alone and adds 5 and
    // 6. Price is not in FIELDS, so it stays NULL.
    QTest::newRow("skip existing keys, connection name in other letters")
        << "import select id, name from src\nfrom connection SOURCE\ninto people\nfields id, name\nkey fields id\nmode skip"
        << "2 rows affected by last query" << "1|Ann|1.5;2|Bob|;3|Cy|2.25;4|Dee|4;5|Eve|;6|Smith|";
    // Only id 3 comes in. Its NULL name leaves Cy in place, while its price 9 replaces 2.25.
    QTest::newRow("overwrite keeps fields the source leaves null")
        << "IMPORT SELECT id, NULL, price FROM src WHERE id = 3 FROM CONNECTION Source INTO people FIELDS id, name, "
           "price KEY FIELDS id MODE OVERWRITE"
        << "1 rows affected by last query" << "1|Ann|1.5;2|Bob|;3|Cy|9;4|Dee|4";
    // Delete removes the people rows whose key the source holds. Of source ids 3, 5 and 6, only 3
    // is in people.
    QTest::newRow("delete")
        << "IMPORT SELECT id FROM src FROM CONNECTION Source INTO people FIELDS id KEY FIELDS id MODE Delete"
        << "1 rows affected by last query" << "1|Ann|1.5;2|Bob|;4|Dee|4";
}

void tst_DataTabs::importModes()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QFETCH(QString, people);
    Fixture fx;
    // Stored before the run so FROM CONNECTION Source can be found.
    fx.storeSQLite("Source", fx.sourcePath);
    TQueryTab *tab = fx.query(statement);
    tab->Execute(false);
    QStringList lines = messages(tab);
    QCOMPARE(lines, (QStringList{message, "Query time: # ms"}));
    QVERIFY(!dataPageActive(tab));
    QCOMPARE(fx.db("SELECT id, name, price FROM people ORDER BY id"), people);
    // The last status text goes back to " Ready" once the import ends.
    QVERIFY(!fx.ui.status.texts.isEmpty());
    QCOMPARE(fx.ui.status.texts.last(), (QPair<int, QString>(0, " Ready")));
    // No record-error handler is left set on the connection after the import.
    QVERIFY(!fx.file->Connection()->OnImportRecordError());
}

// A row the destination refuses is reported on its own line; the others are
// copied and every row is counted.
void tst_DataTabs::importRecordErrors()
{
    Fixture fx;
    fx.storeSQLite("Source", fx.sourcePath);
    // Row 5 gets a NULL name against NOT NULL, Skip passes over id 3, and row 6 is copied. That
    // gives 2 rows counted, 1 failed.
    TQueryTab *tab = fx.query("IMPORT SELECT id, CASE WHEN id = 5 THEN NULL ELSE name END FROM src "
                              "FROM CONNECTION Source INTO people FIELDS id, name KEY FIELDS id MODE SKIP");
    tab->Execute(false);
    const QStringList lines = messages(tab);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).contains("NOT NULL", Qt::CaseInsensitive), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("2 rows affected by last query, 1 of them failed"));
    QCOMPARE(fx.db("SELECT id, name FROM people WHERE id > 4"), QStringLiteral("6|Smith"));
}

// Appending the same rows twice: the second time every row hits the key.
// The count line says how many failed, the count itself keeps its meaning.
void tst_DataTabs::importCountsFailures()
{
    Fixture fx;
    fx.storeSQLite("Source", fx.sourcePath);
    // APPEND without KEY FIELDS: on the first run id 3 fails on the primary key; on the second run
    // all three fail. People ends with 6 rows.
    TQueryTab *tab = fx.query("IMPORT SELECT id, name FROM src FROM CONNECTION Source INTO people FIELDS id, name "
                              "MODE APPEND");
    tab->Execute(false);
    QStringList lines = messages(tab);
    QCOMPARE(lines.size(), 3); // id 3 is there already
    QCOMPARE(lines.at(1), QStringLiteral("3 rows affected by last query, 1 of them failed"));
    tab->Execute(false);
    lines = messages(tab);
    // Only the second run's lines remain: three error lines, the count, then the time.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(3), QStringLiteral("3 rows affected by last query, 3 of them failed"));
    QCOMPARE(fx.db("SELECT COUNT(*) FROM people"), QStringLiteral("6"));
}

void tst_DataTabs::importErrors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("error"); // the start of the message

    // An unknown connection name fails when its file is opened.
    QTest::newRow("no such connection")
        << "IMPORT SELECT 1 FROM CONNECTION Nobody INTO people FIELDS id" << "Error: Cannot open file";
    // A name that climbs out of the data folder is refused by its form, although a copy of the
    // file sits there.
    QTest::newRow("a name leading out of the data folder")
        << "IMPORT SELECT 1 FROM CONNECTION ../Source INTO people FIELDS id" << "Error: Invalid connection name";
    QTest::newRow("missing FIELDS") << "IMPORT SELECT 1 FROM CONNECTION Source INTO people"
                                    << "Error: Can't find FIELDS keyword.";
    QTest::newRow("source select fails") << "IMPORT SELECT * FROM nosuch FROM CONNECTION Source INTO people FIELDS id"
                                         << "Error: ";
    // The source statement must be a SELECT; the message comes from OpenQuery.
    QTest::newRow("source must be a select")
        << "IMPORT DELETE FROM src FROM CONNECTION Source INTO people FIELDS id"
        << "Error: Only SELECT can be used in OpenQuery";
}

void tst_DataTabs::importErrors()
{
    QFETCH(QString, statement);
    QFETCH(QString, error);
    Fixture fx;
    fx.storeSQLite("Source", fx.sourcePath);
    // A file that is there but outside the data folder must not be reached.
    QFile outside(QDir(DataFolder()).filePath("../Source.vdxc"));
    QVERIFY(QFile::copy(ConnectionFilePath("Source"), outside.fileName()));
    // A SELECT follows the import to show that the run goes on after it: one error line, then one
    // time.
    TQueryTab *tab = fx.query(statement + ";\nSELECT 1 AS after;");
    tab->Execute(false);
    const QStringList lines = messages(tab);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().startsWith(error), qPrintable(lines.first()));
    QCOMPARE(lines.last(), QStringLiteral("Query time: # ms"));
    // The source table still has its 3 rows, so the DELETE in the last row never ran.
    QCOMPARE(sqlite(fx.sourcePath, "SELECT COUNT(*) FROM src"), QStringLiteral("3"));
    QCOMPARE(fx.ui.status.texts.last(), (QPair<int, QString>(0, " Ready")));
    outside.remove();
}

void tst_DataTabs::importFromPostgreSQL()
{
    VDX_REQUIRE_SERVER(pg, Server::PostgreSQL);
    Fixture fx;
    // The scratch database holds the source table for this import.
    const ServerSettings scratch = createScratchDatabase(Server::PostgreSQL, "datatabs");
    {
        TConnectionPostgre source;
        source.SetServer(scratch.host);
        source.SetPort(scratch.port);
        source.SetDatabase(scratch.database);
        source.SetUserName(scratch.user);
        source.SetPassword(EncodeString(scratch.password));
        source.SetSavePassword(true);
        source.Open();
        source.ExecuteQuery("CREATE TABLE \"Orders\" (id INTEGER PRIMARY KEY, who TEXT, amount NUMERIC(10,2))", nullptr);
        source.ExecuteQuery("INSERT INTO \"Orders\" VALUES (10, 'Smith', 1.25), (11, 'smith', 2), (12, 'Jones', 3)",
                            nullptr);
        source.Close();
        ForceDataFolder();
        TVandrelExplorerFile stored;
        stored.SetConnectionType("TConnectionPostgre");
        // Assign copies the source connection's settings into the stored file. The stored name
        // contains a blank, and the IMPORT uses it as written.
        stored.Connection()->Assign(&source);
        WriteConnectionFile(&stored, ConnectionFilePath("Pg Orders"));
    }
    // Case-sensitive names and literals reach PostgreSQL as written; the
    // parameter serves the source SELECT.
    TQueryTab *tab = fx.query("IMPORT SELECT id, who, amount FROM \"Orders\" WHERE who = 'Smith' OR id = :id\n"
                              "FROM CONNECTION Pg Orders INTO people FIELDS id, name, price;\n"
                              "SELECT * FROM people WHERE id >= 10;");
    // The answer fills the :id of the source SELECT. 'Smith' matches id 10 only, and id 12 adds
    // Jones, so 2 rows come in.
    answerParameter("12");
    tab->Execute(false);
    QCOMPARE(messages(tab), (QStringList{"2 rows affected by last query", "Query time: # ms", "Query time: # ms"}));
    // NUMERIC amounts 1.25 and 3 land in the REAL price column.
    QCOMPARE(fx.db("SELECT id, name, price FROM people WHERE id >= 10 ORDER BY id"),
             QStringLiteral("10|Smith|1.25;12|Jones|3"));
    QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));
    dropScratchDatabase(Server::PostgreSQL, scratch);
}

// The filter of a table tab on an XML table keeps the rows that meet it,
// and only a filter that was applied goes into the history.
void tst_DataTabs::xmlTableFilter()
{
    // Built without Fixture because the connection is XML, not SQLite.
    TempConfigHome home;
    ScopedUiRecorders ui;
    QTemporaryDir dir;
    {
        QFile xml(dir.filePath("orders.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<Orders><Order id=\"1\"><Name>Ann</Name></Order><Order id=\"2\"><Name>Bob</Name></Order>"
                  "<Order id=\"3\"><Name>Cy</Name></Order></Orders>");
    }
    TVandrelExplorerFile file;
    file.SetFileName("Xml");
    file.SetConnectionType("TConnectionXML");
    auto *c = static_cast<TConnectionXML *>(file.Connection());
    c->SetDatabase(dir.path());
    // Each Order node under Orders is a record, and its id attribute is read as a field.
    TXmlTable *t = c->Tables()->Add();
    t->SetFileName("orders.xml");
    t->SetTableName("orders");
    t->SetRoot("/Orders");
    t->SetRecordNode("/Orders/Order");
    t->SetAttributesAsFields(true);
    for (const auto &[name, type] : {std::pair{"id", xdtInteger}, std::pair{"Name", xdtString}}) {
        TXmlField *f = t->Fields()->Add();
        f->SetFieldName(name);
        f->SetDataType(type);
        f->SetSize(10);
    }
    c->Open();
    QTabWidget pages;
    auto *tab = new TTableTab(&file);
    tab->SetDescription("orders");
    tab->SetTableName("orders");
    place(pages, tab);
    tab->Show();
    QVERIFY(tab->TableFrame()->FilterVisible());
    QLineEdit *filter = tab->TableFrame()->eFilter;
    QAbstractItemModel *rows = tab->TableFrame()->DBGridEh1->model();

    filter->setText("id > 1");
    tab->Execute(false);
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(tab->Dataset()->FieldByName("Name")->AsString(), QStringLiteral("Bob"));
    // The id field's type under a filter, to compare with the unfiltered table at the end.
    const TFieldType filteredType = tab->Dataset()->FieldByName("id")->DataType();
    // Cy, together with the row where id is 1, gives 2 rows.
    filter->setText("Name = 'Cy' OR id = 1");
    tab->Execute(false);
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(tab->History()->Count(), 2);

    // Filters the table refuses: the message, and no history item.
    for (const QString &refused : {QStringLiteral("nosuch = 1"), QStringLiteral("1=1) OR (1=1"),
                                   QStringLiteral("id > 0; DROP TABLE orders")}) {
        filter->setText(refused);
        tab->Execute(false);
        const QStringList lines = messages(tab);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Error: "), qPrintable(lines.first()));
        QCOMPARE(tab->History()->Count(), 2);
    }
    filter->clear();
    tab->Execute(false);
    QCOMPARE(rows->rowCount(), 3);
    QCOMPARE(tab->History()->Count(), 2);
    // The filtered rows come with the table's own column types.
    QCOMPARE(tab->Dataset()->FieldByName("id")->DataType(), filteredType);
}

QTEST_MAIN(tst_DataTabs)
#include "tst_datatabs.moc"
