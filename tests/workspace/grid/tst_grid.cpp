// The data grid over datasets held in memory and in real SQLite files: what
// the cells show, how the grid follows the dataset, editing rows, column
// widths and fitting, Sum, copying, frozen columns and row heights.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "Conversions.h"
#include "grid/DBGridEh.h"
#include "grid/GridOperations.h"
#include "TestSupport.h"
#include "dataset/MemDataSet.h"
#include "dataset/SqlDataSet.h"

using namespace testsupport;

namespace {

// ID, NAME, PRICE, NOTE: four rows, with nulls in PRICE and NOTE.
std::unique_ptr<TMemDataSet> people()
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->FieldDefs().Add("ID", ftInteger);
    ds->FieldDefs().Add("NAME", ftString, 20);
    ds->FieldDefs().Add("PRICE", ftFloat);
    ds->FieldDefs().Add("NOTE", ftMemo);
    ds->CreateDataSet();
    ds->AppendRecord({1, "Ann", 1.5, "first"});
    ds->AppendRecord({2, "Bob", QVariant(), QVariant()});
    ds->AppendRecord({3, "Cy", 2.25, "x"});
    ds->AppendRecord({4, "Dee", -1.0, QVariant()});
    ds->First();
    return ds;
}

// A private SQLite file with a table T(ID primary key, NAME not empty, N) of
// `rows` rows: NAME is "name<i>", N is i.
struct SqliteFile {
    QTemporaryDir dir;
    QString name;
    explicit SqliteFile(int rows)
    {
        static int serial = 0;
        name = QStringLiteral("grid%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir.filePath("g.sqlite"));
        if (!db.open()) qFatal("cannot open SQLite");
        exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL CHECK (NAME <> ''), N INTEGER)");
        exec("BEGIN");
        QSqlQuery q(db);
        q.prepare("INSERT INTO T VALUES (?, ?, ?)");
        for (int i = 1; i <= rows; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("name%1").arg(i));
            q.addBindValue(i);
            if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
        }
        exec("COMMIT");
    }
    ~SqliteFile()
    {
        TSqlDataSet::ConnectionClosing(name);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        if (!q.exec(sql) || !q.next()) qFatal("%s", qPrintable(sql));
        return q.value(0);
    }
    std::unique_ptr<TSqlTable> table()
    {
        auto t = std::make_unique<TSqlTable>();
        t->SetConnectionName(name);
        t->SetTableName("T");
        t->Open();
        return t;
    }
    std::unique_ptr<TSqlQuery> query(const QString &sql)
    {
        auto q = std::make_unique<TSqlQuery>();
        q->SetConnectionName(name);
        q->SetSQL(sql);
        q->Open();
        return q;
    }
};

QStringList columnTitles(TDBGridEh &grid)
{
    QStringList titles;
    for (int c = 0; c < grid.ColumnCount(); ++c)
        titles << grid.model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

QString cell(TDBGridEh &grid, int row, int column)
{
    return grid.model()->data(grid.model()->index(row, column)).toString();
}

void key(TDBGridEh &grid, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(&grid, Qt::Key(k), mods);
}

} // namespace

class tst_Grid : public QObject {
    Q_OBJECT
private slots:
    void init() { FormatSettings::setCurrent(FormatSettings::invariant()); }
    void cellsAndColumns();
    void followsDataSet();
    void fetchesAsTheViewScrolls();
    void reachesTheLastRow_data();
    void reachesTheLastRow();
    void readingStops_data();
    void readingStops();
    void readErrorWhileScrollingIsShown();
    void disabledControlsTellOnce();
    void editingPostsOnRowChange();
    void refusedPostKeepsTheRow();
    void refusedTextKeepsTheEditor_data();
    void refusedTextKeepsTheEditor();
    void editingNeedsBothSwitches();
    void insertDeleteCancelKeys();
    void columnWidths();
    void fitColumnToAllRows();
    void autoFit();
    void sum_data();
    void sum();
    void sumOverUnfetchedRows();
    void sumEnabled_data();
    void sumEnabled();
    void copyValue();
    void frozenColumns();
    void rowHeight();
    void titleMenuSelectsColumn();
    void editFieldHook();
    void deletedDataSet();
};

