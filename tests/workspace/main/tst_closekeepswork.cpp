// Closing loses no work without a word: a grid row being edited when its tab,
// the connection or the window closes, or when its rows are replaced (a run,
// a filter, a refresh), is posted or dropped as the user answers (or the
// close or run is called off), and SQL typed into a query tab but
// never run comes back when the connection is opened again, run then only
// under the rule for running stored tabs.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "tabs/TabHistory.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"

using namespace testsupport;

namespace {

enum CloseKind { closeTab, closeConnection, closeWindow };

// A stored SQLite connection "Shop" with a table of two rows.
class Fixture {
public:
    TempConfigHome home;
    ScopedUiRecorders ui;
    QString db;

    Fixture()
    {
        db = home.path() + QStringLiteral("/shop.db");
        sqliteRows(db, {QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"),
                        QStringLiteral("INSERT INTO items VALUES (1, 'pen'), (2, 'ink')")});
        writeSqliteConnectionFile(QStringLiteral("Shop"), db);
    }

    QString name(int id) const
    {
        return sqliteRows(db, {QStringLiteral("SELECT name FROM items WHERE id = %1").arg(id)}).value(0);
    }

    // A shown window with Shop open.
    std::unique_ptr<TMainForm> openWindow()
    {
        auto w = std::make_unique<TMainForm>();
        w->resize(900, 600);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        w->eFiles->setCurrentItem(w->eFiles->topLevelItem(0));
        w->ExecuteAction(acOpenConnection);
        return w->pMain->isVisible() ? std::move(w) : nullptr;
    }
};

// Runs the close; answers whether it went through.
bool closeBy(TMainForm &w, CloseKind kind)
{
    switch (kind) {
    case closeTab: {
        const int pages = w.pageTabs->count();
        w.ExecuteAction(acCloseTab);
        return w.pageTabs->count() < pages;
    }
    case closeConnection: w.ExecuteAction(acCloseConnection); return !w.pMain->isVisible();
    case closeWindow: return w.close();
    }
    return false;
}

const char *closeName(CloseKind kind)
{
    return kind == closeTab ? "tab" : kind == closeConnection ? "connection" : "window";
}

} // namespace

class tst_CloseKeepsWork : public QObject {
    Q_OBJECT
private slots:
    void rowBeingEdited_data();
    void rowBeingEdited();
    void rowBeingEditedWhenRowsAreReplaced_data();
    void rowBeingEditedWhenRowsAreReplaced();
    void sqlNeverRun_data();
    void sqlNeverRun();
};

void tst_CloseKeepsWork::rowBeingEdited_data()
{
    QTest::addColumn<int>("close");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cellOpen"); // still typing in the cell, or the cell written (Enter)
    for (CloseKind close : {closeTab, closeConnection, closeWindow})
        for (int answer : {int(mrYes), int(mrNo), int(mrCancel)})
            for (bool cellOpen : {true, false})
                QTest::addRow("%s, %s, %s", closeName(close),
                              answer == mrYes ? "post" : answer == mrNo ? "discard" : "cancel",
                              cellOpen ? "cell editor open" : "row changed")
                    << int(close) << answer << cellOpen;
}

