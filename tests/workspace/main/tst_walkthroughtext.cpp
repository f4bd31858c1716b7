// A folder of text files used in the real main window as a new user would:
// define the connection in the define-connection dialog and add a table
// there, open it, open the table from the tree, change a row with an UPDATE
// in a query tab, and find the change in the file and the definition in the
// connection file. The table wizard is a stand-in that describes the file as
// the text import wizard would.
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
#include "FDefineConnection.h"
#include "TestSupport.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "tabs/FrameQuery.h"

using namespace testsupport;

namespace {

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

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

} // namespace

class TestWalkthroughText : public QObject {
    Q_OBJECT
private slots:
    void textFolderConnection();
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
    SetTxtTableWizard(describePeople);
    ui.files.answers.enqueue(people);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Ctrl+N: the kind "Txt Files", the folder, one table added, OK.
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TDefineConnectionForm *>(QApplication::activeModalWidget());
        if (!dialog) return;
        QTest::keyClicks(dialog->eName, QStringLiteral("Texts"));
        const int kind = dialog->cbConnectionType->findText(QStringLiteral("Txt Files"));
        if (kind < 0) return;
        dialog->cbConnectionType->setCurrentIndex(kind);
        auto *frame = dialog->findChild<TConnectionTXTFrame *>();
        if (!frame) return;
        QTest::keyClicks(frame->eDatabase, data);
        if (!frame->btnAdd->isEnabled()) return;
        QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
        answered = frame->eTables->count() == 1 && frame->eTables->item(0)->text() == QLatin1String("people");
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(answered);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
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

    // Closing the program writes the connection with its table.
    QVERIFY(w.close());
    const QByteArray stored = readBytes(home.path() + QStringLiteral("/VandrelDbExplorer/Texts.vdxc"));
    QVERIFY2(stored.contains("ConnectionType = 'TConnectionTXT'"), stored.constData());
    QVERIFY2(stored.contains("FileName = 'people.csv'"), stored.constData());
    QVERIFY(ui.messages.applicationErrors.isEmpty());
    SetTxtTableWizard(nullptr);
}

QTEST_MAIN(TestWalkthroughText)
#include "tst_walkthroughtext.moc"
