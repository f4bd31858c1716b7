// Values written through the real window: what the user types into a cell
// or a parameter, and what an IMPORT copies, is what the database stores,
// every digit of a NUMERIC(18,x) or BIGINT included, and what the table tab
// shows after the post; a date keeps its century through the cell editor
// whatever the locale's short date; and a cell or Edit Value window
// confirmed without typing keeps its value (a Null stays Null).
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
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
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridModel.h"
#include "editors/FEdit.h"
#include "editors/TextValueEditor.h"
#include "main/FMain.h"
#include "sql/FParameters.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

using namespace testsupport;
using namespace windowsteps;

namespace {

enum Engine { SQLite, Firebird, PostgreSQL, MariaDB };

const char *engineName(Engine e)
{
    return e == SQLite ? "SQLite" : e == Firebird ? "Firebird" : e == PostgreSQL ? "PostgreSQL" : "MariaDB";
}

// A table LEDGER of two rows on an engine, in a stored connection "Books":
// exact decimals of two scales, a text, a 64-bit integer, a date-time, and
// on PostgreSQL a uuid, all Null but the key.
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
                           "rate NUMERIC(18,6), note VARCHAR(20), big BIGINT, stamp %1%2)")
                .arg(engine == Firebird || engine == PostgreSQL ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME"),
                     engine == PostgreSQL ? QStringLiteral(", tag uuid") : QString()),
            QStringLiteral("INSERT INTO ledger (id) VALUES (1)"), QStringLiteral("INSERT INTO ledger (id) VALUES (2)")};
        if (engine == SQLite) {
            const QString file = home.path() + QStringLiteral("/ledger.db");
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            db.setDatabaseName(file);
            if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            for (const QString &s : statements)
                if (!q.exec(s)) qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
            writeSqliteConnectionFile(QStringLiteral("Books"), file);
            return;
        }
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

    // Runs a statement through the test's own connection.
    void exec(const QString &statement) const
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        QSqlQuery q(db);
        if (!q.exec(statement)) qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        if (engine == Firebird) db.commit();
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
        if (!showActive(*w) || !openFromList(*w, QStringLiteral("Books"))) return nullptr;
        return w;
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

// SQLite and serverless Firebird always run; the servers' rows need the
// test servers.
#define REQUIRE_ENGINE(engine)                                                                   \
    if ((engine) == PostgreSQL || (engine) == MariaDB) {                                       \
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

// Down in the grid posts the row being edited; answers what went wrong,
// empty when the row was posted without a message.
QString postRow(TTableTab *tab, const ScopedUiRecorders &ui)
{
    QTest::keyClick(gridOf(tab), Qt::Key_Down);
    if (!ui.messages.boxes.isEmpty() || !ui.messages.applicationErrors.isEmpty()) return errorsOf(ui);
    return tab->Dataset()->State() == dsBrowse ? QString() : QStringLiteral("the row was not posted");
}

// A table tab whose first row got a typed cell and was posted.
struct PostedCell {
    std::unique_ptr<TMainForm> window;
    TTableTab *tab = nullptr;
    int id = 0;       // the row's key
    QString failure;  // what went wrong; empty when the row was posted
};

// Opens the fixture's table, types text into the column's cell of the
// first row as the user does and posts the row.
PostedCell typeAndPost(Fixture &fx, const QString &column, const QString &text)
{
    PostedCell result;
    result.window = fx.openTable(result.tab);
    if (!result.window) {
        result.failure = QStringLiteral("the table did not open: ") + errorsOf(fx.ui);
        return result;
    }
    result.id = firstId(result.tab);
    if (!typeIntoCell(gridOf(result.tab), column, text))
        result.failure = QStringLiteral("no cell editor opened");
    else
        result.failure = postRow(result.tab, fx.ui);
    return result;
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
    void datesKeepTheirCentury_data();
    void datesKeepTheirCentury();
    void editValueKeepsNull_data();
    void editValueKeepsNull();
    void microsecondsTypedIntoCells_data();
    void microsecondsTypedIntoCells();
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
        {"12 digits, six decimals", "rate", "123456789012.123456", "123456789012.123456"},
    };
    for (Engine e : {Firebird, PostgreSQL, MariaDB})
        for (const auto &c : cases)
            QTest::addRow("%s, %s", engineName(e), c.name)
                << int(e) << QString::fromLatin1(c.column) << QString::fromLatin1(c.typed) << QString::fromLatin1(c.stored);
}

