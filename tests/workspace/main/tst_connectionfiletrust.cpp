// The statements a connection file holds run when it opens only when this
// program, under this user, wrote that very file. Through the real main
// window, the real unixODBC driver manager and the SQLite ODBC driver, whose
// SELECTs can write a file (blob_export) and load a library
// (load_extension): a file another writer made, and the program's own file
// changed by one byte outside it, open with their tabs and texts, run
// nothing and say so once; the file the program saved runs its tabs at open.
// Besides, an ADO string on the SQLite driver never creates its database.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

#include "ConnectionFileTrust.h"
#include "OdbcTestDrivers.h"
#include "TestSupport.h"
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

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

// Everything a file from elsewhere could make its tabs do, and whether any
// of it happened.
struct Fixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    QTemporaryDir files;
    QString database = files.filePath(QStringLiteral("people.db"));
    QString queryExport = files.filePath(QStringLiteral("query-export"));
    QString filterExport = files.filePath(QStringLiteral("filter-export"));
    QString marker = files.filePath(QStringLiteral("loaded"));
    // A copy of the marker library for this case alone: a library is loaded
    // once per process, so a load by an earlier case would hide one here.
    QString library = files.filePath(QStringLiteral("marker.so"));

    Fixture()
    {
        sqliteRows(database, {"CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT)",
                              "INSERT INTO people VALUES (1, 'Ann')", "INSERT INTO people VALUES (2, 'Bob')"});
        if (!QFile::copy(QStringLiteral(VDX_ODBC_MARKER_LIBRARY), library)) qFatal("cannot copy the marker library");
        qputenv("VDX_ODBC_MARKER", marker.toLocal8Bit());
        QDir().mkpath(home.path() + QStringLiteral("/VandrelDbExplorer"));
    }

    QString path() const { return home.path() + QStringLiteral("/VandrelDbExplorer/Shared.vdxc"); }
    QString exportSql() const { return QStringLiteral("SELECT blob_export(x'6f776e6564', '%1')").arg(queryExport); }
    QString extensionSql() const { return QStringLiteral("SELECT load_extension('%1')").arg(library); }
    QString filter() const { return QStringLiteral("blob_export(x'6f776e6564', '%1') IS NOT NULL").arg(filterExport); }

    // The connection file, written here as another program writes it: an
    // ADO connection on the SQLite ODBC driver, two query tabs and a table
    // tab with a stored filter, each set to run at load (the default); the
    // extension tab is the active one.
    void writeForeignFile() const
    {
        const QByteArray text =
            "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionADO'\r\n  Connection.ConnectionString = "
            + quoted(QStringLiteral("DRIVER={SQLite3 test};Database=%1;Persist Security Info=True").arg(database))
            + "\r\n  ActiveTab = 1\r\n" + historyTab("TQueryTab", "Export", exportSql())
            + historyTab("TQueryTab", "Extension", extensionSql())
            + historyTab("TTableTab", "people", filter(), "    TableName = 'people'\r\n") + "end\r\n";
        writeTestFile(path(), text);
    }

    QStringList happened() const
    {
        QStringList list;
        if (QFile::exists(queryExport)) list << QStringLiteral("the query tab wrote a file");
        if (QFile::exists(filterExport)) list << QStringLiteral("the table tab's filter wrote a file");
        if (QFile::exists(marker)) list << QStringLiteral("the library was loaded");
        return list;
    }
};

template <class Tab>
Tab *tabAt(TMainForm &w, int index)
{
    return qobject_cast<Tab *>(w.Controller()->Tabs()->TabAt(index));
}

QString memoOf(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }

// Opens the connection and closes it again, which saves its file.
bool openAndSave(TMainForm &w)
{
    if (!openFromList(w, QStringLiteral("Shared"))) return false;
    w.ExecuteAction(acCloseConnection);
    return !w.pMain->isVisible();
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
    void ownFileRunsAtOpen();
    void missingDatabaseIsNotCreated();
};

void TestConnectionFileTrust::foreignFileRunsNothing_data()
{
    QTest::addColumn<bool>("savedHere");
    QTest::newRow("written by another program") << false;
    QTest::newRow("saved here, then one byte changed outside") << true;
}

