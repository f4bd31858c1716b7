// The main window's pure rules: which actions are enabled and checked for a
// state of the window, the tab strip's geometry, numbered backups, and the
// connection list's images and search.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "main/Backups.h"
#include "main/ConnectionList.h"
#include "main/MainActions.h"
#include "main/TabStrip.h"

// Tests the main window's rule functions with Qt Test, mostly as data-driven pairs where each
// *_data slot adds named rows and the matching slot fetches one row at a time and compares. The
// action tests build TActionInputs from two helpers, adjust a few fields per row, and compare
// ComputeActionRules against the expected set of enabled actions. The backup tests create real
// files in a temporary directory and ask for the next free number. The connection tests pass
// literal kinds, parameters and search text. Q_DECLARE_METATYPE is what lets TActionInputs serve
// as a QTest column type.
Q_DECLARE_METATYPE(TActionInputs)

namespace {

// Sets FileExists and HelpFileExists to true so the list rows differ only in whether a row is
// selected.
TActionInputs listMode(bool rowSelected)
{
    TActionInputs in;
    in.ListMode = true;
    in.RowSelected = rowSelected;
    in.FileExists = true; // the empty file object held at start
    in.HelpFileExists = true;
    return in;
}

// Connection mode with an SQL connection and, when tab, an active query tab.
TActionInputs connectionMode(bool tab)
{
    TActionInputs in;
    in.ConnectionMode = true;
    in.FileExists = true;
    in.HelpFileExists = true;
    // The chained assignment turns on all three capabilities at once. The rows below switch them
    // off one by one to show which actions each one controls.
    in.SupportsSQL = in.SupportsTable = in.SupportsFilter = true;
    if (tab) {
        // Sets the active page, its tab, both tab options and the query frame together. Buttons
        // keeps its default, so the rows set button bits themselves.
        in.SheetActive = in.TabExists = true;
        in.TabSaveHistory = in.TabExecuteAtLoad = true;
        in.QueryFrame = true;
    }
    return in;
}

// Walks the ids from 0 to acCount-1, so the names come out in declaration order, not alphabetical
// order. Every expected string must follow that order. If no action is enabled the result is an
// empty string.
QString enabledList(const TActionRules &r)
{
    QStringList names;
    for (int i = 0; i < acCount; ++i)
        if (r.Actions[i].Enabled) names << QString::fromLatin1(ActionInfo(TActionId(i)).Name);
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestMainRules : public QObject {
    Q_OBJECT
private slots:
    void enabledActions_data();
    void enabledActions();
    void checkedFlagsAndHints();
    void capabilitiesIgnoredInListMode();
    void renameOfferedOnTabMenu();

    void tabStripGeometry();
    void activeAfterClose();

    void backupsTakeFirstFreeNumber();
    void backupCopiesPreviousVersion();

    void connectionImages_data();
    void connectionImages();
    void connectionSearch_data();
    void connectionSearch();
};

// Each row: a window state and exactly the actions enabled in it.
void TestMainRules::enabledActions_data()
{
    QTest::addColumn<TActionInputs>("in");
    QTest::addColumn<QString>("enabled");
    // These four actions appear in every row. acNew and acHelp are added around them so the
    // no-help row can reuse the list without acHelp.
    const QString always = QStringLiteral("acOpenConnectionNoQueries acOptions acPageSetup acExit");

    QTest::newRow("list, nothing selected") << listMode(false)
                                            << QStringLiteral("acNew ") + always + QStringLiteral(" acHelp");
    QTest::newRow("list, row selected")
        << listMode(true)
        << QStringLiteral("acNew acOpenConnection acOpenConnectionNoQueries acEditConnection acDeleteConnection "
                          "acOptions acPageSetup acExit acHelp");

    TActionInputs noTab = connectionMode(false);
    QTest::newRow("connection, no page") << noTab
                                         << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions "
                                                           "acPageSetup acImportWizard acExit acNewQuery acOpenOlap "
                                                           "acHelp");
    // Compared with the row above, adding TableNode only adds acOpenQuery and acOpenTable.
    TActionInputs node = noTab;
    node.TableNode = true;
    QTest::newRow("connection, table node") << node
                                            << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions "
                                                              "acPageSetup acImportWizard acExit acOpenQuery "
                                                              "acOpenTable acNewQuery acOpenOlap acHelp");
    // Without SQL, acOpenQuery and acNewQuery disappear, but acOpenTable stays, so opening a table
    // depends only on the table node and table support.
    TActionInputs noSql = node;
    noSql.SupportsSQL = false;
    noSql.SupportsFilter = false;
    QTest::newRow("connection without SQL, table node")
        << noSql
        << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions acPageSetup acImportWizard acExit "
                          "acOpenTable acOpenOlap acHelp");

    // A query tab with back history, in a transaction.
    TActionInputs query = connectionMode(true);
    // Buttons is a bit mask indexed by the tb constants. These three bits bring in acBack,
    // acCommit and acRollback. acClearHistory also appears, which the table-list row below, with
    // QueryFrame off, does not list.
    query.Buttons = (1u << tbBack) | (1u << tbCommit) | (1u << tbRollback);
    QTest::newRow("query tab")
        << query
        << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions acPageSetup acImportWizard acExit "
                          "acNewQuery acOpen acSave acExecute acOpenOlap acCloseTab acRenameTab acCopyTab acLockTab "
                          "acSaveHistory acExecuteAtLoad acClearHistory acBack acCommit acRollback acHelp");

    // The table list answers 4 and 5: print, export and edit data.
    TActionInputs tables = connectionMode(true);
    tables.QueryFrame = false;
    // The print and export bits enable acPrint and acExport. This row also lists acEditData, which
    // the query row does not.
    tables.Buttons = (1u << tbPrint) | (1u << tbExport);
    QTest::newRow("table-list tab")
        << tables
        << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions acPageSetup acPrint acExport "
                          "acImportWizard acExit acNewQuery acOpen acSave acExecute acEditData acOpenOlap "
                          "acCloseTab acRenameTab acCopyTab acLockTab acSaveHistory acExecuteAtLoad acHelp");

    TActionInputs locked = tables;
    // Locking removes exactly acCloseTab and acRenameTab. acLockTab stays enabled so the tab can
    // be unlocked.
    locked.TabLocked = true;
    QTest::newRow("locked tab: no close, no rename")
        << locked
        << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions acPageSetup acPrint acExport "
                          "acImportWizard acExit acNewQuery acOpen acSave acExecute acEditData acOpenOlap "
                          "acCopyTab acLockTab acSaveHistory acExecuteAtLoad acHelp");

    // A page whose tab cannot be found counts as a page but not as a tab:
    // the tab's answers are not asked.
    TActionInputs pageOnly = connectionMode(false);
    pageOnly.SheetActive = true;
    // Every low bit is set, yet no button-driven action appears. acOpen, acSave and acExecute are
    // missing too, because TabExists stays false.
    pageOnly.Buttons = 0xFFFF;
    QTest::newRow("page without tab")
        << pageOnly
        << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions acPageSetup acImportWizard acExit "
                          "acNewQuery acOpenOlap acCloseTab acRenameTab acCopyTab acLockTab acSaveHistory "
                          "acExecuteAtLoad acHelp");

    TActionInputs noFile = connectionMode(true);
    // acExecute is the action absent here while acOpen and acSave remain, so executing is what
    // depends on the file.
    noFile.FileExists = false;
    noFile.QueryFrame = false;
    QTest::newRow("execute needs the file")
        << noFile
        << QStringLiteral("acOpenConnectionNoQueries acCloseConnection acOptions acPageSetup acImportWizard acExit "
                          "acNewQuery acOpen acSave acOpenOlap acCloseTab acRenameTab acCopyTab acLockTab "
                          "acSaveHistory acExecuteAtLoad acHelp");

    // Help opens a file beside the program; without it there is nothing to
    // open.
    TActionInputs noHelp = listMode(false);
    noHelp.HelpFileExists = false;
    // Dropping the help file removes acHelp and nothing else.
    QTest::newRow("no help file") << noHelp << QStringLiteral("acNew ") + always;
}

