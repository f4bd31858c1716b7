// Every kind of connection that runs here, used in the real main window as
// a new user uses it: define it in the define-connection dialog, which opens
// it; run a SELECT with a parameter in a new query tab, the value typed into
// the parameters dialog (the text and XML kinds take no parameters: their
// SELECT names the value itself); close the connection, which saves it;
// open it again from the list and find the query tab restored, not run; open
// the table in a table tab.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

#include "ConnectionABS.h"
#include "ConnectionADO.h"
#include "ConnectionBDE.h"
#include "ConnectionMDBXLS.h"
#include "ConnectionTXT.h"
#include "ConnectionUniInterbase.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "ConnectionXML2.h"
#include "OdbcTestDrivers.h"
#include "OfficeFixtures.h"
#include "TestSupport.h"
#include "UniFrames.h"
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "sql/FParameters.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

using namespace testsupport;
using namespace windowsteps;

namespace {

enum Kind { SQLite, PostgreSQL, MariaDB, Firebird, Odbc, AdoWorkbook, Excel, Absolute, Bde, Text, Xml };

const QStringList peopleRows{"CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(20))",
                             "INSERT INTO people VALUES (1, 'Ann')", "INSERT INTO people VALUES (2, 'Bob')",
                             "INSERT INTO people VALUES (3, 'Cid')"};

template <class Frame>
Frame *frameIn(QWidget *dialog)
{
    return dialog->findChild<Frame *>();
}

// The server kinds' frame: where the server is, who logs in, the password
// saved so that opening asks nothing.
template <class Frame>
bool fillServer(QWidget *dialog, const ServerSettings &s)
{
    auto *f = frameIn<Frame>(dialog);
    if (!f) return false;
    f->eHost->setText(s.host);
    f->ePort->setText(QString::number(s.port));
    QTest::keyClicks(f->eUserName, s.user);
    QTest::keyClicks(f->ePassword, s.password);
    f->cbSavePassword->setChecked(true);
    f->eDatabase->setEditText(s.database);
    return true;
}

// The server database of a row, dropped when the row ends.
struct ScratchDatabase {
    Server server;
    std::optional<ServerSettings> settings;
    ~ScratchDatabase()
    {
        if (settings) dropScratchDatabase(server, *settings);
    }
};

// Types the value into the parameters dialog's first row once it shows,
// and presses OK.
void answerParameter(const QString &value, bool *asked)
{
    QTimer::singleShot(0, [value, asked] {
        auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
        if (!form) return;
        *asked = form->RowCount() == 1;
        form->Edit1->setText(value);
        form->btnOk->click();
    });
}

// Makes the database of a kind under the folder data (a scratch database
// on the server for the server kinds) and answers how the kind's settings
// frame is filled in for it. A fixture that cannot be made ends the test.
std::function<bool(QWidget *)> prepareKind(Kind kind, const QString &data, ScopedUiRecorders &ui,
                                           ScratchDatabase &scratch, const QStringList &rows)
{
    const QString database = data + QStringLiteral("/people.db");
    switch (kind) {
    case SQLite:
        sqliteRows(database, rows);
        return [database](QWidget *d) {
            auto *f = frameIn<TConnectionSQLiteFrame>(d);
            if (f) QTest::keyClicks(f->eDatabaseName, database);
            return f != nullptr;
        };
    case Absolute:
        sqliteRows(database, rows);
        return [database](QWidget *d) {
            auto *f = frameIn<TConnectionABSFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabaseName, database);
            f->cbSavePassword->setChecked(true);
            return true;
        };
    case Odbc:
        sqliteRows(database, rows);
        return [database](QWidget *d) {
            auto *f = frameIn<TConnectionADOFrame>(d);
            if (f)
                f->eConnectionString->setText(QStringLiteral("DRIVER={SQLite3 test};Database=") + database +
                                              QStringLiteral(";Persist Security Info=True"));
            return f != nullptr;
        };
    case PostgreSQL:
    case MariaDB: {
        scratch.settings = createScratchDatabase(scratch.server, QStringLiteral("walk"));
        execOnServer(scratch.server, *scratch.settings, rows);
        const ServerSettings s = *scratch.settings;
        if (kind == PostgreSQL) return [s](QWidget *d) { return fillServer<TConnectionPostgreFrame>(d, s); };
        return [s](QWidget *d) { return fillServer<TConnectionMySQLFrame>(d, s); };
    }
    case Firebird: {
        const QString file = data + QStringLiteral("/people.fdb");
        createFirebirdDatabase(file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("walkfb"));
            db.setDatabaseName(file);
            db.setUserName(QStringLiteral("SYSDBA"));
            if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            for (const QString &statement : rows)
                if (!q.exec(statement)) qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("walkfb"));
        return [file](QWidget *d) {
            auto *f = frameIn<TConnectionInterbaseFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabase, file);
            QTest::keyClicks(f->eUserName, QStringLiteral("SYSDBA"));
            f->cbSavePassword->setChecked(true);
            return true;
        };
    }
    case Excel: {
        const QString file = data + QStringLiteral("/people.xlsx");
        if (!officefixtures::writeXlsx(file, 3)) qFatal("cannot write %s", qPrintable(file));
        return [file](QWidget *d) {
            auto *f = frameIn<TConnectionMDBXLSFrame>(d);
            if (f) QTest::keyClicks(f->eFileName, file);
            return f != nullptr;
        };
    }
    case AdoWorkbook: {
        const QString file = data + QStringLiteral("/people.xlsx");
        if (!officefixtures::writeXlsx(file, 3)) qFatal("cannot write %s", qPrintable(file));
        return [file](QWidget *d) {
            auto *f = frameIn<TConnectionADOFrame>(d);
            if (f)
                f->eConnectionString->setText(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + file +
                                              QStringLiteral(";Extended Properties=\"Excel 12.0;HDR=Yes\";"
                                                             "Persist Security Info=true"));
            return f != nullptr;
        };
    }
    case Bde:
        writeTestFile(data + QStringLiteral("/people.txt"), "id,name\n1,Ann\n2,Bob\n3,Cid\n");
        return [data](QWidget *d) {
            auto *f = frameIn<TConnectionBDEFrame>(d);
            if (f) QTest::keyClicks(f->eDatabaseName, data);
            return f != nullptr;
        };
    case Text:
        ui.files.answers.enqueue(writePeopleCsv(data));
        return [data](QWidget *d) {
            auto *f = frameIn<TConnectionTXTFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabase, data);
            bool described = false;
            whenModal<TTxtImportWizardForm>(described, describePeople);
            QTest::mouseClick(f->btnAdd, Qt::LeftButton);
            return described && f->eTables->count() == 1;
        };
    case Xml:
        ui.files.answers.enqueue(writeOrdersXml(data));
        return [data](QWidget *d) {
            auto *f = frameIn<TConnectionXMLFrame>(d);
            if (!f) return false;
            QTest::keyClicks(f->eDatabase, data + QLatin1Char('/'));
            bool described = false;
            whenModal<TXmlImportWizardForm>(described, describeOrders);
            QTest::mouseClick(f->btnAdd, Qt::LeftButton);
            return described && f->eTables->count() == 1;
        };
    }
    return {};
}

