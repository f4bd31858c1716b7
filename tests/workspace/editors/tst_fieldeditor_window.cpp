// The field value editor in the real window: a TEXT value and a PNG picture
// of a table tab edited through "Edit Value" and saved back to SQLite and
// PostgreSQL, the way a user does it (grid menu, double click, OK, next row).
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "StringCoding.h"
#include "TestSupport.h"
#include "editors/FEdit.h"
#include "editors/PictureValueEditor.h"
#include "editors/TextValueEditor.h"
#include "grid/DBGridEh.h"
#include "main/FMain.h"
#include "main/RegConnections.h"
#include "tabs/FrameTable.h"

using namespace testsupport;

namespace {

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Runs with the editor window once it shows, then presses OK.
void whenEditorShows(const std::function<void(TEditForm *)> &work)
{
    // The timer is queued with delay 0, so the lambda runs inside the modal editor's own event
    // loop once the double click has opened it. It has to be queued before the double click
    // because that loop blocks until the form closes. `work` is captured by value so it outlives
    // this call.
    QTimer::singleShot(0, [work] {
        // If the active modal widget is not a TEditForm, nothing runs and nothing is pressed. The
        // caller's `shown` flag then stays false and its QVERIFY(shown) fails.
        auto *form = qobject_cast<TEditForm *>(QApplication::activeModalWidget());
        if (!form) return;
        // A failing QCOMPARE inside `work` returns only from `work`. The form below is still
        // closed, so the test records the failure and goes on instead of hanging.
        work(form);
        form->BitBtn1->click();
        // If the click left the form open, reject() ends its modal loop anyway, so the double
        // click in editCell returns.
        if (form->isVisible()) form->reject();
    });
}

// Selects a cell, sets its editor kind through the grid menu and double
// clicks it.
void editCell(TTableTab *tab, int row, const QString &field, QAction *kind)
{
    TDBGridEh *grid = tab->TableFrame()->DBGridEh1;
    // The model index takes its column from the field name through GridModel's ColumnOfField, so
    // the test does not depend on column order.
    const QModelIndex index = grid->model()->index(row, grid->GridModel()->ColumnOfField(field));
    // The cell is made current first because the menu choice on the next line applies to the
    // current cell's column.
    grid->setCurrentIndex(index);
    tab->TableFrame()->mnuInGridClick(kind);
    // The double click goes to the viewport at the centre of the cell's visual rectangle. It
    // returns only after the queued lambda has closed the modal editor.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

} // namespace

class tst_FieldEditorWindow : public QObject {
    Q_OBJECT
private slots:
    void editAndSave_data();
    void editAndSave();
};

void tst_FieldEditorWindow::editAndSave_data()
{
    // Each row runs the whole test once, against a new SQLite file or a scratch PostgreSQL
    // database.
    QTest::addColumn<QString>("engine");
    QTest::newRow("SQLite") << "SQLite";
    QTest::newRow("PostgreSQL") << "PostgreSQL";
}

void tst_FieldEditorWindow::editAndSave()
{
    QFETCH(QString, engine);
    TempConfigHome home;
    // `ui` records message boxes and application errors, and takes queued answers for file
    // dialogs. The picture step below relies on those answers.
    ScopedUiRecorders ui;
    ForceDataFolder();

    // `scratch` is set only for PostgreSQL, and the last line drops that database only when it was
    // set.
    std::optional<ServerSettings> scratch;
    std::unique_ptr<TConnection> connection;
    // `check` is a separate plain Qt connection with its own name. After the window is gone, it
    // reads what was really stored, apart from the application's own connection.
    QSqlDatabase check;
    const QString checkName = QStringLiteral("fieldeditor_check");
    if (engine == QLatin1String("PostgreSQL")) {
        VDX_REQUIRE_SERVER(pg, Server::PostgreSQL);
        Q_UNUSED(pg);
        scratch = createScratchDatabase(Server::PostgreSQL, "fieldeditor");
        auto c = std::make_unique<TConnectionPostgre>();
        c->SetServer(scratch->host);
        c->SetPort(scratch->port);
        c->SetDatabase(scratch->database);
        c->SetUserName(scratch->user);
        c->SetPassword(EncodeString(scratch->password));
        c->SetSavePassword(true);
        connection = std::move(c);
        check = QSqlDatabase::addDatabase(driverName(Server::PostgreSQL), checkName);
        check.setHostName(scratch->host);
        check.setPort(scratch->port);
        check.setDatabaseName(scratch->database);
        check.setUserName(scratch->user);
        check.setPassword(scratch->password);
    } else {
        auto c = std::make_unique<TConnectionSQLite>();
        c->SetDatabase(home.path() + QStringLiteral("/notes.db"));
        c->SetForceCreate(true);
        connection = std::move(c);
        check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName);
        check.setDatabaseName(home.path() + QStringLiteral("/notes.db"));
    }
    // The picture column is BYTEA on PostgreSQL and BLOB on SQLite. Both rows start with a NULL
    // picture.
    const bool pg = engine == QLatin1String("PostgreSQL");
    connection->Open();
    connection->ExecuteQuery(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT, pic %1)")
                                 .arg(pg ? "BYTEA" : "BLOB"),
                             nullptr);
    // Row 2 is where Key_Down moves to, which posts the edit on row 1. It is also a control row
    // that must come out unchanged.
    connection->ExecuteQuery("INSERT INTO notes (id, body) VALUES (1, 'old text'), (2, 'second')", nullptr);
    // The connection is closed here so that the window opens the database itself, through the
    // stored connection file.
    connection->Close();
    {
        RegisterConnectionClasses();
        TVandrelExplorerFile stored;
        // The stored file records the connection's class name, and Assign copies its settings. The
        // window lists the connection as "Notes", and node() finds it by that name.
        stored.SetConnectionType(QString::fromLatin1(connection->metaObject()->className()));
        stored.Connection()->Assign(connection.get());
        WriteConnectionFile(&stored, ConnectionFilePath("Notes"));
    }
    QByteArray png;
    {
        // The PNG is encoded once into `png`. The same bytes go to pic.png, so the final check can
        // compare the stored value byte for byte.
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        QFile f(home.path() + QStringLiteral("/pic.png"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png);
    }

    {
        // The window lives in its own scope, so it is destroyed before `check` opens the database.
        TMainForm w;
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The steps run in the order a user takes them: select the file "Notes", open it, select
        // the table "notes", open it as a tab.
        w.eFiles->setCurrentItem(node(w.eFiles, "Notes"));
        w.ExecuteAction(acOpenConnection);
        w.treeDb->setCurrentItem(node(w.treeDb, "notes"));
        w.ExecuteAction(acOpenTable);
        auto *tab = qobject_cast<TTableTab *>(w.Controller()->CurrentTab());
        QVERIFY(tab);
        w.ExecuteAction(acEditData);
        TDBGridEh *grid = tab->TableFrame()->DBGridEh1;

        // The text, as a memo.
        bool shown = false;
        // The callback is queued before the double click, as whenEditorShows requires.
        whenEditorShows([&](TEditForm *form) {
            shown = true;
            auto *editor = dynamic_cast<TTextValueEditor *>(form->Editor());
            QCOMPARE(editor->Text(), QStringLiteral("old text"));
            editor->SetText(QStringLiteral("new text\nsecond line \u00E9"));
        });
        editCell(tab, 0, "body", tab->TableFrame()->mnuMemo);
        QVERIFY(shown);
        // After OK the new text is pending and not yet posted. Moving down a row posts it, which
        // the dsBrowse check confirms.
        QCOMPARE(tab->Dataset()->State(), dsEdit);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(tab->Dataset()->State(), dsBrowse);

        // The picture, loaded from a PNG file.
        shown = false;
        // The queued path answers the file dialog that btnLoad opens.
        ui.files.answers.enqueue(home.path() + QStringLiteral("/pic.png"));
        whenEditorShows([&](TEditForm *form) {
            shown = true;
            form->btnLoad->click();
            QCOMPARE(static_cast<TPictureValueEditor *>(form->Editor())->Image().size(), QSize(48, 32));
        });
        editCell(tab, 0, "pic", tab->TableFrame()->mnuPicture);
        QVERIFY(shown);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(tab->Dataset()->State(), dsBrowse);
        // Posting the picture must raise no message box and no application error. On failure, the
        // texts of both are printed.
        QVERIFY2(ui.messages.boxes.isEmpty() && ui.messages.applicationErrors.isEmpty(),
                 qPrintable(ui.messages.texts().join('\n') + ui.messages.applicationErrors.join('\n')));

        // Opening it again shows the stored picture.
        shown = false;
        // The picture is reopened on row 1 after it was posted. A 48 by 32 image here shows that
        // the editor loads the stored value, not the file.
        whenEditorShows([&](TEditForm *form) {
            shown = true;
            QCOMPARE(static_cast<TPictureValueEditor *>(form->Editor())->Image().size(), QSize(48, 32));
        });
        editCell(tab, 0, "pic", tab->TableFrame()->mnuPicture);
        QVERIFY(shown);
        w.ExecuteAction(acCloseConnection);
    }

    // `check` opens only after the window is destroyed and the connection closed.
    QVERIFY(check.open());
    {
        QSqlQuery q(check);
        QVERIFY(q.exec("SELECT body, pic FROM notes WHERE id = 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("new text\nsecond line \u00E9"));
        // The stored picture must equal the PNG file's bytes exactly, not merely decode to the
        // same image.
        QCOMPARE(q.value(1).toByteArray(), png);
        QVERIFY(q.exec("SELECT body, pic FROM notes WHERE id = 2"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("second"));
        // Row 2's picture is still NULL, so only the edited row was written.
        QVERIFY(q.value(1).isNull());
    }
    check.close();
    // The handle is reset before removeDatabase because Qt's removeDatabase expects no
    // QSqlDatabase still referring to that connection.
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(checkName);
    if (scratch) dropScratchDatabase(Server::PostgreSQL, *scratch);
}

QTEST_MAIN(tst_FieldEditorWindow)
#include "tst_fieldeditor_window.moc"
