// The workspace controller without the main window: the connection list,
// opening a connection into its tree and tabs, saving with numbered backups,
// creating, editing, deleting and closing connections, the new-tab recipes and
// the tab handling, on real SQLite files in a private data folder.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "ConnectionFileTrust.h"
#include "ConnectionUniSQLite.h"
#include "StringCoding.h"
#include "UniServerConnection.h"
#include "tabs/FrameConnection.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "tabs/FrameTables.h"
#include "IniFile.h"
#include "main/MainController.h"
#include "main/MainStatus.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"

using namespace testsupport;

namespace {

// The pages of a connection as a plain list; -1 is "no active page".
class MemoryTabs : public TabHost {
public:
    // One page as the controller sees it. A QPointer reads as null once the tab object is
    // destroyed, so after the controller deletes a tab its page yields null from TabAt instead of
    // a dangling pointer.
    struct Page {
        QPointer<TVandrelDbExplorerTab> tab;
        QString caption;
        // The image index the controller passed to AddPage, kept raw so tests can compare it, such
        // as 13 for a restored TNewQueryTab, 10 for a query tab, 7 for a table tab, 27 for the
        // tables tab and 26 for the connection tab.
        int image;
    };
    QList<Page> pages;
    // Index into pages of the active page, or -1 for none. Tests also set it directly to stand for
    // the user picking a page.
    int active = -1;

    int Count() const override { return int(pages.size()); }
    int ActiveIndex() const override { return active; }
    // An index at or past the count becomes -1, and any smaller index is kept as given. Example:
    // with two pages, a stored ActiveTab of 2 gives -1 and a stored -1 stays -1, which is what
    // activeTabOutOfRange expects.
    void SetActiveIndex(int index) override { active = index < Count() ? index : -1; }
    // QList::value gives a default Page for an index out of range, so TabAt(-1) or TabAt(Count())
    // returns null rather than failing.
    TVandrelDbExplorerTab *TabAt(int index) const override { return pages.value(index).tab; }
    void AddPage(TVandrelDbExplorerTab *tab, const QString &caption, int imageIndex) override
    {
        // Pages keep the order of the calls, so captions() shows the order in which the controller
        // added them.
        pages.append({tab, caption, imageIndex});
        // Only the first page added to an empty host becomes active. Later additions leave the
        // active index alone, so any other active page has to come from SetActiveIndex or
        // MovePage.
        if (active < 0) active = 0;
    }
    void RemovePage(int index) override
    {
        // The active index is only clamped to the new count. Example: pages A, B, C with C active
        // (2); removing index 2 leaves a count of 2, so active becomes 1. Removing the last page
        // gives -1. Removing a page before the active one leaves the index as it was, so it then
        // points at the following page.
        pages.removeAt(index);
        // A page control activates the next page, or none.
        if (active >= Count()) active = Count() - 1;
    }
    void MovePage(int from, int to) override
    {
        pages.move(from, to);
        // The moved page becomes the active one at its new place.
        // tabOrderAndActiveTabSurviveReopen relies on this to get 0 after moving page 2 to 0.
        active = to;
    }
    // Caption and description can differ: a locked tab gets a leading star here ("*Orders") while
    // its Description stays "Orders".
    void SetCaption(int index, const QString &caption) override { pages[index].caption = caption; }

    // Captions in page order, the form the tests use to check tab order after opening, moving and
    // closing.
    QStringList captions() const
    {
        QStringList list;
        for (const Page &p : pages) list << p.caption;
        return list;
    }
};

// A data folder with SQLite databases and connection files in it.
class Fixture {
public:
    // A temporary configuration home. The data folder, the databases and the settings live under
    // it, so each test starts from an empty place.
    TempConfigHome home;
    ScopedUiRecorders ui;
    MemoryTabs tabs;
    // Members are destroyed in reverse order of declaration, so the controller and its tabs go
    // away first, while the page host, the recorders and the temporary folder still exist.
    std::unique_ptr<MainController> ctl;

    // The data folder is made up front so that connection files can be written before start()
    // creates the controller.
    Fixture() { QDir().mkpath(folder()); }

    // Ends in a slash, so file() and backup() can append to it directly.
    QString folder() const { return home.path() + QStringLiteral("/VandrelDbExplorer/"); }
    QString file(const QString &name) const { return folder() + name + QStringLiteral(".vdxc"); }
    // Example: backup("Shop", 1) is the data folder followed by "history/Shop.vdxc.~1~".
    QString backup(const QString &name, int k) const
    {
        return folder() + QStringLiteral("history/") + name + QStringLiteral(".vdxc.~") + QString::number(k)
               + QLatin1Char('~');
    }

    // A database file with the given tables.
    QString database(const QString &name, const QStringList &tables)
    {
        // The database lives in the home folder itself, not in the data folder, so it is never
        // listed as a connection.
        const QString path = home.path() + QLatin1Char('/') + name + QStringLiteral(".db");
        {
            // A named connection ("fixture") leaves Qt's default connection alone. The inner scope
            // destroys the QSqlDatabase handle before removeDatabase, which Qt expects before it
            // removes a connection by name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(path);
            if (!db.open()) qFatal("cannot create the fixture database");
            // With an empty list no table is created, so the file has no tables to list.
            for (const QString &t : tables) QSqlQuery(db).exec(QStringLiteral("create table %1 (id integer)").arg(t));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        return path;
    }

    // The bytes are written exactly as given, which lets tests store malformed or empty connection
    // files.
    void write(const QString &name, const QByteArray &text)
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the fixture file");
        f.write(text);
    }

