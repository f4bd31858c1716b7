// SQL typed into a query tab of the real main window, and the scripts of
// the tree's "Script table as" menu, on the kinds with a database of their
// own: an IMPORT naming a field the destination lacks, statements sharing a
// line, the counts of statements that change no rows, and scripts of tables
// and fields whose names need quotes.
#include <QMenu>
#include <QRegularExpression>

#include "KindFixture.h"
#include "main/MainController.h"

using namespace kindfixture;

namespace {

// The Messages lines, times written as "#".
QStringList messageLines(TDatasetTab *tab)
{
    static const QRegularExpression time(QStringLiteral("Query time: \\d+ ms"));
    return memoOf(tab).replace(time, QStringLiteral("Query time: # ms")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The query tab's text run with F9; values answer the parameters dialog
// row by row when it shows, and names receives its rows' names.
void runQuery(TQueryTab *query, const QString &sql, const QStringList &values = {}, QStringList *names = nullptr)
{
    // F9 reaches the window's action once the window is active again after
    // a dialog, as a click into it makes it.
    QWidget *window = query->QueryFrame()->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) qWarning("the main window is not active");
    TSqlEditor *editor = query->QueryFrame()->eSQL;
    editor->setFocus();
    editor->SetText(sql);
    if (!values.isEmpty())
        QTimer::singleShot(0, [values, names] {
            auto *form = qobject_cast<TParametersForm *>(QApplication::activeModalWidget());
            if (!form) return;
            for (int row = 0; names && row < form->RowCount(); ++row) *names << form->RowName(row);
            for (qsizetype i = 0; i < values.size(); ++i) {
                form->Edit1->setText(values.at(i));
                if (i + 1 < values.size()) QTest::keyClick(form->Edit1, Qt::Key_Down);
            }
            form->btnOk->click();
        });
    QTest::keyClick(editor, Qt::Key_F9);
}

// The first cell of the query's grid.
QString firstCell(TQueryTab *query)
{
    return query->QueryFrame()->DBGridEh1->model()->index(0, 0).data().toString();
}

// The kinds with an SQL database of their own, as the rows of a test.
void sqlKindRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::newRow("SQLite") << int(SQLite) << "SQLite";
    QTest::newRow("PostgreSQL") << int(PostgreSQL) << "PostgreSQL";
    QTest::newRow("MariaDB") << int(MariaDB) << "MySQL";
    QTest::newRow("Firebird") << int(Firebird) << "Interbase/Firebird";
    QTest::newRow("ODBC") << int(Odbc) << "ADO";
    QTest::newRow("Absolute") << int(Absolute) << "AbsoluteDatabase";
}

// The main window with a kind's connection defined, which opens it, and a
// new query tab.
struct QueryWindow {
    TMainForm w;
    TQueryTab *query = nullptr;
    bool open(KindFixture &fx, const QString &typeName)
    {
        if (!showActive(w) || !defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill)) return false;
        w.ExecuteAction(acNewQuery);
        query = currentTab<TQueryTab>(w);
        return query != nullptr;
    }
};

} // namespace

// The server kinds need their test server.
#define REQUIRE_KIND_SERVER(kind)                                                              \
    if ((kind) == PostgreSQL || (kind) == MariaDB) {                                           \
        VDX_REQUIRE_SERVER(server, (kind) == MariaDB ? Server::MariaDB : Server::PostgreSQL); \
        Q_UNUSED(server);                                                                      \
    }
