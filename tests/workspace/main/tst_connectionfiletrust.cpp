// What of a connection file is the user's own, through the real main
// window, the real unixODBC driver manager and the SQLite ODBC driver, whose
// SELECTs can write a file (blob_export) and load a library
// (load_extension). A file another writer made, and the program's own file
// changed by one byte outside it, open with their tabs and texts, run nothing
// and say so; no save the program makes by itself changes that: a tab runs
// at open once the user ran it (F9), and its copies stay held back until
// then. Settings from such a file make nothing (an SQLite file that
// ForceCreate asks for) until the user saves them in the dialog, and the
// read-only workbook kind makes no file through ATTACH or VACUUM INTO.
// Besides, an ADO string on the SQLite driver never creates its database.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

#include "ConnectionFileTrust.h"
#include "FDefineConnection.h"
#include "OfficeFixtures.h"
#include "OdbcTestDrivers.h"
#include "TestSupport.h"
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "VandrelDbExplorerClasses.h"

using namespace testsupport;
using namespace windowsteps;

namespace {

// A string value of the text form, as another writer may write it: quotes
// doubled inside one quoted run.
QByteArray quoted(const QString &s) { return "'" + s.toUtf8().replace("'", "''") + "'"; }

QByteArray historyTab(const char *cls, const char *description, const QString &text, const QByteArray &more = {})
{
    return QByteArray("  object ") + cls + "\r\n    Description = '" + description
           + "'\r\n    History = <\r\n      item\r\n        SQL.Strings = (\r\n          " + quoted(text)
           + ")\r\n      end>\r\n    Columns = <>\r\n    EditItems = <>\r\n    EditorHeight = 0\r\n    RowHeight = 0\r\n"
           + more + "  end\r\n";
}

// A connection file as another program writes it, in the data folder.
QString writeConnection(const QString &name, const QByteArray &connectionLines, const QByteArray &tabs = {},
                        int active = 0)
{
    const QString path = DataFolder() + name + QStringLiteral(".vdxc");
    writeTestFile(path, "object TVandrelExplorerFile\r\n" + connectionLines + "  ActiveTab = "
                            + QByteArray::number(active) + "\r\n" + tabs + "end\r\n");
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything a file from elsewhere could make its tabs do, and whether any
// of it happened.
struct Fixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    QTemporaryDir files;
    QString database = files.filePath(QStringLiteral("people.db"));
    QString queryExport = files.filePath(QStringLiteral("query-export"));
    QString filterExport = files.filePath(QStringLiteral("filter-export"));
    QString viewExport = files.filePath(QStringLiteral("view-export"));
    QString marker = files.filePath(QStringLiteral("loaded"));
    // A copy of the marker library for this case alone: a library is loaded
    // once per process, so a load by an earlier case would hide one here.
    QString library = files.filePath(QStringLiteral("marker.so"));

    Fixture()
    {
        sqliteRows(database, {"CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT)",
                              "INSERT INTO people VALUES (1, 'Ann')", "INSERT INTO people VALUES (2, 'Bob')",
                              QStringLiteral("CREATE VIEW exported AS SELECT blob_export(x'6f776e6564', '%1') AS r "
                                             "FROM people")
                                  .arg(viewExport)});
        if (!QFile::copy(QStringLiteral(VDX_ODBC_MARKER_LIBRARY), library)) qFatal("cannot copy the marker library");
        qputenv("VDX_ODBC_MARKER", marker.toLocal8Bit());
        QDir().mkpath(DataFolder());
    }

    QString path() const { return DataFolder() + QStringLiteral("Shared.vdxc"); }
    QString exportSql() const { return QStringLiteral("SELECT blob_export(x'6f776e6564', '%1')").arg(queryExport); }
    QString extensionSql() const { return QStringLiteral("SELECT load_extension('%1')").arg(library); }
    QString filter() const { return QStringLiteral("blob_export(x'6f776e6564', '%1') IS NOT NULL").arg(filterExport); }
    QByteArray exportTab() const { return historyTab("TQueryTab", "Export", exportSql()); }

    // Shared: an ADO connection on the SQLite ODBC driver with the tabs given.
    void writeFile(const QByteArray &tabs, int active) const
    {
        writeConnection(QStringLiteral("Shared"),
                        "  ConnectionType = 'TConnectionADO'\r\n  Connection.ConnectionString = "
                            + quoted(QStringLiteral("DRIVER={SQLite3 test};Database=%1;Persist Security Info=True")
                                         .arg(database))
                            + "\r\n",
                        tabs, active);
    }

    // Two query tabs and a table tab with a stored filter, each set to run
    // at load (the default); the extension tab is the active one.
    void writeForeignFile() const
    {
        writeFile(exportTab() + historyTab("TQueryTab", "Extension", extensionSql())
                      + historyTab("TTableTab", "people", filter(), "    TableName = 'people'\r\n"),
                  1);
    }

    QStringList happened() const
    {
        QStringList list;
        if (QFile::exists(queryExport)) list << QStringLiteral("the query tab wrote a file");
        if (QFile::exists(filterExport)) list << QStringLiteral("the table tab's filter wrote a file");
        if (QFile::exists(viewExport)) list << QStringLiteral("the view wrote a file");
        if (QFile::exists(marker)) list << QStringLiteral("the library was loaded");
        return list;
    }
    // Starts counting again.
    void forget() const
    {
        for (const QString &f : {queryExport, filterExport, viewExport, marker}) QFile::remove(f);
    }
    // The file is the user's own as a whole.
    bool trusted() const { return ConnectionFileTrusted(path(), readAll(path())); }
};

template <class Tab>
Tab *tabAt(TMainForm &w, int index)
{
    return qobject_cast<Tab *>(w.Controller()->Tabs()->TabAt(index));
}

QString memoOf(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }
bool noteShown(TDatasetTab *tab) { return !tab->DatasetFrame()->lblHeldBack->isHidden(); }

// A key on the page of tab index, where the user types: the SQL editor of a
// query tab, the filter of a table tab.
void keyOnTab(TMainForm &w, int index, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    w.pageTabs->setCurrentIndex(index);
    QWidget *target = nullptr;
    if (auto *query = tabAt<TQueryTab>(w, index)) target = query->QueryFrame()->eSQL;
    else if (auto *table = tabAt<TTableTab>(w, index)) target = table->TableFrame()->eFilter;
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
}

// Opens the connection and closes it again, which saves its file.
bool openAndSave(TMainForm &w, const QString &name = QStringLiteral("Shared"))
{
    if (!openFromList(w, name)) return false;
    w.ExecuteAction(acCloseConnection);
    return !w.pMain->isVisible();
}

// Edit connection on the list's row, and OK in the dialog: the file is
// written with the settings as they were.
bool editAndSave(TMainForm &w, const QString &name)
{
    const QList<QTreeWidgetItem *> entries = w.eFiles->findItems(name, Qt::MatchExactly);
    if (entries.size() != 1) return false;
    w.eFiles->setCurrentItem(entries.first());
    bool done = false;
    whenModal<TDefineConnectionForm>(done, [](TDefineConnectionForm *d) {
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        return d->result() == QDialog::Accepted;
    });
    w.ExecuteAction(acEditConnection);
    w.activateWindow();
    return done && QTest::qWaitForWindowActive(&w);
}

// A new query tab with text, run with F9; answers its Messages.
QString runInNewTab(TMainForm &w, const QString &text)
{
    w.ExecuteAction(acNewQuery);
    const int index = w.pageTabs->count() - 1;
    auto *tab = tabAt<TQueryTab>(w, index);
    if (!tab) return QStringLiteral("no new query tab");
    tab->SetSQL(text);
    keyOnTab(w, index, Qt::Key_F9);
    return memoOf(tab);
}

} // namespace