// A private data folder, the UI recorders and the database of a kind with
// the way its settings are filled in. Declared before the window, so that
// the window has let go of a server database when it is dropped.
struct KindFixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    ScratchDatabase scratch;
    std::function<bool(QWidget *)> fill;

    // rows: the statements that make the tables of an SQL kind.
    explicit KindFixture(Kind kind, const QStringList &rows = peopleRows)
        : scratch{kind == MariaDB ? Server::MariaDB : Server::PostgreSQL, std::nullopt}
    {
        const QString data = home.path() + QStringLiteral("/data");
        if (!QDir().mkpath(data)) qFatal("cannot make %s", qPrintable(data));
        fill = prepareKind(kind, data, ui, scratch, rows);
    }
};

template <class Tab>
Tab *currentTab(TMainForm &w)
{
    return qobject_cast<Tab *>(w.Controller()->CurrentTab());
}

QString memoOf(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }

// The Messages lines, times written as "#".
QStringList messageLines(TDatasetTab *tab)
{
    static const QRegularExpression time(QStringLiteral("Query time: \\d+ ms"));
    return memoOf(tab).replace(time, QStringLiteral("Query time: # ms")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The query tab's text run with F9; values answer the parameters dialog
// row by row when it shows, and names receives its rows' names.
void runQuery(TQueryTab *query, const QString &sql, const QStringList &values = {}, QStringList *names = nullptr)
{
    // F9 reaches the window's action once the window is active again after
    // a dialog, as a click into it makes it.
    QWidget *window = query->QueryFrame()->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) qWarning("the main window is not active");
    TSqlEditor *editor = query->QueryFrame()->eSQL;
    editor->setFocus();
    editor->SetText(sql);
    if (!values.isEmpty())
        QTimer::singleShot(0, [values, names] {
            auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
            if (!form) return;
            for (int row = 0; names && row < form->RowCount(); ++row) *names << form->RowName(row);
            for (qsizetype i = 0; i < values.size(); ++i) {
                form->Edit1->setText(values.at(i));
                if (i + 1 < values.size()) QTest::keyClick(form->Edit1, Qt::Key_Down);
            }
            form->btnOk->click();
        });
    QTest::keyClick(editor, Qt::Key_F9);
}

// The first cell of the query's grid.
QString firstCell(TQueryTab *query)
{
    return query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString();
}

// The kinds with an SQL database of their own, as the rows of a test.
void sqlKindRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::newRow("SQLite") << int(SQLite) << "SQLite";
    QTest::newRow("PostgreSQL") << int(PostgreSQL) << "PostgreSQL";
    QTest::newRow("MariaDB") << int(MariaDB) << "MySQL";
    QTest::newRow("Firebird") << int(Firebird) << "Interbase/Firebird";
    QTest::newRow("ODBC") << int(Odbc) << "ADO";
    QTest::newRow("Absolute") << int(Absolute) << "AbsoluteDatabase";
}