void tst_Grid::cellsAndColumns()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    QCOMPARE(columnTitles(grid), (QStringList{"ID", "NAME", "PRICE", "NOTE"}));
    QCOMPARE(grid.model()->rowCount(), 4);
    QCOMPARE(cell(grid, 0, 2), QStringLiteral("1.5"));
    QCOMPARE(cell(grid, 1, 2), QString()); // null
    QCOMPARE(cell(grid, 0, 3), QStringLiteral("first"));
    QCOMPARE(grid.model()->data(grid.model()->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(grid.model()->data(grid.model()->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignLeft | Qt::AlignVCenter);

    // Defined columns show their fields in their order; a hidden field has no
    // default column.
    grid.AddColumn("price", 50);
    grid.AddColumn("ID", 30);
    QCOMPARE(columnTitles(grid), (QStringList{"PRICE", "ID"}));
    QCOMPARE(cell(grid, 2, 0), QStringLiteral("2.25"));
    QCOMPARE(grid.ColumnFieldName(0), QStringLiteral("price"));
    grid.ClearColumns();
    ds->FieldByName("NOTE")->SetVisible(false);
    ds->Refresh();
    QCOMPARE(columnTitles(grid), (QStringList{"ID", "NAME", "PRICE"}));

    // Closed: no rows, no default columns.
    ds->Close();
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.ColumnCount(), 0);
    QVERIFY(!grid.SelectedField());
}

void tst_Grid::followsDataSet()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    ds->MoveToRow(2);
    QCOMPARE(grid.currentIndex().row(), 2);
    QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toString(), QString());

    // Clicking a cell moves the dataset.
    const QRect r = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(ds->CurrentRow(), 1);
    QCOMPARE(grid.SelectedField()->FieldName(), QStringLiteral("NAME"));

    // Appending and deleting records adds and removes rows.
    ds->AppendRecord({5, "Eve", 3.0, QVariant()});
    QCOMPARE(grid.model()->rowCount(), 5);
    QCOMPARE(cell(grid, 4, 1), QStringLiteral("Eve"));
    QCOMPARE(grid.currentIndex().row(), 4);
    ds->Delete();
    QCOMPARE(grid.model()->rowCount(), 4);
    ds->First();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Anne");
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("I"));
    QCOMPARE(cell(grid, 0, 1), QStringLiteral("Anne"));
    ds->Post();
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
}

void tst_Grid::fetchesAsTheViewScrolls()
{
    SqliteFile db(5000);
    auto q = db.query("SELECT * FROM T ORDER BY ID");
    TDBGridEh grid;
    grid.SetDataSet(q.get());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int first = grid.model()->rowCount();
    QVERIFY2(first > 0 && first < 5000, qPrintable(QString::number(first)));
    grid.scrollToBottom();
    QTRY_VERIFY(grid.model()->rowCount() > first);
    // Moving the cursor far ahead brings those rows in as well.
    q->MoveToRow(4999);
    QCOMPARE(grid.model()->rowCount(), 5000);
    QCOMPARE(grid.currentIndex().row(), 4999);
    QCOMPARE(cell(grid, 4999, 1), QStringLiteral("name5000"));
}

namespace {

constexpr int kManyRows = 150000;

// A table T like SqliteFile's with kManyRows rows, on SQLite or on a
// scratch database of a test server; empty name when the server is missing.
struct ManyRows {
    QString name;
    std::unique_ptr<SqliteFile> file;
    std::optional<ServerSettings> scratch;
    Server server = Server::PostgreSQL;