// A value typed into a NUMERIC(18,x) cell and posted (Down) is stored with
// every digit, and the table tab shows what was stored.
void tst_CellEditsWindow::exactDecimalsAreStored()
{
    QFETCH(int, engine);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    PostedCell posted = typeAndPost(fx, column, typed);
    QVERIFY2(posted.failure.isEmpty(), qPrintable(posted.failure));
    QCOMPARE(fx.stored(column, posted.id), stored);
    TDBGridEh *grid = gridOf(posted.tab);
    QCOMPARE(grid->GridModel()->DisplayText(0, grid->GridModel()->ColumnOfField(column)), stored);
    QVERIFY(posted.window->close());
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
        const QString posted = postRow(tab, fx.ui);
        QVERIFY2(posted.isEmpty(), qPrintable(posted));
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
    TQueryTab *tab = typeIntoNewQueryTab(w, sql);
    if (!tab) return nullptr;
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
    QTest::keyClick(tab->QueryFrame()->eSQL, Qt::Key_F9);
    QApplication::setActiveWindow(&w); // back from the dialog
    return QTest::qWaitForWindowActive(&w) ? tab : nullptr;
}

} // namespace

void tst_CellEditsWindow::exactParameters_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("nearMiss"); // differs in the last digit only
    for (Engine e : {SQLite, Firebird, PostgreSQL, MariaDB})
        QTest::addRow("%s, 18-digit integer", engineName(e))
            << int(e) << "big" << "123456789012345678" << "123456789012345679";
    // SQLite keeps no exact decimals: its NUMERIC columns hold doubles.
    for (Engine e : {Firebird, PostgreSQL, MariaDB}) {
        QTest::addRow("%s, four decimals", engineName(e))
            << int(e) << "amount" << "99999999999999.9999" << "99999999999999.9998";
        QTest::addRow("%s, six decimals", engineName(e))
            << int(e) << "rate" << "123456789012.123456" << "123456789012.123457";
    }
}

