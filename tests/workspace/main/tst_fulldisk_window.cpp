// Files written through the real window while their disk is full: a row
// changed in a table tab and an UPDATE over a Paradox, a dBASE and a text
// table of a BDE folder, the connection file a close saves, and the
// settings file the window's close writes. Each time the system's reason
// is shown, nothing reports success, and the file keeps every byte it had.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "BdeFixtures.h"
#include "ConnectionBDE.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "WindowSteps.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridModel.h"
#include "main/FMain.h"
#include "main/MainController.h"
#include "main/RegConnections.h"
#include "tabs/FrameTable.h"

using namespace testsupport;
using namespace windowsteps;
using namespace bdefixtures;

namespace {

const QString noSpace = QStringLiteral("No space left on device");

// A data folder and a BDE folder (Paradox people.db, dBASE items.dbf, text
// notes.txt) on a file system of 512 KB, with the connection file "Folder"
// and a settings file.
class Fixture {
public:
    TempConfigHome home;
    ScopedUiRecorders ui;
    SmallFileSystem fs{home.path(), 512 * 1024};
    QString data = home.path() + QStringLiteral("/data");

    bool make()
    {
        if (!fs.unavailable().isEmpty() || !QDir().mkpath(DataFolder()) || !QDir().mkpath(data)) return false;
        if (!pxCreate(data + QStringLiteral("/people.db"), true)) return false;
        if (!shapelibCreate(data + QStringLiteral("/items.dbf"), {"-s", "name", "20", "-n", "qty", "5", "0"},
                            {{"Ann", "1"}, {"Bob", "2"}}))
            return false;
        writeTestFile(data + QStringLiteral("/notes.txt"), "name,qty\nAnn,1\nBob,2\n");
        writeTestFile(MainController::SettingsFileName(), "[Settings]\r\nTreeWidth=190\r\n");
        TVandrelExplorerFile file;
        file.SetConnectionType(QStringLiteral("TConnectionBDE"));
        static_cast<TConnectionBDE *>(file.Connection())->SetDatabaseName(data);
        WriteConnectionFile(&file, connectionFile());
        return true;
    }

    QString connectionFile() const { return DataFolder() + QStringLiteral("Folder.vdxc"); }

    QString errors() const { return (ui.messages.texts() + ui.messages.applicationErrors).join(QLatin1Char('\n')); }

    // A shown window with the connection open.
    std::unique_ptr<TMainForm> openWindow()
    {
        auto w = std::make_unique<TMainForm>();
        w->resize(900, 600);
        if (!showActive(*w) || !openFromList(*w, QStringLiteral("Folder"))) return nullptr;
        return w;
    }
};

// The table's file in the BDE folder.
QString tableFile(const Fixture &fx, const QString &table)
{
    const QString suffix = table == QLatin1String("people") ? QStringLiteral(".db")
                           : table == QLatin1String("items") ? QStringLiteral(".dbf")
                                                              : QStringLiteral(".txt");
    return fx.data + QLatin1Char('/') + table + suffix;
}

// Opens the table in a table tab with editing on, types text into the name
// cell of the second row and posts it with Down; answers the tab.
TTableTab *editInTableTab(TMainForm &w, const QString &table, const QString &text)
{
    QTreeWidgetItem *item = node(w.treeDb, table);
    if (!item) return nullptr;
    w.treeDb->setCurrentItem(item);
    w.ExecuteAction(acOpenTable);
    auto *tab = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
    if (!tab || !tab->Dataset()) return nullptr;
    w.ExecuteAction(acEditData);
    TDBGridEh *grid = tab->TableFrame()->DBGridEh1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, grid->GridModel()->ColumnOfField(QStringLiteral("name"))));
    QTest::keyClick(grid, Qt::Key_F2);
    QPointer<QWidget> cell = grid->indexWidget(grid->currentIndex());
    if (!cell) return nullptr;
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cell, text);
    QTest::keyClick(cell, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Down);
    return tab;
}

} // namespace

