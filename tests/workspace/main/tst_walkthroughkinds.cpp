// Every kind of connection that runs here, used in the real main window as
// a new user uses it: define it in the define-connection dialog, which opens
// it; run a SELECT with a parameter in a new query tab, the value typed into
// the parameters dialog (the text and XML kinds take no parameters: their
// SELECT names the value itself); close the connection, which saves it;
// open it again from the list and find the query tab restored, not run; open
// the table in a table tab.
#include "KindFixture.h"

using namespace kindfixture;

class TestWalkthroughKinds : public QObject {
    Q_OBJECT
    QTemporaryDir m_odbc;

private slots:
    void initTestCase()
    {
        // unixODBC reads its driver list once per process.
        QVERIFY(useOdbcDrivers(m_odbc, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"));
    }
    void everyKind_data();
    void everyKind();
    void readOnlyKinds_data();
    void readOnlyKinds();
    void cancelledLoginIsListed();
    void sqliteCallsNothing_data();
    void sqliteCallsNothing();
};

void TestWalkthroughKinds::everyKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName"); // the entry of the dialog's type list
    QTest::addColumn<QString>("table");    // the table's node in the tree
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("answer"); // typed into the parameters dialog; empty: no dialog
    QTest::addColumn<QString>("value");  // the one row's first cell
    QTest::addColumn<int>("rows");       // the table tab's rows

    const QString byId = QStringLiteral("SELECT name FROM people WHERE id = :id");
    QTest::newRow("SQLite") << int(SQLite) << "SQLite" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("PostgreSQL") << int(PostgreSQL) << "PostgreSQL" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("MariaDB") << int(MariaDB) << "MySQL" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("Firebird") << int(Firebird) << "Interbase/Firebird" << "PEOPLE" << byId << "2" << "Bob" << 3;
    QTest::newRow("ODBC") << int(Odbc) << "ADO" << "people" << byId << "2" << "Bob" << 3;
    QTest::newRow("ADO on a workbook") << int(AdoWorkbook) << "ADO" << "People$"
                                       << "SELECT name FROM [People$] WHERE id = :id" << "2" << "name2" << 3;
    QTest::newRow("Excel") << int(Excel) << "Excel and Access files" << "People$"
                           << "SELECT name FROM [People$] WHERE id = :id" << "2" << "name2" << 3;
    QTest::newRow("Absolute") << int(Absolute) << "AbsoluteDatabase" << "people" << byId << "2" << "Bob" << 3;
    // The columns of a .txt table are text, so the value is typed as text.
    QTest::newRow("BDE") << int(Bde) << "BDE" << "people" << byId << "'2'" << "Bob" << 3;
    QTest::newRow("text folder") << int(Text) << "Txt Files" << "people"
                                 << "SELECT Name FROM [people] WHERE Id = 2" << "" << "Bob" << 3;
    QTest::newRow("XML folder") << int(Xml) << "XML" << "orders" << "SELECT Code FROM [orders] WHERE id = 2" << ""
                                << "010" << 2;
}

void TestWalkthroughKinds::everyKind()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, table);
    QFETCH(QString, select);
    QFETCH(QString, answer);
    QFETCH(QString, value);
    QFETCH(int, rows);

    if (kind == PostgreSQL || kind == MariaDB) {
        VDX_REQUIRE_SERVER(server, kind == MariaDB ? Server::MariaDB : Server::PostgreSQL);
        Q_UNUSED(server);
    }
    KindFixture fx{Kind(kind)};
    TempConfigHome &home = fx.home;
    ScopedUiRecorders &ui = fx.ui;
    auto shown = [&ui] { return ui.messages.texts().join(QLatin1Char('\n')) + ui.messages.applicationErrors.join('\n'); };
    {
        TMainForm w;
        QVERIFY(showActive(w));

        // Defined in the dialog, and opened by its OK.
        QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));
        QVERIFY2(ui.messages.texts().isEmpty() && ui.messages.applicationErrors.isEmpty(), qPrintable(shown()));
        QVERIFY(w.pMain->isVisible());
        QVERIFY(node(w.treeDb, table));

        // A SELECT typed into a new query tab and run with F9.
        w.ExecuteAction(acNewQuery);
        auto *query = currentTab<TQueryTab>(w);
        QVERIFY(query);
        TSqlEditor *editor = query->QueryFrame()->eSQL;
        editor->setFocus();
        QTest::keyClicks(editor, select);
        bool asked = false;
        if (!answer.isEmpty()) answerParameter(answer, &asked);
        QTest::keyClick(editor, Qt::Key_F9);
        QCOMPARE(asked, !answer.isEmpty());
        // Back in the main window after the dialog, as a click into it does.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY2(!memoOf(query).contains(QLatin1String("Error")), qPrintable(memoOf(query)));
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
        QCOMPARE(query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString(), value);

        // Closing the connection saves it; the list comes back.
        QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!w.pMain->isVisible());
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/VandrelDbExplorer/Walk.vdxc")));

        // Opened again from the list: the query tab is back with its text;
        // one that asks for a parameter does not run at load.
        QVERIFY2(openFromList(w, QStringLiteral("Walk")), qPrintable(shown()));
        QCOMPARE(w.pageTabs->count(), 1);
        auto *restored = qobject_cast<TQueryTab *>(w.Controller()->Tabs()->TabAt(0));
        QVERIFY(restored);
        QCOMPARE(restored->SQLText(), select);
        if (!answer.isEmpty()) QVERIFY(!restored->Dataset());
        QVERIFY2(!memoOf(restored).contains(QLatin1String("Error")), qPrintable(memoOf(restored)));

        // The table in a table tab.
        QTreeWidgetItem *tableNode = node(w.treeDb, table);
        QVERIFY(tableNode);
        w.treeDb->setCurrentItem(tableNode);
        w.ExecuteAction(acOpenTable);
        auto *tableTab = currentTab<TTableTab>(w);
        QVERIFY(tableTab);
        QVERIFY2(!memoOf(tableTab).contains(QLatin1String("Error")), qPrintable(memoOf(tableTab)));
        QCOMPARE(tableTab->TableFrame()->DBGridEh1->model()->rowCount(), rows);
        QVERIFY(w.close());
    }
    QVERIFY2(ui.messages.texts().isEmpty() && ui.messages.applicationErrors.isEmpty(), qPrintable(shown()));
}

