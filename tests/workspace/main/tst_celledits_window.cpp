// Values written through the real window on the engines that keep exact
// decimals: what the user types into a cell or a parameter, and what an
// IMPORT copies, is what the database stores, every digit of a NUMERIC(18,x)
// included; and a cell whose editor is confirmed without typing keeps its
// value (a Null stays Null).
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <optional>

#include "FormatSettings.h"
#include "StringCoding.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridModel.h"
#include "main/FMain.h"
#include "sql/FParameters.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

using namespace testsupport;

namespace {

enum Engine { Firebird, PostgreSQL, MariaDB };

const char *engineName(Engine e) { return e == Firebird ? "Firebird" : e == PostgreSQL ? "PostgreSQL" : "MariaDB"; }

// A table LEDGER of two rows on an engine, in a stored connection "Books":
// exact decimals of two scales, a text, and on PostgreSQL a uuid, all Null
// but the key.
class Fixture {
public:
    TempConfigHome home;
    ScopedUiRecorders ui;
    Engine engine;
    std::optional<ServerSettings> server;
    QString connectionName;

    explicit Fixture(Engine e) : engine(e), connectionName(QStringLiteral("ledger_%1").arg(int(e))) {}
    ~Fixture()
    {
        QSqlDatabase::removeDatabase(connectionName);
        if (server) dropScratchDatabase(engine == MariaDB ? Server::MariaDB : Server::PostgreSQL, *server);
    }

    // Makes the database; false (with a skip or failure already reported
    // by the caller's macro) only through QtTest.
    void create()
    {
        QStringList statements{
            QStringLiteral("CREATE TABLE ledger (id INTEGER NOT NULL PRIMARY KEY, amount NUMERIC(18,4), "
                           "rate NUMERIC(18,6), note VARCHAR(20)%1)")
                .arg(engine == PostgreSQL ? QStringLiteral(", tag uuid") : QString()),
            QStringLiteral("INSERT INTO ledger (id) VALUES (1)"), QStringLiteral("INSERT INTO ledger (id) VALUES (2)")};
        if (engine == Firebird) {
            const QString file = home.path() + QStringLiteral("/ledger.fdb");
            createFirebirdDatabase(file);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
            db.setDatabaseName(file);
            db.setUserName(QStringLiteral("SYSDBA"));
            if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            for (const QString &s : statements)
                if (!q.exec(s)) qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
            db.commit();
            writeTestFile(ConnectionFilePath(QStringLiteral("Books")),
                          "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionInterbase'\r\n"
                          "  Connection.SavePassword = True\r\n  Connection.UserName = 'SYSDBA'\r\n"
                          "  Connection.Password = '" + EncodeString(QStringLiteral("masterkey")).toLatin1() +
                              "'\r\n  Connection.Database = '" + file.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
            return;
        }
        const Server kind = engine == MariaDB ? Server::MariaDB : Server::PostgreSQL;
        server = createScratchDatabase(kind, QStringLiteral("celledits"));
        execOnServer(kind, *server, statements);
        writeServerConnectionFile(QStringLiteral("Books"), kind, *server, true);
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(kind), connectionName);
        db.setHostName(server->host);
        db.setPort(server->port);
        db.setDatabaseName(server->database);
        db.setUserName(server->user);
        db.setPassword(server->password);
        if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
    }

    // The column of row id as the database writes it as text, or "NULL",
    // read through a connection of the test's own.
    QString stored(const QString &column, int id = 1) const
    {
        const QString text = engine == Firebird ? QStringLiteral("CAST(%1 AS VARCHAR(60))")
                             : engine == MariaDB ? QStringLiteral("CAST(%1 AS CHAR)")
                                                 : QStringLiteral("CAST(%1 AS TEXT)");
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (engine == Firebird) db.commit(); // a fresh snapshot for the read
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT %1 FROM ledger WHERE id = %2").arg(text.arg(column)).arg(id)) || !q.next())
            return QStringLiteral("error: ") + q.lastError().text();
        return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
    }