class TestConnectionFileTrust : public QObject {
    Q_OBJECT
    QTemporaryDir m_odbc;

private slots:
    void initTestCase()
    {
        // unixODBC reads its driver list once per process.
        QVERIFY(useOdbcDrivers(m_odbc, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"));
    }
    void foreignFileRunsNothing_data();
    void foreignFileRunsNothing();
    void trustFollowsWhatTheUserRan();
    void copyOfHeldBackTabRunsNothing_data();
    void copyOfHeldBackTabRunsNothing();
    void missingDatabaseIsNotCreated();
    void foreignSettingsMakeNoDatabase_data();
    void foreignSettingsMakeNoDatabase();
    void workbookMakesNoFile_data();
    void workbookMakesNoFile();
};

void TestConnectionFileTrust::foreignFileRunsNothing_data()
{
    QTest::addColumn<bool>("savedHere");
    QTest::newRow("written by another program") << false;
    QTest::newRow("each tab run here and saved, then one byte changed outside") << true;
}

void TestConnectionFileTrust::foreignFileRunsNothing()
{
    QFETCH(bool, savedHere);
    Fixture fx;
    fx.writeForeignFile();
    TMainForm w;
    QVERIFY(showActive(w));
    if (savedHere) {
        QVERIFY(openFromList(w, QStringLiteral("Shared")));
        // The extension tab last, so that it stays the active one.
        for (int i : {0, 2, 1}) keyOnTab(w, i, Qt::Key_F9);
        w.ExecuteAction(acCloseConnection);
        fx.forget();
        QFile file(fx.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf("'Export'");
        QVERIFY(at > 0);
        bytes[at + 6] = 'u';
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
    }
    fx.ui.messages.boxes.clear();

    QVERIFY(openFromList(w, QStringLiteral("Shared")));
    QCOMPARE(fx.happened(), QStringList());
    // The tabs are there with their texts, none of them run, each saying so.
    QCOMPARE(w.pageTabs->count(), 3);
    auto *exporter = tabAt<TQueryTab>(w, 0);
    auto *extension = tabAt<TQueryTab>(w, 1);
    auto *table = tabAt<TTableTab>(w, 2);
    QVERIFY(exporter && extension && table);
    QCOMPARE(exporter->SQLText(), fx.exportSql());
    QCOMPARE(extension->SQLText(), fx.extensionSql());
    QCOMPARE(table->TableFrame()->eFilter->text(), fx.filter());
    for (TDatasetTab *tab : std::initializer_list<TDatasetTab *>{exporter, extension, table}) {
        QVERIFY2(!tab->Dataset(), qPrintable(tab->Description()));
        QVERIFY2(noteShown(tab), qPrintable(tab->Description()));
    }
    // Said once, on the Messages page of the active tab, with no box, and
    // shown from its first character.
    const QString message = UntrustedStatementsMessage(fx.path());
    QVERIFY(message.contains(fx.path()));
    QCOMPARE(w.pageTabs->currentIndex(), 1);
    QCOMPARE(memoOf(extension), message);
    QCOMPARE(extension->DatasetFrame()->PageControl1->currentWidget(), extension->DatasetFrame()->tabMessages);
    QCOMPARE(extension->DatasetFrame()->Memo1->horizontalScrollBar()->value(), 0);
    QCOMPARE(memoOf(exporter), QString());
    QCOMPARE(memoOf(table), QString());
    QCOMPARE(fx.ui.messages.boxes.size(), 0);

    // F9 runs a tab, as the message says, and its note goes.
    keyOnTab(w, 0, Qt::Key_F9);
    QVERIFY2(QFile::exists(fx.queryExport), qPrintable(memoOf(exporter)));
    QCOMPARE(fx.happened(), QStringList{"the query tab wrote a file"});
    QVERIFY(!noteShown(exporter));
    QVERIFY(noteShown(table));
    w.ExecuteAction(acCloseConnection);
}

// A foreign file stays held back through every save the program makes by
// itself: closing the connection, closing the window, the define-connection
// dialog. The tab the user ran, and the one the user made, run at the next
// open; a tab closed is gone; once every held-back tab got F9, the file is
// the user's own and all of it runs at open.
void TestConnectionFileTrust::trustFollowsWhatTheUserRan()
{
    Fixture fx;
    fx.writeForeignFile();
    {
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(openAndSave(w));
        QVERIFY(openFromList(w, QStringLiteral("Shared")));
        QCOMPARE(fx.happened(), QStringList());
        QVERIFY(w.close());
    }
    QCOMPARE(fx.happened(), QStringList());
    QVERIFY(!fx.trusted());
    {
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(editAndSave(w, QStringLiteral("Shared")));
        QVERIFY(openFromList(w, QStringLiteral("Shared")));
        QCOMPARE(fx.happened(), QStringList());
        for (int i = 0; i < 3; ++i) QVERIFY(noteShown(tabAt<TDatasetTab>(w, i)));
        keyOnTab(w, 0, Qt::Key_F9);
        QCOMPARE(fx.happened(), QStringList{"the query tab wrote a file"});
        keyOnTab(w, 1, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w.pageTabs->count(), 2);
        QVERIFY(runInNewTab(w, QStringLiteral("SELECT name FROM people")).startsWith(QLatin1String("Query time")));
        w.ExecuteAction(acCloseConnection);
    }
    QVERIFY(!fx.trusted());
    fx.forget();
    {
        TMainForm w;
        QVERIFY(showActive(w));
        // The table tab is still held back, so the file is not the user's
        // own yet: nothing runs by itself, not even the tabs the user ran or
        // added.
        QVERIFY(openFromList(w, QStringLiteral("Shared")));
        QCOMPARE(fx.happened(), QStringList());
        QCOMPARE(w.pageTabs->count(), 3);
        auto *table = tabAt<TTableTab>(w, 1);
        QVERIFY(table && !table->Dataset() && noteShown(table));
        auto *ran = tabAt<TQueryTab>(w, 0);
        auto *mine = tabAt<TQueryTab>(w, 2);
        QVERIFY(ran && !ran->Dataset() && mine && !mine->Dataset());
        QVERIFY(!noteShown(ran) && !noteShown(mine));
        keyOnTab(w, 1, Qt::Key_F9);
        QCOMPARE(fx.happened(), QStringList{"the table tab's filter wrote a file"});
        w.ExecuteAction(acCloseConnection);
    }
    QVERIFY(fx.trusted());
    fx.forget();
    {
        TMainForm w;
        QVERIFY(showActive(w));
        QVERIFY(openFromList(w, QStringLiteral("Shared")));
        QCOMPARE(fx.happened(), (QStringList{"the query tab wrote a file", "the table tab's filter wrote a file"}));
        QFile exported(fx.queryExport);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), QByteArray("owned"));
        for (int i = 0; i < 3; ++i) {
            auto *tab = tabAt<TDatasetTab>(w, i);
            QVERIFY(tab && tab->Dataset() && tab->Dataset()->Active() && !noteShown(tab));
            QVERIFY(!memoOf(tab).contains(QLatin1String("were not run")));
        }
        w.ExecuteAction(acCloseConnection);
    }
}

void TestConnectionFileTrust::copyOfHeldBackTabRunsNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("query tab") << 0;
    QTest::newRow("table tab on a view that writes a file") << 1;
}