// F2 in a table tab's grid, a new name typed, not posted; then the tab, the
// connection or the window is closed. Yes posts the row, No drops it, Cancel
// keeps everything open with the edit where it was.
void tst_CloseKeepsWork::rowBeingEdited()
{
    QFETCH(int, close);
    QFETCH(int, answer);
    QFETCH(bool, cellOpen);
    Fixture fx;
    {
        std::unique_ptr<TMainForm> w = fx.openWindow();
        QVERIFY(w);
        w->treeDb->setCurrentItem(w->treeDb->findItems(QStringLiteral("items"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
        w->ExecuteAction(acOpenTable);
        auto *tab = qobject_cast<TTableTab *>(w->Controller()->CurrentTab());
        QVERIFY(tab);
        w->ExecuteAction(acNewQuery);
        w->pageTabs->setCurrentIndex(0);
        QCOMPARE(w->Controller()->CurrentTab(), tab);
        w->ExecuteAction(acEditData);
        TDBGridEh *grid = tab->TableFrame()->DBGridEh1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, grid->GridModel()->ColumnOfField(QStringLiteral("name"))));
        QTest::keyClick(grid, Qt::Key_F2);
        QPointer<QWidget> cell = grid->indexWidget(grid->currentIndex());
        QVERIFY(cell);
        QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(cell, QStringLiteral("paper"));
        if (!cellOpen) {
            QTest::keyClick(cell, Qt::Key_Return);
            QTRY_COMPARE(tab->Dataset()->State(), dsEdit);
        }
        // With the query tab in front, the question brings forward the tab it
        // is about.
        if (!cellOpen && close != closeTab) w->pageTabs->setCurrentIndex(1);

        fx.ui.messages.answers.enqueue(answer);
        const bool closed = closeBy(*w, CloseKind(close));
        QCOMPARE(fx.ui.messages.boxes.size(), 1);
        QCOMPARE(fx.ui.messages.boxes.first().text,
                 QStringLiteral("Post the changes to the row being edited in items?"));
        QCOMPARE(fx.ui.messages.boxes.first().buttons, mbbYesNoCancel);
        QCOMPARE(closed, answer != mrCancel);
        QVERIFY2(fx.ui.messages.applicationErrors.isEmpty(), qPrintable(fx.ui.messages.applicationErrors.join('\n')));
        QCOMPARE(fx.name(1), answer == mrYes ? QStringLiteral("paper") : QStringLiteral("pen"));

        if (answer == mrCancel) {
            // Nothing was lost: the edit goes on where it was, and the page
            // asked about is the one shown.
            QVERIFY(w->isVisible() && w->pMain->isVisible());
            QCOMPARE(w->Controller()->CurrentTab(), tab);
            if (cellOpen) {
                QVERIFY(cell && cell->isVisible());
                QCOMPARE(cell->property("text").toString(), QStringLiteral("paper"));
                QTest::keyClick(cell, Qt::Key_Return);
            }
            QCOMPARE(tab->Dataset()->State(), dsEdit);
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(fx.name(1), QStringLiteral("paper"));
            fx.ui.messages.boxes.clear();
            QVERIFY(closeBy(*w, CloseKind(close)));
            QVERIFY(fx.ui.messages.boxes.isEmpty());
        }
    }
    QCOMPARE(fx.name(2), QStringLiteral("ink"));
}

enum ReplaceKind { runTable, filterTable, runQuery, refreshAfterRollback };

void tst_CloseKeepsWork::rowBeingEditedWhenRowsAreReplaced_data()
{
    QTest::addColumn<int>("replace");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cellOpen");
    const char *names[] = {"F9 in the table tab", "a filter applied", "F9 in the query tab", "refresh after rollback"};
    for (ReplaceKind replace : {runTable, filterTable, runQuery, refreshAfterRollback})
        for (int answer : {int(mrYes), int(mrNo), int(mrCancel)})
            for (bool cellOpen : {true, false})
                QTest::addRow("%s, %s, %s", names[replace],
                              answer == mrYes ? "post" : answer == mrNo ? "discard" : "cancel",
                              cellOpen ? "cell editor open" : "row changed")
                    << int(replace) << answer << cellOpen;
}

// F2 in a grid, a new name typed, not posted; then the rows are replaced
// from the keyboard (F9, a filter and F9) or read again (a rollback). The
// question of closing comes first: Yes posts the row and the new rows show
// it, No drops it, Cancel runs nothing and keeps the edit where it was.
void tst_CloseKeepsWork::rowBeingEditedWhenRowsAreReplaced()
{
    QFETCH(int, replace);
    QFETCH(int, answer);
    QFETCH(bool, cellOpen);
    Fixture fx;
    std::unique_ptr<TMainForm> w = fx.openWindow();
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    TDatasetTab *tab = nullptr;
    if (replace == runQuery) {
        w->ExecuteAction(acNewQuery);
        auto *query = qobject_cast<TQueryTab *>(w->Controller()->CurrentTab());
        QVERIFY(query);
        query->QueryFrame()->eSQL->setFocus();
        QTest::keyClicks(query->QueryFrame()->eSQL, QStringLiteral("SELECT id, name FROM items ORDER BY id"));
        QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_F9);
        tab = query;
    } else {
        w->treeDb->setCurrentItem(w->treeDb->findItems(QStringLiteral("items"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
        w->ExecuteAction(acOpenTable);
        tab = qobject_cast<TTableTab *>(w->Controller()->CurrentTab());
    }
    QVERIFY(tab && tab->Dataset() && tab->Dataset()->Active());
    if (replace == refreshAfterRollback) w->ExecuteAction(acStartTransaction);
    w->ExecuteAction(acEditData);
    TDBGridEh *grid = tab->DatasetFrame()->DBGridEh1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, grid->GridModel()->ColumnOfField(QStringLiteral("name"))));
    QTest::keyClick(grid, Qt::Key_F2);
    QPointer<QWidget> cell = grid->indexWidget(grid->currentIndex());
    QVERIFY(cell);
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cell, QStringLiteral("paper"));
    if (!cellOpen) {
        QTest::keyClick(cell, Qt::Key_Return);
        QTRY_COMPARE(tab->Dataset()->State(), dsEdit);
    }
    TDataSet *shown = tab->Dataset();

    fx.ui.messages.answers.enqueue(answer);
    switch (ReplaceKind(replace)) {
    case runTable:
    case runQuery: QTest::keyClick(cellOpen ? cell.data() : static_cast<QWidget *>(grid), Qt::Key_F9); break;
    case filterTable: {
        QLineEdit *filter = static_cast<TTableTab *>(tab)->TableFrame()->eFilter;
        if (!cellOpen) filter->setFocus(); // a click: the open editor keeps the focus
        QTest::keyClicks(filter, QStringLiteral("id > 0"));
        QTest::keyClick(cellOpen ? cell.data() : static_cast<QWidget *>(filter), Qt::Key_F9);
        break;
    }
    case refreshAfterRollback: w->ExecuteAction(acRollback); break;
    }
    QCOMPARE(fx.ui.messages.boxes.size(), 1);
    QCOMPARE(fx.ui.messages.boxes.first().text,
             QStringLiteral("Post the changes to the row being edited in %1?").arg(tab->Description()));
    QCOMPARE(fx.ui.messages.boxes.first().buttons, mbbYesNoCancel);
    QVERIFY2(fx.ui.messages.applicationErrors.isEmpty(), qPrintable(fx.ui.messages.applicationErrors.join('\n')));
    QCOMPARE(fx.name(1), answer == mrYes ? QStringLiteral("paper") : QStringLiteral("pen"));

    if (answer == mrCancel) {
        // Nothing ran: the same rows, the edit going on where it was.
        QVERIFY(tab->Dataset() == shown);
        if (cellOpen) {
            QVERIFY(cell && cell->isVisible());
            QCOMPARE(cell->property("text").toString(), QStringLiteral("paper"));
            QTest::keyClick(cell, Qt::Key_Return);
        }
        QCOMPARE(tab->Dataset()->State(), dsEdit);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(fx.name(1), QStringLiteral("paper"));
    } else {
        // The rows shown are the database's, read after the answer.
        QVERIFY(tab->Dataset() && tab->Dataset()->Active());
        QCOMPARE(tab->Dataset()->State(), dsBrowse);
        QCOMPARE(grid->model()->index(0, grid->GridModel()->ColumnOfField(QStringLiteral("name"))).data().toString(),
                 fx.name(1));
    }
    QCOMPARE(fx.name(2), QStringLiteral("ink"));
    fx.ui.messages.answers.enqueue(mrNo); // a transaction left open is rolled back
    QVERIFY(w->close());
}