    // A connection file of an SQLite database, with the tab blocks given.
    void connectionFile(const QString &name, const QString &db, const QByteArray &tabs = QByteArray(),
                        int activeTab = 0, const QList<QByteArray> &description = {})
    {
        // Builds the smallest connection file the tests need: kind and database, an optional
        // description, the active tab, the tab blocks, then "end". Lines end in CRLF.
        QByteArray text = "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n"
                          "  Connection.Database = '"
                          + db.toUtf8() + "'\r\n";
        if (!description.isEmpty()) {
            text += "  Description.Strings = (";
            // Each description line becomes one quoted item. listSearch stores "Orders and" and
            // "invoices" and expects them read back as "Orders and invoices".
            for (const QByteArray &line : description) text += "\r\n    '" + line + "'";
            text += ")\r\n";
        }
        // The active tab is written as given even when it does not match the tab blocks, which
        // activeTabOutOfRange depends on. The tab blocks go in unchanged before the closing "end".
        text += "  ActiveTab = " + QByteArray::number(activeTab) + "\r\n" + tabs + "end\r\n";
        write(name, text);
    }

    // Marks the file as the program's own, as the program's save does.
    void trust(const QString &name) { RecordConnectionFileDigest(file(name), read(file(name))); }

    // Creates the controller on the memory page host and starts it. Calling it again replaces, and
    // so destroys, the earlier controller.
    MainController &start()
    {
        ctl = std::make_unique<MainController>(&tabs);
        ctl->Start();
        return *ctl;
    }

    // Gives an empty array when the file cannot be opened. Tests that need to tell a missing file
    // from an empty one check QFile::exists instead.
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A tab block whose history holds one item with sql as its text. description and sql are pasted
// between single quotes without escaping, so they must not contain a quote.
QByteArray queryTab(const char *cls, const char *description, const char *sql)
{
    return QByteArray("  object ") + cls + "\r\n    Description = '" + description
           + "'\r\n    History = <\r\n      item\r\n        SQL.Strings = (\r\n          '" + sql
           + "')\r\n      end>\r\n    Columns = <>\r\n    EditItems = <>\r\n    EditorHeight = 0\r\n"
             "    RowHeight = 0\r\n  end\r\n";
}

// A tab block with only a description, enough for tables and connection tabs.
QByteArray simpleTab(const char *cls, const char *description)
{
    return QByteArray("  object ") + cls + "\r\n    Description = '" + description + "'\r\n  end\r\n";
}

// Connection names in the order the controller returned them.
QStringList names(const QList<TConnectionEntry> &entries)
{
    QStringList list;
    for (const TConnectionEntry &e : entries) list << e.Name;
    return list;
}

} // namespace

// Each slot builds its own Fixture, so no test sees another's files, settings or controller.
class TestMainController : public QObject {
    Q_OBJECT
private slots:
    void listSortedAndUnreadableFilesSkipped();
    void listSearch();
    void openRestoresTreeAndTabs();
    void activeTabOutOfRange_data();
    void activeTabOutOfRange();
    void openWithoutQueriesStillFillsTableList();
    void failedOpenUndoesAndWritesNothing_data();
    void failedOpenUndoesAndWritesNothing();
    void savesMakeNumberedBackups();
    void tabOrderAndActiveTabSurviveReopen();
    void closeConnectionReturnsToList();
    void createConnectionWritesAndOpens();
    void createRefusesNamesOutsideTheFolder();
    void editInPlaceKeepsTabs();
    void renameOntoAnotherConnectionAsksAndBacksUp();
    void deleteKeepsBackups();
    void newTabRecipes();
    void tabDefaultsFromSettings();
    void connectionAndTablesTabsAreSingle();
    void closeTabActivatesLeftNeighbour();
    void lockedTabStaysAndShowsStar();
    void scriptTableIntoNewQuery();
    void formCloseSavesThenSettings();
    void formCloseShowsFailedSaveAndStillWritesSettings();
    void lastDBRow_data();
    void lastDBRow();
    void statusTexts();
    void startTightensTheDataFolder();
    void openingAFileChangesNoData_data();
    void openingAFileChangesNoData();
    void storedStatementsRunFromOwnFileOnly_data();
    void storedStatementsRunFromOwnFileOnly();
};

// The three readable files share one database. Broken, Unknown and Empty cannot be read as
// connections and must drop out of the list without any message box or application error.
void TestMainController::listSortedAndUnreadableFilesSkipped()
{
    Fixture fx;
    const QString db = fx.database(QStringLiteral("a"), {});
    for (const char *name : {"beta", "Alpha", "gamma.2024"}) fx.connectionFile(QString::fromLatin1(name), db);
    fx.write(QStringLiteral("Broken"), "objekt TVandrelExplorerFile\r\nend\r\n");
    fx.write(QStringLiteral("Unknown"), "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionNone'\r\nend\r\n");
    fx.write(QStringLiteral("Empty"), "");
    MainController &ctl = fx.start();
    // "gamma.2024" keeps its inner dot; only the ".vdxc" ending is taken off the file name.
    QCOMPARE(names(ctl.Connections()), (QStringList{"Alpha", "beta", "gamma.2024"}));
    const TConnectionEntry &e = ctl.Connections().first();
    // The list entry shows the kind as "SQLite" and the database path as its parameters.
    QCOMPARE(e.Item.ConnectionName, QStringLiteral("SQLite"));
    QCOMPARE(e.Item.Parameters, db);
    QVERIFY(fx.ui.messages.boxes.isEmpty());
    QVERIFY(fx.ui.messages.applicationErrors.isEmpty());
}

void TestMainController::listSearch()
{
    Fixture fx;
    const QString db = fx.database(QStringLiteral("a"), {});
    // Shop is given two description lines; sorted, Crm comes first, so last() below is Shop.
    fx.connectionFile(QStringLiteral("Shop"), db, QByteArray(), 0, {"Orders and", "invoices"});
    fx.connectionFile(QStringLiteral("Crm"), db);
    MainController &ctl = fx.start();
    QCOMPARE(ctl.Connections().last().Item.Description, QStringLiteral("Orders and invoices"));
    // "INVOICE" matches the description "invoices" despite the different case. "sqlite" then
    // matches both, as both entries are of that kind.
    ctl.SetFilter(QStringLiteral("INVOICE"));
    QCOMPARE(names(ctl.Rows()), QStringList{"Shop"});
    ctl.SetFilter(QStringLiteral("sqlite"));
    QCOMPARE(names(ctl.Rows()), (QStringList{"Crm", "Shop"}));
}

void TestMainController::openRestoresTreeAndTabs()
{
    Fixture fx;
    const QString db = fx.database(QStringLiteral("shop"), {"customers", "orders"});
    // Three tab blocks with ActiveTab 1, so the query tab Q1 is expected to be active after
    // opening.
    fx.connectionFile(QStringLiteral("Shop"), db,
                      simpleTab("TTablesTab", "Tables") + queryTab("TNewQueryTab", "Q1", "select 1")
                          + simpleTab("TConnectionTab", "Shop"),
                      1);
    MainController &ctl = fx.start();
    // The second argument is what File()->WithQueries() reports;
    // openWithoutQueriesStillFillsTableList passes false.
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    QVERIFY(ctl.ConnectionMode());
    QCOMPARE(ctl.WindowCaption(), QStringLiteral("Vandrel Database Explorer - Shop"));
    QCOMPARE(ctl.Tables(), (QStringList{"customers", "orders"}));
    QCOMPARE(fx.tabs.captions(), (QStringList{"Tables", "Q1", "Shop"}));
    QCOMPARE(fx.tabs.pages[1].image, 13);
    QCOMPARE(fx.tabs.active, 1);
    // The tables tab lists both tables, and the connection tab shows the database path in its info
    // text.
    auto *tables = qobject_cast<TTablesTab *>(fx.tabs.TabAt(0));
    QVERIFY(tables);
    QCOMPARE(tables->TablesFrame()->eTables->topLevelItemCount(), 2);
    auto *query = qobject_cast<TQueryTab *>(fx.tabs.TabAt(1));
    QVERIFY(query);
    QCOMPARE(query->SQLText(), QStringLiteral("select 1"));
    auto *info = qobject_cast<TConnectionTab *>(fx.tabs.TabAt(2));
    QVERIFY(info->ConnectionFrame()->eInfo->toPlainText().contains(db));
    QVERIFY(ctl.File()->WithQueries());
}

void TestMainController::activeTabOutOfRange_data()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("minus one") << -1;
    QTest::newRow("past the end") << 2;
}