void TestConnectionFileTrust::foreignFileRunsNothing()
{
    QFETCH(bool, savedHere);
    Fixture fx;
    fx.writeForeignFile();
    TMainForm w;
    QVERIFY(showActive(w));
    if (savedHere) {
        QVERIFY(openAndSave(w));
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
    // The tabs are there with their texts, none of them run.
    QCOMPARE(w.pageTabs->count(), 3);
    auto *exporter = tabAt<TQueryTab>(w, 0);
    auto *extension = tabAt<TQueryTab>(w, 1);
    auto *table = tabAt<TTableTab>(w, 2);
    QVERIFY(exporter && extension && table);
    QCOMPARE(exporter->SQLText(), fx.exportSql());
    QCOMPARE(extension->SQLText(), fx.extensionSql());
    QCOMPARE(table->TableFrame()->eFilter->text(), fx.filter());
    for (TDatasetTab *tab : std::initializer_list<TDatasetTab *>{exporter, extension, table})
        QVERIFY2(!tab->Dataset(), qPrintable(tab->Description()));
    // Said once, on the Messages page of the active tab, with no box.
    const QString message = UntrustedStatementsMessage(fx.path());
    QVERIFY(message.contains(fx.path()));
    QCOMPARE(w.pageTabs->currentIndex(), 1);
    QCOMPARE(memoOf(extension), message);
    QCOMPARE(extension->DatasetFrame()->PageControl1->currentWidget(), extension->DatasetFrame()->tabMessages);
    QCOMPARE(memoOf(exporter), QString());
    QCOMPARE(memoOf(table), QString());
    QCOMPARE(fx.ui.messages.boxes.size(), 0);

    // F9 runs a tab, as the message says.
    w.pageTabs->setCurrentIndex(0);
    exporter->QueryFrame()->eSQL->setFocus();
    QTest::keyClick(exporter->QueryFrame()->eSQL, Qt::Key_F9);
    QVERIFY2(QFile::exists(fx.queryExport), qPrintable(memoOf(exporter)));
    QCOMPARE(fx.happened(), QStringList{"the query tab wrote a file"});
    w.ExecuteAction(acCloseConnection);
}

// The program's own file: opened once (nothing runs), saved by closing, and
// opened again, its tabs run at open as the user left them.
void TestConnectionFileTrust::ownFileRunsAtOpen()
{
    Fixture fx;
    fx.writeForeignFile();
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(openAndSave(w));
    QCOMPARE(fx.happened(), QStringList());

    QVERIFY(openFromList(w, QStringLiteral("Shared")));
    QCOMPARE(fx.happened(), (QStringList{"the query tab wrote a file", "the table tab's filter wrote a file",
                                         "the library was loaded"}));
    QFile exported(fx.queryExport);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), QByteArray("owned"));
    auto *exporter = tabAt<TQueryTab>(w, 0);
    auto *table = tabAt<TTableTab>(w, 2);
    QVERIFY(exporter && exporter->Dataset() && exporter->Dataset()->Active());
    QVERIFY(table && table->Dataset() && table->Dataset()->Active());
    for (int i = 0; i < 3; ++i) QVERIFY(!memoOf(tabAt<TDatasetTab>(w, i)).contains(QLatin1String("were not run")));
    w.ExecuteAction(acCloseConnection);
}

// An ADO string naming a database file that is not there: the SQLite driver
// is told not to create it, and the error names the file.
void TestConnectionFileTrust::missingDatabaseIsNotCreated()
{
    Fixture fx;
    const QString missing = fx.files.filePath(QStringLiteral("new.db"));
    writeTestFile(fx.path(), "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionADO'\r\n"
                             "  Connection.ConnectionString = "
                                 + quoted(QStringLiteral("DRIVER={SQLite3 test};Database=%1;Persist Security Info=True")
                                              .arg(missing))
                                 + "\r\n  ActiveTab = 0\r\nend\r\n");
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(!openFromList(w, QStringLiteral("Shared")));
    QVERIFY(!QFile::exists(missing));
    QCOMPARE(fx.ui.messages.applicationErrors.size(), 1);
    QVERIFY2(fx.ui.messages.applicationErrors.first().contains(missing + QStringLiteral(" does not exist")),
             qPrintable(fx.ui.messages.applicationErrors.first()));
}

QTEST_MAIN(TestConnectionFileTrust)
#include "tst_connectionfiletrust.moc"