// The main window with a kind's connection defined, which opens it, and a
// new query tab.
struct QueryWindow {
    TMainForm w;
    TQueryTab *query = nullptr;
    bool open(KindFixture &fx, const QString &typeName)
    {
        if (!showActive(w) || !defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill)) return false;
        w.ExecuteAction(acNewQuery);
        query = currentTab<TQueryTab>(w);
        return query != nullptr;
    }
};

} // namespace

// The server kinds need their test server.
#define REQUIRE_KIND_SERVER(kind)                                                              \
    if ((kind) == PostgreSQL || (kind) == MariaDB) {                                           \
        VDX_REQUIRE_SERVER(server, (kind) == MariaDB ? Server::MariaDB : Server::PostgreSQL); \
        Q_UNUSED(server);                                                                      \
    }

class TestWalkthroughKinds : public QObject {
    Q_OBJECT
    QTemporaryDir m_odbc;

private slots:
    void initTestCase()
    {
        // unixODBC reads its driver list once per process.
        QVERIFY(useOdbcDrivers(m_odbc, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"));
    }
    void everyKind_data();
    void everyKind();
    void readOnlyKinds_data();
    void readOnlyKinds();
    void cancelledLoginIsListed();
    void sqliteCallsNothing_data();
    void sqliteCallsNothing();
    void importNamesCheckedFirst_data();
    void importNamesCheckedFirst();
    void statementsSharingALine_data();
    void statementsSharingALine();
    void countsAfterStatementsWithoutRows_data();
    void countsAfterStatementsWithoutRows();
    void generatedScriptsRun_data();
    void generatedScriptsRun();
};

void TestWalkthroughKinds::everyKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName"); // the entry of the dialog's type list
    QTest::addColumn<QString>("table");    // the table's node in the tree
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("answer"); // typed into the parameters dialog; empty: no dialog
    QTest::addColumn<QString>("value");  // the one row's first cell
    QTest::addColumn<int>("rows");       // the table tab's rows

    const QString byId = QStringLiteral("SELECT name FROM people WHERE id = :id");
    QTest::newRow("SQLite") << int(SQLite) << "SQLite" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("PostgreSQL") << int(PostgreSQL) << "PostgreSQL" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("MariaDB") << int(MariaDB) << "MySQL" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("Firebird") << int(Firebird) << "Interbase/Firebird" << "PEOPLE" << byId << "2" << "Bob" << 3;
    QTest::newRow("ODBC") << int(Odbc) << "ADO" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("ADO on a workbook") << int(AdoWorkbook) << "ADO" << "People$"
                                       << "SELECT name FROM [People$] WHERE id = :id" << "2" << "name2" << 3;
    QTest::newRow("Excel") << int(Excel) << "Excel and Access files" << "People$"
                           << "SELECT name FROM [People$] WHERE id = :id" << "2" << "name2" << 3;
    QTest::newRow("Absolute") << int(Absolute) << "AbsoluteDatabase" << "people" << byId << "2" << "Bob" << 3;
    // The columns of a .txt table are text, so the value is typed as text.
    QTest::newRow("BDE") << int(Bde) << "BDE" << "people" << byId << "'2'" << "Bob" << 3;
    QTest::newRow("text folder") << int(Text) << "Txt Files" << "people"
                                 << "SELECT Name FROM [people] WHERE Id = 2" << "" << "Bob" << 3;
    QTest::newRow("XML folder") << int(Xml) << "XML" << "orders" << "SELECT Code FROM [orders] WHERE id = 2" << ""
                                << "010" << 2;
}

void TestWalkthroughKinds::everyKind()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, table);
    QFETCH(QString, select);
    QFETCH(QString, answer);
    QFETCH(QString, value);
    QFETCH(int, rows);

    if (kind == PostgreSQL || kind == MariaDB) {
        VDX_REQUIRE_SERVER(server, kind == MariaDB ? Server::MariaDB : Server::PostgreSQL);
        Q_UNUSED(server);
    }
    KindFixture fx{Kind(kind)};
    TempConfigHome &home = fx.home;
    ScopedUiRecorders &ui = fx.ui;
    auto shown = [&ui] { return ui.messages.texts().join(QLatin1Char('\n')) + ui.messages.applicationErrors.join('\n'); };
    {
        TMainForm w;
        QVERIFY(showActive(w));

        // Defined in the dialog, and opened by its OK.
        QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));
        QVERIFY2(ui.messages.texts().isEmpty() && ui.messages.applicationErrors.isEmpty(), qPrintable(shown()));
        QVERIFY(w.pMain->isVisible());
        QVERIFY(node(w.treeDb, table));

        // A SELECT typed into a new query tab and run with F9.
        w.ExecuteAction(acNewQuery);
        auto *query = currentTab<TQueryTab>(w);
        QVERIFY(query);
        TSqlEditor *editor = query->QueryFrame()->eSQL;
        editor->setFocus();
        QTest::keyClicks(editor, select);
        bool asked = false;
        if (!answer.isEmpty()) answerParameter(answer, &asked);
        QTest::keyClick(editor, Qt::Key_F9);
        QCOMPARE(asked, !answer.isEmpty());
        // Back in the main window after the dialog, as a click into it does.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY2(!memoOf(query).contains(QLatin1String("Error")), qPrintable(memoOf(query)));
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
        QCOMPARE(query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString(), value);

        // Closing the connection saves it; the list comes back.
        QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!w.pMain->isVisible());
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/VandrelDbExplorer/Walk.vdxc")));

        // Opened again from the list: the query tab is back with its text;
        // one that asks for a parameter does not run at load.
        QVERIFY2(openFromList(w, QStringLiteral("Walk")), qPrintable(shown()));
        QCOMPARE(w.pageTabs->count(), 1);
        auto *restored = qobject_cast<TQueryTab *>(w.Controller()->Tabs()->TabAt(0));
        QVERIFY(restored);
        QCOMPARE(restored->SQLText(), select);
        if (!answer.isEmpty()) QVERIFY(!restored->Dataset());
        QVERIFY2(!memoOf(restored).contains(QLatin1String("Error")), qPrintable(memoOf(restored)));

        // The table in a table tab.
        QTreeWidgetItem *tableNode = node(w.treeDb, table);
        QVERIFY(tableNode);
        w.treeDb->setCurrentItem(tableNode);
        w.ExecuteAction(acOpenTable);
        auto *tableTab = currentTab<TTableTab>(w);
        QVERIFY(tableTab);
        QVERIFY2(!memoOf(tableTab).contains(QLatin1String("Error")), qPrintable(memoOf(tableTab)));
        QCOMPARE(tableTab->TableFrame()->DBGridEh1->model()->rowCount(), rows);
        QVERIFY(w.close());
    }
    QVERIFY2(ui.messages.texts().isEmpty() && ui.messages.applicationErrors.isEmpty(), qPrintable(shown()));
}