void TestMainController::activeTabOutOfRange()
{
    QFETCH(int, stored);
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}),
                      simpleTab("TTablesTab", "Tables") + simpleTab("TTablesTab", "More"), stored);
    fx.start().OpenConnection(QStringLiteral("Shop"), true);
    QCOMPARE(fx.tabs.Count(), 2);
    QCOMPARE(fx.tabs.active, -1);
}

void TestMainController::openWithoutQueriesStillFillsTableList()
{
    Fixture fx;
    // Opened without queries, the tables tab still lists the one table.
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {"t"}),
                      simpleTab("TTablesTab", "Tables"));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), false);
    QVERIFY(!ctl.File()->WithQueries());
    QCOMPARE(qobject_cast<TTablesTab *>(fx.tabs.TabAt(0))->TablesFrame()->eTables->topLevelItemCount(), 1);
}

void TestMainController::failedOpenUndoesAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // An empty content means a well-formed file whose database does not exist. An empty message
    // means any message is accepted.
    QTest::newRow("database missing") << QByteArray() << QString();
    // ActiveTab without a value is a syntax error, and the message must give its line.
    QTest::newRow("syntax error") << QByteArray("object TVandrelExplorerFile\r\n  ActiveTab = \r\nend\r\n")
                                  << QStringLiteral(" on line ");
    QTest::newRow("unknown kind")
        << QByteArray("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionUnknown'\r\nend\r\n")
        << QStringLiteral("Class TConnectionUnknown not found");
}

void TestMainController::failedOpenUndoesAndWritesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Fixture fx;
    if (content.isEmpty())
        fx.connectionFile(QStringLiteral("Shop"), fx.home.path() + QStringLiteral("/missing.db"),
                          simpleTab("TTablesTab", "Tables"));
    else
        fx.write(QStringLiteral("Shop"), content);
    // Taken before start(), so the comparison at the end catches a write made by Start, by the
    // failed open or by FormClose.
    const QByteArray before = fx.read(fx.file(QStringLiteral("Shop")));
    MainController &ctl = fx.start();
    QString raised;
    // OpenConnection reports failure by throwing; exceptionMessage from the test support turns the
    // exception into text.
    try {
        ctl.OpenConnection(QStringLiteral("Shop"), true);
    } catch (const std::exception &e) {
        raised = exceptionMessage(e);
    }
    QVERIFY(!raised.isEmpty());
    if (!message.isEmpty()) QVERIFY2(raised.contains(message), qPrintable(raised));
    // A failed open must leave no half-opened state: not in connection mode, no file name, no file
    // object, no pages, no tables.
    QVERIFY(!ctl.ConnectionMode());
    QVERIFY(ctl.FileName().isEmpty());
    QVERIFY(!ctl.File());
    QCOMPARE(fx.tabs.Count(), 0);
    QVERIFY(ctl.Tables().isEmpty());
    // Closing the window afterwards writes nothing for that connection.
    ctl.FormClose(nullptr, 200, 0);
    QCOMPARE(fx.read(fx.file(QStringLiteral("Shop"))), before);
    QVERIFY(!QFile::exists(fx.backup(QStringLiteral("Shop"), 1)));
}

