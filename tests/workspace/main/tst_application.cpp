// The program's application object: an exception that escapes a slot, an
// event handler or the grid's cell editor is shown in the error box and the
// program goes on. Runs on TApplication itself, as the program does.
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "ConnectionUniSQLite.h"
#include "Exceptions.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "dataset/DataSet.h"
#include "grid/DBGridEh.h"
#include "main/Application.h"
#include "main/RegConnections.h"
#include "tabs/FrameTable.h"

using namespace testsupport;

namespace {

struct NotAnException {};

// Qt's widgets are built without exception support: an exception that
// crosses them skips their cleanups, and the few bytes those held are never
// freed. Allocations made while a test throws on purpose are left out of the
// leak check.
class QtCleanupsSkipped {
public:
#if defined(__SANITIZE_ADDRESS__)
    QtCleanupsSkipped() { __lsan_disable(); }
    ~QtCleanupsSkipped() { __lsan_enable(); }
#endif
};

// Throws what it is told to from a slot and from a key handler.
class Thrower : public QWidget {
    Q_OBJECT
public:
    QString kind;
    int calls = 0;

public slots:
    void fire()
    {
        ++calls;
        if (kind == QLatin1String("exception")) throw Exception(QStringLiteral("Slot failed"));
        if (kind == QLatin1String("std")) throw std::runtime_error("out of range");
        if (kind == QLatin1String("abort")) Abort();
        if (kind == QLatin1String("other")) throw NotAnException();
    }

protected:
    void keyPressEvent(QKeyEvent *) override { fire(); }
};

QString sqliteValue(const QString &path, const QString &sql)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (!db.open()) qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        if (!q.exec(sql)) qFatal("%s", qPrintable(sql));
        if (q.next()) value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return value;
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(qobject_cast<TApplication *>(QCoreApplication::instance())); }

    void escapedExceptionsAreShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("program exception") << "exception" << QStringList{"Slot failed"};
        QTest::newRow("standard exception") << "std" << QStringList{"out of range"};
        QTest::newRow("silent abort") << "abort" << QStringList{};
        QTest::newRow("not an exception class") << "other" << QStringList{"Unknown error"};
    }
    // From a queued slot and from a key handler: shown once each, and the
    // event loop goes on serving the next event.
    void escapedExceptionsAreShown()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, shown);
        ScopedUiRecorders ui;
        QtCleanupsSkipped skipped;
        Thrower thrower;
        thrower.kind = kind;
        QTimer::singleShot(0, &thrower, &Thrower::fire);
        QTRY_COMPARE(thrower.calls, 1);
        QCOMPARE(ui.messages.applicationErrors, shown);

        thrower.show();
        QVERIFY(QTest::qWaitForWindowExposed(&thrower));
        QTest::keyClick(&thrower, Qt::Key_A);
        QCOMPARE(thrower.calls, 2);
        QCOMPARE(ui.messages.applicationErrors, shown + shown);

        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        QTRY_VERIFY(later);
    }

    // Typing text into a REAL cell of a table tab: the conversion error
    // reaches the user, the stored row is unchanged, and the program goes
    // on (the tab opens its table again). Qt's widgets are built without
    // exception support, so the cell editor the exception crossed is not
    // restored here: the editor catches its own errors for that.
    void cellEditorErrorReachesTheUser()
    {
        TempConfigHome home;
        ScopedUiRecorders ui;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.sqlite"));
        sqliteValue(path, "CREATE TABLE items (id INTEGER PRIMARY KEY, price REAL)");
        sqliteValue(path, "INSERT INTO items VALUES (1, 1.5), (2, 2.5)");
        RegisterConnectionClasses();
        RegisterTabClasses();
        TVandrelExplorerFile file;
        file.SetFileName(QStringLiteral("Shop"));
        file.SetConnectionType(QStringLiteral("TConnectionSQLite"));
        static_cast<TConnectionSQLite *>(file.Connection())->SetDatabase(path);
        file.Connection()->Open();
        auto *tab = new TTableTab(&file);
        tab->SetTableName(QStringLiteral("items"));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tab->Frame());
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tab->Execute(false);
        tab->SetReadOnly(false);
        TDBGridEh *grid = tab->TableFrame()->DBGridEh1;
        QAbstractItemModel *model = grid->model();
        const QModelIndex price = model->index(0, 1);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString().toLower(), QStringLiteral("price"));

        grid->setCurrentIndex(price);
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(price));
        QVERIFY(editor);
        editor->selectAll();
        {
            // The text typed is shared with the value the failed commit held.
            QtCleanupsSkipped skipped;
            QTest::keyClicks(editor, "abc");
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QTRY_VERIFY(!ui.messages.applicationErrors.isEmpty() || !ui.messages.boxes.isEmpty());
        const QString shown = (ui.messages.applicationErrors + ui.messages.texts()).join('\n');
        QVERIFY2(shown.contains("abc"), qPrintable(shown));
        QCOMPARE(sqliteValue(path, "SELECT price FROM items WHERE id = 1"), QStringLiteral("1.5"));
        QVERIFY(grid->isVisible());

        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        QTRY_VERIFY(later);
        tab->Execute(false);
        QCOMPARE(tab->TableFrame()->DBGridEh1->model()->rowCount(), 2);
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