// A value typed into the parameters dialog with more digits than a double
// keeps is written whole by an UPDATE and found by a SELECT that compares
// with it, and one that differs in its last digit finds nothing.
void tst_CellEditsWindow::exactParameters()
{
    QFETCH(int, engine);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, nearMiss);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    {
        std::unique_ptr<TMainForm> w = fx.openWindow();
        QVERIFY2(w, qPrintable(errorsOf(fx.ui)));
        TQueryTab *update = runQuery(*w, QStringLiteral("UPDATE ledger SET %1 = :a WHERE id = 1").arg(column), typed);
        QVERIFY(update);
        QVERIFY2(!messagesOf(update).contains(QLatin1String("Error")), qPrintable(messagesOf(update)));
        QCOMPARE(fx.stored(column), typed);

        for (const QString &sought : {typed, nearMiss}) {
            TQueryTab *select = runQuery(*w, QStringLiteral("SELECT id FROM ledger WHERE %1 = :a").arg(column), sought);
            QVERIFY(select);
            QVERIFY2(!messagesOf(select).contains(QLatin1String("Error")), qPrintable(messagesOf(select)));
            QCOMPARE(select->QueryFrame()->lblRows->text(), sought == typed ? QStringLiteral("1 rows") : QStringLiteral("0 rows"));
        }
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

namespace {

// The format settings of a locale while the test runs.
class LocaleFormats {
public:
    explicit LocaleFormats(const QString &locale) { FormatSettings::setCurrent(FormatSettings::fromLocale(QLocale(locale))); }
    ~LocaleFormats() { FormatSettings::setCurrent(FormatSettings::invariant()); }
};

// A date-time as the engines write it as text, without a zero fraction or
// the ISO 'T'.
QString plainDateTime(QString text)
{
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    static const QRegularExpression zeroFraction(QStringLiteral("\\.0*$"));
    return text.remove(zeroFraction);
}

} // namespace

void tst_CellEditsWindow::datesKeepTheirCentury_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    for (Engine e : {SQLite, Firebird, PostgreSQL, MariaDB}) {
        QTest::addRow("%s, de_DE, year 1000", engineName(e))
            << int(e) << "de_DE" << "1000-01-01 12:00:00" << "01.01.1000 12:00:00" << "01.01.1000 13:00:00"
            << "1000-01-01 13:00:00";
        QTest::addRow("%s, en_US, year 9999", engineName(e))
            << int(e) << "en_US" << "9999-12-31 12:00:00" << "12/31/9999 12:00:00 PM" << "12/31/9999 1:00:00 PM"
            << "9999-12-31 13:00:00";
    }
    // MariaDB's DATETIME begins with the year 1000.
    for (Engine e : {SQLite, Firebird, PostgreSQL})
        QTest::addRow("%s, de_DE, year 1", engineName(e))
            << int(e) << "de_DE" << "0001-01-01 12:00:00" << "01.01.0001 12:00:00" << "01.01.0001 13:00:00"
            << "0001-01-01 13:00:00";
    QTest::newRow("SQLite, ar_EG, year 2030") << int(SQLite) << "ar_EG" << "2030-06-15 12:00:00" << "15/6/2030 12:00:00 PM"
                                              << "15/6/2030 1:00:00 PM" << "2030-06-15 13:00:00";
}

// Where the locale's short date has a two-digit year, the grid shows a
// date-time with four, the cell editor opens on that same text, and
// changing only its time stores the date as it was; under ar_EG neither
// holds a right-to-left mark.
void tst_CellEditsWindow::datesKeepTheirCentury()
{
    QFETCH(int, engine);
    QFETCH(QString, locale);
    QFETCH(QString, before);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    REQUIRE_ENGINE(Engine(engine));
    const LocaleFormats formats(locale);
    Fixture fx{Engine(engine)};
    fx.create();
    fx.exec(QStringLiteral("UPDATE ledger SET stamp = '%1'").arg(before));
    {
        TTableTab *tab = nullptr;
        std::unique_ptr<TMainForm> w = fx.openTable(tab);
        QVERIFY2(w, qPrintable(errorsOf(fx.ui)));
        TDBGridEh *grid = gridOf(tab);
        const int id = firstId(tab);
        QCOMPARE(grid->GridModel()->DisplayText(0, grid->GridModel()->ColumnOfField(QStringLiteral("stamp"))), shown);
        QPointer<QWidget> cell = openCell(grid, QStringLiteral("stamp"));
        auto *line = qobject_cast<QLineEdit *>(cell.data());
        QVERIFY2(line, "no line editor opened");
        QCOMPARE(line->text(), shown);
        QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(cell, typed);
        QTest::keyClick(cell, Qt::Key_Return);
        const QString posted = postRow(tab, fx.ui);
        QVERIFY2(posted.isEmpty(), qPrintable(posted));
        QCOMPARE(plainDateTime(fx.stored(QStringLiteral("stamp"), id)), after);
        QVERIFY(w->close());
    }
}