// The read-only kinds in the real window: "Edit data" on a table tab says
// why the grid stays read-only instead of letting edits fail later, and a
// statement that would change a table says that it cannot, instead of a
// bare query time.
void TestWalkthroughKinds::readOnlyKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("XML folder") << int(Xml) << "XML" << "orders" << "UPDATE [orders] SET Code = 'x'"
                                << "Error: XML tables cannot be changed through SQL";
    QTest::newRow("Excel") << int(Excel) << "Excel and Access files" << "People$" << "UPDATE [People$] SET name = 'x'"
                           << "Excel and Access files cannot be changed";
}

void TestWalkthroughKinds::readOnlyKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, table);
    QFETCH(QString, update);
    QFETCH(QString, refusal);

    KindFixture fx{Kind(kind)};
    ScopedUiRecorders &ui = fx.ui;
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));
    QVERIFY(w.pMain->isVisible());
    w.treeDb->setCurrentItem(node(w.treeDb, table));
    w.ExecuteAction(acOpenTable);
    auto *tableTab = currentTab<TTableTab>(w);
    QVERIFY(tableTab);
    TDBGridEh *grid = tableTab->TableFrame()->DBGridEh1;
    QVERIFY(grid->model()->rowCount() > 0);

    // Ctrl+E: the reason shows and nothing becomes editable.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(ui.messages.applicationErrors,
             QStringList{"The rows of this connection cannot be edited: the connection is read-only."});
    QVERIFY(tableTab->GetReadOnly());
    QVERIFY(tableTab->TableFrame()->lblEditing->isHidden());
    QVERIFY(!w.Action(acEditData)->isChecked());
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable));

    // An UPDATE typed into a query tab is refused in words.
    w.ExecuteAction(acNewQuery);
    auto *query = currentTab<TQueryTab>(w);
    QVERIFY(query);
    query->QueryFrame()->eSQL->setFocus();
    QTest::keyClicks(query->QueryFrame()->eSQL, update);
    QTest::keyClick(query->QueryFrame()->eSQL, Qt::Key_F9);
    QVERIFY2(memoOf(query).contains(refusal), qPrintable(memoOf(query)));
    QVERIFY2(!memoOf(query).contains(QLatin1String("Query time")), qPrintable(memoOf(query)));
    QVERIFY(w.close());
}