    // A shown, active window with the connection open.
    std::unique_ptr<TMainForm> openWindow()
    {
        auto w = std::make_unique<TMainForm>();
        w->resize(900, 600);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) return nullptr;
        const QList<QTreeWidgetItem *> entries = w->eFiles->findItems(QStringLiteral("Books"), Qt::MatchExactly);
        if (entries.size() != 1) return nullptr;
        w->eFiles->setCurrentItem(entries.first());
        w->ExecuteAction(acOpenConnection);
        return w->pMain->isVisible() ? std::move(w) : nullptr;
    }

    // A shown window with the table open in a table tab, editing enabled.
    std::unique_ptr<TMainForm> openTable(TTableTab *&tab)
    {
        std::unique_ptr<TMainForm> w = openWindow();
        if (!w) return nullptr;
        const QList<QTreeWidgetItem *> nodes =
            w->treeDb->findItems(QStringLiteral("ledger"), Qt::MatchFixedString | Qt::MatchRecursive);
        if (nodes.isEmpty()) return nullptr;
        w->treeDb->setCurrentItem(nodes.first());
        w->ExecuteAction(acOpenTable);
        tab = qobject_cast<TTableTab *>(w->Controller()->CurrentTab());
        if (!tab) return nullptr;
        w->ExecuteAction(acEditData);
        return w;
    }
};

// Serverless Firebird always runs; the servers' rows need the test servers.
#define REQUIRE_ENGINE(engine)                                                                   \
    if ((engine) != Firebird) {                                                                \
        VDX_REQUIRE_SERVER(server_, (engine) == MariaDB ? Server::MariaDB : Server::PostgreSQL); \
        Q_UNUSED(server_);                                                                     \
    }

TDBGridEh *gridOf(TTableTab *tab) { return tab->TableFrame()->DBGridEh1; }

// The key of the grid's first row, the one the tests edit (a server keeps
// no order: a row changed before may come last).
int firstId(TTableTab *tab)
{
    TDataSet *rows = tab->Dataset();
    return rows->ValueAt(0, rows->FieldByName(QStringLiteral("id"))->Index()).toInt();
}

// F2 on row 0's cell of the column; answers the cell editor that opened.
QWidget *openCell(TDBGridEh *grid, const QString &column)
{
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, grid->GridModel()->ColumnOfField(column)));
    QTest::keyClick(grid, Qt::Key_F2);
    return grid->indexWidget(grid->currentIndex());
}

// Types text into the cell as the user does (over what it shows) and
// confirms it with Enter.
bool typeIntoCell(TDBGridEh *grid, const QString &column, const QString &text)
{
    QPointer<QWidget> cell = openCell(grid, column);
    if (!cell) return false;
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cell, text);
    QTest::keyClick(cell, Qt::Key_Return);
    return true;
}

QString errorsOf(const ScopedUiRecorders &ui)
{
    return (ui.messages.texts() + ui.messages.applicationErrors).join(QLatin1Char('\n'));
}

} // namespace

class tst_CellEditsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FormatSettings::setCurrent(FormatSettings::invariant()); }
    void exactDecimalsAreStored_data();
    void exactDecimalsAreStored();
    void untouchedCellKeepsItsValue_data();
    void untouchedCellKeepsItsValue();
    void exactParameters_data();
    void exactParameters();
    void exactImport_data();
    void exactImport();
};

void tst_CellEditsWindow::exactDecimalsAreStored_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const struct {
        const char *name, *column, *typed, *stored;
    } cases[] = {
        {"18 digits, four decimals", "amount", "99999999999999.9999", "99999999999999.9999"},
        {"negative", "amount", "-12345678901234.5678", "-12345678901234.5678"},
        {"18 digits, six decimals", "rate", "999999999999.999999", "999999999999.999999"},
    };
    for (Engine e : {Firebird, PostgreSQL, MariaDB})
        for (const auto &c : cases)
            QTest::addRow("%s, %s", engineName(e), c.name)
                << int(e) << QString::fromLatin1(c.column) << QString::fromLatin1(c.typed) << QString::fromLatin1(c.stored);
}