void TestMainController::savesMakeNumberedBackups()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // versions[0] is the file as it stood after opening. After the save in round i, backup i+1
    // must hold versions[i].
    QList<QByteArray> versions{fx.read(fx.file(QStringLiteral("Shop")))};
    for (int i = 0; i < 3; ++i) {
        ctl.NewQueryTab(QStringLiteral("select %1").arg(i));
        ctl.SaveConnectionFile();
        versions << fx.read(fx.file(QStringLiteral("Shop")));
    }
    // Each backup is the version before that save.
    for (int k = 1; k <= 3; ++k) QCOMPARE(fx.read(fx.backup(QStringLiteral("Shop"), k)), versions[k - 1]);
    QVERIFY(!QFile::exists(fx.backup(QStringLiteral("Shop"), 4)));
    // The last save came after NewQueryTab("select 2") in round i = 2, so the current file must
    // hold that statement.
    QVERIFY(versions[3].contains("'select 2'"));
    // The saved file must be readable by neither its group nor others.
    QCOMPARE(QFile(fx.file(QStringLiteral("Shop"))).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestMainController::tabOrderAndActiveTabSurviveReopen()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}),
                      queryTab("TQueryTab", "A", "select 1") + queryTab("TQueryTab", "B", "select 2")
                          + queryTab("TQueryTab", "C", "select 3"));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // Makes page C active, as a click would, before moving it to the front.
    fx.tabs.active = 2;
    ctl.MoveTab(2, 0);
    QCOMPARE(fx.tabs.captions(), (QStringList{"C", "A", "B"}));
    ctl.CloseConnection();
    // Closing saved the order and the active page, so the reopened file shows C, A, B with C
    // active at 0, because MovePage set the active index to 0.
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    QCOMPARE(fx.tabs.captions(), (QStringList{"C", "A", "B"}));
    QCOMPARE(fx.tabs.active, 0);
    QCOMPARE(qobject_cast<TQueryTab *>(fx.tabs.TabAt(0))->SQLText(), QStringLiteral("select 3"));
}

void TestMainController::closeConnectionReturnsToList()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {"t"}),
                      simpleTab("TTablesTab", "Tables"));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // The QPointer lets the test check below that CloseConnection destroyed the tab object.
    QPointer<TVandrelDbExplorerTab> tab = fx.tabs.TabAt(0);
    ctl.CloseConnection();
    QVERIFY(!ctl.ConnectionMode());
    QVERIFY(!ctl.File());
    QVERIFY(ctl.FileName().isEmpty());
    QVERIFY(!tab);
    QCOMPARE(fx.tabs.Count(), 0);
    QCOMPARE(ctl.WindowCaption(), QStringLiteral("Vandrel Database Explorer"));
    // Closing saves the file, and that save leaves backup 1 behind.
    QVERIFY(QFile::exists(fx.backup(QStringLiteral("Shop"), 1)));
}

void TestMainController::createConnectionWritesAndOpens()
{
    Fixture fx;
    MainController &ctl = fx.start();
    // The dialog's connection object lives on the stack; the check below requires the controller
    // to hold its own copy of it.
    TConnectionSQLite dialogConnection;
    dialogConnection.SetDatabase(fx.home.path() + QStringLiteral("/new.db"));
    // With ForceCreate the database file must exist after creating, and the flag is written to the
    // file as "Connection.ForceCreate = True".
    dialogConnection.SetForceCreate(true);
    // The description lines end up in the file's list; "'second')" shows the last item closing it.
    ctl.CreateConnection(QStringLiteral("Fresh"), &dialogConnection, {QStringLiteral("first"), QStringLiteral("second")});
    QVERIFY(ctl.ConnectionMode());
    QVERIFY(QFile::exists(fx.home.path() + QStringLiteral("/new.db")));
    const QByteArray text = fx.read(fx.file(QStringLiteral("Fresh")));
    QVERIFY(text.contains("ConnectionType = 'TConnectionSQLite'"));
    QVERIFY(text.contains("Connection.ForceCreate = True"));
    QVERIFY(text.contains("'second')"));
    // The first save of a new connection has nothing to back up.
    QVERIFY(!QFile::exists(fx.backup(QStringLiteral("Fresh"), 1)));
    // The file object holds its own copy.
    QVERIFY(ctl.File()->Connection() != &dialogConnection);

    // Creating over an existing name replaces it after a backup.
    ctl.CloseConnection();
    // The second create with the same name has a file to replace, so backup 1 must appear now.
    ctl.CreateConnection(QStringLiteral("Fresh"), &dialogConnection, {});
    QVERIFY(QFile::exists(fx.backup(QStringLiteral("Fresh"), 1)));
}

void TestMainController::createRefusesNamesOutsideTheFolder()
{
    Fixture fx;
    MainController &ctl = fx.start();
    TConnectionSQLite c;
    c.SetDatabase(fx.home.path() + QStringLiteral("/x.db"));
    c.SetForceCreate(true);
    // The name is refused with EConnectionName before anything is written: no file appears one
    // level up and nothing is opened.
    QVERIFY_THROWS_EXCEPTION(EConnectionName, ctl.CreateConnection(QStringLiteral("../escape"), &c, {}));
    QVERIFY(!QFile::exists(fx.home.path() + QStringLiteral("/escape.vdxc")));
    QVERIFY(!ctl.ConnectionMode());
}

