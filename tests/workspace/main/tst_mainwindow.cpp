// The main window itself, offscreen: the connection list with its search,
// keys that open a connection, the tree and its double clicks, the tab strip
// (middle click, locked tabs, dragging with the marker), closing with the
// settings kept for the next start, and a connection file of megabytes of
// description or parameters listed in part and saved whole.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "ConnectionUniSQLite.h"
#include "FDefineConnection.h"
#include "main/FMain.h"
#include "tabs/FrameQuery.h"
#include "VandrelDatabaseConnection.h"
#include "IniFile.h"
#include "main/MainController.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "main/ConnectionList.h"
#include "qvDfmUtils.h"
#include "qvMarker.h"
#include "setup/FPageSetup.h"

using namespace testsupport;

namespace {

// Each test builds its own Fixture: a scratch config home, the UI recorders, one SQLite file with
// two tables, and two connection files, Crm and Shop, that both point at that file. The tests
// expect Crm in list row 0 and Shop in row 1; openShop depends on that order. The members are
// constructed in declaration order, so home exists before ui.
class Fixture {
public:
    TempConfigHome home;
    ScopedUiRecorders ui;

    // Ends with a slash so callers can append a file name directly, e.g. folder() + "Shop.vdxc" or
    // folder() + "history/Shop.vdxc.~1~".
    QString folder() const { return home.path() + QStringLiteral("/VandrelDbExplorer/"); }

    Fixture()
    {
        // Creates the folder before the files are written; without it the WriteOnly open below
        // fails and the run stops in qFatal.
        QDir().mkpath(folder());
        const QString db = home.path() + QStringLiteral("/data.db");
        {
            // A named connection leaves Qt's default connection alone. The inner scope destroys
            // this handle before removeDatabase runs, because Qt warns about removing a connection
            // that is still in use.
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            d.setDatabaseName(db);
            if (!d.open()) qFatal("cannot create the fixture database");
            // The results are not checked. These two tables give the Tables node the two children
            // that enterOpensIntoTreeAndDoubleClicksMakeSingleTabs counts, and the orders node
            // that it double-clicks.
            QSqlQuery(d).exec(QStringLiteral("create table customers (id integer)"));
            QSqlQuery(d).exec(QStringLiteral("create table orders (id integer)"));
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        // Both files name the same database, so opening either connection shows the same tree.
        // Only the file name differs.
        for (const char *name : {"Crm", "Shop"}) {
            QFile f(folder() + QString::fromLatin1(name) + QStringLiteral(".vdxc"));
            if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the fixture file");
            // CRLF lines and a single "  ActiveTab = 0" line with no tab objects.
            // storedActiveTabOutOfRangeLeavesNoneActive searches for exactly that line, so its
            // spelling here must stay in step.
            f.write("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n"
                    "  Connection.Database = '"
                    + db.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
        }
    }
};

// Returns "<missing>" for a file that cannot be read, so comparing a missing backup with real
// contents fails instead of matching an empty array.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate drops the old tail when the new text is shorter. A short write stops the run instead of
// leaving a half-written file for the test to load.
void replaceContents(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) qFatal("cannot write");
}

// Returns the first item, anywhere in the tree, whose column-0 text matches exactly, or nullptr if
// there is none. MatchRecursive is needed to reach table nodes such as "orders", which sit below
// "Tables".
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Emits the signal directly instead of sending mouse events, so the item need not be scrolled into
// view. The current item is set first, so it matches the clicked item as a real click would leave
// it.
void doubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->setCurrentItem(item);
    emit tree->itemDoubleClicked(item, 0);
}

// Opens Shop from the list with the Enter key.
void openShop(TMainForm &w)
{
    // Row 1 is Shop because the Fixture writes Crm and Shop and listAndSearch finds Crm in row 0.
    // Enter is sent to the list, so the list needs the focus.
    w.eFiles->setCurrentItem(w.eFiles->topLevelItem(1));
    w.eFiles->setFocus();
    QTest::keyClick(w.eFiles, Qt::Key_Return);
}

} // namespace

