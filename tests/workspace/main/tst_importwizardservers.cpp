// The import-script wizard between servers, in the real main window: with
// "Create new table" it writes a CREATE TABLE for the open connection's kind
// and an IMPORT from a stored connection of another (or the same) kind; the
// query tab runs the script, and the new table holds the source's text,
// numbers, decimals, dates, times, booleans, NULLs and non-ASCII text. Every
// pair of SQLite, Firebird, PostgreSQL and MariaDB.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "../../backends/UniConnections.h"
#include "TestSupport.h"
#include "VandrelDbExplorerClasses.h"
#include "dataset/DataSet.h"
#include "main/FMain.h"
#include "main/RegConnections.h"
#include "sql/SqlEditor.h"
#include "tabs/FrameQuery.h"
#include "wizards/FImportWizard.h"

using namespace testsupport;
using engines::Engine;

namespace {

// The source table in each engine's own column types.
QString sourceTable(Engine e)
{
    switch (e) {
    case Engine::SQLite:
        return "CREATE TABLE items (id INTEGER, name VARCHAR(40), price DECIMAL(10,2), ratio DOUBLE, born DATE, "
               "seen TIMESTAMP, active BOOLEAN, note TEXT)";
    case Engine::PostgreSQL:
        return "CREATE TABLE items (id INTEGER, name VARCHAR(40), price NUMERIC(10,2), ratio DOUBLE PRECISION, "
               "born DATE, seen TIMESTAMP, active BOOLEAN, note TEXT)";
    case Engine::MariaDB:
        // BIT(1) is MariaDB's boolean that reads as one.
        return "CREATE TABLE items (id INT, name VARCHAR(40) CHARACTER SET utf8mb4, price DECIMAL(10,2), ratio DOUBLE, "
               "born DATE, seen DATETIME(6), active BIT(1), note TEXT CHARACTER SET utf8mb4)";
    case Engine::Firebird:
        return "CREATE TABLE items (id INTEGER, name VARCHAR(40) CHARACTER SET UTF8, price DECIMAL(10,2), "
               "ratio DOUBLE PRECISION, born DATE, seen TIMESTAMP, active BOOLEAN, "
               "note BLOB SUB_TYPE TEXT CHARACTER SET UTF8)";
    }
    return QString();
}

// A date-time with microseconds; Firebird keeps four digits of a fraction.
const char kSeen[] = "2024-03-01 13:45:30.123456";
QString seenLiteral(Engine e) { return QString::fromLatin1(kSeen).left(e == Engine::Firebird ? 24 : 26); }

// The digits of that fraction the new table holds: all that the source
// keeps, up to what the destination's driver takes (Firebird's: milliseconds).
QString seenCopied(Engine from, Engine to)
{
    const int digits = qMin(from == Engine::Firebird ? 4 : 6, to == Engine::Firebird ? 3 : 6);
    return QString::fromLatin1(kSeen).left(20 + digits);
}

// The column as text, read by the engine itself.
QString seenAsText(Engine e)
{
    switch (e) {
    case Engine::SQLite: return "seen || ''";
    case Engine::PostgreSQL: return "seen::text";
    case Engine::MariaDB: return "CAST(seen AS CHAR)";
    case Engine::Firebird: return "CAST(seen AS VARCHAR(40))";
    }
    return QString();
}

QStringList sourceRows(Engine e)
{
    const bool bits = e == Engine::MariaDB;
    const QString yes = e == Engine::SQLite ? "1" : bits ? "b'1'" : "TRUE";
    const QString no = e == Engine::SQLite ? "0" : bits ? "b'0'" : "FALSE";
    return {
        "INSERT INTO items VALUES (1, 'Ann', 12.50, 0.25, '2024-02-29', '" + seenLiteral(e) + "', " + yes + ", 'plain')",
        QString::fromUtf8("INSERT INTO items VALUES (2, 'Zoë Ærø 東京', -1234.05, 2.5, '1999-12-31', "
                          "'1999-12-31 23:59:59', ")
            + no + QString::fromUtf8(", 'naïve “quoted” 😀')"),
        "INSERT INTO items VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    };
}

// One row of the table as "id|name|price|ratio|born|seen|active|note",
// each value in a form every engine reads back the same.
QString rowText(TDataSet &ds)
{
    QStringList cells;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField *f = ds.Fields()[i];
        if (f->IsNull()) {
            cells << "NULL";
            continue;
        }
        const QVariant v = f->Value();
        switch (i) {
        case 2: cells << QString::number(f->AsFloat(), 'f', 2); break;
        case 3: cells << QString::number(f->AsFloat()); break;
        case 4: cells << v.toDate().toString(Qt::ISODate); break;
        case 5: cells << v.toDateTime().toString("yyyy-MM-dd HH:mm:ss"); break;
        case 6: cells << (v.toBool() ? "yes" : "no"); break;
        default: cells << v.toString(); break;
        }
    }
    return cells.join('|');
}

void storeConnection(const QString &name, const engines::Scratch &db)
{
    std::unique_ptr<TConnectionUni> c = engines::connectionFor(db);
    TVandrelExplorerFile file;
    file.SetConnectionType(QString::fromLatin1(c->metaObject()->className()));
    file.Connection()->Assign(c.get());
    WriteConnectionFile(&file, ConnectionFilePath(name));
}

// The wizard as a user goes through it: the source connection, its query,
// a new table, its name, the append mode, Finish.
bool copyIntoNewTable(TImportWizardForm *f)
{
    f->eSrcConn->setCurrentIndex(f->eSrcConn->findText("Src"));
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    f->eSQL->setFocus();
    QTest::keyClicks(f->eSQL, "SELECT id, name, price, ratio, born, seen, active, note FROM items");
    QTest::mouseClick(f->btnOpen, Qt::LeftButton);
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    f->cbCreateNewTable->click();
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    f->eNewTableName->setFocus();
    QTest::keyClicks(f->eNewTableName, "copied");
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    QTest::mouseClick(f->btnNext, Qt::LeftButton);
    return f->result() == QDialog::Accepted;
}

} // namespace

