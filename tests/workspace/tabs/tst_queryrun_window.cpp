// Running a query tab from the keyboard in the main window: what runs after
// the user typed or pasted over a selection, and what a run that finds no
// statement shows, keeps and records.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "sql/FParameters.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "tabs/TabHistory.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"

using namespace testsupport;

namespace {

// A stored SQLite connection "Shop" with a table of two rows, opened in the
// window with a new query tab whose editor has the focus.
class Fixture {
public:
    TempConfigHome home;
    ScopedUiRecorders ui;
    TMainForm *w = nullptr;
    TQueryTab *tab = nullptr;

    Fixture()
    {
        const QString db = home.path() + QStringLiteral("/shop.db");
        sqliteRows(db, {QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)"),
                        QStringLiteral("INSERT INTO items VALUES (1, 'pen'), (2, 'ink')"),
                        QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, city TEXT, qty INTEGER)"),
                        QStringLiteral("INSERT INTO big VALUES (1, 'a', 'Zürich', 95), (2, 'b', 'Zürich', 90), "
                                       "(3, 'c', 'Zürich', 4), (4, 'd', 'Bern', 99), (5, 'e', 'Zürich', 91), "
                                       "(6, 'f', 'Zürich', 80)")});
        writeSqliteConnectionFile(QStringLiteral("Shop"), db);
    }
    ~Fixture() { delete w; }

    bool open()
    {
        w = new TMainForm;
        w->resize(900, 600);
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) return false;
        w->eFiles->setCurrentItem(w->eFiles->topLevelItem(0));
        w->ExecuteAction(acOpenConnection);
        w->ExecuteAction(acNewQuery);
        tab = qobject_cast<TQueryTab *>(w->Controller()->CurrentTab());
        if (!tab) return false;
        editor()->setFocus();
        return true;
    }
    TSqlEditor *editor() const { return tab->QueryFrame()->eSQL; }
    TQueryFrame *frame() const { return tab->QueryFrame(); }
    QStringList messages() const
    {
        return frame()->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Replaces the editor's text the way a user does: select all, type.
    void typeOver(const QString &text)
    {
        QTest::keyClick(editor(), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) QTest::keyClick(editor(), Qt::Key_Delete);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(editor(), Qt::Key_Return);
            QTest::keyClicks(editor(), lines[i]);
        }
    }
    void execute() { QTest::keyClick(editor(), Qt::Key_F9); }
};

} // namespace

class tst_QueryRunWindow : public QObject {
    Q_OBJECT
private slots:
    void overwrittenSelectionRunsTheNewText_data();
    void overwrittenSelectionRunsTheNewText();
    void nothingToRun_data();
    void nothingToRun();
    void parametersTypedIntoTheDialog_data();
    void parametersTypedIntoTheDialog();
};

void tst_QueryRunWindow::overwrittenSelectionRunsTheNewText_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("typed over") << false;
    QTest::newRow("pasted over") << true;
}