// Every slot builds its own Fixture and window, so no state carries over from one test to the next
// except through the files each test writes itself.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void listAndSearch();
    void enterOpensIntoTreeAndDoubleClicksMakeSingleTabs();
    void tabStripClicksAndLocks();
    void dragReordersWithMarker();
    void dragFromElsewhereLeavesNoMarker();
    void closeKeepsTabsAndSettingsForNextStart();
    void saveAddsExtensionAndAsksBeforeReplacing_data();
    void saveAddsExtensionAndAsksBeforeReplacing();
    void listActionsDoNothingWhileConnectionOpen();
    void pageSetupWritesTheSettingsFile();
    void closingAsksAboutOpenTransaction_data();
    void closingAsksAboutOpenTransaction();
    void newConnectionOfATakenName_data();
    void newConnectionOfATakenName();
    void storedActiveTabOutOfRangeLeavesNoneActive_data();
    void storedActiveTabOutOfRangeLeavesNoneActive();
    void hugeTextsListedInPart_data();
    void hugeTextsListedInPart();
};

void TestMainWindow::listAndSearch()
{
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Both Fixture files are listed. Until a connection is opened, the list and filter are shown
    // and the main panel is hidden.
    QCOMPARE(w.eFiles->topLevelItemCount(), 2);
    QCOMPARE(w.eFiles->topLevelItem(0)->text(0), QStringLiteral("Crm"));
    QCOMPARE(w.eFiles->topLevelItem(0)->text(1), QStringLiteral("SQLite"));
    QVERIFY(w.eFiles->isVisible());
    QVERIFY(!w.pMain->isVisible());
    QVERIFY(w.pFilter->isVisible());
    QVERIFY(w.Action(acOpenConnection)->isEnabled());
    QVERIFY(!w.Action(acCloseConnection)->isEnabled());

    // The typed "shop" in lower case still keeps the row named Shop, so the filter does not match
    // case.
    QTest::keyClicks(w.eFilter, QStringLiteral("shop"));
    QCOMPARE(w.eFiles->topLevelItemCount(), 1);
    QCOMPARE(w.eFiles->topLevelItem(0)->text(0), QStringLiteral("Shop"));
    w.eFiles->clearSelection();
    w.eFilter->setFocus();
    // Down in the filter moves the focus into the list and selects its first row. The selection
    // was cleared just before, so the selection comes from the key.
    QTest::keyClick(w.eFilter, Qt::Key_Down);
    QVERIFY(w.eFiles->hasFocus());
    QVERIFY(w.eFiles->topLevelItem(0)->isSelected());
    // keyClicks appends to the text already there, so the filter now reads "shopzzz". That matches
    // no row, and with nothing to open, the open action turns off.
    QTest::keyClicks(w.eFilter, QStringLiteral("zzz"));
    QCOMPARE(w.eFiles->topLevelItemCount(), 0);
    QVERIFY(!w.Action(acOpenConnection)->isEnabled());
}