    explicit ManyRows(const QString &kind)
    {
        const QString rows = QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < "
                                            "%1) SELECT i, CONCAT('name', i), i FROM c")
                                 .arg(kManyRows);
        if (kind == QLatin1String("SQLite")) {
            file = std::make_unique<SqliteFile>(0);
            name = file->name;
            file->exec("INSERT INTO T " + QString(rows).replace("CONCAT('name', i)", "'name' || i"));
            return;
        }
        server = kind == QLatin1String("PostgreSQL") ? Server::PostgreSQL : Server::MariaDB;
        if (!serverSettings(server)) return;
        scratch = createScratchDatabase(server, QStringLiteral("grid"));
        name = QStringLiteral("many_%1").arg(kind);
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(server), name);
        db.setHostName(scratch->host);
        db.setPort(scratch->port);
        db.setDatabaseName(scratch->database);
        db.setUserName(scratch->user);
        db.setPassword(scratch->password);
        if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (server == Server::MariaDB) q.exec("SET SESSION max_recursive_iterations = 1000000");
        if (!q.exec("CREATE TABLE t (ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL, N INTEGER)") ||
            !q.exec("INSERT INTO t " + rows))
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    ~ManyRows()
    {
        if (!scratch) return;
        TSqlDataSet::ConnectionClosing(name);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        dropScratchDatabase(server, *scratch);
    }
    std::unique_ptr<TSqlTable> table()
    {
        auto t = std::make_unique<TSqlTable>();
        t->SetConnectionName(name);
        t->SetTableName("t");
        t->Open();
        return t;
    }
};

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The row counts the status bar showed while rows were read.
QList<int> fetchingCounts(const RecordingStatus &status)
{
    QList<int> counts;
    static const QRegularExpression text(QStringLiteral("^ Fetching\\.\\.\\. \\((\\d+) rows\\)$"));
    for (const auto &[panel, line] : status.texts) {
        const QRegularExpressionMatch m = text.match(line);
        if (panel == 0 && m.hasMatch()) counts << m.captured(1).toInt();
    }
    return counts;
}

} // namespace

// Ctrl+End and the scroll bar dragged to its end reach the last row of a
// table far longer than what the grid read at first: the rest is read in
// steps, counted in the status bar, while the event loop runs (a timer ticks,
// the scroll bar is painted as it grows).
void tst_Grid::reachesTheLastRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byKey"); // Ctrl+End, else the scroll bar

    for (const char *kind : {"SQLite", "PostgreSQL", "MariaDB"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, Ctrl+End").arg(kind))) << kind << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, scroll bar").arg(kind))) << kind << false;
    }
}

void tst_Grid::reachesTheLastRow()
{
    QFETCH(QString, kind);
    QFETCH(bool, byKey);
    if (kind != QLatin1String("SQLite")) {
        VDX_REQUIRE_SERVER(settings, kind == QLatin1String("PostgreSQL") ? Server::PostgreSQL : Server::MariaDB);
    }
    ScopedUiRecorders ui;
    ManyRows db(kind);
    auto t = db.table();
    TDBGridEh grid;
    grid.SetDataSet(t.get());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(grid.model()->index(0, 1));
    QVERIFY(grid.model()->rowCount() < kManyRows);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    QScrollBar *bar = grid.verticalScrollBar();
    PaintCounter painted;
    bar->installEventFilter(&painted);
    if (byKey) {
        key(grid, Qt::Key_End, Qt::ControlModifier);
    } else {
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum());
        bar->setSliderDown(false);
    }
    // The read ends by itself; a loaded machine only makes it slower.
    QTRY_VERIFY_WITH_TIMEOUT(!grid.Fetching(), 300000);
    QVERIFY2(grid.model()->rowCount() == kManyRows,
             qPrintable(QStringLiteral("%1 rows read; messages: %2")
                            .arg(grid.model()->rowCount())
                            .arg((ui.messages.texts() + ui.messages.applicationErrors).join(QStringLiteral(" | ")))));
    ticker.stop();
    QCOMPARE(ui.status.texts.last(), (QPair<int, QString>(0, " Ready")));
    const QList<int> counts = fetchingCounts(ui.status);
    QVERIFY2(counts.size() >= 2, qPrintable(QString::number(counts.size())));
    for (int i = 1; i < counts.size(); ++i) QVERIFY(counts.at(i) > counts.at(i - 1));
    QVERIFY(counts.last() < kManyRows);
    QVERIFY2(ticks >= counts.size(), qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
    QVERIFY(painted.paints > 1);

    // The last row is on the screen, and the scroll bar covers the table.
    QCOMPARE(bar->value(), bar->maximum());
    const QModelIndex last = grid.model()->index(kManyRows - 1, 1);
    QVERIFY(grid.viewport()->rect().intersects(grid.visualRect(last)));
    QCOMPARE(cell(grid, kManyRows - 1, 1), QStringLiteral("name%1").arg(kManyRows));
    if (byKey) {
        // Ctrl+End keeps the column.
        QCOMPARE(grid.currentIndex(), last);
        QCOMPARE(t->RecNo(), kManyRows);
    } else {
        QCOMPARE(grid.currentIndex().row(), 0);
        QCOMPARE(t->RecNo(), 1);
    }
}