void TestMainController::editInPlaceKeepsTabs()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}),
                      queryTab("TQueryTab", "Keep", "select 1"));
    MainController &ctl = fx.start();
    // The test takes ownership of the returned file object and frees it through unique_ptr.
    std::unique_ptr<TVandrelExplorerFile> file(ctl.ReadConnectionFile(QStringLiteral("Shop")));
    TConnectionSQLite edited;
    edited.SetDatabase(QStringLiteral("/elsewhere.db"));
    // With the same old and new name no question is asked; boxes stays empty, as checked at the
    // end.
    QVERIFY(ctl.ConfirmEditTarget(QStringLiteral("Shop"), QStringLiteral("Shop")));
    // The connection and description are replaced, while the tab blocks already in the file are
    // written back with it.
    ctl.WriteEditedConnection(file.get(), QStringLiteral("Shop"), QStringLiteral("Shop"), &edited,
                              {QStringLiteral("new text")});
    const QByteArray text = fx.read(fx.file(QStringLiteral("Shop")));
    QVERIFY(text.contains("'/elsewhere.db'"));
    QVERIFY(text.contains("'new text'"));
    QVERIFY(text.contains("object TQueryTab"));
    QVERIFY(text.contains("'select 1'"));
    QVERIFY(fx.ui.messages.boxes.isEmpty());
}

void TestMainController::renameOntoAnotherConnectionAsksAndBacksUp()
{
    Fixture fx;
    const QString db = fx.database(QStringLiteral("shop"), {});
    fx.connectionFile(QStringLiteral("A"), db);
    fx.connectionFile(QStringLiteral("B"), db, simpleTab("TTablesTab", "B's own tab"));
    const QByteArray oldB = fx.read(fx.file(QStringLiteral("B")));
    MainController &ctl = fx.start();

    // To a free name: no question; A stays (renaming copies).
    QVERIFY(ctl.ConfirmEditTarget(QStringLiteral("A"), QStringLiteral("C")));
    QVERIFY(fx.ui.messages.boxes.isEmpty());

    // Onto B: asked; No keeps B as it was.
    fx.ui.messages.answers.enqueue(mrNo);
    // The recorder answers the question with the queued mrNo. ConfirmEditTarget then returns
    // false, and B's file must be byte for byte what it was.
    QVERIFY(!ctl.ConfirmEditTarget(QStringLiteral("A"), QStringLiteral("B")));
    QCOMPARE(fx.ui.messages.boxes.size(), 1);
    QVERIFY(fx.ui.messages.boxes[0].text.contains(QStringLiteral("B")));
    QCOMPARE(fx.read(fx.file(QStringLiteral("B"))), oldB);

    // Yes: B is replaced, its previous file kept as a backup.
    fx.ui.messages.answers.enqueue(mrYes);
    QVERIFY(ctl.ConfirmEditTarget(QStringLiteral("A"), QStringLiteral("B")));
    // A's file, with only its connection replaced, is written under the name B.
    std::unique_ptr<TVandrelExplorerFile> file(ctl.ReadConnectionFile(QStringLiteral("A")));
    TConnectionSQLite edited;
    edited.SetDatabase(db);
    ctl.WriteEditedConnection(file.get(), QStringLiteral("A"), QStringLiteral("B"), &edited, {});
    // Backup 1 of B holds B's old content. The new B has none of B's tabs, and A is still there.
    QCOMPARE(fx.read(fx.backup(QStringLiteral("B"), 1)), oldB);
    QVERIFY(!fx.read(fx.file(QStringLiteral("B"))).contains("B's own tab"));
    QVERIFY(QFile::exists(fx.file(QStringLiteral("A"))));
}

void TestMainController::deleteKeepsBackups()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    ctl.CloseConnection();
    // The first answer (No) keeps the file. The second (Yes) deletes it after a box reading
    // "Delete Shop", and backup 1 still exists once the file itself is gone.
    fx.ui.messages.answers.enqueue(mrNo);
    QVERIFY(!ctl.DeleteConnection(QStringLiteral("Shop")));
    QVERIFY(QFile::exists(fx.file(QStringLiteral("Shop"))));
    fx.ui.messages.answers.enqueue(mrYes);
    QVERIFY(ctl.DeleteConnection(QStringLiteral("Shop")));
    QCOMPARE(fx.ui.messages.boxes.last().text, QStringLiteral("Delete Shop"));
    QVERIFY(!QFile::exists(fx.file(QStringLiteral("Shop"))));
    QVERIFY(QFile::exists(fx.backup(QStringLiteral("Shop"), 1)));
    QVERIFY(ctl.Connections().isEmpty());
}

void TestMainController::newTabRecipes()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {"orders"}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);

    // With no pages yet, the new query tab lands at index 0, described "New query", with the given
    // SQL as its single history item.
    ctl.NewQueryTab(QStringLiteral("select 42"));
    auto *fresh = qobject_cast<TNewQueryTab *>(fx.tabs.TabAt(0));
    QVERIFY(fresh);
    QCOMPARE(fresh->Description(), QStringLiteral("New query"));
    QCOMPARE(fresh->SQLText(), QStringLiteral("select 42"));
    QCOMPARE(fresh->History()->Count(), 1);

    // A query tab for a table gets the table name as its description and "SELECT * FROM orders
    // LIMIT 100" as its SQL.
    ctl.OpenQueryTab(QStringLiteral("orders"));
    auto *query = qobject_cast<TQueryTab *>(fx.tabs.TabAt(1));
    QCOMPARE(query->Description(), QStringLiteral("orders"));
    QCOMPARE(query->SQLText(), QStringLiteral("SELECT * FROM orders LIMIT 100"));
    QCOMPARE(fx.tabs.pages[1].image, 10);

    ctl.OpenTableTab(QStringLiteral("orders"));
    auto *table = qobject_cast<TTableTab *>(fx.tabs.TabAt(2));
    QCOMPARE(table->TableName(), QStringLiteral("orders"));
    QCOMPARE(fx.tabs.pages[2].image, 7);

    // Every new tab belongs to the connection's file and is saved with it.
    ctl.SaveConnectionFile();
    // After the save the file must hold the new query tab and the table tab's table name.
    const QByteArray text = fx.read(fx.file(QStringLiteral("Shop")));
    QVERIFY(text.contains("object TNewQueryTab"));
    QVERIFY(text.contains("TableName = 'orders'"));
}