// Ctrl+A, then a new statement typed or pasted over the selection, then F9:
// the new statement runs as a whole, as no selection is left.
void tst_QueryRunWindow::overwrittenSelectionRunsTheNewText()
{
    QFETCH(bool, paste);
    Fixture fx;
    QVERIFY(fx.open());
    fx.typeOver(QStringLiteral("SELECT id FROM items"));
    fx.execute();
    QCOMPARE(fx.frame()->lblRows->text(), QStringLiteral("2 rows"));

    const QString next = QStringLiteral("SELECT name AS item FROM items WHERE id = 2");
    if (paste) {
        QApplication::clipboard()->setText(next);
        QTest::keyClick(fx.editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(fx.editor(), Qt::Key_V, Qt::ControlModifier);
    } else {
        fx.typeOver(next);
    }
    QCOMPARE(fx.tab->SQLText(), next);
    QVERIFY(!fx.editor()->HasSelection());
    fx.execute();

    QCOMPARE(fx.frame()->lblRows->text(), QStringLiteral("1 rows"));
    TDataSet *rows = fx.tab->Dataset();
    QVERIFY(rows && rows->Active());
    QCOMPARE(rows->FieldByName(QStringLiteral("item"))->AsString(), QStringLiteral("ink"));
    QCOMPARE(fx.messages().size(), 1);
    QVERIFY(fx.messages().first().startsWith(QLatin1String("Query time: ")));
    QCOMPARE(HistoryItemText(*fx.tab->History(), fx.tab->History()->Count() - 1), next);
    QVERIFY2(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty(),
             qPrintable(fx.ui.messages.texts().join('\n') + fx.ui.messages.applicationErrors.join('\n')));

    // A selection made with the keys still runs alone.
    QTest::keyClick(fx.editor(), Qt::Key_Home);
    for (int i = 0; i < int(QStringLiteral("SELECT name AS item FROM items").size()); ++i)
        QTest::keyClick(fx.editor(), Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(fx.editor()->HasSelection());
    QCOMPARE(fx.editor()->SelectedText(), QStringLiteral("SELECT name AS item FROM items"));
    fx.execute();
    QCOMPARE(fx.frame()->lblRows->text(), QStringLiteral("2 rows"));
}

void tst_QueryRunWindow::nothingToRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectFirstLine"); // Shift+End on the first line
    QTest::newRow("empty editor") << QString() << 0;
    QTest::newRow("only comments") << QStringLiteral("-- to do\n-- later") << 0;
    QTest::newRow("a selection of blanks") << QStringLiteral("    \nSELECT name FROM items") << 1;
}

// F9 with nothing to run says so on the Messages page; the grid keeps the
// rows of the last run and the history gets no item.
void tst_QueryRunWindow::nothingToRun()
{
    QFETCH(QString, text);
    QFETCH(int, selectFirstLine);
    Fixture fx;
    QVERIFY(fx.open());
    fx.typeOver(QStringLiteral("SELECT id FROM items"));
    fx.execute();
    TDataSet *shown = fx.tab->Dataset();
    QVERIFY(shown && shown->Active());
    const int history = fx.tab->History()->Count();

    fx.typeOver(text);
    if (selectFirstLine) {
        QTest::keyClick(fx.editor(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(fx.editor(), Qt::Key_End, Qt::ShiftModifier);
        QVERIFY(fx.editor()->HasSelection());
    }
    fx.execute();

    QCOMPARE(fx.messages(), QStringList{"No statement to run."});
    QCOMPARE(fx.frame()->PageControl1->currentWidget(), fx.frame()->tabMessages);
    QVERIFY(fx.tab->Dataset() == shown);
    QVERIFY(shown->Active());
    QCOMPARE(fx.frame()->DBGridEh1->model()->rowCount(), 2);
    QCOMPARE(fx.frame()->lblRows->text(), QStringLiteral("2 rows"));
    QCOMPARE(fx.tab->History()->Count(), history);
    QVERIFY(fx.ui.messages.boxes.isEmpty() && fx.ui.messages.applicationErrors.isEmpty());
}

void tst_QueryRunWindow::parametersTypedIntoTheDialog_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("two digits") << QStringLiteral("90") << QStringList{"1", "5"};
    QTest::newRow("one digit") << QStringLiteral("5") << QStringList{"1", "2", "5", "6"};
}

// F9 on a statement with two parameters; in the dialog the user types the
// city, Tab, the quantity, Enter, each key going where the focus is. Every
// key typed reaches its value, the first key of the second row included.
void tst_QueryRunWindow::parametersTypedIntoTheDialog()
{
    QFETCH(QString, q);
    QFETCH(QStringList, ids);
    Fixture fx;
    QVERIFY(fx.open());
    fx.typeOver(QStringLiteral("SELECT id, name, city, qty FROM big WHERE city = :city AND qty > :q LIMIT 5"));
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
        QVERIFY(form);
        QApplication::setActiveWindow(form); // as the window manager does
        if (!QTest::qWaitForWindowActive(form)) return form->reject();
        // Each key goes to the dialog's focus, wherever the last one left it.
        const auto type = [form](const QString &text) {
            for (QChar c : text) {
                if (c.unicode() < 128)
                    QTest::keyClick(form->focusWidget(), c.toLatin1());
                else // a key of its own, as on a keyboard that has it
                    QTest::sendKeyEvent(QTest::Click, form->focusWidget(), Qt::Key(c.toUpper().unicode()), QString(c),
                                        Qt::NoModifier);
            }
        };
        type(QStringLiteral("Zürich"));
        QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        type(q);
        typed = form->Edit1->text() == q;
        QTest::keyClick(form->focusWidget(), Qt::Key_Return);
        if (form->isVisible()) form->reject(); // Enter did not answer: end the run
    });
    fx.execute();
    QVERIFY(typed);
    QVERIFY2(fx.ui.messages.applicationErrors.isEmpty(), qPrintable(fx.ui.messages.applicationErrors.join('\n')));
    TDataSet *rows = fx.tab->Dataset();
    QVERIFY2(rows && rows->Active(), qPrintable(fx.messages().join('\n')));
    QStringList found;
    for (rows->First(); !rows->Eof(); rows->Next()) found << rows->FieldByName(QStringLiteral("id"))->AsString();
    QCOMPARE(found, ids);
}

QTEST_MAIN(tst_QueryRunWindow)
#include "tst_queryrun_window.moc"