class tst_FullDiskWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterConnectionClasses();
        RegisterTabClasses();
    }
    void tableChange_data();
    void tableChange();
    void programFiles_data();
    void programFiles();
};

void tst_FullDiskWindow::tableChange_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("sql");
    for (const char *table : {"people", "items", "notes"}) {
        const char *kind = table == QByteArray("people") ? "Paradox" : table == QByteArray("items") ? "dBASE" : "text";
        QTest::addRow("%s table tab", kind) << QString::fromLatin1(table) << false;
        QTest::addRow("%s UPDATE", kind) << QString::fromLatin1(table) << true;
    }
}

void tst_FullDiskWindow::tableChange()
{
    QFETCH(QString, table);
    QFETCH(bool, sql);
    Fixture fx;
    VDX_REQUIRE_SMALL_FILE_SYSTEM(fx.fs);
    QVERIFY(fx.make());
    const QString file = tableFile(fx, table);
    const QByteArray before = readAll(file);
    std::unique_ptr<TMainForm> w = fx.openWindow();
    QVERIFY2(w, qPrintable(fx.errors()));
    QVERIFY(fx.fs.fill());
    if (sql) {
        TQueryTab *tab = runInNewQueryTab(*w, QStringLiteral("UPDATE %1 SET name = 'Zed' WHERE name = 'Ann'").arg(table));
        QVERIFY(tab);
        const QString messages = messagesOf(tab);
        QVERIFY2(messages.contains(noSpace) && messages.contains(file), qPrintable(messages));
        QVERIFY2(!messages.contains(QLatin1String("rows affected")), qPrintable(messages));
    } else {
        TTableTab *tab = editInTableTab(*w, table, QStringLiteral("Zed"));
        QVERIFY2(tab, qPrintable(fx.errors()));
        QVERIFY2(fx.errors().contains(noSpace) && fx.errors().contains(file), qPrintable(fx.errors()));
    }
    QCOMPARE(readAll(file), before);
    // With room again the same change is written.
    fx.fs.release();
    fx.ui.messages.boxes.clear();
    fx.ui.messages.applicationErrors.clear();
    if (sql) {
        TQueryTab *tab = runInNewQueryTab(*w, QStringLiteral("UPDATE %1 SET name = 'Zed' WHERE name = 'Ann'").arg(table));
        QVERIFY(tab);
        QVERIFY2(messagesOf(tab).contains(QLatin1String("1 rows affected")), qPrintable(messagesOf(tab)));
    } else {
        auto *tab = qobject_cast<TTableTab *>(w->Controller()->CurrentTab());
        QVERIFY(tab);
        tab->Dataset()->Post();
        QCOMPARE(fx.errors(), QString());
    }
    QVERIFY(readAll(file).contains("Zed"));
}

// The connection file saved when the connection closes, and the settings
// file the window's close writes.
void tst_FullDiskWindow::programFiles_data()
{
    QTest::addColumn<bool>("settings");
    QTest::newRow("connection file") << false;
    QTest::newRow("settings file") << true;
}

void tst_FullDiskWindow::programFiles()
{
    QFETCH(bool, settings);
    Fixture fx;
    VDX_REQUIRE_SMALL_FILE_SYSTEM(fx.fs);
    QVERIFY(fx.make());
    const QString file = settings ? MainController::SettingsFileName() : fx.connectionFile();
    std::unique_ptr<TMainForm> w = fx.openWindow();
    QVERIFY2(w, qPrintable(fx.errors()));
    w->ExecuteAction(acNewQuery);
    if (settings) w->ExecuteAction(acCloseConnection);
    const QByteArray before = readAll(file);
    QVERIFY(!before.isEmpty());
    QVERIFY(fx.fs.fill());
    if (settings) w->close();
    else w->ExecuteAction(acCloseConnection);
    QVERIFY2(fx.errors().contains(noSpace) && fx.errors().contains(file), qPrintable(fx.errors()));
    QCOMPARE(readAll(file), before);
}

QTEST_MAIN(tst_FullDiskWindow)
#include "tst_fulldisk_window.moc"