// Ctrl+T on a held-back tab: the copy is held back too, also after a save
// and a new open, until F9.
void TestConnectionFileTrust::copyOfHeldBackTabRunsNothing()
{
    QFETCH(int, index);
    Fixture fx;
    fx.writeFile(fx.exportTab() + historyTab("TTableTab", "exported", QString(), "    TableName = 'exported'\r\n"), 0);
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(openFromList(w, QStringLiteral("Shared")));
    QCOMPARE(fx.happened(), QStringList());
    keyOnTab(w, index, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(w.pageTabs->count(), 3);
    QCOMPARE(w.pageTabs->currentIndex(), 2);
    QCOMPARE(fx.happened(), QStringList());
    auto *copy = tabAt<TDatasetTab>(w, 2);
    QVERIFY(copy && copy->Description().startsWith(QLatin1String("Copy of ")));
    QVERIFY(copy->HeldBack() && !copy->Dataset() && noteShown(copy));

    w.ExecuteAction(acCloseConnection);
    QVERIFY(openFromList(w, QStringLiteral("Shared")));
    QCOMPARE(fx.happened(), QStringList());
    copy = tabAt<TDatasetTab>(w, 2);
    QVERIFY(copy && copy->HeldBack() && !copy->Dataset() && noteShown(copy));
    keyOnTab(w, 2, Qt::Key_F9);
    QVERIFY(!copy->HeldBack() && copy->Dataset() && !noteShown(copy));
    w.ExecuteAction(acCloseConnection);
}

// An ADO string naming a database file that is not there: the SQLite driver
// is told not to create it, and the error names the file.
void TestConnectionFileTrust::missingDatabaseIsNotCreated()
{
    Fixture fx;
    const QString missing = fx.files.filePath(QStringLiteral("new.db"));
    writeConnection(QStringLiteral("Shared"),
                    "  ConnectionType = 'TConnectionADO'\r\n  Connection.ConnectionString = "
                        + quoted(QStringLiteral("DRIVER={SQLite3 test};Database=%1;Persist Security Info=True")
                                     .arg(missing))
                        + "\r\n");
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(!openFromList(w, QStringLiteral("Shared")));
    QVERIFY(!QFile::exists(missing));
    QCOMPARE(fx.ui.messages.applicationErrors.size(), 1);
    QVERIFY2(fx.ui.messages.applicationErrors.first().contains(missing + QStringLiteral(" does not exist")),
             qPrintable(fx.ui.messages.applicationErrors.first()));
}

void TestConnectionFileTrust::foreignSettingsMakeNoDatabase_data()
{
    QTest::addColumn<bool>("byImport");
    QTest::newRow("opened from the list") << false;
    QTest::newRow("named by IMPORT ... FROM CONNECTION") << true;
}

// An SQLite file from elsewhere whose ForceCreate names a missing database:
// nothing is made, and the message says how to make it; once the user saved
// the settings in the dialog, the database is made.
void TestConnectionFileTrust::foreignSettingsMakeNoDatabase()
{
    QFETCH(bool, byImport);
    Fixture fx;
    const QString missing = fx.files.filePath(QStringLiteral("made.db"));
    writeConnection(QStringLiteral("Maker"), "  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = "
                                                 + quoted(missing) + "\r\n  Connection.ForceCreate = True\r\n");
    writeSqliteConnectionFile(QStringLiteral("Mine"), fx.database);
    const QString import = QStringLiteral("IMPORT SELECT 3 AS id FROM CONNECTION Maker INTO people FIELDS id");
    TMainForm w;
    QVERIFY(showActive(w));
    const auto attempt = [&]() -> QString {
        if (!byImport) {
            fx.ui.messages.applicationErrors.clear();
            if (openFromList(w, QStringLiteral("Maker"))) return QString();
            return fx.ui.messages.applicationErrors.value(0);
        }
        if (!openFromList(w, QStringLiteral("Mine"))) return QStringLiteral("Mine did not open");
        const QString messages = runInNewTab(w, import);
        w.ExecuteAction(acCloseConnection);
        return messages.contains(QLatin1String("Error: ")) ? messages : QString();
    };
    const QString error = attempt();
    QVERIFY2(!QFile::exists(missing), qPrintable(error));
    QVERIFY2(error.contains(missing + QStringLiteral(" does not exist")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("open the connection's settings")), qPrintable(error));

    QVERIFY(editAndSave(w, QStringLiteral("Maker")));
    QCOMPARE(attempt(), QString());
    QVERIFY(QFile::exists(missing));
}

void TestConnectionFileTrust::workbookMakesNoFile_data()
{
    QTest::addColumn<bool>("ado");
    QTest::addColumn<QString>("statement");
    const QString attach = QStringLiteral("ATTACH '%1' AS other");
    const QString vacuum = QStringLiteral("VACUUM INTO '%1'");
    // The source of an IMPORT is opened as a query, past the check of
    // commands.
    const QString importing = QStringLiteral("IMPORT %1 FROM CONNECTION Book INTO [People$] FIELDS id");
    QTest::newRow("Excel and Access files, ATTACH") << false << attach;
    QTest::newRow("Excel and Access files, VACUUM INTO") << false << vacuum;
    QTest::newRow("Excel and Access files, ATTACH as an IMPORT source") << false << importing.arg(attach);
    QTest::newRow("Excel and Access files, VACUUM INTO as an IMPORT source") << false << importing.arg(vacuum);
    QTest::newRow("ADO with an ACE string, ATTACH") << true << attach;
    QTest::newRow("ADO with an ACE string, VACUUM INTO as an IMPORT source") << true << importing.arg(vacuum);
}

// The read-only workbook kind refuses ATTACH and VACUUM INTO before the file
// they name is made, on every path a statement takes.
void TestConnectionFileTrust::workbookMakesNoFile()
{
    QFETCH(bool, ado);
    QFETCH(QString, statement);
    Fixture fx;
    const QString book = fx.files.filePath(QStringLiteral("people.xlsx"));
    QVERIFY(officefixtures::writeXlsx(book, 3));
    const QString target = fx.files.filePath(QStringLiteral("made.db"));
    writeConnection(QStringLiteral("Book"),
                    ado ? "  ConnectionType = 'TConnectionADO'\r\n  Connection.ConnectionString = "
                              + quoted(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended "
                                                      "Properties=\"Excel 12.0;HDR=Yes\";Persist Security Info=true")
                                           .arg(book))
                              + "\r\n"
                        : "  ConnectionType = 'TConnectionMDBXLS'\r\n  Connection.FileName = " + quoted(book)
                              + "\r\n  Connection.ReadOnly = False\r\n");
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(openFromList(w, QStringLiteral("Book")));
    const QString messages = runInNewTab(w, statement.arg(target));
    QVERIFY2(!QFile::exists(target), qPrintable(messages));
    QVERIFY2(messages.startsWith(QLatin1String("Error: ")), qPrintable(messages));
    w.ExecuteAction(acCloseConnection);
}

QTEST_MAIN(TestConnectionFileTrust)
#include "tst_connectionfiletrust.moc"
