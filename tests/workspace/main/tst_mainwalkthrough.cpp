// The main window used the way a new user uses it, from an empty data folder:
// define an SQLite connection to a new file in the define-connection dialog,
// create a table from a query tab, refresh the tree through its menu, open the
// table list and a query tab from the tree, close the program, start it again
// and find the connection with its tabs. Besides, an IMPORT of many rows paints
// the status bar once per shown percent, not once per row.
//
// With VDX_SCREENSHOTS set to a folder, the dialog and the restored connection
// are photographed there (main-window-new-connection.png,
// main-window-restored.png).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include "ConnectionUniSQLite.h"
#include "grid/DBGridEh.h"
#include "FDefineConnection.h"
#include "main/FMain.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTables.h"
#include "sql/SqlEditor.h"
#include "TestSupport.h"
#include "VandrelDatabaseConnection.h"

using namespace testsupport;

namespace {

QString folderOf(const TempConfigHome &home) { return home.path() + QStringLiteral("/VandrelDbExplorer/"); }

void shoot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VDX_SCREENSHOTS");
    if (dir.isEmpty()) return;
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QPoint nodePoint(QTreeWidget *tree, QTreeWidgetItem *item) { return tree->visualItemRect(item).center(); }

void doubleClickNode(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, nodePoint(tree, item));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, nodePoint(tree, item));
}

void clickToolButton(TMainForm &w, TActionId id)
{
    auto *tools = w.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    QWidget *button = tools->widgetForAction(w.Action(id));
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeLines(QWidget *editor, const QStringList &lines)
{
    editor->setFocus();
    for (const QString &line : lines) {
        QTest::keyClicks(editor, line);
        QTest::keyClick(editor, Qt::Key_Return);
    }
}

// Fills the define-connection dialog once it shows, as a user does: name,
// kind from the type list, the database file, "create it", description, OK.
void answerDefineConnection(const QString &name, const QString &database, bool *answered)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<TDefineConnectionForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTest::keyClicks(dialog->eName, name);
        const int sqlite = dialog->cbConnectionType->findText(QStringLiteral("SQLite"));
        if (sqlite < 0) return;
        dialog->cbConnectionType->setCurrentIndex(sqlite);
        auto *frame = dialog->findChild<TConnectionSQLiteFrame *>();
        if (!frame) return;
        QTest::keyClicks(frame->eDatabaseName, database);
        QTest::mouseClick(frame->cbForceCreate, Qt::LeftButton, {}, QPoint(4, frame->cbForceCreate->height() / 2));
        QTest::keyClicks(dialog->mDescription, QStringLiteral("My notes"));
        shoot(dialog, QStringLiteral("main-window-new-connection"));
        *answered = frame->cbForceCreate->isChecked();
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
}

void sqlite(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("walk"));
        db.setDatabaseName(path);
        if (!db.open()) qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        for (const QString &s : statements)
            if (!q.exec(s)) qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("walk"));
}

