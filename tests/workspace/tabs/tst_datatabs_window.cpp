// The data tabs in the main window, used the way a user uses them: open a
// stored connection, run several statements with a parameter in a new query
// tab, page back through its history, copy the tab, edit a row in a table tab
// and filter it, and IMPORT rows from another stored connection with the
// progress in the status bar. A text a numeric cell cannot take is refused
// on the way, and the work goes on.
//
// With VDX_SCREENSHOTS set to a folder, each step is photographed there: the
// whole X screen through ImageMagick's import when the program runs on X (as
// under xvfb-run), else the window itself.
#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/FParameters.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "sql/SqlEditor.h"
#include "FormatSettings.h"
#include "TestSupport.h"
#include "VandrelDatabaseConnection.h"

using namespace testsupport;

namespace {

QString sqlite(const QString &path, const QString &sql)
{
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("walk"));
        db.setDatabaseName(path);
        if (!db.open()) qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (statement.trimmed().isEmpty()) continue;
            if (!q.exec(statement)) qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        }
        QStringList rows;
        while (q.isSelect() && q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        result = rows.join(QLatin1Char(';'));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("walk"));
    return result;
}

void storeConnection(const QString &folder, const QString &name, const QString &database)
{
    QFile f(folder + name + QStringLiteral(".vdxc"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a connection file");
    f.write("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = '"
            + database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
}

class Walkthrough {
public:
    TempConfigHome home;
    ScopedUiRecorders ui;
    QString demo;
    QString warehouse;

    QString folder() const { return home.path() + QStringLiteral("/VandrelDbExplorer/"); }

    Walkthrough()
    {
        QDir().mkpath(folder());
        demo = home.path() + QStringLiteral("/demo.db");
        warehouse = home.path() + QStringLiteral("/warehouse.db");
        sqlite(demo, "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT);"
                     "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, price REAL);"
                     "INSERT INTO customers VALUES (1, 'Ann Berg', 'Oslo'), (2, 'Carl Dahl', 'Bergen'),"
                     " (3, 'Eva Fors', 'Trondheim');"
                     "INSERT INTO products VALUES (1, 'Paper, 500 sheets', 4.9), (2, 'Stapler', 12.5),"
                     " (3, 'Ink, black', 23)");
        sqlite(warehouse, "CREATE TABLE suppliers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
                          "INSERT INTO suppliers VALUES (3, 'Eva Fors', 'Trondheim'), (4, 'Nordic Paper', 'Oslo'),"
                          " (5, 'Ink & Co', 'Stavanger'), (6, 'Fjord Office', 'Oslo')");
        storeConnection(folder(), QStringLiteral("Demo"), demo);
        storeConnection(folder(), QStringLiteral("Warehouse"), warehouse);
    }
};

void shoot(QWidget *window, const QString &name) { shootScreen(window, name); }

// Answers the parameters dialog once it shows: the value into the row being
// edited, a photograph, OK.
void answerParameters(TMainForm *w, const QString &value)
{
    QTimer::singleShot(0, [w, value] {
        auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
        if (!form) return;
        form->Edit1->setText(value);
        shoot(w, QStringLiteral("datatabs-1-parameters"));
        form->btnOk->click();
    });
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList messageLines(TDatasetTab *tab)
{
    QStringList lines = tab->DatasetFrame()->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        if (line.contains(QLatin1String(" time: "))) line = line.section(QLatin1Char(':'), 0, 0);
    return lines;
}

} // namespace

class TestDataTabsWindow : public QObject {
    Q_OBJECT
private slots:
    void walkthrough();
    void titleMenuActsOnTheClickedColumn_data();
    void titleMenuActsOnTheClickedColumn();
};

void TestDataTabsWindow::walkthrough()
{
    Walkthrough fx;
    TMainForm w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MainController *ctl = w.Controller();

    // Open Demo from the list.
    w.eFiles->setCurrentItem(w.eFiles->topLevelItem(0));
    QCOMPARE(w.eFiles->currentItem()->text(0), QStringLiteral("Demo"));
    w.ExecuteAction(acOpenConnection);
    QVERIFY(w.pMain->isVisible());

    // A new query with three statements and one parameter.
    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(ctl->CurrentTab());
    QVERIFY(query);
    query->QueryFrame()->eSQL->setFocus();
    for (const char *line : {"UPDATE products SET price = price + 1 WHERE id = :id;", "SELECT * FROM customers;",
                             "SELECT name, price FROM products WHERE id >= :id;"}) {
        QTest::keyClicks(query->QueryFrame()->eSQL, QString::fromLatin1(line));
        QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_Return);
    }
    answerParameters(&w, QStringLiteral("2"));
    w.ExecuteAction(acExecute);
    QCOMPARE(messageLines(query), (QStringList{"1 rows affected by last query", "Query time", "Query time",
                                               "Query time"}));
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));
    QCOMPARE(sqlite(fx.demo, "SELECT price FROM products WHERE id = 2"), QStringLiteral("13.5"));
    QCOMPARE(w.StatusPanels[0]->text(), QStringLiteral(" Ready"));
    QVERIFY(w.Action(acPrint)->isEnabled());
    QVERIFY(w.Action(acEditData)->isEnabled());
    shoot(&w, QStringLiteral("datatabs-2-query"));

    // A second run makes history; Page Up in the editor goes back to the first.
    query->SetSQL(QStringLiteral("SELECT COUNT(*) AS customers FROM customers"));
    w.ExecuteAction(acExecute);
    QVERIFY(w.Action(acBack)->isEnabled());
    QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_PageUp);
    QVERIFY(query->SQLText().startsWith(QLatin1String("UPDATE products")));
    QVERIFY(w.Action(acForward)->isEnabled());
    QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_PageDown);
    QCOMPARE(query->SQLText(), QStringLiteral("SELECT COUNT(*) AS customers FROM customers"));

    // Copying the tab places the copy on its own page and runs it.
    const int pages = w.pageTabs->count();
    w.ExecuteAction(acCopyTab);
    QCOMPARE(w.pageTabs->count(), pages + 1);
    auto *copy = qobject_cast<TQueryTab *>(ctl->CurrentTab());
    QVERIFY(copy && copy != query);
    QCOMPARE(w.pageTabs->tabText(w.pageTabs->currentIndex()), QStringLiteral("Copy of New query"));
    QCOMPARE(copy->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));

    // Edit a row in a table tab.
    w.treeDb->setCurrentItem(node(w.treeDb, QStringLiteral("customers")));
    w.ExecuteAction(acOpenTable);
    auto *table = qobject_cast<TTableTab *>(ctl->CurrentTab());
    QVERIFY(table);
    TDBGridEh *grid = table->TableFrame()->DBGridEh1;
    QCOMPARE(grid->model()->rowCount(), 3);
    QVERIFY(!w.Action(acEditData)->isChecked());
    w.ExecuteAction(acEditData);
    QVERIFY(w.Action(acEditData)->isChecked());
    QVERIFY(table->TableFrame()->lblEditing->isVisible());
    grid->setFocus();
    // A text the numeric key cannot take: the error box names the field and
    // the text, the editor keeps it and nothing is posted; Escape gives the
    // cell back and the work goes on.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_F2);
    QPointer<QWidget> refused = grid->indexWidget(grid->currentIndex());
    QVERIFY(refused);
    QTest::keyClick(refused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(refused, "abc");
    QTest::keyClick(refused, Qt::Key_Return);
    QCOMPARE(fx.ui.messages.applicationErrors.size(), 1);
    QVERIFY2(fx.ui.messages.applicationErrors.first().contains(QLatin1String("'abc'"))
                 && fx.ui.messages.applicationErrors.first().contains(QLatin1String("'id'")),
             qPrintable(fx.ui.messages.applicationErrors.first()));
    QVERIFY(refused && refused->isVisible());
    QCOMPARE(refused->property("text").toString(), QStringLiteral("abc"));
    QCOMPARE(table->Dataset()->State(), dsBrowse);
    QTest::keyClick(refused, Qt::Key_Escape);
    QTRY_VERIFY(!refused || !refused->isVisible());
    QCOMPARE(sqlite(fx.demo, "SELECT name FROM customers WHERE id = 2"), QStringLiteral("Carl Dahl"));
    fx.ui.messages.applicationErrors.clear();
    grid->setCurrentIndex(grid->model()->index(1, 2));
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget *editor = grid->indexWidget(grid->currentIndex());
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Stavanger");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(table->Dataset()->State(), dsEdit);
    shoot(&w, QStringLiteral("datatabs-3-table-edit"));
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(table->Dataset()->State(), dsBrowse);
    QCOMPARE(sqlite(fx.demo, "SELECT city FROM customers WHERE id = 2"), QStringLiteral("Stavanger"));

    // Filter it.
    QVERIFY(table->TableFrame()->eFilter->isVisible());
    table->TableFrame()->eFilter->setText(QStringLiteral("city <> 'Oslo'"));
    w.ExecuteAction(acExecute);
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(table->History()->Count(), 1);
    QCOMPARE(messageLines(table), QStringList{"Open time"});
    shoot(&w, QStringLiteral("datatabs-4-table-filter"));

    // IMPORT rows from the Warehouse connection, progress in the status bar.
    QStringList progress;
    const TOnImportProgress shown = OnImportProgress;
    OnImportProgress = [&](int percent) {
        shown(percent);
        progress << w.StatusPanels[0]->text();
    };
    w.ExecuteAction(acNewQuery);
    auto *import = qobject_cast<TQueryTab *>(ctl->CurrentTab());
    import->SetSQL(QStringLiteral("IMPORT SELECT id, name, city FROM suppliers WHERE city = 'Oslo'\n"
                                  "FROM CONNECTION Warehouse\nINTO customers\nFIELDS id, name, city\n"
                                  "KEY FIELDS id\nMODE SKIP;\n"
                                  "SELECT * FROM customers;"));
    w.ExecuteAction(acExecute);
    OnImportProgress = shown;
    QCOMPARE(messageLines(import), (QStringList{"2 rows affected by last query", "Query time", "Query time"}));
    QCOMPARE(progress, (QStringList{" Import... (50%)", " Import... (100%)"}));
    QCOMPARE(w.StatusPanels[0]->text(), QStringLiteral(" Ready"));
    QCOMPARE(import->QueryFrame()->lblRows->text(), QStringLiteral("5 rows"));
    import->QueryFrame()->PageControl1->setCurrentWidget(import->QueryFrame()->tabMessages);
    shoot(&w, QStringLiteral("datatabs-5-import"));
    QCOMPARE(sqlite(fx.demo, "SELECT COUNT(*) FROM customers"), QStringLiteral("5"));
    QVERIFY(fx.ui.messages.applicationErrors.isEmpty());

    w.close();
}