void TestMainController::tabDefaultsFromSettings()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // The settings are written after opening, yet they reach the next NewQueryTab: TabsHistory
    // false turns off SaveHistory, and ExecuteTabs "0" turns off ExecuteAtLoad.
    IniFile ini(MainController::SettingsFileName());
    ini.writeBool(QStringLiteral("Settings"), QStringLiteral("TabsHistory"), false);
    ini.writeString(QStringLiteral("Settings"), QStringLiteral("ExecuteTabs"), QStringLiteral("0"));
    ctl.NewQueryTab(QString());
    TVandrelDbExplorerTab *tab = fx.tabs.TabAt(0);
    QVERIFY(!tab->SaveHistory());
    QVERIFY(!tab->ExecuteAtLoad());
    // Read again for each new tab.
    ini.writeString(QStringLiteral("Settings"), QStringLiteral("ExecuteTabs"), QStringLiteral("7"));
    ctl.NewQueryTab(QString());
    // ExecuteTabs "7" gives the next tab ExecuteAtLoad true, while the first tab keeps what it
    // got.
    QVERIFY(fx.tabs.TabAt(1)->ExecuteAtLoad());
}

void TestMainController::connectionAndTablesTabsAreSingle()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {"a", "b"}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // Each of these adds its page only when none of its kind exists. The second ShowTablesTab,
    // with the connection tab active, activates the tables page at 0 instead of adding one.
    ctl.ShowTablesTab();
    ctl.ShowConnectionTab();
    QCOMPARE(fx.tabs.captions(), (QStringList{"Tables", "Shop"}));
    fx.tabs.active = 1;
    ctl.ShowTablesTab();
    QCOMPARE(fx.tabs.Count(), 2);
    QCOMPARE(fx.tabs.active, 0);
    QCOMPARE(fx.tabs.pages[0].image, 27);
    QCOMPARE(fx.tabs.pages[1].image, 26);
}

void TestMainController::closeTabActivatesLeftNeighbour()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}),
                      simpleTab("TTablesTab", "A") + simpleTab("TTablesTab", "B") + simpleTab("TTablesTab", "C"));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // With C last and active, RemovePage's clamp alone already gives index 1, B, after the close.
    fx.tabs.active = 2;
    QPointer<TVandrelDbExplorerTab> c = fx.tabs.TabAt(2);
    ctl.CloseTab();
    QVERIFY(!c);
    QCOMPARE(fx.tabs.captions(), (QStringList{"A", "B"}));
    QCOMPARE(fx.tabs.active, 1);
    // Closing at 0 twice removes A, then B, which had moved to 0. The host is then empty with
    // active -1, and there is no current tab.
    fx.tabs.active = 0;
    ctl.CloseTab();
    ctl.CloseTab();
    QCOMPARE(fx.tabs.Count(), 0);
    QVERIFY(!ctl.CurrentTab());
    // With no tab, the computed rules disable Print and Execute.
    const TActionRules rules = ComputeActionRules(ctl.ActionInputs(false, false));
    QVERIFY(!rules[acPrint].Enabled);
    QVERIFY(!rules[acExecute].Enabled);
    // A closed tab is not written.
    ctl.SaveConnectionFile();
    // The save after the closes writes none of the closed tables tabs.
    QVERIFY(!fx.read(fx.file(QStringLiteral("Shop"))).contains("object TTablesTab"));
}

void TestMainController::lockedTabStaysAndShowsStar()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}),
                      simpleTab("TTablesTab", "Orders"));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // The lock shows as a star in the caption only. The locked tab ignores CloseTab and RenameTab,
    // keeps its description, and is saved with "Locked = True".
    ctl.ToggleLock();
    QCOMPARE(fx.tabs.captions(), QStringList{"*Orders"});
    ctl.CloseTab();
    ctl.RenameTab(QStringLiteral("Other"));
    QCOMPARE(fx.tabs.Count(), 1);
    QCOMPARE(fx.tabs.TabAt(0)->Description(), QStringLiteral("Orders"));
    ctl.SaveConnectionFile();
    QVERIFY(fx.read(fx.file(QStringLiteral("Shop"))).contains("Locked = True"));
    ctl.ToggleLock();
    // Once unlocked, the rename goes through and the caption loses its star.
    ctl.RenameTab(QStringLiteral("Other"));
    QCOMPARE(fx.tabs.captions(), QStringList{"Other"});
}

void TestMainController::scriptTableIntoNewQuery()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {"orders"}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // Each script opens its own new query tab: the DROP script at 0, the CREATE script at 1.
    ctl.ScriptTable(skDrop, QStringLiteral("orders"));
    ctl.ScriptTable(skCreate, QStringLiteral("orders"));
    QCOMPARE(fx.tabs.Count(), 2);
    auto *drop = qobject_cast<TNewQueryTab *>(fx.tabs.TabAt(0));
    QVERIFY(drop->SQLText().contains(QStringLiteral("DROP TABLE")));
    QVERIFY(qobject_cast<TNewQueryTab *>(fx.tabs.TabAt(1))->SQLText().contains(QStringLiteral("orders")));
}

void TestMainController::formCloseSavesThenSettings()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    ctl.NewQueryTab(QStringLiteral("select 'kept'"));
    // Closing the form saves the connection file, leaving backup 1, and then writes the settings.
    // Tree width 240 and last row 2 are read back.
    ctl.FormClose(nullptr, 240, 2);
    // A quote inside a stored string is written as #39: "select 'kept'" is saved as 'select
    // '#39'kept'#39.
    QVERIFY(fx.read(fx.file(QStringLiteral("Shop"))).contains("'select '#39'kept'#39"));
    QVERIFY(QFile::exists(fx.backup(QStringLiteral("Shop"), 1)));
    const MainController::ShowSettings s = ctl.ReadShowSettings(100);
    QCOMPARE(s.TreeWidth, 240);
    QCOMPARE(s.LastDB, 2);
}