void storeConnection(const QString &folder, const QString &name, const QString &database)
{
    QFile f(folder + name + QStringLiteral(".vdxc"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a connection file");
    f.write("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = '"
            + database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

class TestMainWalkthrough : public QObject {
    Q_OBJECT
private slots:
    void newConnectionComesBackWithItsTabs();
    void importPaintsStatusOncePerPercent();
};

void TestMainWalkthrough::newConnectionComesBackWithItsTabs()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString database = home.path() + QStringLiteral("/notes.db");
    {
        TMainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.eFiles->topLevelItemCount(), 0);

        // Ctrl+N, the dialog filled in, OK: the file is created and opened.
        bool answered = false;
        answerDefineConnection(QStringLiteral("Notes"), database, &answered);
        QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(answered);
        // Back in the main window after the dialog, as a click into it does.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join(QLatin1Char('\n'))));
        QVERIFY(QFile::exists(database));
        QVERIFY(QFile::exists(folderOf(home) + QStringLiteral("Notes.vdxc")));
        QVERIFY(w.pMain->isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Vandrel Database Explorer - Notes"));
        QTreeWidgetItem *tables = node(w.treeDb, QStringLiteral("Tables"));
        QVERIFY(tables);
        QCOMPARE(tables->childCount(), 0);

        // A table made in a new query tab.
        clickToolButton(w, acNewQuery);
        auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
        QVERIFY(query);
        typeLines(query->QueryFrame()->eSQL,
                  {"create table notes (id integer primary key, title text);",
                   "insert into notes (title) values ('Shopping'), ('Work');", "select * from notes;"});
        QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_F9);
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));

        // The tree menu on "Tables": no table entries there, and its Refresh
        // brings the new table in. The table entries of the tool bar stay.
        QTest::mouseClick(w.treeDb->viewport(), Qt::RightButton, {}, nodePoint(w.treeDb, tables));
        QTRY_VERIFY(w.popupTree->isVisible());
        const QList<QAction *> entries = w.popupTree->actions();
        for (QAction *a : entries)
            if (a->text() == QLatin1String("Open query")) QVERIFY(!a->isVisible());
        QTest::mouseClick(w.popupTree, Qt::LeftButton, {}, w.popupTree->actionGeometry(w.mnuRefresh).center());
        QTRY_VERIFY(!w.popupTree->isVisible());
        tables = node(w.treeDb, QStringLiteral("Tables"));
        QCOMPARE(tables->childCount(), 1);
        QVERIFY(w.Action(acOpenQuery)->isVisible());

        // The table list, then a query tab from the table node.
        doubleClickNode(w.treeDb, tables);
        QCOMPARE(w.pageTabs->tabText(w.pageTabs->currentIndex()), QStringLiteral("Tables"));
        doubleClickNode(w.treeDb, node(w.treeDb, QStringLiteral("notes")));
        QCOMPARE(w.pageTabs->count(), 3);
        auto *notes = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
        QVERIFY(notes && !qobject_cast<TNewQueryTab *>(notes));
        QCOMPARE(notes->QueryFrame()->lblRows->text(), QStringLiteral("2 rows"));

        // The tab shortcuts reach the window while the SQL editor has the
        // focus: lock, unlock, then close a copy.
        notes->QueryFrame()->eSQL->setFocus();
        QTest::keyClick(notes->QueryFrame()->eSQL, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w.pageTabs->tabText(2), QStringLiteral("*notes"));
        QTest::keyClick(notes->QueryFrame()->eSQL, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w.pageTabs->tabText(2), QStringLiteral("notes"));
        QTest::keyClick(notes->QueryFrame()->eSQL, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(w.pageTabs->count(), 4);
        auto *copy = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
        copy->QueryFrame()->eSQL->setFocus();
        QTest::keyClick(copy->QueryFrame()->eSQL, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w.pageTabs->count(), 3);
        QCOMPARE(w.pageTabs->currentIndex(), 2);

        // Closing the program writes the connection.
        QVERIFY(w.close());
    }
    QVERIFY(ui.messages.applicationErrors.isEmpty());

    // The next start: the connection is listed and comes back with its tabs.
    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.eFiles->topLevelItemCount(), 1);
    QCOMPARE(w.eFiles->topLevelItem(0)->text(0), QStringLiteral("Notes"));
    QCOMPARE(w.eFiles->topLevelItem(0)->text(1), QStringLiteral("SQLite"));
    QCOMPARE(w.eFiles->topLevelItem(0)->text(3), QStringLiteral("My notes"));
    QVERIFY(w.eFiles->topLevelItem(0)->isSelected());
    QTest::keyClick(w.eFiles, Qt::Key_Return);
    QVERIFY(w.pMain->isVisible());
    QCOMPARE(w.pageTabs->count(), 3);
    QCOMPARE(w.pageTabs->tabText(0), QStringLiteral("New query"));
    QCOMPARE(w.pageTabs->tabText(1), QStringLiteral("Tables"));
    QCOMPARE(w.pageTabs->tabText(2), QStringLiteral("notes"));
    QCOMPARE(w.pageTabs->currentIndex(), 2);
    QCOMPARE(node(w.treeDb, QStringLiteral("Tables"))->childCount(), 1);
    // The query tab of the table ran at load; the one that creates a table
    // shows its text without running it again.
    auto *notes = qobject_cast<TQueryTab *>(w.Controller()->Tabs()->TabAt(2));
    QCOMPARE(notes->QueryFrame()->DBGridEh1->model()->rowCount(), 2);
    // Its editor was filled at its real width: the text is not scrolled away.
    QCOMPARE(notes->QueryFrame()->eSQL->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
    auto *made = qobject_cast<TQueryTab *>(w.Controller()->Tabs()->TabAt(0));
    QVERIFY(made->SQLText().startsWith(QLatin1String("create table notes")));
    QVERIFY(made->QueryFrame()->Memo1->toPlainText().isEmpty());
    auto *list = qobject_cast<TTablesTab *>(w.Controller()->Tabs()->TabAt(1));
    QCOMPARE(list->TablesFrame()->eTables->topLevelItemCount(), 1);
    shoot(&w, QStringLiteral("main-window-restored"));
    QVERIFY(ui.messages.applicationErrors.isEmpty());
}

void TestMainWalkthrough::importPaintsStatusOncePerPercent()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString folder = folderOf(home);
    QDir().mkpath(folder);
    const QString source = home.path() + QStringLiteral("/source.db");
    const QString target = home.path() + QStringLiteral("/target.db");
    constexpr int rows = 3000;
    sqlite(source, {QStringLiteral("create table items (id integer primary key, name text)"),
                    QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                   "insert into items select i, 'item ' || i from n")
                        .arg(rows)});
    sqlite(target, {QStringLiteral("create table items (id integer primary key, name text)")});
    storeConnection(folder, QStringLiteral("Source"), source);
    storeConnection(folder, QStringLiteral("Target"), target);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.eFiles->setCurrentItem(w.eFiles->topLevelItem(1));
    w.ExecuteAction(acOpenConnection);
    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    query->SetSQL(QStringLiteral("IMPORT SELECT id, name FROM items\nFROM CONNECTION Source\nINTO items\n"
                                 "FIELDS id, name\nKEY FIELDS id\nMODE SKIP;"));

    // Every row reports; the panel is painted only when its text changes.
    QLabel *panel = w.StatusPanels[0];
    PaintCounter counter;
    int reports = 0;
    int changes = 0;
    int changesNotPainted = 0;
    int paintsWithoutChange = 0;
    QString last = panel->text();
    const TOnImportProgress shown = OnImportProgress;
    OnImportProgress = [&](int percent) {
        ++reports;
        const int before = counter.paints;
        shown(percent);
        if (panel->text() != last) {
            ++changes;
            last = panel->text();
            if (counter.paints == before) ++changesNotPainted; // a change is painted at once
        } else {
            paintsWithoutChange += counter.paints - before;
        }
    };
    panel->installEventFilter(&counter);
    w.ExecuteAction(acExecute);
    panel->removeEventFilter(&counter);
    OnImportProgress = shown;

    QCOMPARE(reports, rows);
    QCOMPARE(paintsWithoutChange, 0);
    QCOMPARE(changesNotPainted, 0);
    QVERIFY(changes >= 100 && changes <= 101);
    QCOMPARE(last, QStringLiteral(" Import... (100%)"));
    QCOMPARE(panel->text(), QStringLiteral(" Ready"));
    QVERIFY(ui.messages.applicationErrors.isEmpty());
}

QTEST_MAIN(TestMainWalkthrough)
#include "tst_mainwalkthrough.moc"
