// The table and query tabs over a BDE folder holding a keyed Paradox table
// in code page 1252 made by pxlib: the filter typed above a table, and rows
// edited in the grid of either tab, written back so that pxlib reads them
// and no other byte of the file changes.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

#include "BdeFixtures.h"
#include "ConnectionBDE.h"
#include "TestSupport.h"
#include "grid/DBGridEh.h"
#include "tabs/FrameQuery.h"
#include "tabs/FrameTable.h"
#include "tabs/TabHistory.h"

using namespace testsupport;
using namespace bdefixtures;

namespace {

// The name field of the second record of a pxtool table.
constexpr qint64 secondName = 2048 + 6 + 38 + 4;

struct Fixture {
    TempConfigHome home;
    ScopedUiRecorders ui;
    QTemporaryDir dir;
    QString table;
    QByteArray before;
    std::unique_ptr<TVandrelExplorerFile> file;
    QTabWidget pages;

    Fixture()
    {
        table = dir.filePath(QStringLiteral("people.db"));
        if (!pxCreate(table, true)) qFatal("pxtool failed");
        before = readAll(table);
        file = std::make_unique<TVandrelExplorerFile>();
        file->SetFileName(QStringLiteral("Folder"));
        file->SetConnectionType(QStringLiteral("TConnectionBDE"));
        static_cast<TConnectionBDE *>(file->Connection())->SetDatabaseName(dir.path());
        pages.resize(800, 600);
    }

    template <class Tab>
    Tab *place(Tab *tab)
    {
        tab->SetDescription(QStringLiteral("Tab"));
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tab->Frame());
        pages.addTab(page, tab->CalculatedDescription());
        return tab;
    }

    // A table tab on table or a query tab on sql, run and made editable.
    TDatasetTab *editable(bool query, const QString &table, const QString &sql)
    {
        TDatasetTab *tab = nullptr;
        if (query) {
            auto *q = place(new TQueryTab(file.get()));
            q->SetSQL(sql);
            tab = q;
        } else {
            auto *t = place(new TTableTab(file.get()));
            t->SetTableName(table);
            tab = t;
        }
        tab->Execute(false);
        if (tab->Dataset() && tab->Dataset()->Active()) tab->SetReadOnly(false);
        return tab;
    }

    // Only the second record's name changed, and pxlib reads it as name.
    void checkSecondName(const QByteArray &name)
    {
        const QByteArray after = readAll(table);
        for (qint64 at : differences(before, after)) QVERIFY2(at >= secondName && at < secondName + 20, qPrintable(QString::number(at)));
        const QList<QByteArray> dump = pxDump(table);
        QCOMPARE(dump.value(0), QByteArray("type=0 keys=1 codepage=1252 records=3"));
        QCOMPARE(dump.value(2), "2|" + name + "|-5|-2.5|-");
    }
};

int rows(TDatasetTab *tab) { return tab->DatasetFrame()->DBGridEh1->model()->rowCount(); }

QString messageText(TDatasetTab *tab) { return tab->DatasetFrame()->Memo1->toPlainText(); }

// Sets the name of the grid's first row and posts it; what went wrong.
QString postFirstName(TDatasetTab *tab, ScopedUiRecorders &ui, const QString &name)
{
    TDBGridEh *grid = tab->DatasetFrame()->DBGridEh1;
    QAbstractItemModel *model = grid->model();
    if (!model->setData(model->index(0, grid->GridModel()->ColumnOfField(QStringLiteral("name"))), name))
        return QStringLiteral("the cell took no value");
    QString error;
    try {
        tab->Dataset()->Post();
    } catch (const Exception &e) {
        error = e.message();
    }
    return error + ui.messages.applicationErrors.join(QLatin1Char(' '));
}

} // namespace