void tst_CloseKeepsWork::sqlNeverRun_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("runsAtLoad");
    QTest::addColumn<bool>("window"); // the window closes, else the connection
    const struct {
        const char *name;
        const char *sql;
        bool runs;
    } cases[] = {
        {"a query runs at load", "SELECT name FROM items ORDER BY id", true},
        {"a command is not run", "UPDATE items SET name = 'gone'", false},
        {"a query with a parameter is not run", "SELECT name FROM items WHERE id = :id", false},
    };
    for (const auto &c : cases)
        for (bool window : {false, true})
            QTest::addRow("%s, closing the %s", c.name, window ? "window" : "connection")
                << QString::fromLatin1(c.sql) << c.runs << window;
}

// SQL typed into a new query tab and never run is in the editor again after
// the connection (or the window) is closed and opened again; it runs then
// only when a stored tab's text may run at load.
void tst_CloseKeepsWork::sqlNeverRun()
{
    QFETCH(QString, typed);
    QFETCH(bool, runsAtLoad);
    QFETCH(bool, window);
    Fixture fx;
    {
        std::unique_ptr<TMainForm> w = fx.openWindow();
        QVERIFY(w);
        w->ExecuteAction(acNewQuery);
        auto *tab = qobject_cast<TQueryTab *>(w->Controller()->CurrentTab());
        QVERIFY(tab);
        tab->QueryFrame()->eSQL->setFocus();
        QTest::keyClicks(tab->QueryFrame()->eSQL, typed);
        if (window) {
            QVERIFY(w->close());
        } else {
            w->ExecuteAction(acCloseConnection);
            QVERIFY(!w->pMain->isVisible());
        }
    }
    {
        std::unique_ptr<TMainForm> w = fx.openWindow();
        QVERIFY(w);
        auto *tab = qobject_cast<TQueryTab *>(w->Controller()->CurrentTab());
        QVERIFY(tab);
        QCOMPARE(tab->SQLText(), typed);
        QCOMPARE(HistoryItemText(*tab->History(), tab->History()->Count() - 1), typed);
        QCOMPARE(bool(tab->Dataset()), runsAtLoad);
        if (runsAtLoad) QCOMPARE(tab->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));
        w->ExecuteAction(acCloseConnection);
    }
    QCOMPARE(fx.name(1), QStringLiteral("pen"));
    QVERIFY2(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty(),
             qPrintable(fx.ui.messages.texts().join('\n') + fx.ui.messages.applicationErrors.join('\n')));
}

QTEST_MAIN(tst_CloseKeepsWork)
#include "tst_closekeepswork.moc"