// A new connection whose login is cancelled was written all the same: it is
// in the list at once, selected, not only after the next start.
void TestWalkthroughKinds::cancelledLoginIsListed()
{
    TempConfigHome home;
    ScopedUiRecorders ui;
    const QString database = home.path() + QStringLiteral("/people.db");
    sqliteRows(database, peopleRows);
    TMainForm w;
    QVERIFY(showActive(w));
    // The password is not saved, so opening asks for it; the login recorder
    // answers Cancel.
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), QStringLiteral("AbsoluteDatabase"), [&](QWidget *d) {
        auto *f = frameIn<TConnectionABSFrame>(d);
        if (f) QTest::keyClicks(f->eDatabaseName, database);
        return f != nullptr;
    }));
    QCOMPARE(ui.login.asked, 1);
    QVERIFY(ui.messages.texts().isEmpty() && ui.messages.applicationErrors.isEmpty());
    QVERIFY(!w.pMain->isVisible());
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/VandrelDbExplorer/Walk.vdxc")));
    QCOMPARE(w.eFiles->topLevelItemCount(), 1);
    QCOMPARE(w.eFiles->currentItem()->text(0), QStringLiteral("Walk"));
    QCOMPARE(w.eFiles->currentItem()->text(1), QStringLiteral("AbsoluteDatabase"));
}


// A database someone else made, with a full-text table, and SQL typed into a
// query tab on every kind whose SQLite handle is the program's own: the
// tokenizer function that takes a raw pointer (and hands out a code address)
// and extension loading are refused; the full-text table still answers
// MATCH with its own tokenizer, and nothing crashes.
void TestWalkthroughKinds::sqliteCallsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<bool>("fullText"); // the database holds table f
    QTest::newRow("SQLite") << int(SQLite) << "SQLite" << true;
    QTest::newRow("Absolute") << int(Absolute) << "AbsoluteDatabase" << true;
    QTest::newRow("text folder") << int(Text) << "Txt Files" << false;
    QTest::newRow("Excel") << int(Excel) << "Excel and Access files" << false;
}

void TestWalkthroughKinds::sqliteCallsNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(bool, fullText);

    KindFixture fx{Kind(kind)};
    if (fullText)
        sqliteRows(fx.home.path() + QStringLiteral("/data/people.db"),
                   {"CREATE VIRTUAL TABLE f USING fts3(body)", "INSERT INTO f VALUES ('hello world')"});
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));
    QVERIFY(w.pMain->isVisible());
    w.ExecuteAction(acNewQuery);
    auto *query = currentTab<TQueryTab>(w);
    QVERIFY(query);
    TSqlEditor *editor = query->QueryFrame()->eSQL;
    auto run = [&](const QString &sql) {
        editor->setFocus();
        editor->SetText(sql);
        QTest::keyClick(editor, Qt::Key_F9);
        return memoOf(query);
    };
    static const QRegularExpression refused(QStringLiteral("^Error: .*(not authorized|Loading extensions is not allowed)"),
                                            QRegularExpression::MultilineOption);

    QString memo = run(QStringLiteral("SELECT fts3_tokenizer('simple', x'4141414141414141');\n"
                                      "SELECT * FROM f WHERE f MATCH 'hello';"));
    QVERIFY2(refused.match(memo).hasMatch(), qPrintable(memo));
    if (fullText) {
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
        QCOMPARE(query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString(), QStringLiteral("hello world"));
    }
    for (const QString &sql : {QStringLiteral("SELECT hex(fts3_tokenizer('simple'))"),
                               QStringLiteral("SELECT load_extension('/nonexistent/libvdx.so')")}) {
        memo = run(sql);
        QVERIFY2(refused.match(memo).hasMatch(), qPrintable(sql + QLatin1Char('\n') + memo));
    }
    QVERIFY(w.close());
}
QTEST_MAIN(TestWalkthroughKinds)
#include "tst_walkthroughkinds.moc"