// The read-only kinds in the real window: "Edit data" on a table tab says
// why the grid stays read-only instead of letting edits fail later, and a
// statement that would change a table says that it cannot, instead of a
// bare query time.
void TestWalkthroughKinds::readOnlyKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("XML folder") << int(Xml) << "XML" << "orders" << "UPDATE [orders] SET Code = 'x'"
                                << "Error: XML tables cannot be changed through SQL";
    QTest::newRow("Excel") << int(Excel) << "Excel and Access files" << "People$" << "UPDATE [People$] SET name = 'x'"
                           << "Excel and Access files cannot be changed";
}

void TestWalkthroughKinds::readOnlyKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, table);
    QFETCH(QString, update);
    QFETCH(QString, refusal);

    KindFixture fx{Kind(kind)};
    ScopedUiRecorders &ui = fx.ui;
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));
    QVERIFY(w.pMain->isVisible());
    w.treeDb->setCurrentItem(node(w.treeDb, table));
    w.ExecuteAction(acOpenTable);
    auto *tableTab = currentTab<TTableTab>(w);
    QVERIFY(tableTab);
    TDBGridEh *grid = tableTab->TableFrame()->DBGridEh1;
    QVERIFY(grid->model()->rowCount() > 0);

    // Ctrl+E: the reason shows and nothing becomes editable.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(ui.messages.applicationErrors,
             QStringList{"The rows of this connection cannot be edited: the connection is read-only."});
    QVERIFY(tableTab->GetReadOnly());
    QVERIFY(tableTab->TableFrame()->lblEditing->isHidden());
    QVERIFY(!w.Action(acEditData)->isChecked());
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable));

    // An UPDATE typed into a query tab is refused in words.
    w.ExecuteAction(acNewQuery);
    auto *query = currentTab<TQueryTab>(w);
    QVERIFY(query);
    query->QueryFrame()->eSQL->setFocus();
    QTest::keyClicks(query->QueryFrame()->eSQL, update);
    QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_F9);
    QVERIFY2(memoOf(query).contains(refusal), qPrintable(memoOf(query)));
    QVERIFY2(!memoOf(query).contains(QLatin1String("Query time")), qPrintable(memoOf(query)));
    QVERIFY(w.close());
}