class TestKindScripts : public QObject {
    Q_OBJECT
    QTemporaryDir m_odbc;

private slots:
    void initTestCase()
    {
        // unixODBC reads its driver list once per process.
        QVERIFY(useOdbcDrivers(m_odbc, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"));
    }
    void importNamesCheckedFirst_data();
    void importNamesCheckedFirst();
    void statementsSharingALine_data();
    void statementsSharingALine();
    void countsAfterStatementsWithoutRows_data();
    void countsAfterStatementsWithoutRows();
    void generatedScriptsRun_data();
    void generatedScriptsRun();
};

// An IMPORT typed into a query tab on every kind that imports, naming a
// field the destination table lacks: refused before the first row, so the
// source row whose value for that field is NULL is not written either.
void TestKindScripts::importNamesCheckedFirst_data() { sqlKindRows(); }

void TestKindScripts::importNamesCheckedFirst()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    REQUIRE_KIND_SERVER(kind);
    KindFixture fx{Kind(kind)};
    const QString source = fx.home.path() + QStringLiteral("/source.db");
    sqliteRows(source, {"CREATE TABLE src (id INTEGER, name TEXT)", "INSERT INTO src VALUES (10, NULL)",
                        "INSERT INTO src VALUES (11, 'Kim')"});
    writeSqliteConnectionFile(QStringLiteral("Source"), source);
    QueryWindow q;
    QVERIFY(q.open(fx, typeName));
    runQuery(q.query, QStringLiteral("IMPORT SELECT id, name FROM src FROM CONNECTION Source INTO people "
                                     "FIELDS id, nosuch"));
    QCOMPARE(messageLines(q.query),
             QStringList{"Error: The destination table has no field 'nosuch': nothing was imported"});
    runQuery(q.query, QStringLiteral("SELECT COUNT(*) FROM people"));
    QCOMPARE(firstCell(q.query), QStringLiteral("3"));
    QVERIFY(q.w.close());
}

// Two statements on one line of a query tab are one statement to the
// splitter; the database refuses the second, and the tab says so in words
// and runs neither.
void TestKindScripts::statementsSharingALine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("unchanged"); // what check answers when nothing ran
    QTest::newRow("BDE") << int(Bde) << "BDE"
                         << "UPDATE people SET name = 'x' WHERE id = '1'; DELETE FROM people WHERE id = '2'"
                         << "SELECT COUNT(*) FROM people WHERE name <> 'x'" << "3";
    QTest::newRow("text folder") << int(Text) << "Txt Files"
                                 << "UPDATE [people] SET Name = 'x' WHERE Id = 1; DELETE FROM [people] WHERE Id = 2"
                                 << "SELECT COUNT(*) FROM [people] WHERE Name <> 'x'" << "3";
    QTest::newRow("XML folder") << int(Xml) << "XML" << "SELECT Code FROM [orders]; SELECT id FROM [orders]"
                                << "SELECT COUNT(*) FROM [orders]" << "2";
    QTest::newRow("SQLite") << int(SQLite) << "SQLite"
                            << "UPDATE people SET name = 'x' WHERE id = 1; DELETE FROM people WHERE id = 2"
                            << "SELECT COUNT(*) FROM people WHERE name <> 'x'" << "3";
}

void TestKindScripts::statementsSharingALine()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QString, line);
    QFETCH(QString, check);
    QFETCH(QString, unchanged);
    KindFixture fx{Kind(kind)};
    QueryWindow q;
    QVERIFY(q.open(fx, typeName));
    TQueryTab *query = q.query;
    runQuery(query, line);
    QCOMPARE(messageLines(query),
             QStringList{"Error: More than one statement was sent at once, so nothing was run: statements are split "
                         "only where a line ends with \";\". End each statement with \";\" at the end of its line."});
    runQuery(query, check);
    QCOMPARE(firstCell(query), unchanged);
    QVERIFY(q.w.close());
}

// A statement that changes no rows (CREATE, DROP) after one that changed
// two reports no rows of its own.
void TestKindScripts::countsAfterStatementsWithoutRows_data() { sqlKindRows(); }

void TestKindScripts::countsAfterStatementsWithoutRows()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    REQUIRE_KIND_SERVER(kind);
    KindFixture fx{Kind(kind)};
    QueryWindow q;
    QVERIFY(q.open(fx, typeName));
    TQueryTab *query = q.query;
    runQuery(query, QStringLiteral("UPDATE people SET name = 'x' WHERE id < 3;\nCREATE TABLE tmp1 (a INTEGER);\n"
                                   "DROP TABLE tmp1;"));
    const QStringList lines = messageLines(query);
    QVERIFY2(!memoOf(query).contains(QLatin1String("Error")), qPrintable(memoOf(query)));
    QCOMPARE(lines.filter(QStringLiteral("Query time: # ms")).size(), 3);
    const QStringList counts = lines.filter(QStringLiteral("rows affected"));
    QVERIFY2(!counts.isEmpty() && counts.first() == QLatin1String("2 rows affected by last query"), qPrintable(lines.join('\n')));
    for (qsizetype i = 1; i < counts.size(); ++i) QCOMPARE(counts.at(i), QStringLiteral("0 rows affected by last query"));
    QVERIFY(q.w.close());
}