void TestMainWindow::enterOpensIntoTreeAndDoubleClicksMakeSingleTabs()
{
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    QVERIFY(w.pMain->isVisible());
    QVERIFY(!w.eFiles->isVisible());
    // Polled, not checked once, because the filter panel is hidden some time after the open and
    // not at once.
    QTRY_VERIFY(!w.pFilter->isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Vandrel Database Explorer - Shop"));
    QTreeWidgetItem *tables = node(w.treeDb, QStringLiteral("Tables"));
    QVERIFY(tables);
    QCOMPARE(tables->childCount(), 2);
    QVERIFY(tables->isExpanded());

    // Tables, the connection node Shop, then Tables again: the end result is two tabs with index 0
    // current. A repeated double click switches to the tab it opened before instead of adding a
    // second one.
    doubleClick(w.treeDb, tables);
    doubleClick(w.treeDb, node(w.treeDb, QStringLiteral("Shop")));
    doubleClick(w.treeDb, tables);
    QCOMPARE(w.pageTabs->count(), 2);
    QCOMPARE(w.pageTabs->currentIndex(), 0);

    // A table node: open query is enabled, so it opens a query tab.
    w.treeDb->setCurrentItem(node(w.treeDb, QStringLiteral("orders")));
    QVERIFY(w.Action(acOpenQuery)->isEnabled());
    QVERIFY(w.mnuScriptTableAs->isEnabled());
    // Double-clicking a table node adds a third tab, captioned with the table name.
    doubleClick(w.treeDb, node(w.treeDb, QStringLiteral("orders")));
    QCOMPARE(w.pageTabs->count(), 3);
    QCOMPARE(w.pageTabs->tabText(2), QStringLiteral("orders"));
    QVERIFY(w.Action(acClearHistory)->isEnabled());
    QVERIFY(w.Action(acExecute)->isEnabled());

    // Closing the connection returns to the list.
    w.Action(acCloseConnection)->trigger();
    QVERIFY(w.eFiles->isVisible());
    QCOMPARE(w.pageTabs->count(), 0);
    QCOMPARE(w.treeDb->topLevelItemCount(), 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Vandrel Database Explorer"));
}

void TestMainWindow::tabStripClicksAndLocks()
{
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    // Two new query tabs; the second, at index 1, is active and is the one locked below.
    w.Action(acNewQuery)->trigger();
    w.Action(acNewQuery)->trigger();
    QCOMPARE(w.pageTabs->count(), 2);
    QTabBar *bar = w.pageTabs->tabBar();

    // Lock the active tab: its caption gets the star; Ctrl+W, the middle
    // button and the menu action do nothing.
    w.Action(acLockTab)->trigger();
    QCOMPARE(w.pageTabs->tabText(1), QStringLiteral("*New query"));
    QVERIFY(w.Action(acLockTab)->isChecked());
    QVERIFY(!w.Action(acCloseTab)->isEnabled());
    QVERIFY(!w.Action(acRenameTab)->isEnabled());
    // Three routes to close the locked tab, each ignored: the shortcut, the middle button on its
    // caption, and the action itself. The count stays at 2.
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(1).center());
    w.ExecuteAction(acCloseTab);
    QCOMPARE(w.pageTabs->count(), 2);

    w.Action(acLockTab)->trigger();
    QCOMPARE(w.pageTabs->tabText(1), QStringLiteral("New query"));
    // Once unlocked, a middle click closes tab 1 and Ctrl+W closes the one left. With no tab at
    // all, print and execute turn off.
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(1).center());
    QCOMPARE(w.pageTabs->count(), 1);
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(w.pageTabs->count(), 0);
    QVERIFY(!w.Action(acPrint)->isEnabled());
    QVERIFY(!w.Action(acExecute)->isEnabled());
}

void TestMainWindow::dragReordersWithMarker()
{
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    // Three tabs captioned T0 to T2, so their order can be read off the strip. Tab 2 is current
    // and is the one being dragged.
    for (int i = 0; i < 3; ++i) w.Action(acNewQuery)->trigger();
    for (int i = 0; i < 3; ++i) w.pageTabs->setTabText(i, QStringLiteral("T%1").arg(i));
    QTabBar *bar = w.pageTabs->tabBar();
    w.pageTabs->setCurrentIndex(2);

    w.TabDragOver(bar->tabRect(0).center());
    QVERIFY(w.DropMarker->isVisible());
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    // The marker sits 5 px left of the target tab's left edge and 10 px above the strip, in global
    // coordinates. For example, with the strip at global (100, 200) and tab 0 starting at x = 0,
    // it is at (95, 190).
    QCOMPARE(w.DropMarker->pos(), QPoint(origin.x() + bar->tabRect(0).left() - 5, origin.y() - 10));
    // Dropping the current tab T2 on tab 0 puts it first and shifts T0 to index 1; the drop also
    // hides the marker.
    w.TabDrop(bar->tabRect(0).center());
    QVERIFY(!w.DropMarker->isVisible());
    QCOMPARE(w.pageTabs->tabText(0), QStringLiteral("T2"));
    QCOMPARE(w.pageTabs->tabText(1), QStringLiteral("T0"));

    // Beside every tab: nothing moves; the end of the drag hides the marker.
    w.TabDragOver(bar->tabRect(1).center());
    // A point 50 px beyond the strip's width lies on no tab, so this drop moves nothing. Only
    // TabEndDrag takes the marker down afterwards.
    w.TabDrop(QPoint(bar->width() + 50, 5));
    QCOMPARE(w.pageTabs->tabText(0), QStringLiteral("T2"));
    w.TabEndDrag();
    QVERIFY(!w.DropMarker->isVisible());
    // The page of each tab moved with its caption.
    QCOMPARE(w.Controller()->Tabs()->TabAt(0)->Description(), QStringLiteral("New query"));
}