// A new connection whose login is cancelled was written all the same: it is
// in the list at once, selected, not only after the next start.
void TestWalkthroughKinds::cancelledLoginIsListed()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString database = home.path() + QStringLiteral("/people.db");
    sqliteRows(database, peopleRows);
    TMainForm w;
    QVERIFY(showActive(w));
    // The password is not saved, so opening asks for it; the login recorder
    // answers Cancel.
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), QStringLiteral("AbsoluteDatabase"), [&](QWidget *d) {
        auto *f = frameIn<TConnectionABSFrame>(d);
        if (f) QTest::keyClicks(f->eDatabaseName, database);
        return f != nullptr;
    }));
    QCOMPARE(ui.login.asked, 1);
    QVERIFY(ui.messages.texts().isEmpty() && ui.messages.applicationErrors.isEmpty());
    QVERIFY(!w.pMain->isVisible());
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/VandrelDbExplorer/Walk.vdxc")));
    QCOMPARE(w.eFiles->topLevelItemCount(), 1);
    QCOMPARE(w.eFiles->currentItem()->text(0), QStringLiteral("Walk"));
    QCOMPARE(w.eFiles->currentItem()->text(1), QStringLiteral("AbsoluteDatabase"));
}


// A database someone else made, with a full-text table, and SQL typed into a
// query tab on every kind whose SQLite handle is the program's own: the
// tokenizer function that takes a raw pointer (and hands out a code address)
// and extension loading are refused; the full-text table still answers
// MATCH with its own tokenizer, and nothing crashes.
void TestWalkthroughKinds::sqliteCallsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<bool>("fullText"); // the database holds table f
    QTest::newRow("SQLite") << int(SQLite) << "SQLite" << true;
    QTest::newRow("Absolute") << int(Absolute) << "AbsoluteDatabase" << true;
    QTest::newRow("text folder") << int(Text) << "Txt Files" << false;
    QTest::newRow("Excel") << int(Excel) << "Excel and Access files" << false;
}