// The reading stops on Escape, and when its dataset closes or the grid gets
// another: the status bar is ready again and nothing is left reading.
void tst_Grid::readingStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("dataset closed") << "close";
    QTest::newRow("dataset replaced") << "replace";
    QTest::newRow("dataset deleted") << "delete";
}

void tst_Grid::readingStops()
{
    QFETCH(QString, how);
    ScopedUiRecorders ui;
    ManyRows db(QStringLiteral("SQLite"));
    auto t = db.table();
    auto other = people();
    TDBGridEh grid;
    grid.SetDataSet(t.get());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    key(grid, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(grid.Fetching());
    if (how == QLatin1String("escape")) key(grid, Qt::Key_Escape);
    else if (how == QLatin1String("close")) t->Close();
    else if (how == QLatin1String("replace")) grid.SetDataSet(other.get());
    else t.reset();
    QTRY_VERIFY(!grid.Fetching());
    QCOMPARE(ui.status.texts.last(), (QPair<int, QString>(0, " Ready")));
    if (how == QLatin1String("escape")) {
        QVERIFY(grid.model()->rowCount() < kManyRows);
        QCOMPARE(grid.currentIndex().row(), 0);
        QVERIFY(t->CanFetchMore());
    }
    QTest::qWait(50);
    QCOMPARE(ui.messages.applicationErrors, QStringList{});
}

// A result that fails part way while the view scrolls: the error is shown,
// the rows read before it stay, and the grid asks for no more.
void tst_Grid::readErrorWhileScrollingIsShown()
{
    ScopedUiRecorders ui;
    SqliteFile db(2000);
    // abs() of the smallest integer overflows when row 600 is read.
    auto q = db.query("SELECT ID, CASE WHEN ID = 600 THEN abs(-9223372036854775807 - 1) ELSE N END AS N "
                      "FROM T ORDER BY ID");
    TDBGridEh grid;
    grid.SetDataSet(q.get());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    for (int i = 0; i < 50 && ui.messages.applicationErrors.isEmpty(); ++i) {
        grid.scrollToBottom();
        QTest::qWait(10);
    }
    QCOMPARE(ui.messages.applicationErrors.size(), 1);
    QVERIFY2(ui.messages.applicationErrors.first().contains("overflow"), qPrintable(ui.messages.applicationErrors.first()));
    QCOMPARE(grid.model()->rowCount(), 599);
    QCOMPARE(cell(grid, 598, 1), QStringLiteral("599"));
    QVERIFY(!grid.model()->canFetchMore(QModelIndex()));
    grid.scrollToBottom();
    QTest::qWait(10);
    QCOMPARE(ui.messages.applicationErrors.size(), 1);
}

void tst_Grid::disabledControlsTellOnce()
{
    SqliteFile db(3000);
    auto q = db.query("SELECT * FROM T");
    TDBGridEh grid;
    grid.SetDataSet(q.get());
    QSignalSpy inserts(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    {
        TControlsDisabler disabled(q.get());
        QCOMPARE(q->RecordCount(), 3000);
    }
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(grid.model()->rowCount(), 3000);
}

void tst_Grid::editingPostsOnRowChange()
{
    ScopedUiRecorders ui;
    SqliteFile db(3);
    auto t = db.table();
    TDBGridEh grid;
    grid.SetDataSet(t.get());
    grid.SetReadOnly(false);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAbstractItemModel *m = grid.model();
    QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);

    // Typing into a cell edits the row; Enter ends the cell, not the row.
    grid.setCurrentIndex(m->index(0, 1));
    key(grid, Qt::Key_F2);
    QWidget *editor = grid.indexWidget(m->index(0, 1));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Zed");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(t->State(), dsEdit);
    QCOMPARE(cell(grid, 0, 1), QStringLiteral("Zed"));
    QCOMPARE(db.scalar("SELECT NAME FROM T WHERE ID = 1").toString(), QStringLiteral("name1"));
    // Leaving the row posts it.
    key(grid, Qt::Key_Down);
    QCOMPARE(t->State(), dsBrowse);
    QCOMPARE(t->CurrentRow(), 1);
    QCOMPARE(db.scalar("SELECT NAME FROM T WHERE ID = 1").toString(), QStringLiteral("Zed"));

    // Writing the value a cell already holds starts no edit.
    QVERIFY(!m->setData(m->index(1, 2), "2"));
    QCOMPARE(t->State(), dsBrowse);
    // A value the field cannot take is refused with the conversion's message.
    QVERIFY_THROWS_EXCEPTION(EConvertError, m->setData(m->index(1, 2), "many"));
    QVERIFY(ui.messages.boxes.isEmpty());
}

void tst_Grid::refusedPostKeepsTheRow()
{
    ScopedUiRecorders ui;
    SqliteFile db(3);
    auto t = db.table();
    TDBGridEh grid;
    grid.SetDataSet(t.get());
    grid.SetReadOnly(false);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAbstractItemModel *m = grid.model();
    grid.setCurrentIndex(m->index(1, 1));
    QVERIFY(m->setData(m->index(1, 1), "")); // NAME may not be empty
    grid.setCurrentIndex(m->index(2, 1));
    QCOMPARE(ui.messages.applicationErrors.size(), 1);
    QCOMPARE(t->State(), dsEdit);
    QCOMPARE(t->CurrentRow(), 1);
    QTRY_COMPARE(grid.currentIndex().row(), 1);
    // Escape gives the row back unchanged.
    key(grid, Qt::Key_Escape);
    QCOMPARE(t->State(), dsBrowse);
    QCOMPARE(cell(grid, 1, 1), QStringLiteral("name2"));
    QCOMPARE(db.scalar("SELECT NAME FROM T WHERE ID = 2").toString(), QStringLiteral("name2"));
}

void tst_Grid::refusedTextKeepsTheEditor_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("stored");
    QTest::newRow("SQLite REAL") << "QSQLITE" << "REAL" << "abc" << "2.5" << "2.5";
    QTest::newRow("Firebird DATE") << "QIBASE" << "DATE" << "notadate" << "2024-05-06" << "2024-05-06";
}