void TestMainWindow::dragFromElsewhereLeavesNoMarker()
{
    // A drag that did not start on the tab strip (text from another program)
    // ends without the strip hearing of it: leaving the strip or dropping on
    // it must take the marker away all the same.
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    for (int i = 0; i < 2; ++i) w.Action(acNewQuery)->trigger();
    QTabBar *bar = w.pageTabs->tabBar();
    // A plain-text payload, unlike the one a drag started on the strip would carry.
    QMimeData text;
    text.setText(QStringLiteral("from elsewhere"));
    // Sends the enter event and then a move, in the order a drag arriving from outside produces
    // them. The marker appears on the move over tab 0.
    auto over = [&](const QPoint &at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    };

    over(bar->tabRect(0).center());
    QVERIFY(w.DropMarker->isVisible());
    // A leave event alone has to remove the marker, since no end-of-drag notice reaches the strip
    // for a foreign drag.
    QDragLeaveEvent leave;
    QApplication::sendEvent(bar, &leave);
    QVERIFY(!w.DropMarker->isVisible());

    over(bar->tabRect(0).center());
    QVERIFY(w.DropMarker->isVisible());
    // Dropped beside every tab: the marker goes, and the current tab stays at index 1, the last
    // query tab added.
    QDropEvent drop(QPointF(bar->width() + 50, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &drop);
    QVERIFY(!w.DropMarker->isVisible());
    QCOMPARE(w.pageTabs->currentIndex(), 1);
}

void TestMainWindow::closeKeepsTabsAndSettingsForNextStart()
{
    Fixture fx;
    {
        TMainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openShop(w);
        // Tables first, then a query tab; closing the window writes them in that order, and the
        // next start restores them.
        doubleClick(w.treeDb, node(w.treeDb, QStringLiteral("Tables")));
        w.Action(acNewQuery)->trigger();
        QVERIFY(w.close());
    }
    // Saving on close keeps the previous file as numbered backup ~1~ in the history folder.
    QVERIFY(QFile::exists(fx.folder() + QStringLiteral("history/Shop.vdxc.~1~")));
    const IniFile ini(fx.folder() + QStringLiteral("VandrelDbExplorer.ini"));
    // The hidden list keeps its selection.
    QCOMPARE(ini.readInteger(QStringLiteral("Settings"), QStringLiteral("LastDB"), 99), 1);
    QVERIFY(!ini.readString(QStringLiteral("FormPlacement"), QStringLiteral("MainForm"), QString()).isEmpty());

    {
        TMainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        openShop(w);
        QCOMPARE(w.pageTabs->count(), 2);
        QCOMPARE(w.pageTabs->tabText(0), QStringLiteral("Tables"));
        QCOMPARE(w.pageTabs->tabText(1), QStringLiteral("New query"));
        // The connection is closed and Shop reselected before quitting, so the third start shows
        // whether the list selection written at this close comes back.
        w.Action(acCloseConnection)->trigger();
        w.eFiles->setCurrentItem(w.eFiles->topLevelItem(1));
        QVERIFY(w.close());
    }
    {
        TMainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.eFiles->currentItem()->text(0), QStringLiteral("Shop"));
    }
}

void TestMainWindow::saveAddsExtensionAndAsksBeforeReplacing_data()
{
    // Each row gives the name typed into the file dialog, whether a file already stands at the
    // final name, the answer to the replace question, the name actually written, and whether the
    // old contents end up replaced.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("replaced");
    // "q" becomes "q.sql", "q.txt" keeps its own extension, and the last two rows put a file at
    // q.sql before saving so that the question is asked.
    QTest::newRow("new name gets .sql") << "q" << false << 0 << "q.sql" << true;
    QTest::newRow("own extension kept") << "q.txt" << false << 0 << "q.txt" << true;
    QTest::newRow("added extension names a file, yes") << "q" << true << int(mrYes) << "q.sql" << true;
    QTest::newRow("added extension names a file, no") << "q" << true << int(mrNo) << "q.sql" << false;
}