void TestMainRules::enabledActions()
{
    QFETCH(TActionInputs, in);
    QFETCH(QString, enabled);
    const TActionRules rules = ComputeActionRules(in);
    QCOMPARE(enabledList(rules), enabled);
    // Besides the enabled list, every row checks that the filter is shown only in list mode and
    // that ScriptTableAsEnabled follows acOpenQuery exactly.
    QCOMPARE(rules.FilterVisible, in.ListMode);
    QCOMPARE(rules.ScriptTableAsEnabled, rules[acOpenQuery].Enabled);
}

void TestMainRules::checkedFlagsAndHints()
{
    TActionInputs in = connectionMode(true);
    in.Buttons = 1u << tbPrint;
    // With only the print bit set, acEditData is enabled. Checked states mirror the tab's flags,
    // and the hint names what a click would do.
    TActionRules r = ComputeActionRules(in);
    // A read-only tab: edit data off, hint offers enabling.
    QVERIFY(r[acEditData].Enabled);
    QVERIFY(!r[acEditData].Checked);
    QCOMPARE(r.EditDataHint, QStringLiteral("Enable editing"));
    QVERIFY(!r[acLockTab].Checked);
    QVERIFY(r[acSaveHistory].Checked);
    QVERIFY(r[acExecuteAtLoad].Checked);

    in.TabReadOnly = false;
    in.TabLocked = true;
    in.TabSaveHistory = false;
    in.TabExecuteAtLoad = false;
    // Flipping the four flags flips each checked state and switches the hint to the opposite
    // wording.
    r = ComputeActionRules(in);
    QVERIFY(r[acEditData].Checked);
    QCOMPARE(r.EditDataHint, QStringLiteral("Disable editing"));
    QVERIFY(r[acLockTab].Checked);
    QVERIFY(!r[acSaveHistory].Checked);
    QVERIFY(!r[acExecuteAtLoad].Checked);
}