// A text the field cannot take, typed into a cell of a table: the error box
// names the field and the text, the editor stays open with the text, and
// nothing reaches the row or the database. Then the user goes on: Escape
// gives the cell back, a good value is posted.
void tst_Grid::refusedTextKeepsTheEditor()
{
    QFETCH(QString, driver);
    QFETCH(QString, type);
    QFETCH(QString, bad);
    QFETCH(QString, good);
    QFETCH(QString, stored);
    ScopedUiRecorders ui;
    QTemporaryDir dir;
    const QString name = QStringLiteral("refused_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString path = dir.filePath(driver == QLatin1String("QIBASE") ? "t.fdb" : "t.sqlite");
    if (driver == QLatin1String("QIBASE")) createFirebirdDatabase(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        db.setDatabaseName(path);
        db.setUserName("SYSDBA");
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V " + type + ", W INTEGER)"));
        QVERIFY(q.exec("INSERT INTO T (ID, W) VALUES (1, 7)"));
        if (driver == QLatin1String("QIBASE")) db.commit();
    }
    auto stillNull = [&] {
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec("SELECT V FROM T WHERE ID = 1") && q.next() && q.value(0).isNull();
    };
    {
        TSqlTable t;
        t.SetConnectionName(name);
        t.SetTableName("T");
        t.Open();
        TDBGridEh grid;
        grid.SetDataSet(&t);
        grid.SetReadOnly(false);
        grid.resize(500, 200);
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        QAbstractItemModel *m = grid.model();
        const QModelIndex cellV = m->index(0, 1);

        grid.setCurrentIndex(cellV);
        key(grid, Qt::Key_F2);
        QPointer<QWidget> editor = grid.indexWidget(cellV);
        QVERIFY(editor);
        QTest::keyClicks(editor, bad);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(ui.messages.applicationErrors.size(), 1);
        const QString message = ui.messages.applicationErrors.first();
        QVERIFY2(message.contains(QLatin1Char('\'') + bad + QLatin1Char('\'')) && message.contains(QLatin1String("'V'")),
                 qPrintable(message));
        QCoreApplication::processEvents();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->property("text").toString(), bad);
        QCOMPARE(t.State(), dsBrowse);

        // A click on another cell tells again and keeps the cell.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(m->index(0, 2)).center());
        QCoreApplication::processEvents();
        QCOMPARE(ui.messages.applicationErrors.size(), 2);
        QCOMPARE(grid.currentIndex(), cellV);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(t.State(), dsBrowse);
        QVERIFY(stillNull());

        // Escape gives the cell back; a good value then goes in and is posted.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor || !editor->isVisible());
        QCOMPARE(t.State(), dsBrowse);
        QCOMPARE(cell(grid, 0, 1), QString());
        key(grid, Qt::Key_F2);
        editor = grid.indexWidget(cellV);
        QVERIFY(editor);
        QTest::keyClicks(editor, good);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(t.State(), dsEdit);
        t.Post();
        QCOMPARE(ui.messages.applicationErrors.size(), 2);
    }
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        QVERIFY(q.exec("SELECT V FROM T WHERE ID = 1") && q.next());
        QCOMPARE(q.value(0).toString().left(stored.size()), stored);
    }
    TSqlDataSet::ConnectionClosing(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void tst_Grid::editingNeedsBothSwitches()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    QAbstractItemModel *m = grid.model();
    QVERIFY(grid.ReadOnly());
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
    grid.SetReadOnly(false);
    QVERIFY(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    grid.SetAllowEditing(false);
    QVERIFY(!grid.ReadOnly());
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    grid.SetAllowEditing(true);
    ds->SetReadOnly(true); // the dataset refuses changes
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
}

void tst_Grid::insertDeleteCancelKeys()
{
    ScopedUiRecorders ui;
    SqliteFile db(3);
    auto t = db.table();
    TDBGridEh grid;
    grid.SetDataSet(t.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(grid.model()->index(1, 0));
    // Read-only: the keys change nothing.
    key(grid, Qt::Key_Insert);
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(t->State(), dsBrowse);
    QCOMPARE(grid.model()->rowCount(), 3);
    QVERIFY(ui.messages.boxes.isEmpty());

    grid.SetReadOnly(false);
    key(grid, Qt::Key_Insert);
    QCOMPARE(t->State(), dsInsert);
    QCOMPARE(grid.model()->rowCount(), 4);
    QCOMPARE(grid.model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    key(grid, Qt::Key_Escape);
    QCOMPARE(grid.model()->rowCount(), 3);

    // Ctrl+Delete asks; No keeps the row, Yes deletes it.
    ui.messages.answers.enqueue(mrNo);
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(ui.messages.texts(), QStringList{"Delete record?"});
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM T").toInt(), 3);
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM T").toInt(), 2);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM T WHERE ID = 2").toInt(), 0);
    QCOMPARE(grid.model()->rowCount(), 2);
}

void tst_Grid::columnWidths()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.AddColumn("ID", 33);
    grid.AddColumn("NAME", 77);
    QCOMPARE(grid.ColumnWidth(0), 33);
    QCOMPARE(grid.ColumnWidth(1), 77);
    // A width the user sets survives a refresh of the dataset.
    grid.horizontalHeader()->resizeSection(1, 91);
    ds->Refresh();
    QCOMPARE(grid.ColumnWidth(1), 91);
    // Clearing the columns goes back to default widths.
    grid.ClearColumns();
    QVERIFY(grid.ColumnWidth(0) != 33);
    QVERIFY(grid.ColumnWidth(0) > 0);
    // A wide text field gets a bounded default width.
    TMemDataSet wide;
    wide.FieldDefs().Add("T", ftString, 4000);
    wide.CreateDataSet();
    grid.SetDataSet(&wide);
    QVERIFY(grid.ColumnWidth(0) < 40 * grid.fontMetrics().maxWidth() + 20);
}