// The dialog asks before replacing the name the user typed; a file named only
// by the added extension is asked about as well.
void TestMainWindow::saveAddsExtensionAndAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(QString, written);
    QFETCH(bool, replaced);
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    w.Action(acNewQuery)->trigger();
    qobject_cast<TQueryTab *>(w.Controller()->CurrentTab())->SetSQL(QStringLiteral("select 1"));
    // The written name, not the typed one, is where the check looks: for "q" that is q.sql.
    const QString target = fx.home.path() + QLatin1Char('/') + written;
    if (existing) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The file dialog is answered with the typed path. A message answer is queued only when a
    // question is expected; answer 0 queues none.
    fx.ui.files.answers.enqueue(fx.home.path() + QLatin1Char('/') + typed);
    if (answer) fx.ui.messages.answers.enqueue(answer);
    w.Action(acSave)->trigger();

    // Exactly one box when a question is expected, none otherwise, and it must be the one about an
    // existing file.
    QCOMPARE(fx.ui.messages.boxes.size(), answer ? 1 : 0);
    if (answer) QVERIFY(fx.ui.messages.boxes.first().text.contains(QStringLiteral("already exists")));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Trimmed, so a trailing line end written with the query does not count. After "no", the
    // earlier "keep me" must remain.
    QCOMPARE(f.readAll().trimmed(), replaced ? QByteArray("select 1") : QByteArray("keep me"));
    // No file appears under the bare typed name unless it equals the written one. For "q", only
    // q.sql may exist.
    QVERIFY(!QFile::exists(fx.home.path() + QLatin1Char('/') + typed) || typed == written);
}

// Opening from the connection list needs the list: with a connection open,
// the hidden list's selection opens nothing.
void TestMainWindow::listActionsDoNothingWhileConnectionOpen()
{
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    w.Action(acNewQuery)->trigger();
    // Crm, in row 0, is selected in the hidden list while Shop is open.
    w.eFiles->setCurrentItem(w.eFiles->topLevelItem(0));
    // Three ways to open from the list: the no-queries action, the open action and a double click.
    // None may switch away from Shop or touch its single tab.
    w.Action(acOpenConnectionNoQueries)->trigger();
    w.ExecuteAction(acOpenConnection);
    emit w.eFiles->itemDoubleClicked(w.eFiles->topLevelItem(0), 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Vandrel Database Explorer - Shop"));
    QCOMPARE(w.pageTabs->count(), 1);
    QVERIFY(w.Controller()->CurrentTab());
}

// Page setup from the menu edits section PageSettings of the settings file,
// starting from the values printing uses.
void TestMainWindow::pageSetupWritesTheSettingsFile()
{
    Fixture fx;
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool answered = false;
    QStringList shown;
    // A repeating 10 ms timer polls until the modal dialog is up, then stops itself so the dialog
    // is answered only once. The trigger call below does not return until the dialog closes.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TPageSetupForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        answer.stop();
        answered = true;
        // With nothing stored yet it shows the lengths printing uses.
        shown = {dialog->eBottom->text(), dialog->eFooter->text()};
        dialog->eLeft->setText(QStringLiteral("15"));
        dialog->accept();
    });
    answer.start();
    QVERIFY(w.Action(acPageSetup)->isEnabled());
    w.Action(acPageSetup)->trigger();
    QVERIFY(answered);
    // With nothing stored yet, the dialog shows bottom 20 and footer 10.
    QCOMPARE(shown, (QStringList{"20", "10"}));
    const IniFile ini(MainController::SettingsFileName());
    // Left carries the edited 15. Bottom and Footer are written as well, though untouched; the
    // default 0 would fail if they were missing.
    QCOMPARE(ini.readInteger(QStringLiteral("PageSettings"), QStringLiteral("Left"), 0), 15);
    QCOMPARE(ini.readInteger(QStringLiteral("PageSettings"), QStringLiteral("Bottom"), 0), 20);
    QCOMPARE(ini.readInteger(QStringLiteral("PageSettings"), QStringLiteral("Footer"), 0), 10);
}

void TestMainWindow::closingAsksAboutOpenTransaction_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("window");
    // 2 servers × 3 answers × 2 ways of closing gives 12 rows, named for example "MariaDB, cancel,
    // closing the window".
    for (Server server : {Server::PostgreSQL, Server::MariaDB})
        for (int answer : {int(mrYes), int(mrNo), int(mrCancel)})
            for (bool window : {false, true})
                QTest::addRow("%s, %s, closing the %s", server == Server::PostgreSQL ? "PostgreSQL" : "MariaDB",
                              answer == mrYes ? "yes" : answer == mrNo ? "no" : "cancel",
                              window ? "window" : "connection")
                    << int(server) << answer << window;
}