// A value typed into a NUMERIC(18,x) cell and posted (Down) is stored with
// every digit.
void tst_CellEditsWindow::exactDecimalsAreStored()
{
    QFETCH(int, engine);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    {
        TTableTab *tab = nullptr;
        std::unique_ptr<TMainForm> w = fx.openTable(tab);
        QVERIFY2(w, qPrintable(errorsOf(fx.ui)));
        TDBGridEh *grid = gridOf(tab);
        const int id = firstId(tab);
        QVERIFY(typeIntoCell(grid, column, typed));
        QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY2(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty(), qPrintable(errorsOf(fx.ui)));
        QCOMPARE(tab->Dataset()->State(), dsBrowse);
        QCOMPARE(fx.stored(column, id), stored);
        QVERIFY(w->close());
    }
}

void tst_CellEditsWindow::untouchedCellKeepsItsValue_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed"); // "" leaves the cell's editor untouched
    QTest::addColumn<QString>("stored");
    for (Engine e : {Firebird, PostgreSQL, MariaDB})
        QTest::addRow("%s, text", engineName(e)) << int(e) << "note" << "" << "NULL";
    QTest::newRow("PostgreSQL, uuid") << int(PostgreSQL) << "tag" << "" << "NULL";
    QTest::newRow("PostgreSQL, uuid typed") << int(PostgreSQL) << "tag" << "0e8400e2-9b1d-41d4-a716-446655440000"
                                            << "0e8400e2-9b1d-41d4-a716-446655440000";
}

// In a row already being edited (an amount typed), F2 on a Null cell and
// Enter without typing: the row is posted with that cell still Null. A
// uuid cell takes a typed uuid like any other.
void tst_CellEditsWindow::untouchedCellKeepsItsValue()
{
    QFETCH(int, engine);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    // A uuid typed over one the cell shows.
    if (column == QLatin1String("tag") && !typed.isEmpty())
        execOnServer(Server::PostgreSQL, *fx.server,
                     {QStringLiteral("UPDATE ledger SET tag = 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11' WHERE id = 1")});
    {
        TTableTab *tab = nullptr;
        std::unique_ptr<TMainForm> w = fx.openTable(tab);
        QVERIFY2(w, qPrintable(errorsOf(fx.ui)));
        TDBGridEh *grid = gridOf(tab);
        const int id = firstId(tab);
        QVERIFY(typeIntoCell(grid, QStringLiteral("amount"), QStringLiteral("5")));
        QCOMPARE(tab->Dataset()->State(), dsEdit);
        if (typed.isEmpty()) {
            QPointer<QWidget> cell = openCell(grid, column);
            QVERIFY2(cell, "no editor opened");
            QTest::keyClick(cell, Qt::Key_Return);
        } else {
            QVERIFY2(typeIntoCell(grid, column, typed), "no editor opened");
        }
        QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY2(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty(), qPrintable(errorsOf(fx.ui)));
        QCOMPARE(tab->Dataset()->State(), dsBrowse);
        QCOMPARE(fx.stored(QStringLiteral("amount"), id).toDouble(), 5.0);
        QCOMPARE(fx.stored(column, id), stored);
        QVERIFY(w->close());
    }
}

namespace {

// Runs sql in a new query tab with F9, typing value into the parameters
// dialog when it asks; answers the tab.
TQueryTab *runQuery(TMainForm &w, const QString &sql, const QString &value = QString())
{
    w.ExecuteAction(acNewQuery);
    auto *tab = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    if (!tab) return nullptr;
    TSqlEditor *editor = tab->QueryFrame()->eSQL;
    editor->setFocus();
    QTest::keyClicks(editor, sql);
    if (!value.isEmpty())
        QTimer::singleShot(0, [value] {
            auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
            if (!form) return;
            QApplication::setActiveWindow(form); // as the window manager does
            if (QTest::qWaitForWindowActive(form)) {
                QTest::keyClicks(form->focusWidget(), value);
                QTest::keyClick(form->focusWidget(), Qt::Key_Return);
            }
            if (form->isVisible()) form->reject(); // not answered: the run ends
        });
    QTest::keyClick(editor, Qt::Key_F9);
    QApplication::setActiveWindow(&w); // back from the dialog
    return QTest::qWaitForWindowActive(&w) ? tab : nullptr;
}

QString messagesOf(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }

} // namespace