void tst_Grid::fitColumnToAllRows()
{
    SqliteFile db(2000);
    db.exec("UPDATE T SET NAME = 'a much longer name than all the others' WHERE ID = 1999");
    auto q = db.query("SELECT * FROM T ORDER BY ID");
    TDBGridEh grid;
    grid.SetDataSet(q.get());
    q->MoveToRow(5);
    QVERIFY(q->FetchedRecordCount() < 1999); // the long value is not read yet
    grid.FitColumnToData(1);
    const int expected = grid.CellTextWidth("a much longer name than all the others") + 20;
    QCOMPARE(grid.ColumnWidth(1), expected);
    QCOMPARE(q->CurrentRow(), 5);
    // The double click on the column's right border does the same.
    grid.SetColumnWidth(1, 10);
    emit grid.horizontalHeader()->sectionHandleDoubleClicked(1);
    QCOMPARE(grid.ColumnWidth(1), expected);
}

void tst_Grid::autoFit()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    ds->MoveToRow(2);
    grid.AutoFitColumns();
    QCOMPARE(grid.ColumnWidth(0), qMax(grid.TitleTextWidth("ID"), grid.CellTextWidth("3")) + 10);
    QCOMPARE(grid.ColumnWidth(1), qMax(grid.TitleTextWidth("NAME"), grid.CellTextWidth("Cy")) + 10);
    QCOMPARE(grid.ColumnWidth(2), qMax(grid.TitleTextWidth("PRICE"), grid.CellTextWidth("2.25")) + 10);
}