// Closing the connection or the window in a transaction asks first: yes
// commits, no rolls back, cancel keeps the window and the connection open,
// still in the transaction.
void TestMainWindow::closingAsksAboutOpenTransaction()
{
    QFETCH(int, server);
    QFETCH(int, answer);
    QFETCH(bool, window);
    VDX_REQUIRE_SERVER(base, Server(server));
    Q_UNUSED(base);
    Fixture fx;
    // A scratch database with one empty table t. The connection file Db written for it is listed
    // beside the Fixture's two.
    const ServerSettings db = createScratchDatabase(Server(server), QStringLiteral("mw_tx"));
    execOnServer(Server(server), db, {QStringLiteral("CREATE TABLE t (id INTEGER)")});
    writeServerConnectionFile(QStringLiteral("Db"), Server(server), db, true);
    {
        TMainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // value(0) yields nullptr when no row is named Db, leaving nothing selected to open.
        w.eFiles->setCurrentItem(w.eFiles->findItems(QStringLiteral("Db"), Qt::MatchExactly).value(0));
        w.ExecuteAction(acOpenConnection);
        QVERIFY(w.pMain->isVisible());
        w.ExecuteAction(acNewQuery);
        qobject_cast<TQueryTab *>(w.Controller()->CurrentTab())->SetSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
        // The transaction starts before the insert runs, so the row stays uncommitted until the
        // question is answered.
        w.ExecuteAction(acStartTransaction);
        w.ExecuteAction(acExecute);
        TConnection *c = w.Controller()->File()->Connection();
        QVERIFY(c->InTransaction());

        fx.ui.messages.answers.enqueue(answer);
        // Closing the window reports its result through close(). Closing the connection is judged
        // by whether the main panel went away.
        const bool closed = window ? w.close() : (w.Action(acCloseConnection)->trigger(), !w.pMain->isVisible());
        QCOMPARE(fx.ui.messages.boxes.size(), 1);
        QCOMPARE(fx.ui.messages.boxes.first().text, QStringLiteral("Commit the open transaction?"));
        QCOMPARE(fx.ui.messages.boxes.first().buttons, mbbYesNoCancel);
        QCOMPARE(closed, answer != mrCancel);
        if (answer == mrCancel) {
            QVERIFY(w.isVisible() && w.pMain->isVisible());
            QVERIFY(c->InTransaction());
            // Counted from a separate connection, which sees 0 while the insert is uncommitted.
            QCOMPARE(execOnServer(Server(server), db, {QStringLiteral("SELECT COUNT(*) FROM t")}).toInt(), 0);
            // Still at work in the transaction.
            w.ExecuteAction(acCommit);
            QVERIFY(!c->InTransaction());
        }
        QVERIFY2(fx.ui.messages.applicationErrors.isEmpty(), qPrintable(fx.ui.messages.applicationErrors.join('\n')));
    }
    // After the window is destroyed: "no" rolled back, giving 0; "yes" committed, and "cancel" was
    // followed by the commit above, so both give 1.
    QCOMPARE(execOnServer(Server(server), db, {QStringLiteral("SELECT COUNT(*) FROM t")}).toInt(),
             answer == mrNo ? 0 : 1);
    dropScratchDatabase(Server(server), db);
}

void TestMainWindow::newConnectionOfATakenName_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes replaces after a backup") << int(mrYes);
    QTest::newRow("no goes back to the dialog") << int(mrNo);
}