void tst_CellEditsWindow::editValueKeepsNull_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed"); // "" leaves the window's editor untouched
    QTest::addColumn<QString>("stored");
    for (Engine e : {SQLite, Firebird, PostgreSQL, MariaDB})
        QTest::addRow("%s, memo", engineName(e)) << int(e) << int(etMemo) << "" << "NULL";
    QTest::newRow("SQLite, XML") << int(SQLite) << int(etXml) << "" << "NULL";
    QTest::newRow("SQLite, HTML") << int(SQLite) << int(etHtml) << "" << "NULL";
    QTest::newRow("Firebird, rich text") << int(Firebird) << int(etRich) << "" << "NULL";
    QTest::newRow("Firebird, memo typed") << int(Firebird) << int(etMemo) << "typed" << "typed";
}

// "Edit Value" opened on a Null text cell (double click, the kind chosen
// in the grid's menu) and closed with OK: the cell stays Null and the row
// is not edited unless something was typed.
void tst_CellEditsWindow::editValueKeepsNull()
{
    QFETCH(int, engine);
    QFETCH(int, kind);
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
        TTableFrame *frame = tab->TableFrame();
        QAction *menu = kind == etMemo ? frame->mnuMemo : kind == etXml ? frame->mnuXml : kind == etHtml ? frame->mnuHtml : frame->mnuRich;
        const QModelIndex index = grid->model()->index(0, grid->GridModel()->ColumnOfField(QStringLiteral("note")));
        grid->setCurrentIndex(index);
        frame->mnuInGridClick(menu);
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TEditForm *>(QApplication::activeModalWidget());
            if (!form) return;
            shown = true;
            if (auto *text = dynamic_cast<TTextValueEditor *>(form->Editor()); text && !typed.isEmpty()) text->SetText(typed);
            form->BitBtn1->click();
            if (form->isVisible()) form->reject();
        });
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QVERIFY(shown);
        QCOMPARE(tab->Dataset()->State(), typed.isEmpty() ? dsBrowse : dsEdit);
        const QString posted = postRow(tab, fx.ui);
        QVERIFY2(posted.isEmpty(), qPrintable(posted));
        QCOMPARE(fx.stored(QStringLiteral("note"), id), stored);
        QVERIFY(w->close());
    }
}

void tst_CellEditsWindow::microsecondsTypedIntoCells_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const struct {
        Engine engine;
        const char *name, *type, *typed, *stored;
    } cases[] = {
        {PostgreSQL, "timestamp(6)", "timestamp(6)", "2023-09-24 03:30:00.654321", "2023-09-24 03:30:00.654321"},
        {PostgreSQL, "time(6)", "time(6)", "03:30:00.000001", "03:30:00.000001"},
        {MariaDB, "DATETIME(6)", "DATETIME(6)", "2023-09-24 03:30:00.654321", "2023-09-24 03:30:00.654321"},
        {MariaDB, "TIME(6)", "TIME(6)", "23:59:59.999999", "23:59:59.999999"},
    };
    for (const auto &c : cases)
        QTest::addRow("%s, %s", engineName(c.engine), c.name)
            << int(c.engine) << QString::fromLatin1(c.type) << QString::fromLatin1(c.typed) << QString::fromLatin1(c.stored);
}

// A date-time or time typed with microseconds into a cell of a column that
// holds them is stored with every digit, and posting leaves the row as the
// database has it.
void tst_CellEditsWindow::microsecondsTypedIntoCells()
{
    QFETCH(int, engine);
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    REQUIRE_ENGINE(Engine(engine));
    Fixture fx{Engine(engine)};
    fx.create();
    fx.exec(QStringLiteral("ALTER TABLE ledger ADD COLUMN fine %1").arg(type));
    PostedCell posted = typeAndPost(fx, QStringLiteral("fine"), typed);
    QVERIFY2(posted.failure.isEmpty(), qPrintable(posted.failure));
    QCOMPARE(fx.stored(QStringLiteral("fine"), posted.id), stored);
    QVERIFY(posted.window->close());
}

QTEST_MAIN(tst_CellEditsWindow)
#include "tst_celledits_window.moc"