void tst_Grid::sum_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("total");

    QTest::newRow("integers") << int(ftInteger) << QVariantList{1, 2, 3} << "6";
    QTest::newRow("nulls count as 0") << int(ftFloat) << QVariantList{1.5, QVariant(), 2.25} << "3.75";
    QTest::newRow("empty dataset") << int(ftFloat) << QVariantList{} << "0";
    QTest::newRow("large integers") << int(ftLargeint) << QVariantList{qint64(1) << 40, qint64(5)} << "1099511627781";
    QTest::newRow("bcd") << int(ftBCD) << QVariantList{QVariant::fromValue(Currency{12345}), QVariant::fromValue(Currency{10000})}
                         << "2.2345";
    QTest::newRow("fifteen digits") << int(ftFloat) << QVariantList{0.1, 0.2} << "0.3";
}

void tst_Grid::sum()
{
    QFETCH(int, type);
    QFETCH(QVariantList, values);
    QFETCH(QString, total);
    TMemDataSet ds;
    ds.FieldDefs().Add("A", TFieldType(type));
    ds.CreateDataSet();
    for (const QVariant &v : values) ds.AppendRecord({v});
    if (!values.isEmpty()) ds.MoveToRow(int(values.size()) / 2);
    const int row = ds.CurrentRow();
    QCOMPARE(FloatToStr(SumField(ds.FieldByName("A"))), total);
    QCOMPARE(ds.CurrentRow(), row);
}

void tst_Grid::sumOverUnfetchedRows()
{
    SqliteFile db(4000);
    db.exec("UPDATE T SET N = NULL WHERE ID = 7");
    auto q = db.table();
    TDBGridEh grid;
    grid.SetDataSet(q.get());
    QVERIFY(q->FetchedRecordCount() < 4000);
    q->Edit();
    q->FieldByName("NAME")->SetAsString("first"); // a pending edit is posted first
    const double total = SumField(q->FieldByName("N"));
    QCOMPARE(total, db.scalar("SELECT SUM(N) FROM T").toDouble());
    QCOMPARE(q->State(), dsBrowse);
    QCOMPARE(grid.model()->rowCount(), 4000);
}

void tst_Grid::sumEnabled_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("enabled");
    for (TFieldType t : {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftLargeint, ftLongWord,
                         ftShortint, ftByte, ftExtended, ftSingle})
        QTest::newRow(qPrintable(FieldTypeName(t))) << int(t) << true;
    for (TFieldType t : {ftAutoInc, ftFMTBcd, ftString, ftBoolean, ftDate, ftMemo, ftBlob})
        QTest::newRow(qPrintable(FieldTypeName(t))) << int(t) << false;
}

void tst_Grid::sumEnabled()
{
    QFETCH(int, type);
    QFETCH(bool, enabled);
    QCOMPARE(SumEnabledFor(TFieldType(type)), enabled);
}