// A new connection named like a stored one: the same question as editing
// asks; yes replaces the file after a numbered backup, no returns to the
// dialog and changes nothing.
void TestMainWindow::newConnectionOfATakenName()
{
    QFETCH(int, answer);
    Fixture fx;
    const QString path = fx.folder() + QStringLiteral("Shop.vdxc");
    const QByteArray before = contents(path);
    const QString other = fx.home.path() + QStringLiteral("/other.db");
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    int dialogs = 0;
    // Held in a std::function so the lambda can queue itself again through the reference it
    // captures. On the second appearance of the dialog, which only a "no" brings back, it cancels.
    std::function<void()> answerDialog = [&] {
        auto *dialog = qobject_cast<TDefineConnectionForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (++dialogs > 1) {
            dialog->btnCancel->click();
            return;
        }
        dialog->eName->setText(QStringLiteral("Shop"));
        dialog->cbConnectionType->setCurrentIndex(dialog->cbConnectionType->findText(QStringLiteral("SQLite")));
        auto *frame = dialog->findChild<TConnectionSQLiteFrame *>();
        frame->eDatabaseName->setText(other);
        frame->cbForceCreate->setChecked(true);
        // The dialog of a no comes next.
        QTimer::singleShot(0, answerDialog);
        dialog->btnOK->click();
    };
    QTimer::singleShot(0, answerDialog);
    // The answer for the replace question, which the recorders give back instead of showing a box.
    fx.ui.messages.answers.enqueue(answer);
    w.Action(acNew)->trigger();

    QCOMPARE(fx.ui.messages.boxes.size(), 1);
    QCOMPARE(fx.ui.messages.boxes.first().text, QStringLiteral("Connection Shop already exists. Replace it?"));
    // "Yes" ends after one dialog. "No" shows the dialog a second time, which the handler then
    // cancels.
    QCOMPARE(dialogs, answer == mrYes ? 1 : 2);
    const QByteArray after = contents(path);
    const QString backup = fx.folder() + QStringLiteral("history/Shop.vdxc.~1~");
    if (answer == mrYes) {
        // On "yes": the new file names other.db, backup ~1~ holds the old text, no ~2~ exists, and
        // the connection is open.
        QVERIFY(after.contains(other.toUtf8()));
        QCOMPARE(contents(backup), before);
        QVERIFY(!QFile::exists(fx.folder() + QStringLiteral("history/Shop.vdxc.~2~")));
        QVERIFY(w.pMain->isVisible());
    } else {
        // On "no": the file is byte for byte the same, no backup exists, and nothing is opened.
        QCOMPARE(after, before);
        QVERIFY(!QFile::exists(backup));
        QVERIFY(!w.pMain->isVisible());
    }
    QVERIFY(fx.ui.messages.applicationErrors.isEmpty());
}

void TestMainWindow::storedActiveTabOutOfRangeLeavesNoneActive_data()
{
    QTest::addColumn<int>("stored");
    // The file gets two tabs, so 2 is the first index past the end; 99 is far past it; -1 asks for
    // none.
    QTest::newRow("minus one") << -1;
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far past the end") << 99;
}

// The tab widget always has a current page; a file that asks for none must
// still open with no tab active, and write -1 back when it is closed.
void TestMainWindow::storedActiveTabOutOfRangeLeavesNoneActive()
{
    QFETCH(int, stored);
    Fixture fx;
    const QString path = fx.folder() + QStringLiteral("Shop.vdxc");
    QByteArray text = contents(path);
    // Replaces the Fixture's exact ActiveTab line with the stored index followed by two tab
    // objects, a table list and a query tab named Q.
    text.replace("  ActiveTab = 0\r\n", "  ActiveTab = " + QByteArray::number(stored)
                                             + "\r\n  object TTablesTab\r\n    Description = 'Tables'\r\n  end\r\n"
                                               "  object TNewQueryTab\r\n    Description = 'Q'\r\n  end\r\n");
    replaceContents(path, text);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    openShop(w);
    QCOMPARE(w.pageTabs->count(), 2);
    // No tab is active even though the tab widget shows one page as current. Neither page is
    // visible, and every tab and query action is off.
    QVERIFY(!w.Controller()->CurrentTab());
    QCOMPARE(w.Controller()->Tabs()->ActiveIndex(), -1);
    for (int i = 0; i < 2; ++i) QVERIFY(!w.pageTabs->widget(i)->isVisible());
    for (TActionId id : {acCloseTab, acLockTab, acCopyTab, acExecute, acSave}) QVERIFY(!w.Action(id)->isEnabled());

    // Closing writes no active tab back.
    w.Action(acCloseConnection)->trigger();
    // Whatever index was stored, closing writes -1.
    QVERIFY(contents(path).contains("ActiveTab = -1\r\n"));

    // A click on the tab the strip shows as current makes it active.
    openShop(w);
    QTabBar *bar = w.pageTabs->tabBar();
    // Reads the index the strip shows as current, which need not match any active tab. A click on
    // it is what makes it active.
    const int shown = w.pageTabs->currentIndex();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(shown).center());
    QCOMPARE(w.Controller()->Tabs()->ActiveIndex(), shown);
    QVERIFY(w.pageTabs->widget(shown)->isVisible());
    QVERIFY(w.Action(acCloseTab)->isEnabled());
    QVERIFY(fx.ui.messages.applicationErrors.isEmpty());
}