void TestMainRules::capabilitiesIgnoredInListMode()
{
    // Stale capability answers must not enable connection actions while the
    // list is shown.
    TActionInputs in = listMode(true);
    // Every capability is set while in list mode, and the asserts below require all of them to be
    // ignored.
    in.SupportsSQL = in.SupportsTable = in.SupportsFilter = true;
    in.TableNode = true;
    const TActionRules r = ComputeActionRules(in);
    QVERIFY(!r[acNewQuery].Enabled);
    QVERIFY(!r[acOpenQuery].Enabled);
    QVERIFY(!r[acOpenTable].Enabled);
    QVERIFY(!r.ScriptTableAsEnabled);
}

void TestMainRules::renameOfferedOnTabMenu()
{
    TActionInputs in = connectionMode(true);
    // The second argument is false for tab kinds that must never be renamed. A locked tab, or the
    // absence of a tab, also refuses the rename.
    QVERIFY(RenameTabOffered(in, true));
    QVERIFY(!RenameTabOffered(in, false)); // connection-information and OLAP tabs
    in.TabLocked = true;
    QVERIFY(!RenameTabOffered(in, true));
    in = connectionMode(false);
    QVERIFY(!RenameTabOffered(in, true));
}

void TestMainRules::tabStripGeometry()
{
    // The tabs sit side by side at x 0–80, 80–140 and 140–240, so x=150 falls in index 2 and x=300
    // falls in none.
    const QList<QRect> tabs = {QRect(0, 0, 80, 24), QRect(80, 0, 60, 24), QRect(140, 0, 100, 24)};
    QCOMPARE(TabStrip::TabAt(tabs, QPoint(150, 10)), 2);
    QCOMPARE(TabStrip::TabAt(tabs, QPoint(300, 10)), -1);
    // Dragging the third tab onto the first moves it to index 0.
    QCOMPARE(TabStrip::DropTarget(tabs, QPoint(5, 5), 2), 0);
    // Beside every tab, or onto itself: nothing moves.
    QCOMPARE(TabStrip::DropTarget(tabs, QPoint(400, 5), 2), -1);
    // Dropping tab 2 onto its own rectangle yields -1, not 2, so the caller can treat -1 as "no
    // move".
    QCOMPARE(TabStrip::DropTarget(tabs, QPoint(150, 5), 2), -1);
    QCOMPARE(TabStrip::MarkerPosition(QPoint(300, 200), tabs[1]), QPoint(375, 190));
}

void TestMainRules::activeAfterClose()
{
    // Closing tab 2 activates tab 1. Closing tab 0 leaves no earlier tab, and the result is -1.
    QCOMPARE(TabStrip::ActiveAfterClose(2), 1);
    QCOMPARE(TabStrip::ActiveAfterClose(0), -1);
}