void tst_Grid::copyValue()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    ds->MoveToRow(2);
    grid.SetSelectedIndex(2);
    QApplication::clipboard()->setText("before");
    key(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    key(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("2.25"));
    // The memo's text, not its display form.
    ds->MoveToRow(0);
    grid.SetSelectedIndex(3);
    key(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first"));
}

void tst_Grid::frozenColumns()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.resize(200, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto *frozen = grid.findChild<QTableView *>("FrozenColumns");
    QVERIFY(frozen);
    QVERIFY(!frozen->isVisible());
    grid.SetFrozenCols(3);
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->width(), grid.ColumnWidth(0) + grid.ColumnWidth(1) + grid.ColumnWidth(2));
    QVERIFY(!frozen->isColumnHidden(2));
    QVERIFY(frozen->isColumnHidden(3));
    // A new dataset keeps the frozen count.
    auto other = people();
    grid.SetDataSet(other.get());
    QVERIFY(frozen->isVisible());
    // Scrolled fully right, the frozen part still starts at the left edge.
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QCOMPARE(frozen->x(), grid.verticalHeader()->width() + grid.frameWidth());
    grid.SetFrozenCols(0);
    QVERIFY(!frozen->isVisible());
    // Hidden, it holds no rows; frozen again, it shows the same rows and
    // selection as the grid.
    QCOMPARE(frozen->model(), nullptr);
    grid.SetFrozenCols(1);
    QVERIFY(frozen->isVisible());
    QCOMPARE(frozen->model(), grid.model());
    QCOMPARE(frozen->selectionModel(), grid.selectionModel());
    QVERIFY(!frozen->isColumnHidden(0));
    QVERIFY(frozen->isColumnHidden(1));
}

void tst_Grid::rowHeight()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.SetRowHeight(31);
    QCOMPARE(grid.RowHeight(), 31);
    QCOMPARE(grid.rowHeight(3), 31);
    grid.SetRowHeight(0);
    QCOMPARE(grid.RowHeight(), 31);
    // Dragging one row sets all rows.
    QSignalSpy changed(&grid, &TDBGridEh::rowHeightChanged);
    grid.verticalHeader()->resizeSection(1, 40);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(grid.RowHeight(), 40);
    QCOMPARE(grid.rowHeight(3), 40);
}

void tst_Grid::titleMenuSelectsColumn()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.resize(500, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy menu(&grid, &TDBGridEh::titleMenuRequested);
    QHeaderView *header = grid.horizontalHeader();
    const QPoint pos(header->sectionViewportPosition(2) + 3, header->height() / 2);
    emit header->customContextMenuRequested(pos);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(grid.SelectedIndex(), 2);
    QCOMPARE(grid.SelectedField()->FieldName(), QStringLiteral("PRICE"));
    // Without an open dataset there is no menu.
    ds->Close();
    emit header->customContextMenuRequested(pos);
    QCOMPARE(menu.count(), 1);
}

void tst_Grid::editFieldHook()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    grid.SetReadOnly(false);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    int asked = 0;
    bool handles = true;
    grid.OnEditField = [&] {
        ++asked;
        return handles;
    };
    const QPoint p = grid.visualRect(grid.model()->index(1, 3)).center();
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, p);
    QCOMPARE(asked, 1);
    QCOMPARE(grid.SelectedIndex(), 3);
    QCOMPARE(ds->CurrentRow(), 1);
    QVERIFY(!grid.indexWidget(grid.currentIndex()));
    key(grid, Qt::Key_Return);
    QCOMPARE(asked, 2);
    // When nothing handles it, the cell is edited in place.
    handles = false;
    const QPoint q = grid.visualRect(grid.model()->index(1, 3)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, q);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, q);
    QCOMPARE(asked, 3);
    QVERIFY(grid.indexWidget(grid.currentIndex()));
}

void tst_Grid::deletedDataSet()
{
    auto ds = people();
    TDBGridEh grid;
    grid.SetDataSet(ds.get());
    ds.reset();
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.ColumnCount(), 0);
    QVERIFY(!grid.HasOpenDataSet());
}

QTEST_MAIN(tst_Grid)
#include "tst_grid.moc"