void tst_CellEditsWindow::exactParameters_data()
{
    QTest::addColumn<int>("engine");
    for (Engine e : {Firebird, PostgreSQL, MariaDB}) QTest::newRow(engineName(e)) << int(e);
}

// An 18-digit value typed into the parameters dialog is written by an
// UPDATE and found again by a SELECT that compares with it.
void tst_CellEditsWindow::exactParameters()
{
    QFETCH(int, engine);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    {
        std::unique_ptr<TMainForm> w = fx.openWindow();
        QVERIFY2(w, qPrintable(errorsOf(fx.ui)));
        TQueryTab *update = runQuery(*w, QStringLiteral("UPDATE ledger SET amount = :a WHERE id = 1"),
                                     QStringLiteral("99999999999999.9999"));
        QVERIFY(update);
        QVERIFY2(!messagesOf(update).contains(QLatin1String("Error")), qPrintable(messagesOf(update)));
        QCOMPARE(fx.stored(QStringLiteral("amount")), QStringLiteral("99999999999999.9999"));

        TQueryTab *select = runQuery(*w, QStringLiteral("SELECT id FROM ledger WHERE amount = :a"),
                                     QStringLiteral("99999999999999.9999"));
        QVERIFY(select);
        QVERIFY2(!messagesOf(select).contains(QLatin1String("Error")), qPrintable(messagesOf(select)));
        QCOMPARE(select->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
        QVERIFY2(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty(), qPrintable(errorsOf(fx.ui)));
        QVERIFY(w->close());
    }
}

void tst_CellEditsWindow::exactImport_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<int>("id");
    for (Engine e : {Firebird, PostgreSQL, MariaDB}) {
        QTest::addRow("%s, appended", engineName(e)) << int(e) << QString() << 3;
        QTest::addRow("%s, overwritten by key", engineName(e)) << int(e) << QStringLiteral(" KEY FIELDS id MODE OVERWRITE") << 1;
    }
}

// IMPORT copies exact decimals from another stored connection (a Firebird
// file) into the engine's table with every digit, appended or written over
// a row found by its key.
void tst_CellEditsWindow::exactImport()
{
    QFETCH(int, engine);
    QFETCH(QString, tail);
    QFETCH(int, id);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    const QString source = fx.home.path() + QStringLiteral("/source.fdb");
    createFirebirdDatabase(source);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("celledits_source"));
        db.setDatabaseName(source);
        db.setUserName(QStringLiteral("SYSDBA"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE src (id INTEGER NOT NULL PRIMARY KEY, amount NUMERIC(18,4), rate NUMERIC(18,6))")));
        db.commit();
        QVERIFY(q.exec(QStringLiteral("INSERT INTO src VALUES (%1, 99999999999999.9999, -999999999999.999999)").arg(id)));
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("celledits_source"));
    writeTestFile(ConnectionFilePath(QStringLiteral("Source")),
                  "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionInterbase'\r\n"
                  "  Connection.SavePassword = True\r\n  Connection.UserName = 'SYSDBA'\r\n"
                  "  Connection.Password = '" + EncodeString(QStringLiteral("masterkey")).toLatin1() +
                      "'\r\n  Connection.Database = '" + source.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
    {
        std::unique_ptr<TMainForm> w = fx.openWindow();
        QVERIFY2(w, qPrintable(errorsOf(fx.ui)));
        TQueryTab *tab = runQuery(*w, QStringLiteral("IMPORT SELECT id, amount, rate FROM src FROM CONNECTION Source "
                                                     "INTO ledger FIELDS id, amount, rate") + tail);
        QVERIFY(tab);
        QVERIFY2(messagesOf(tab).contains(QLatin1String("1 rows affected")), qPrintable(messagesOf(tab)));
        QCOMPARE(fx.stored(QStringLiteral("amount"), id), QStringLiteral("99999999999999.9999"));
        QCOMPARE(fx.stored(QStringLiteral("rate"), id), QStringLiteral("-999999999999.999999"));
        QVERIFY2(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty(), qPrintable(errorsOf(fx.ui)));
        QVERIFY(w->close());
    }
}

QTEST_MAIN(tst_CellEditsWindow)
#include "tst_celledits_window.moc"