void TestWalkthroughKinds::sqliteCallsNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(bool, fullText);

    KindFixture fx{Kind(kind)};
    if (fullText)
        sqliteRows(fx.home.path() + QStringLiteral("/data/people.db"),
                   {"CREATE VIRTUAL TABLE f USING fts3(body)", "INSERT INTO f VALUES ('hello world')"});
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));
    QVERIFY(w.pMain->isVisible());
    w.ExecuteAction(acNewQuery);
    auto *query = currentTab<TQueryTab>(w);
    QVERIFY(query);
    TSqlEditor *editor = query->QueryFrame()->eSQL;
    auto run = [&](const QString &sql) {
        editor->setFocus();
        editor->SetText(sql);
        QTest::keyClick(editor, Qt::Key_F9);
        return memoOf(query);
    };
    static const QRegularExpression refused(QStringLiteral("^Error: .*(not authorized|Loading extensions is not allowed)"),
                                            QRegularExpression::MultilineOption);

    QString memo = run(QStringLiteral("SELECT fts3_tokenizer('simple', x'4141414141414141');\n"
                                      "SELECT * FROM f WHERE f MATCH 'hello';"));
    QVERIFY2(refused.match(memo).hasMatch(), qPrintable(memo));
    if (fullText) {
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
        QCOMPARE(query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString(), QStringLiteral("hello world"));
    }
    for (const QString &sql : {QStringLiteral("SELECT hex(fts3_tokenizer('simple'))"),
                               QStringLiteral("SELECT load_extension('/nonexistent/libvdx.so')")}) {
        memo = run(sql);
        QVERIFY2(refused.match(memo).hasMatch(), qPrintable(sql + QLatin1Char('\n') + memo));
    }
    QVERIFY(w.close());
}

// An IMPORT typed into a query tab on every kind that imports, naming a
// field the destination table lacks: refused before the first row, so the
// source row whose value for that field is NULL is not written either.
void TestWalkthroughKinds::importNamesCheckedFirst_data() { sqlKindRows(); }

void TestWalkthroughKinds::importNamesCheckedFirst()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    REQUIRE_KIND_SERVER(kind);
    KindFixture fx{Kind(kind)};
    const QString source = fx.home.path() + QStringLiteral("/source.db");
    sqliteRows(source, {"CREATE TABLE src (id INTEGER, name TEXT)", "INSERT INTO src VALUES (10, NULL)",
                        "INSERT INTO src VALUES (11, 'Kim')"});
    writeSqliteConnectionFile(QStringLiteral("Source"), source);
    QueryWindow q;
    QVERIFY(q.open(fx, typeName));
    runQuery(q.query, QStringLiteral("IMPORT SELECT id, name FROM src FROM CONNECTION Source INTO people "
                                     "FIELDS id, nosuch"));
    QCOMPARE(messageLines(q.query),
             QStringList{"Error: The destination table has no field 'nosuch': nothing was imported"});
    runQuery(q.query, QStringLiteral("SELECT COUNT(*) FROM people"));
    QCOMPARE(firstCell(q.query), QStringLiteral("3"));
    QVERIFY(q.w.close());
}