class TestImportWizardServers : public QObject {
    Q_OBJECT
private slots:
    void newTableOnEveryServer_data();
    void newTableOnEveryServer();
};

void TestImportWizardServers::newTableOnEveryServer_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");
    const QList<Engine> all{Engine::SQLite, Engine::Firebird, Engine::PostgreSQL, Engine::MariaDB};
    for (Engine s : all)
        for (Engine d : all)
            QTest::addRow("%s to %s", engines::engineName(s), engines::engineName(d)) << int(s) << int(d);
}

void TestImportWizardServers::newTableOnEveryServer()
{
    QFETCH(int, source);
    QFETCH(int, destination);
    TempConfigHome home;
    ScopedUiRecorders ui;
    RegisterConnectionClasses();
    VDX_SCRATCH(src, source, "wizsrc");
    VDX_SCRATCH(dst, destination, "wizdst");
    // Saved passwords are coded with the key file of the data folder.
    ForceDataFolder();
    {
        std::unique_ptr<TConnectionUni> c = engines::connectionFor(*src);
        c->Open();
        c->ExecuteQuery(sourceTable(src->engine), nullptr);
        for (const QString &row : sourceRows(src->engine)) c->ExecuteQuery(row, nullptr);
        c->Close();
    }
    storeConnection("Src", *src);
    storeConnection("Dst", *dst);

    TMainForm w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.eFiles->setCurrentItem(w.eFiles->findItems("Dst", Qt::MatchExactly).value(0));
    w.ExecuteAction(acOpenConnection);
    QVERIFY(w.pMain->isVisible());

    bool written = false;
    QTimer::singleShot(0, [&] {
        if (auto *f = qobject_cast<TImportWizardForm *>(QApplication::activeModalWidget())) {
            written = copyIntoNewTable(f);
            if (!written) f->reject();
        }
    });
    w.ExecuteAction(acImportWizard);
    QVERIFY2(written, qPrintable(ui.messages.texts().join('\n') + ui.messages.applicationErrors.join('\n')));
    auto *query = qobject_cast<TQueryTab *>(w.Controller()->CurrentTab());
    QVERIFY(query);
    QVERIFY(query->SQLText().startsWith("CREATE TABLE copied ("));

    w.ExecuteAction(acExecute);
    const QString messages = query->QueryFrame()->Memo1->toPlainText();
    QVERIFY2(!messages.contains("Error") && messages.contains("3 rows affected by last query"),
             qPrintable(query->SQLText() + "\n" + messages));
    QVERIFY2(ui.messages.applicationErrors.isEmpty(), qPrintable(ui.messages.applicationErrors.join('\n')));
    w.ExecuteAction(acCloseConnection);

    std::unique_ptr<TConnectionUni> check = engines::connectionFor(*dst);
    check->Open();
    std::unique_ptr<TDataSet> rows(
        check->OpenQuery(nullptr, "SELECT id, name, price, ratio, born, seen, active, note FROM copied ORDER BY id",
                         nullptr, false));
    rows->Open();
    QStringList copied;
    for (; !rows->Eof(); rows->Next()) copied << rowText(*rows);
    rows.reset();
    // The new table's date-time column holds the source's fraction whole,
    // as far as both engines keep one.
    std::unique_ptr<TDataSet> seen(check->OpenQuery(
        nullptr, QStringLiteral("SELECT %1 FROM copied WHERE id = 1").arg(seenAsText(dst->engine)), nullptr, false));
    seen->Open();
    QString seenText = seen->Fields()[0]->AsString();
    seenText.remove(QRegularExpression(QStringLiteral("0+$")));
    seen.reset();
    check->Close();
    QCOMPARE(seenText, seenCopied(src->engine, dst->engine));
    QCOMPARE(copied, (QStringList{
                         "1|Ann|12.50|0.25|2024-02-29|2024-03-01 13:45:30|yes|plain",
                         QString::fromUtf8("2|Zoë Ærø 東京|-1234.05|2.5|1999-12-31|1999-12-31 23:59:59|no|"
                                           "naïve “quoted” 😀"),
                         "3|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                     }));
}

QTEST_MAIN(TestImportWizardServers)
#include "tst_importwizardservers.moc"
