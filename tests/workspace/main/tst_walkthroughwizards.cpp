// The wizards in the real main window as a new user would use them. Folders
// of text and of XML files: define the connection in the define-connection
// dialog and describe a file there with the text or XML import wizard, open
// it, open the table from the tree, query it, change a text table's row with
// an UPDATE in a query tab, and find the change in the file and the
// definition in the connection file. The import-script wizard: write an
// IMPORT from a stored connection into the open one, and run it.
// With VDX_SCREENSHOTS set, every wizard step is photographed.
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "ConnectionTXT.h"
#include "ConnectionXML2.h"
#include "FDefineConnection.h"
#include "TestSupport.h"
#include "WindowSteps.h"
#include "VandrelDbExplorerClasses.h"
#include "qvVirtualTreeViewEditors.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/SqlEditor.h"
#include "wizards/FImportWizard.h"
#include "wizards/FTxtWizard.h"
#include "wizards/FXmlWizard.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

using namespace testsupport;
using namespace windowsteps;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void shoot(QWidget *window, const QString &name) { screenshot(window, name); }

void storeConnection(const QString &name, const QString &database)
{
    QDir().mkpath(DataFolder());
    QFile f(DataFolder() + name + QStringLiteral(".vdxc"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write a connection file");
    f.write("object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = '" +
            database.toUtf8() + "'\r\n  ActiveTab = 0\r\nend\r\n");
}

// The import-script wizard: customers of Shop into clients of the open
// connection, skipping the rows whose id is there already.
bool writeImport(TImportWizardForm *f)
{
    f->eSrcConn->setCurrentIndex(f->eSrcConn->findText(QStringLiteral("Shop")));
    shoot(f, QStringLiteral("wizard-import-1-source"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    f->eSQL->setFocus();
    QTest::keyClicks(f->eSQL, QStringLiteral("SELECT id, name FROM customers"));
    QTest::mouseClick(f->btnOpen, Qt::LeftButton);
    shoot(f, QStringLiteral("wizard-import-2-query"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    f->eDestTable->setCurrentIndex(f->eDestTable->findText(QStringLiteral("clients")));
    shoot(f, QStringLiteral("wizard-import-3-destination"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    if (f->eFields->rowCount() != 3) return false;
    shoot(f, QStringLiteral("wizard-import-4-fields"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    f->eMode->setCurrentIndex(1);
    f->mnuFields->actions().value(0)->trigger();
    shoot(f, QStringLiteral("wizard-import-5-mode"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    return f->result() == QDialog::Accepted;
}

} // namespace

class TestWalkthroughWizards : public QObject {
    Q_OBJECT
private slots:
    void textFolderConnection();
    void xmlFolderConnection();
    void importScript();
};

void TestWalkthroughWizards::textFolderConnection()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString data = home.path() + QStringLiteral("/texts");
    QDir().mkpath(data);
    const QString people = writePeopleCsv(data);
    ui.files.answers.enqueue(people);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Ctrl+N: the kind "Txt Files", the folder, one table added, OK.
    QVERIFY(defineConnection(w, QStringLiteral("Texts"), QStringLiteral("Txt Files"), [&](QWidget *dialog) {
        auto *frame = dialog->findChild<TConnectionTXTFrame *>();
        if (!frame) return false;
        QTest::keyClicks(frame->eDatabase, data);
        if (!frame->btnAdd->isEnabled()) return false;
        bool described = false;
        whenModal<TTxtImportWizardForm>(described, describePeople);
        QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
        return described && frame->eTables->count() == 1 && frame->eTables->item(0)->text() == QLatin1String("people");
    }));
    QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join('\n')));
    QVERIFY(w.pMain->isVisible());

    // The table is in the tree; opening it shows its rows.
    QTreeWidgetItem *table = node(w.treeDb, QStringLiteral("people"));
    QVERIFY(table);
    QTest::mouseClick(w.treeDb->viewport(), Qt::LeftButton, {}, w.treeDb->visualItemRect(table).center());
    QTest::mouseDClick(w.treeDb->viewport(), Qt::LeftButton, {}, w.treeDb->visualItemRect(table).center());
    auto *opened = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    QVERIFY(opened);
    QCOMPARE(opened->QueryFrame()->lblRows->text(), QStringLiteral("3 rows"));
    QCOMPARE(opened->QueryFrame()->DBGridEh1->model()->rowCount(), 3);

    // Open table: a table tab over the file, read-only as the kind says.
    w.treeDb->setCurrentItem(table);
    w.ExecuteAction(acOpenTable);
    auto *tableTab = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
    QVERIFY(tableTab);
    QCOMPARE(tableTab->TableFrame()->DBGridEh1->model()->rowCount(), 3);
    QVERIFY(tableTab->TableFrame()->DBGridEh1->ReadOnly());
    QVERIFY2(!tableTab->TableFrame()->Memo1->toPlainText().contains(QLatin1String("Error")),
             qPrintable(tableTab->TableFrame()->Memo1->toPlainText()));

    // An UPDATE in a new query tab changes the one row in the file.
    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    QVERIFY(query);
    query->SetSQL(QStringLiteral("update people set Price = Price * 2 where Name = 'Bob';\nselect * from [people] where Id = 2;"));
    w.ExecuteAction(acExecute);
    QVERIFY2(!query->QueryFrame()->Memo1->toPlainText().contains(QLatin1String("Error")),
             qPrintable(query->QueryFrame()->Memo1->toPlainText()));
    QCOMPARE(readBytes(people), QByteArray("Id;Name;Price\n1;Ann;1.50\n2;Bob;4.00\n3;Cid;3.00\n"));
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));

    // The wizard sized the number fields by the file's short numbers; a
    // wider number still goes in whole and reads back whole.
    query->SetSQL(QStringLiteral("insert into [people] (Id, Name, Price) values (100, 'Ten', 1234567.5);\n"
                                 "select Id from [people] where Name = 'Ten';"));
    w.ExecuteAction(acExecute);
    QVERIFY2(!query->QueryFrame()->Memo1->toPlainText().contains(QLatin1String("Error")),
             qPrintable(query->QueryFrame()->Memo1->toPlainText()));
    QCOMPARE(readBytes(people), QByteArray("Id;Name;Price\n1;Ann;1.50\n2;Bob;4.00\n3;Cid;3.00\n100;Ten;1234567.50\n"));
    QAbstractItemModel *rows = query->QueryFrame()->DBGridEh1->model();
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("100"));

    // Closing the program writes the connection with its table.
    QVERIFY(w.close());
    const QByteArray stored = readBytes(home.path() + QStringLiteral("/VandrelDbExplorer/Texts.vdxc"));
    QVERIFY2(stored.contains("ConnectionType = 'TConnectionTXT'"), stored.constData());
    QVERIFY2(stored.contains("FileName = 'people.csv'"), stored.constData());
    QVERIFY(ui.messages.applicationErrors.isEmpty());
}

void TestWalkthroughWizards::xmlFolderConnection()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString data = home.path() + QStringLiteral("/xml");
    QDir().mkpath(data);
    const QString orders = writeOrdersXml(data);
    ui.files.answers.enqueue(orders);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(defineConnection(w, QStringLiteral("Orders"), QStringLiteral("XML"), [&](QWidget *dialog) {
        auto *frame = dialog->findChild<TConnectionXMLFrame *>();
        if (!frame || !frame->btnAdd->isEnabled()) return false;
        QTest::keyClicks(frame->eDatabase, data + QLatin1Char('/'));
        bool described = false;
        whenModal<TXmlImportWizardForm>(described, describeOrders);
        QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
        return described && frame->eTables->count() == 1;
    }));
    QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join('\n')));
    QTreeWidgetItem *table = node(w.treeDb, QStringLiteral("orders"));
    QVERIFY(table);
    w.treeDb->setCurrentItem(table);
    w.ExecuteAction(acOpenTable);
    auto *tableTab = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
    QVERIFY(tableTab);
    QCOMPARE(tableTab->TableFrame()->DBGridEh1->model()->rowCount(), 2);

    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    query->SetSQL(QStringLiteral("select Code from [orders] where id = 2;"));
    w.ExecuteAction(acExecute);
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
    QCOMPARE(query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString(), QStringLiteral("010"));
    QVERIFY(w.close());
    QVERIFY(ui.messages.applicationErrors.isEmpty());
}

void TestWalkthroughWizards::importScript()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString shop = home.path() + QStringLiteral("/shop.db");
    const QString office = home.path() + QStringLiteral("/office.db");
    sqliteRows(shop, {"CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)",
                  "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cid')"});
    sqliteRows(office, {"CREATE TABLE clients (id INTEGER PRIMARY KEY, name TEXT, city TEXT)",
                    "INSERT INTO clients VALUES (2, 'Robert', 'Oslo')"});
    storeConnection(QStringLiteral("Office"), office);
    storeConnection(QStringLiteral("Shop"), shop);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.eFiles->setCurrentItem(w.eFiles->findItems(QStringLiteral("Office"), Qt::MatchExactly).value(0));
    w.ExecuteAction(acOpenConnection);
    QVERIFY(w.pMain->isVisible());
    const int tabs = w.pageTabs->count();

    // File, Import wizard...: the script lands in a new query tab, not run.
    bool written = false;
    whenModal<TImportWizardForm>(written, writeImport);
    w.ExecuteAction(acImportWizard);
    QVERIFY(written);
    QCOMPARE(w.pageTabs->count(), tabs + 1);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    QVERIFY(query);
    QVERIFY(!query->ExecuteAtLoad());
    const QString script = QStringLiteral("IMPORT SELECT id, name FROM customers\r\nFROM CONNECTION Shop\r\n"
                                          "INTO clients\r\nFIELDS id, name\r\nKEY FIELDS id\r\nMODE SKIP");
    QCOMPARE(query->SQLText().replace(QLatin1String("\r\n"), QLatin1String("\n")),
             QString(script).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QCOMPARE(sqliteRows(office, {"SELECT id, name FROM clients ORDER BY id"}), QStringList{"2|Robert"});
    shoot(&w, QStringLiteral("wizard-import-6-script"));

    // Running it copies the rows whose key is not there yet.
    w.ExecuteAction(acExecute);
    QVERIFY2(!query->QueryFrame()->Memo1->toPlainText().contains(QLatin1String("Error")),
             qPrintable(query->QueryFrame()->Memo1->toPlainText()));
    QCOMPARE(sqliteRows(office, {"SELECT id, name FROM clients ORDER BY id"}),
             (QStringList{"1|Ann", "2|Robert", "3|Cid"}));
    QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join('\n')));
    QVERIFY(w.close());
}

QTEST_MAIN(TestWalkthroughWizards)
#include "tst_walkthroughwizards.moc"