void TestMainRules::backupsTakeFirstFreeNumber()
{
    // Each test gets a fresh, empty directory that is deleted when dir goes out of scope, so
    // existing backups cannot leak between tests.
    QTemporaryDir dir;
    const QString h = dir.path();
    QCOMPARE(NextBackupNumber(h, QStringLiteral("A.vdxc")), 1);
    for (int k : {1, 2, 4}) {
        QFile f(BackupFileName(h, QStringLiteral("A.vdxc"), k));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The name is the directory, a slash, the file name, then ".~k~" with the number.
    QCOMPARE(BackupFileName(h, QStringLiteral("A.vdxc"), 2), h + QStringLiteral("/A.vdxc.~2~"));
    // A gap is reused.
    QCOMPARE(NextBackupNumber(h, QStringLiteral("A.vdxc")), 3);
    // A dangling link still takes its number: it is never written through.
    QVERIFY(QFile::link(h + QStringLiteral("/nowhere"), BackupFileName(h, QStringLiteral("A.vdxc"), 3)));
    QCOMPARE(NextBackupNumber(h, QStringLiteral("A.vdxc")), 5);
    QCOMPARE(NextBackupNumber(h, QStringLiteral("B.vdxc")), 1);
}

void TestMainRules::backupCopiesPreviousVersion()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Shop.vdxc"));
    const QString history = dir.filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkdir(history));
    // No source yet: nothing, silently.
    QCOMPARE(CopyToNumberedBackup(source, history), QString());
    for (const char *version : {"one", "two"}) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(version);
        f.close();
        // The source is readable by its owner only. The check on the first backup expects no group
        // or other read bits either.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The first pass writes "one" and backs it up as ~1~. The second writes "two" and takes
        // ~2~.
        QVERIFY(!CopyToNumberedBackup(source, history).isEmpty());
    }
    QFile first(history + QStringLiteral("/Shop.vdxc.~1~"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("one"));
    QCOMPARE(first.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile second(history + QStringLiteral("/Shop.vdxc.~2~"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("two"));
}

void TestMainRules::connectionImages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("image");
    // Kinds are compared case-sensitively ("sqlite" gives 0). The SQLite row with an .xls path
    // still gives 12, so for that kind the parameters are not consulted. For the Excel and Access
    // kind and for ADO, the file extension in the parameters picks the image, in upper or lower
    // case. ADO without an Access file gives 0.
    QTest::newRow("MSSQL") << "MSSQL" << "" << 3;
    QTest::newRow("MySQL") << "MySQL" << "" << 4;
    QTest::newRow("PostgreSQL") << "PostgreSQL" << "" << 5;
    QTest::newRow("Oracle") << "Oracle" << "" << 6;
    QTest::newRow("Firebird") << "Interbase/Firebird" << "" << 7;
    QTest::newRow("text") << "Txt Files" << "" << 8;
    QTest::newRow("Absolute") << "AbsoluteDatabase" << "" << 11;
    QTest::newRow("SQLite") << "SQLite" << "/data/a.xls" << 12;
    QTest::newRow("workbook") << "Excel and Access files" << "C:\\DATA\\BOOK.XLSX" << 10;
    QTest::newRow("access base") << "Excel and Access files" << "base.mdb" << 9;
    QTest::newRow("ADO access") << "ADO" << "Data Source=x.MDB;" << 9;
    QTest::newRow("ADO other") << "ADO" << "Provider=SQLOLEDB" << 0;
    QTest::newRow("case matters") << "sqlite" << "" << 0;
    QTest::newRow("unknown") << "Folder" << "" << 0;
}

void TestMainRules::connectionImages()
{
    QFETCH(QString, kind);
    QFETCH(QString, parameters);
    QFETCH(int, image);
    QCOMPARE(ConnectionImageIndex(kind, parameters), image);
}

void TestMainRules::connectionSearch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("listed");
    // The entry: name Sales.2024, kind MySQL, parameters host, description.
    QTest::newRow("empty lists all") << "" << true;
    QTest::newRow("kind matches") << "sql" << true;
    QTest::newRow("name with dot") << "S.20" << true;
    QTest::newRow("parameters") << "LOCALHOST" << true;
    QTest::newRow("description") << "quarter" << true;
    QTest::newRow("no wildcards") << "Sal*" << false;
    QTest::newRow("no match") << "oracle" << false;
}

void TestMainRules::connectionSearch()
{
    QFETCH(QString, search);
    QFETCH(bool, listed);
    // Only the search text varies between rows. "sql" matches through the kind and "quarter"
    // through the description.
    TConnectionEntry e;
    e.Name = QStringLiteral("Sales.2024");
    e.Item.ConnectionName = QStringLiteral("MySQL");
    e.Item.Parameters = QStringLiteral("localhost:3306");
    e.Item.Description = QStringLiteral("Figures of the Quarter");
    QCOMPARE(ConnectionMatches(e, search), listed);
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMainRules)
#include "tst_mainrules.moc"