// Tables and fields whose names the database reads only quoted, and a
// mixed-case table: every script of "Script table as" and the row-limited
// query of "Open query" run as they are (the UPDATE and DELETE with their
// placeholder condition filled in), with parameters of plain names.
void TestKindScripts::generatedScriptsRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("oddSelect");   // Script table as SELECT of "odd name"
    QTest::addColumn<QString>("mixedSelect"); // ... and of MixedTab
    const QStringList quoted{
        "CREATE TABLE \"odd name\" (\"Order\" INTEGER NOT NULL PRIMARY KEY, \"Mixed Case\" VARCHAR(20), "
        "\"pr\u00e9nom\" VARCHAR(20))",
        "CREATE TABLE \"MixedTab\" (\"Id\" INTEGER, \"Code\" INTEGER)"};
    const QStringList backticks{
        "CREATE TABLE `odd name` (`Order` INTEGER NOT NULL PRIMARY KEY, `Mixed Case` VARCHAR(20), "
        "`pr\u00e9nom` VARCHAR(20))",
        "CREATE TABLE `MixedTab` (`Id` INTEGER, `Code` INTEGER)"};
    QTest::newRow("PostgreSQL") << int(PostgreSQL) << "PostgreSQL" << quoted << "SELECT * FROM \"odd name\""
                                << "SELECT * FROM \"MixedTab\"";
    QTest::newRow("Firebird") << int(Firebird) << "Interbase/Firebird" << quoted << "SELECT * FROM \"odd name\""
                              << "SELECT * FROM \"MixedTab\"";
    QTest::newRow("SQLite") << int(SQLite) << "SQLite" << quoted << "SELECT * FROM \"odd name\""
                            << "SELECT * FROM MixedTab";
    QTest::newRow("MariaDB") << int(MariaDB) << "MySQL" << backticks << "SELECT * FROM `odd name`"
                             << "SELECT * FROM MixedTab";
}

void TestKindScripts::generatedScriptsRun()
{
    QFETCH(int, kind);
    QFETCH(QString, typeName);
    QFETCH(QStringList, tables);
    QFETCH(QString, oddSelect);
    QFETCH(QString, mixedSelect);
    REQUIRE_KIND_SERVER(kind);
    KindFixture fx{Kind(kind), tables};
    TMainForm w;
    QVERIFY(showActive(w));
    QVERIFY(defineConnection(w, QStringLiteral("Walk"), typeName, fx.fill));

    struct Table {
        QString name;
        QString select;
        QStringList values; // a new row, in field order
        QStringList parameters;
    };
    const QList<Table> odd{{"odd name", oddSelect, {"2", "'c'", "'d'"}, {"Order", "Mixed_Case", "pr\u00e9nom"}},
                           {"MixedTab", mixedSelect, {"3", "4"}, {"Id", "Code"}}};
    for (const Table &t : odd) {
        // A script of the table's popup menu, in a new query tab.
        const auto script = [&](TScriptKind kind) -> TQueryTab * {
            QTreeWidgetItem *item = node(w.treeDb, t.name);
            if (!item) return nullptr;
            w.treeDb->setCurrentItem(item);
            emit w.popupTree->aboutToShow();
            w.mnuScript[kind]->trigger();
            return currentTab<TQueryTab>(w);
        };
        const auto ranClean = [](TQueryTab *query) {
            return memoOf(query).contains(QLatin1String("Query time")) && !memoOf(query).contains(QLatin1String("Error"));
        };

        // Dropped and made again from its CREATE script, before any tab
        // reads it: there again, and empty.
        const QString create = script(skCreate)->SQLText();
        TQueryTab *query = script(skDrop);
        QVERIFY2(query, qPrintable(t.name));
        runQuery(query, query->SQLText());
        QVERIFY2(ranClean(query), qPrintable(query->SQLText() + '\n' + memoOf(query)));
        runQuery(query, create);
        QVERIFY2(ranClean(query), qPrintable(create + '\n' + memoOf(query)));

        query = script(skSelect);
        QCOMPARE(query->SQLText(), t.select);
        runQuery(query, query->SQLText());
        QVERIFY2(ranClean(query), qPrintable(memoOf(query)));
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("0 rows"));

        query = script(skInsert);
        QStringList asked;
        runQuery(query, query->SQLText(), t.values, &asked);
        QVERIFY2(ranClean(query), qPrintable(query->SQLText() + '\n' + memoOf(query)));
        QCOMPARE(asked, t.parameters);

        for (TScriptKind kind : {skUpdate, skDelete}) {
            query = script(kind);
            QString sql = query->SQLText();
            QVERIFY2(sql.endsWith(QLatin1String("WHERE conditions")), qPrintable(sql));
            sql.replace(QLatin1String("WHERE conditions"), QLatin1String("WHERE 1 = 0"));
            runQuery(query, sql, kind == skUpdate ? t.values : QStringList());
            QVERIFY2(ranClean(query), qPrintable(sql + '\n' + memoOf(query)));
        }

        // The row-limited query of "Open query" reads the inserted row.
        w.treeDb->setCurrentItem(node(w.treeDb, t.name));
        w.ExecuteAction(acOpenQuery);
        query = currentTab<TQueryTab>(w);
        QVERIFY2(ranClean(query), qPrintable(query->SQLText() + '\n' + memoOf(query)));
        QCOMPARE(query->QueryFrame()->lblRows->text(), QStringLiteral("1 rows"));
    }
    QVERIFY(w.close());
}
QTEST_MAIN(TestKindScripts)
#include "tst_kindscripts.moc"