// Two statements on one line of a query tab are one statement to the
// splitter; the database refuses the second, and the tab says so in words
// and runs neither.
void TestWalkthroughKinds::statementsSharingALine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("unchanged"); // what check answers when nothing ran
    QTest::newRow("BDE") << int(Bde) << "BDE"
                         << "UPDATE people SET name = 'x' WHERE id = '1'; DELETE FROM people WHERE id = '2'"
                         << "SELECT COUNT(*) FROM people WHERE name <> 'x'" << "3";
    QTest::newRow("text folder") << int(Text) << "Txt Files"
                                 << "UPDATE [people] SET Name = 'x' WHERE Id = 1; DELETE FROM [people] WHERE Id = 2"
                                 << "SELECT COUNT(*) FROM [people] WHERE Name <> 'x'" << "3";
    QTest::newRow("XML folder") << int(Xml) << "XML" << "SELECT Code FROM [orders]; SELECT id FROM [orders]"
                                << "SELECT COUNT(*) FROM [orders]" << "2";
    QTest::newRow("SQLite") << int(SQLite) << "SQLite"
                            << "UPDATE people SET name = 'x' WHERE id = 1; DELETE FROM people WHERE id = 2"
                            << "SELECT COUNT(*) FROM people WHERE name <> 'x'" << "3";
}

void TestWalkthroughKinds::statementsSharingALine()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, line);
    QFETCH(QString, check);
    QFETCH(QString, unchanged);
    KindFixture fx{Kind(kind)};
    QueryWindow q;
    QVERIFY(q.open(fx, typeName));
    TQueryTab *query = q.query;
    runQuery(query, line);
    QCOMPARE(messageLines(query),
             QStringList{"Error: More than one statement was sent at once, so nothing was run: statements are split "
                         "only where a line ends with \";\". End each statement with \";\" at the end of its line."});
    runQuery(query, check);
    QCOMPARE(firstCell(query), unchanged);
    QVERIFY(q.w.close());
}

// A statement that changes no rows (CREATE, DROP) after one that changed
// two reports no rows of its own.
void TestWalkthroughKinds::countsAfterStatementsWithoutRows_data() { sqlKindRows(); }

void TestWalkthroughKinds::countsAfterStatementsWithoutRows()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    REQUIRE_KIND_SERVER(kind);
    KindFixture fx{Kind(kind)};
    QueryWindow q;
    QVERIFY(q.open(fx, typeName));
    TQueryTab *query = q.query;
    runQuery(query, QStringLiteral("UPDATE people SET name = 'x' WHERE id < 3;\nCREATE TABLE tmp1 (a INTEGER);\n"
                                   "DROP TABLE tmp1;"));
    const QStringList lines = messageLines(query);
    QVERIFY2(!memoOf(query).contains(QLatin1String("Error")), qPrintable(memoOf(query)));
    QCOMPARE(lines.filter(QStringLiteral("Query time: # ms")).size(), 3);
    const QStringList counts = lines.filter(QStringLiteral("rows affected"));
    QVERIFY2(!counts.isEmpty() && counts.first() == QLatin1String("2 rows affected by last query"), qPrintable(lines.join('\n')));
    for (qsizetype i = 1; i < counts.size(); ++i) QCOMPARE(counts.at(i), QStringLiteral("0 rows affected by last query"));
    QVERIFY(q.w.close());
}

// Tables and fields whose names the database reads only quoted, and a
// mixed-case table: every script of "Script table as" and the row-limited
// query of "Open query" run as they are (the UPDATE and DELETE with their
// placeholder condition filled in), with parameters of plain names.
void TestWalkthroughKinds::generatedScriptsRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("oddSelect");   // Script table as SELECT of "odd name"
    QTest::addColumn<QString>("mixedSelect"); // ... and of MixedTab
    const QStringList quoted{
        "CREATE TABLE \"odd name\" (\"Order\" INTEGER NOT NULL PRIMARY KEY, \"Mixed Case\" VARCHAR(20), "
        "\"pr\u00e9nom\" VARCHAR(20))",
        "CREATE TABLE \"MixedTab\" (\"Id\" INTEGER, \"Code\" INTEGER)"};
    const QStringList backticks{
        "CREATE TABLE `odd name` (`Order` INTEGER NOT NULL PRIMARY KEY, `Mixed Case` VARCHAR(20), "
        "`pr\u00e9nom` VARCHAR(20))",
        "CREATE TABLE `MixedTab` (`Id` INTEGER, `Code` INTEGER)"};
    QTest::newRow("PostgreSQL") << int(PostgreSQL) << "PostgreSQL" << quoted << "SELECT * FROM \"odd name\""
                                << "SELECT * FROM \"MixedTab\"";
    QTest::newRow("Firebird") << int(Firebird) << "Interbase/Firebird" << quoted << "SELECT * FROM \"odd name\""
                              << "SELECT * FROM \"MixedTab\"";
    QTest::newRow("SQLite") << int(SQLite) << "SQLite" << quoted << "SELECT * FROM \"odd name\""
                            << "SELECT * FROM MixedTab";
    QTest::newRow("MariaDB") << int(MariaDB) << "MySQL" << backticks << "SELECT * FROM `odd name`"
                             << "SELECT * FROM MixedTab";
}