// A connection file from elsewhere with megabytes in its description (many
// lines, or one) or in its parameters: the list's row holds the first part
// only, and the search finds what that part holds; opening and closing the
// connection saves the description whole.
void TestMainWindow::hugeTextsListedInPart_data()
{
    QTest::addColumn<QStringList>("description");
    QTest::addColumn<QString>("database"); // empty: the fixture's database
    QTest::addColumn<int>("column");
    const QString filler(90, QLatin1Char('x'));
    QStringList lines{QStringLiteral("Orders of 2024")};
    for (int i = 0; i < 40000; ++i) lines << QStringLiteral("line %1 %2").arg(i).arg(filler);
    QTest::newRow("description of many lines") << lines << QString() << 3;
    // One line of about 3 million characters, and a database path of about the same length. The
    // path row is checked in column 2; the description rows are checked in column 3.
    QTest::newRow("description of one line") << QStringList{QStringLiteral("Orders of 2024 ") + QString(3000000, QLatin1Char('y'))}
                                              << QString() << 3;
    QTest::newRow("parameters") << QStringList{QStringLiteral("Orders of 2024")}
                                << QStringLiteral("/Orders of 2024/") + QString(3000000, QLatin1Char('z')) << 2;
}

void TestMainWindow::hugeTextsListedInPart()
{
    QFETCH(QStringList, description);
    QFETCH(QString, database);
    QFETCH(int, column);
    Fixture fx;
    const QString path = fx.folder() + QStringLiteral("Notes.vdxc");
    {
        // Writes the file by hand with each description line quoted in Description.Strings. None
        // of the test lines holds a quote, so none needs escaping.
        QByteArray text = "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = '";
        text += database.isEmpty() ? (fx.home.path() + QStringLiteral("/data.db")).toUtf8() : database.toUtf8();
        text += "'\r\n  Description.Strings = (";
        for (const QString &line : description) text += "\r\n    '" + line.toUtf8() + "'";
        text += ")\r\n  ActiveTab = 0\r\nend\r\n";
        writeTestFile(path, text);
    }
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QTreeWidgetItem *> rows = w.eFiles->findItems(QStringLiteral("Notes"), Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    const QString shown = rows.first()->text(column);
    // The limit plus one character, the "…" (U+2026) that marks the cut.
    QVERIFY2(shown.size() <= ListTextLimit + 1, qPrintable(QString::number(shown.size())));
    QVERIFY2(shown.contains(QLatin1String("Orders of 2024")), qPrintable(shown.left(100)));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // The lower-case search matches "Orders of 2024" at the start of the shown part.
    QTest::keyClicks(w.eFilter, QStringLiteral("orders of 2024"));
    QCOMPARE(w.eFiles->topLevelItemCount(), 1);
    QCOMPARE(w.eFiles->topLevelItem(0)->text(0), QStringLiteral("Notes"));
    w.eFilter->clear();
    // The parameters row stops here: the path is only listed and searched, not opened.
    if (!database.isEmpty()) return;

    w.eFiles->setCurrentItem(w.eFiles->findItems(QStringLiteral("Notes"), Qt::MatchExactly).value(0));
    w.eFiles->setFocus();
    QTest::keyClick(w.eFiles, Qt::Key_Return);
    QVERIFY(w.pMain->isVisible());
    w.Action(acCloseConnection)->trigger();
    QVERIFY(w.eFiles->isVisible());
    TVandrelExplorerFile saved;
    // Reloads the saved file and compares every description line, so the save kept the whole text
    // and not the shortened list text.
    QVERIFY(LoadComponentFromFile(&saved, path, false));
    QVERIFY(saved.Description()->Lines() == description);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