void TestMainController::formCloseShowsFailedSaveAndStillWritesSettings()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // The connection file cannot be replaced: a folder stands in its way.
    QVERIFY(QFile::remove(fx.file(QStringLiteral("Shop"))));
    QVERIFY(QDir().mkdir(fx.file(QStringLiteral("Shop"))));
    QDir().mkpath(fx.file(QStringLiteral("Shop")) + QStringLiteral("/inside"));
    ctl.FormClose(nullptr, 150, 0);
    // The failed save is shown as one application error, and the tree width of 150 is still
    // written to the settings.
    QCOMPARE(fx.ui.messages.applicationErrors.size(), 1);
    QCOMPARE(ctl.ReadShowSettings(1).TreeWidth, 150);
}

void TestMainController::lastDBRow_data()
{
    QTest::addColumn<int>("lastDB");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    // lastDB is taken when 0 <= lastDB < rows (2 of 3 gives 2); otherwise the current row is kept
    // (5 or -1 of 3 gives 0). An empty list keeps -1.
    QTest::newRow("in range") << 2 << 3 << 0 << 2;
    QTest::newRow("past the end keeps row 0") << 5 << 3 << 0 << 0;
    QTest::newRow("negative keeps row 0") << -1 << 3 << 0 << 0;
    QTest::newRow("empty list") << 0 << 0 << -1 << -1;
}

void TestMainController::lastDBRow()
{
    QFETCH(int, lastDB);
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(int, expected);
    QCOMPARE(MainController::LastDBRow(lastDB, rows, current), expected);
}

void TestMainController::statusTexts()
{
    Fixture fx;
    fx.connectionFile(QStringLiteral("Shop"), fx.database(QStringLiteral("shop"), {}),
                      simpleTab("TTablesTab", "Tables"));
    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    // Drops the status texts from opening, so only those of the calls below are compared. Each
    // pair holds a status index and its text.
    fx.ui.status.texts.clear();
    ctl.Execute();
    ctl.StartTransaction();
    ctl.Commit();
    // Calls the global import-progress callback directly. With 50 it must show " Import... (50%)"
    // at index 0, after the transaction texts at index 1.
    OnImportProgress(50);
    using T = QPair<int, QString>;
    QCOMPARE(fx.ui.status.texts, (QList<T>{{0, " Working..."}, {0, " Ready"}, {1, " Transaction"},
                                           {1, " Commiting"}, {1, " Ready"}, {0, " Import... (50%)"}}));
}