void TestDataTabsWindow::titleMenuActsOnTheClickedColumn_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Sum") << QStringLiteral("Sum");
    QTest::newRow("Memo") << QStringLiteral("Memo");
    QTest::newRow("Freeze columns") << QStringLiteral("Freeze columns");
}

// A right click on a title, with no cell clicked since the table opened:
// the item chosen in the grid menu works on that title's column, not on the
// first one, which the grid would make current as the menu closes.
void TestDataTabsWindow::titleMenuActsOnTheClickedColumn()
{
    QFETCH(QString, item);
    Walkthrough fx;
    TMainForm w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.eFiles->setCurrentItem(w.eFiles->topLevelItem(0));
    w.ExecuteAction(acOpenConnection);
    w.treeDb->setCurrentItem(node(w.treeDb, QStringLiteral("products")));
    w.ExecuteAction(acOpenTable);
    auto *table = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
    QVERIFY(table);
    TDBGridEh *grid = table->TableFrame()->DBGridEh1;
    QCOMPARE(grid->ColumnFieldName(2), QStringLiteral("price"));

    QHeaderView *titles = grid->horizontalHeader();
    const QPoint title(titles->sectionViewportPosition(2) + titles->sectionSize(2) / 2, titles->height() / 2);
    // The right button as the platform delivers it: the press, which gives
    // the grid the focus, then the context menu event.
    QTest::mousePress(titles->viewport(), Qt::RightButton, {}, title);
    QContextMenuEvent request(QContextMenuEvent::Mouse, title, titles->viewport()->mapToGlobal(title));
    QApplication::sendEvent(titles->viewport(), &request);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *chosen = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == item) chosen = a;
    QVERIFY(chosen);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    QVERIFY(!menu->isVisible());

    if (item == QLatin1String("Sum")) {
        // 4.9 + 12.5 + 23 in the user's number format.
        QCOMPARE(fx.ui.messages.texts(), QStringList{"40" + QString(FormatSettings::current().decimalSeparator) + "4"});
    } else if (item == QLatin1String("Memo")) {
        QCOMPARE(table->EditItems()->Count(), 1);
        QVERIFY(table->EditItems()->ByName(QStringLiteral("price")));
        QCOMPARE(table->EditItems()->ByName(QStringLiteral("price"))->EditType(), etMemo);
    } else {
        QCOMPARE(grid->FrozenCols(), 3);
    }
    QCOMPARE(grid->SelectedIndex(), 2);
    QVERIFY(fx.ui.messages.applicationErrors.isEmpty());
    w.close();
}

QTEST_MAIN(TestDataTabsWindow)
#include "tst_datatabs_window.moc"
