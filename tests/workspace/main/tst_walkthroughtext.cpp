// Folders of text and of XML files used in the real main window as a new
// user would: define the connection in the define-connection dialog and add
// a table there, open it, open the table from the tree, query it, change a
// text table's row with an UPDATE in a query tab, and find the change in the
// file and the definition in the connection file. The table wizards are
// stand-ins that describe the file as the import wizards would.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "ConnectionTXT.h"
#include "ConnectionXML2.h"
#include "FDefineConnection.h"
#include "TestSupport.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"

using namespace testsupport;

namespace {

// Searches the whole tree, children included, for an exact text match and returns the first hit,
// or nullptr when there is none, so the caller's QVERIFY fails on a missing table instead of
// dereferencing it.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Returns the file's full contents, or the text "<missing>" when it cannot be opened, so a
// QCOMPARE against the expected bytes fails with a readable value rather than an empty array.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool describePeople(QWidget *, const QString &, TTxtTable &table)
{
    table.SetFileType(tftDelimiter);
    table.SetDelimiter(QLatin1Char(';'));
    table.SetOptions(tfoHeader);
    table.SetDecimalSeparator(QLatin1Char('.'));
    table.SetThousandSeparator(QLatin1Char(','));
    table.SetFloatFormat(QStringLiteral("#0.00"));
    const QList<QPair<QString, TTxtDataType>> fields{
        {QStringLiteral("Id"), tdtInteger}, {QStringLiteral("Name"), tdtString}, {QStringLiteral("Price"), tdtFloat}};
    for (const auto &[name, type] : fields) {
        TTxtField *f = table.Fields()->Add();
        f->SetFieldName(name);
        f->SetDataType(type);
        f->SetSize(10);
    }
    return true;
}

// Handed to SetXmlTableWizard: records are the Order elements under the Orders root, and with
// attributes taken as fields the id attribute becomes a column beside the Code element.
bool describeOrders(QWidget *, const QString &, TXmlTable &table)
{
    table.SetFileName(QStringLiteral("orders.xml"));
    table.SetTableName(QStringLiteral("orders"));
    table.SetRoot(QStringLiteral("/Orders"));
    table.SetRecordNode(QStringLiteral("/Orders/Order"));
    table.SetAttributesAsFields(true);
    const QList<QPair<QString, TXmlDataType>> fields{{QStringLiteral("id"), xdtInteger}, {QStringLiteral("Code"), xdtString}};
    for (const auto &[name, type] : fields) {
        TXmlField *f = table.Fields()->Add();
        f->SetFieldName(name);
        f->SetDataType(type);
        f->SetSize(10);
    }
    return true;
}

// Ctrl+N with the dialog filled in once it shows: the name, the kind, then
// whatever fill does in the kind's settings frame; OK when fill succeeds.
bool defineConnection(TMainForm &w, const QString &name, const QString &kind,
                      const std::function<bool(QWidget *frame)> &fill)
{
    // Stays false when no dialog is found, the kind is not in the type list, or fill reports
    // failure; the result is then false whatever else happens.
    bool answered = false;
    // Ctrl+N opens the dialog modally, so this zero-delay timer fires from inside the dialog's
    // event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TDefineConnectionForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTest::keyClicks(dialog->eName, name);
        const int index = dialog->cbConnectionType->findText(kind);
        if (index < 0) return;
        dialog->cbConnectionType->setCurrentIndex(index);
        answered = fill(dialog);
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    // Returns focus to the main window after the dialog closes, so later shortcuts such as F9
    // reach it.
    w.activateWindow();
    return answered && QTest::qWaitForWindowActive(&w);
}

} // namespace

// Each slot is a full walkthrough with its own temporary config home, data folder and window.
class TestWalkthroughText : public QObject {
    Q_OBJECT
private slots:
    void textFolderConnection();
    void xmlFolderConnection();
};