class tst_BdeTabs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterConnection<TConnectionBDE>();
        RegisterClass<TQueryTab>();
        RegisterClass<TTableTab>();
    }

    // The filter applies to the table, and only a filter that opened goes
    // into the history.
    void tableFilter()
    {
        Fixture fx;
        auto *tab = fx.place(new TTableTab(fx.file.get()));
        tab->SetTableName(QStringLiteral("people"));
        tab->Show();
        QLineEdit *filter = tab->TableFrame()->eFilter;
        QVERIFY(tab->TableFrame()->FilterVisible());
        filter->setText(QStringLiteral("id > 1"));
        tab->Execute(false);
        QCOMPARE(rows(tab), 2);
        QCOMPARE(tab->History()->Count(), 1);
        filter->setText(QStringLiteral("name = 'B*'"));
        tab->Execute(false);
        QCOMPARE(rows(tab), 1);
        filter->setText(QStringLiteral("nosuch = 1"));
        tab->Execute(false);
        QVERIFY2(messageText(tab).startsWith(QLatin1String("Error: ")), qPrintable(messageText(tab)));
        QCOMPARE(tab->History()->Count(), 2);
        filter->clear();
        tab->Execute(false);
        QCOMPARE(rows(tab), 3);
    }

    // A cell edited in the grid of a table tab or of a query tab.
    void editInGrid_data()
    {
        QTest::addColumn<bool>("query");
        QTest::newRow("table tab") << false;
        QTest::newRow("query tab") << true;
    }
    void editInGrid()
    {
        QFETCH(bool, query);
        Fixture fx;
        TDatasetTab *tab = fx.editable(query, QStringLiteral("people"), QStringLiteral("SELECT id, name FROM people ORDER BY id"));
        QVERIFY2(tab->Dataset() && tab->Dataset()->Active(), qPrintable(messageText(tab)));
        TDBGridEh *grid = tab->DatasetFrame()->DBGridEh1;
        QAbstractItemModel *model = grid->model();
        QVERIFY(model->setData(model->index(1, grid->GridModel()->ColumnOfField(QStringLiteral("name"))),
                               QStringLiteral("Zo\u00eb")));
        tab->Dataset()->Post();
        fx.checkSecondName("Zo\xeb");
        QCOMPARE(fx.ui.messages.applicationErrors, QStringList{});
    }

    // A BCD field typed into the grid of a table tab or a query tab: a
    // value it holds exactly is written with its decimals, one it does not
    // is refused naming the field, and the file stays as it was.
    void bcdInGrid_data()
    {
        QTest::addColumn<bool>("query");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("expected"); // as pxlib reads it; empty: refused
        QTest::newRow("table tab") << false << "12.3" << QByteArray("12.30");
        QTest::newRow("query tab") << true << "-0.07" << QByteArray("-0.07");
        QTest::newRow("table tab, three decimals") << false << "1.239" << QByteArray();
        QTest::newRow("query tab, three decimals") << true << "1.239" << QByteArray();
    }
    void bcdInGrid()
    {
        QFETCH(bool, query);
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        Fixture fx;
        const QString table = fx.dir.filePath(QStringLiteral("kinds.db"));
        QVERIFY(pxTable(table, kindsFields, kindsRows));
        const QByteArray before = readAll(table);
        TDatasetTab *tab = fx.editable(query, QStringLiteral("kinds"), QStringLiteral("SELECT id, amount FROM kinds ORDER BY id"));
        QVERIFY2(tab->Dataset() && tab->Dataset()->Active(), qPrintable(messageText(tab)));
        TDBGridEh *grid = tab->DatasetFrame()->DBGridEh1;
        QAbstractItemModel *model = grid->model();
        const QModelIndex cell = model->index(1, grid->GridModel()->ColumnOfField(QStringLiteral("amount")));
        // A query shows the field's decimals as the table does.
        QCOMPARE(model->data(cell).toString(), QStringLiteral("-0.50"));
        model->setData(cell, typed);
        QString error;
        try {
            tab->Dataset()->Post();
        } catch (const Exception &e) {
            error = e.message();
        }
        error += fx.ui.messages.applicationErrors.join(QLatin1Char(' '));
        if (expected.isEmpty()) {
            QVERIFY2(error.contains(QLatin1String("amount")) && error.contains(QLatin1String("2 decimals")), qPrintable(error));
            QCOMPARE(readAll(table), before);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray after = readAll(table);
        const qint64 at = quint8(after[2]) + 256 * quint8(after[3]) + 6 + kindsRecordSize + kindsAt.value(QStringLiteral("amount")).first;
        for (qint64 changed : differences(before, after)) QVERIFY(changed >= at && changed < at + 17);
        QCOMPARE(pxDump(table).value(2).split('|').value(5), expected);
    }

    // A table tab and a statement of a query tab write the same Paradox or
    // dBASE file within one tick of its time of change (put back here as a
    // coarse file system leaves it; the change in place keeps the size):
    // the side holding rows older than the file refuses to write or reads
    // the file again, and no change is lost.
    void writesWithinOneTick_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("statementFirst");
        for (const char *table : {"people", "items"}) {
            const char *kind = table == QByteArray("people") ? "Paradox" : "dBASE";
            QTest::addRow("%s, statement then table tab", kind) << QString::fromLatin1(table) << true;
            QTest::addRow("%s, table tab then statement", kind) << QString::fromLatin1(table) << false;
        }
    }
    void writesWithinOneTick()
    {
        QFETCH(QString, table);
        QFETCH(bool, statementFirst);
        Fixture fx;
        QString file = fx.table;
        QString update = QStringLiteral("UPDATE people SET name = 'Stmt' WHERE id = 2");
        if (table == QLatin1String("items")) {
            file = fx.dir.filePath(QStringLiteral("items.dbf"));
            QVERIFY(shapelibCreate(file, {"-s", "name", "20", "-n", "qty", "5", "0"}, {{"Ann", "1"}, {"Bob", "2"}}));
            update = QStringLiteral("UPDATE items SET name = 'Stmt' WHERE qty = 2");
        }
        TDatasetTab *tab = fx.editable(false, table, QString());
        QVERIFY2(tab->Dataset() && tab->Dataset()->Active(), qPrintable(messageText(tab)));
        // The statements' side has read the table too.
        TDatasetTab *query = fx.editable(true, table, QStringLiteral("SELECT * FROM ") + table);
        QVERIFY2(query->Dataset() && query->Dataset()->Active(), qPrintable(messageText(query)));
        struct stat read {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &read), 0);
        auto timeBack = [&] {
            const timespec times[2] = {read.st_atim, read.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
            QCOMPARE(QFileInfo(file).size(), qint64(read.st_size));
        };
        auto runUpdate = [&] {
            static_cast<TQueryTab *>(query)->SetSQL(update);
            query->Execute(false);
            QVERIFY2(messageText(query).contains(QLatin1String("1 rows affected")), qPrintable(messageText(query)));
        };
        if (statementFirst) {
            runUpdate();
            timeBack();
            const QString error = postFirstName(tab, fx.ui, QStringLiteral("Tab"));
            QVERIFY2(error.contains(QLatin1String("changed since it was read")), qPrintable(error));
        } else {
            QCOMPARE(postFirstName(tab, fx.ui, QStringLiteral("Tab")), QString());
            timeBack();
            runUpdate();
        }
        const QByteArray after = readAll(file);
        QVERIFY(after.contains("Stmt"));
        QCOMPARE(after.contains("Tab"), !statementFirst);
    }
};

QTEST_MAIN(tst_BdeTabs)
#include "tst_bdetabs.moc"