void TestWalkthroughKinds::generatedScriptsRun()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QStringList, tables);
    QFETCH(QString, oddSelect);
    QFETCH(QString, mixedSelect);
    REQUIRE_KIND_SERVER(kind);
    KindFixture fx{Kind(kind), tables};
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));

    struct Table {
        QString name;
        QString select;
        QStringList values; // a new row, in field order
        QStringList parameters;
    };
    const QList<Table> odd{{"odd name", oddSelect, {"2", "'c'", "'d'"}, {"Order", "Mixed_Case", "pr\u00e9nom"}},
                           {"MixedTab", mixedSelect, {"3", "4"}, {"Id", "Code"}}};
    for (const Table &t : odd) {
        // A script of the table's popup menu, in a new query tab.
        const auto script = [&](TScriptKind kind) -> TQueryTab * {
            QTreeWidgetItem *item = node(w.treeDb, t.name);
            if (!item) return nullptr;
            w.treeDb->setCurrentItem(item);
            emit w.popupTree->aboutToShow();
            w.mnuScript[kind]->trigger();
            return currentTab<TQueryTab>(w);
        };
        const auto ranClean = [](TQueryTab *query) {
            return memoOf(query).contains(QLatin1String("Query time")) && !memoOf(query).contains(QLatin1String("Error"));
        };

        // Dropped and made again from its CREATE script, before any tab
        // reads it: there again, and empty.
        const QString create = script(skCreate)->SQLText();
        TQueryTab *query = script(skDrop);
        QVERIFY2(query, qPrintable(t.name));
        runQuery(query, query->SQLText());
        QVERIFY2(ranClean(query), qPrintable(query->SQLText() + '\n' + memoOf(query)));
        runQuery(query, create);
        QVERIFY2(ranClean(query), qPrintable(create + '\n' + memoOf(query)));

        query = script(skSelect);
        QCOMPARE(query->SQLText(), t.select);
        runQuery(query, query->SQLText());
        QVERIFY2(ranClean(query), qPrintable(memoOf(query)));
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("0 rows"));

        query = script(skInsert);
        QStringList asked;
        runQuery(query, query->SQLText(), t.values, &asked);
        QVERIFY2(ranClean(query), qPrintable(query->SQLText() + '\n' + memoOf(query)));
        QCOMPARE(asked, t.parameters);

        for (TScriptKind kind : {skUpdate, skDelete}) {
            query = script(kind);
            QString sql = query->SQLText();
            QVERIFY2(sql.endsWith(QLatin1String("WHERE conditions")), qPrintable(sql));
            sql.replace(QLatin1String("WHERE conditions"), QLatin1String("WHERE 1 = 0"));
            runQuery(query, sql, kind == skUpdate ? t.values : QStringList());
            QVERIFY2(ranClean(query), qPrintable(sql + '\n' + memoOf(query)));
        }

        // The row-limited query of "Open query" reads the inserted row.
        w.treeDb->setCurrentItem(node(w.treeDb, t.name));
        w.ExecuteAction(acOpenQuery);
        query = currentTab<TQueryTab>(w);
        QVERIFY2(ranClean(query), qPrintable(query->SQLText() + '\n' + memoOf(query)));
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
    }
    QVERIFY(w.close());
}

QTEST_MAIN(TestWalkthroughKinds)
#include "tst_walkthroughkinds.moc"