void TestWalkthroughText::textFolderConnection()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString data = home.path() + QStringLiteral("/texts");
    QDir().mkpath(data);
    const QString people = data + QStringLiteral("/people.csv");
    {
        QFile f(people);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Id;Name;Price\n1;Ann;1.50\n2;Bob;2.00\n3;Cid;3.00\n");
    }
    // The dialog's Add button uses this wizard; it is reset to nullptr at the end so it does not
    // stay set after this test.
    SetTxtTableWizard(describePeople);
    // The file recorder answers the next file prompt, the one Add raises, with people.csv.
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
        // Add must be enabled once the folder is typed; a disabled button fails the fill without
        // clicking.
        if (!frame->btnAdd->isEnabled()) return false;
        QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
        // The table is listed under the file's name without its extension.
        return frame->eTables->count() == 1 && frame->eTables->item(0)->text() == QLatin1String("people");
    }));
    QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join('\n')));
    QVERIFY(w.pMain->isVisible());

    // The table is in the tree; opening it shows its rows.
    QTreeWidgetItem *table = node(w.treeDb, QStringLiteral("people"));
    QVERIFY(table);
    // The click selects the node; the double-click opens a query tab over the table, expected to
    // show all three rows.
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
    // Two statements in one run: the grid then shows the result of the last one, the SELECT of
    // Bob's row, hence "1 rows" below.
    query->SetSQL(QStringLiteral("update people set Price = Price * 2 where Name = 'Bob';\nselect * from [people] where Id = 2;"));
    w.ExecuteAction(acExecute);
    QVERIFY2(!query->QueryFrame()->Memo1->toPlainText().contains(QLatin1String("Error")),
             qPrintable(query->QueryFrame()->Memo1->toPlainText()));
    // Only Bob's row changes, 2.00 * 2 written as 4.00; the header, the other rows and the line
    // endings must come back byte for byte.
    QCOMPARE(readBytes(people), QByteArray("Id;Name;Price\n1;Ann;1.50\n2;Bob;4.00\n3;Cid;3.00\n"));
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));

    // Closing the program writes the connection with its table.
    QVERIFY(w.close());
    // The connection file is checked after close, since closing the program is what writes it; the
    // table's file name is stored without its folder.
    const QByteArray stored = readBytes(home.path() + QStringLiteral("/VandrelDbExplorer/Texts.vdxc"));
    QVERIFY2(stored.contains("ConnectionType = 'TConnectionTXT'"), stored.constData());
    QVERIFY2(stored.contains("FileName = 'people.csv'"), stored.constData());
    QVERIFY(ui.messages.applicationErrors.isEmpty());
    SetTxtTableWizard(nullptr);
}

void TestWalkthroughText::xmlFolderConnection()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString data = home.path() + QStringLiteral("/xml");
    QDir().mkpath(data);
    const QString orders = data + QStringLiteral("/orders.xml");
    {
        QFile f(orders);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<Orders><Order id=\"1\"><Code>007</Code></Order><Order id=\"2\"><Code>010</Code></Order></Orders>");
    }
    SetXmlTableWizard(describeOrders);
    ui.files.answers.enqueue(orders);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(defineConnection(w, QStringLiteral("Orders"), QStringLiteral("XML"), [&](QWidget *dialog) {
        auto *frame = dialog->findChild<TConnectionXMLFrame *>();
        if (!frame || !frame->btnAdd->isEnabled()) return false;
        // The folder is typed with a trailing slash, after Add was checked to be enabled.
        QTest::keyClicks(frame->eDatabase, data + QLatin1Char('/'));
        QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
        return frame->eTables->count() == 1;
    }));
    QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join('\n')));
    QTreeWidgetItem *table = node(w.treeDb, QStringLiteral("orders"));
    QVERIFY(table);
    w.treeDb->setCurrentItem(table);
    w.ExecuteAction(acOpenTable);
    auto *tableTab = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
    QVERIFY(tableTab);
    // The two Order elements give two rows.
    QCOMPARE(tableTab->TableFrame()->DBGridEh1->model()->rowCount(), 2);

    w.ExecuteAction(acNewQuery);
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    query->SetSQL(QStringLiteral("select Code from [orders] where id = 2;"));
    w.ExecuteAction(acExecute);
    QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
    // Code is a string field, so "010" keeps its leading zero rather than becoming the number 10.
    QCOMPARE(query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString(), QStringLiteral("010"));
    QVERIFY(w.close());
    QVERIFY(ui.messages.applicationErrors.isEmpty());
    SetXmlTableWizard(nullptr);
}

QTEST_MAIN(TestWalkthroughText)
#include "tst_walkthroughtext.moc"