// A data folder left open to others by an earlier version is the user's
// alone once the program has started.
void TestMainController::startTightensTheDataFolder()
{
    Fixture fx;
    // Owner may read, write and enter; group and others may read and enter. After Start only the
    // owner's three bits may remain of these.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(fx.folder(), open));
    fx.start();
    QCOMPARE(QFileInfo(fx.folder()).permissions() & open,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestMainController::openingAFileChangesNoData_data()
{
    QTest::addColumn<int>("server");
    QTest::newRow("PostgreSQL") << int(Server::PostgreSQL);
    QTest::newRow("MariaDB") << int(Server::MariaDB);
}

// A connection file written by someone else, with tabs that run at load: a
// query tab whose one line holds a second statement after a SELECT, and a
// table tab whose stored filter closes the WHERE's parenthesis to add
// statements. Opening it changes no data on the real server.
void TestMainController::openingAFileChangesNoData()
{
    QFETCH(int, server);
    VDX_REQUIRE_SERVER(settings, Server(server));
    Fixture fx;
    // A scratch database on the test server. Drop's destructor removes it at scope end, also when
    // a failed QCOMPARE returns from the test early.
    const ServerSettings db = createScratchDatabase(Server(server), QStringLiteral("openfile"));
    struct Drop {
        Server server;
        ServerSettings db;
        ~Drop() { dropScratchDatabase(server, db); }
    } drop{Server(server), db};
    // Runs a statement on its own connection; the first value it answers.
    auto sql = [&](const QString &statement) {
        QString value;
        {
            // A separate connection named "peek" is opened for each call, so the checks never go
            // through the program's own session. The inner scope ends the handle before
            // removeDatabase. Any failure stops the run with the driver's text.
            QSqlDatabase c = QSqlDatabase::addDatabase(driverName(Server(server)), QStringLiteral("peek"));
            c.setHostName(db.host);
            c.setPort(db.port);
            c.setDatabaseName(db.database);
            c.setUserName(db.user);
            c.setPassword(db.password);
            if (!c.open()) qFatal("%s", qPrintable(c.lastError().text()));
            QSqlQuery q(c);
            if (!q.exec(statement)) qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
            // Only the first column of the first row is returned, or an empty string when no row
            // comes back.
            if (q.next()) value = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return value;
    };
    auto count = [&](const QString &table) { return sql(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); };
    // Both tables start with three rows, so a count other than 3 means something changed data.
    for (const QString &table : {QStringLiteral("t"), QStringLiteral("t2")}) {
        sql(QStringLiteral("CREATE TABLE %1 (a INT)").arg(table));
        sql(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(table));
    }

    // The file is built with the program's own classes, so the connection section is written in
    // its format. The static_cast takes both connection kinds to be TConnectionUniServer.
    TVandrelExplorerFile stored;
    stored.SetConnectionType(Server(server) == Server::PostgreSQL ? QStringLiteral("TConnectionPostgre")
                                                                   : QStringLiteral("TConnectionMySQL"));
    auto *c = static_cast<TConnectionUniServer *>(stored.Connection());
    c->SetServer(db.host);
    c->SetPort(db.port);
    c->SetDatabase(db.database);
    c->SetUserName(db.user);
    // The password is stored encoded with EncodeString, and SetSavePassword lets the open proceed
    // without a login question.
    c->SetPassword(EncodeString(db.password));
    c->SetSavePassword(true);
    WriteConnectionFile(&stored, fx.file(QStringLiteral("Shared")));
    QByteArray text = fx.read(fx.file(QStringLiteral("Shared")));
    // The query tab's single line holds a SELECT and a DELETE. The table tab's stored filter
    // closes the WHERE's parenthesis, adds a DELETE on t2 and reopens with "select (1".
    const QByteArray tabs = queryTab("TQueryTab", "Count", "select count(*) from t; delete from t")
                            + "  object TTableTab\r\n    Description = 't2'\r\n    History = <\r\n      item\r\n"
                              "        SQL.Strings = (\r\n          'a > 0); delete from t2; select (1')\r\n      end>\r\n"
                              "    Columns = <>\r\n    EditItems = <>\r\n    EditorHeight = 0\r\n    RowHeight = 0\r\n"
                              "    TableName = 't2'\r\n  end\r\n";
    // The tab blocks go in before the last "end", inside the file object and after its connection
    // section.
    text.insert(text.lastIndexOf("end"), tabs);
    fx.write(QStringLiteral("Shared"), text);
    // Even in a file the program takes for its own, what runs at load
    // cannot change data.
    fx.trust(QStringLiteral("Shared"));

    MainController &ctl = fx.start();
    ctl.OpenConnection(QStringLiteral("Shared"), true);
    // Both tabs are restored, yet neither table lost a row. The query tab holds no dataset, and
    // the table tab reports "Invalid filter".
    QCOMPARE(fx.tabs.captions(), (QStringList{"Count", "t2"}));
    QCOMPARE(count(QStringLiteral("t")), 3);
    QCOMPARE(count(QStringLiteral("t2")), 3);
    auto *query = qobject_cast<TQueryTab *>(fx.tabs.TabAt(0));
    QVERIFY(query && !query->Dataset());
    auto *table = qobject_cast<TTableTab *>(fx.tabs.TabAt(1));
    QVERIFY(table);
    const QString shown = table->DatasetFrame()->Memo1->toPlainText();
    QVERIFY2(shown.contains(QLatin1String("Invalid filter")), qPrintable(shown));

    // Run by hand, the line is still sent as one statement, which the
    // server refuses or which is refused before it is sent.
    query->Execute(false);
    QCOMPARE(count(QStringLiteral("t")), 3);
    QVERIFY(query->DatasetFrame()->Memo1->toPlainText().startsWith(QLatin1String("Error: ")));
    ctl.CloseConnection();
}

void TestMainController::storedStatementsRunFromOwnFileOnly_data()
{
    QTest::addColumn<bool>("savedHere");
    QTest::addColumn<bool>("ranHere");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("runs");
    // savedHere opens the file and closes it, which saves it; ranHere runs the query before that
    // close; edited rewrites the file through the connection dialog's path. The query runs at load
    // only in the rows where it ran and was saved here.
    QTest::newRow("written by another program") << false << false << false << false;
    QTest::newRow("written by another program, then edited in the dialog") << false << false << true << false;
    QTest::newRow("opened and saved here without running") << true << false << false << false;
    QTest::newRow("run here and saved") << true << true << false << true;
    QTest::newRow("run here and saved, then edited in the dialog") << true << true << true << true;
}

// A query tab runs at load only once the user ran it (F9) and the program
// saved it here. Opening and saving a file from elsewhere is no decision of
// the user's, and neither is editing the connection in the define-connection
// dialog, which writes the file without showing its tabs.
void TestMainController::storedStatementsRunFromOwnFileOnly()
{
    QFETCH(bool, savedHere);
    QFETCH(bool, ranHere);
    QFETCH(bool, edited);
    QFETCH(bool, runs);
    Fixture fx;
    const QString db = fx.database(QStringLiteral("shop"), {});
    fx.connectionFile(QStringLiteral("Shop"), db, queryTab("TQueryTab", "Q", "select 1"));
    MainController &ctl = fx.start();
    if (savedHere) {
        ctl.OpenConnection(QStringLiteral("Shop"), true);
        // Execute acts on the current tab, here Q, the only page, made active when it was added.
        if (ranHere) ctl.Execute();
        // CloseConnection returns true here, and its save is what makes the file the program's
        // own.
        QVERIFY(ctl.CloseConnection());
    }
    if (edited) {
        std::unique_ptr<TVandrelExplorerFile> file(ctl.ReadConnectionFile(QStringLiteral("Shop")));
        TConnectionSQLite dialog;
        dialog.SetDatabase(db);
        ctl.WriteEditedConnection(file.get(), QStringLiteral("Shop"), QStringLiteral("Shop"), &dialog,
                                  {QStringLiteral("edited")});
    }
    ctl.OpenConnection(QStringLiteral("Shop"), true);
    auto *query = qobject_cast<TQueryTab *>(fx.tabs.TabAt(0));
    QVERIFY(query);
    // A held-back tab has no dataset, and its message is exactly UntrustedStatementsMessage for
    // this file's path; a tab that ran shows its query time instead.
    QCOMPARE(query->Dataset() != nullptr, runs);
    QCOMPARE(query->HeldBack(), !runs);
    const QString shown = query->DatasetFrame()->Memo1->toPlainText();
    if (runs)
        QVERIFY2(shown.startsWith(QLatin1String("Query time: ")), qPrintable(shown));
    else
        QCOMPARE(shown, UntrustedStatementsMessage(fx.file(QStringLiteral("Shop"))));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestMainController)
#include "tst_maincontroller.moc"
