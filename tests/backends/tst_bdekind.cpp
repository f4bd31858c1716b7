// The BDE kind on a folder of Paradox, dBASE and text tables made here
// through pxlib and shapelib: table names and the file each opens, reading
// every field type, editing a table and writing the file back, SQL over
// the folder, files changed behind a dataset's back, a DatabaseName that is
// no folder, and damaged files.
#include <QTemporaryDir>
#include <QtTest>
// pxlib declares its functions without C linkage guards.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include "ConnectionBDE.h"
#include "KindChecks.h"
#include "TestSupport.h"
#include "Variant.h"
#include "dataset/DataSet.h"
#include "main/RegConnections.h"

using namespace testsupport;

namespace {

// people.db: id (long), name (alpha 20), born (date), amount (number), with
// the rows (1, Ann, 1990-05-17, 10.5) and (2, Bob, null, null).
bool writeParadox(const QString &path)
{
    pxdoc_t *px = PX_new();
    auto *fields = static_cast<pxfield_t *>(px->malloc(px, 4 * sizeof(pxfield_t), "test"));
    const char *names[] = {"id", "name", "born", "amount"};
    const char types[] = {pxfLong, pxfAlpha, pxfDate, pxfNumber};
    const int lengths[] = {4, 20, 4, 8};
    for (int i = 0; i < 4; ++i) {
        fields[i].px_fname = PX_strdup(px, names[i]);
        fields[i].px_ftype = types[i];
        fields[i].px_flen = lengths[i];
        fields[i].px_fdc = 0;
    }
    if (PX_create_file(px, fields, 4, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0) return false;
    char data[36];
    memset(data, 0, sizeof data);
    PX_put_data_long(px, data, 4, 1);
    char ann[] = "Ann";
    PX_put_data_alpha(px, data + 4, 20, ann);
    PX_put_data_long(px, data + 24, 4, int(PX_GregorianToSdn(1990, 5, 17) - 1721425));
    PX_put_data_double(px, data + 28, 8, 10.5);
    PX_put_record(px, data);
    memset(data, 0, sizeof data);
    PX_put_data_long(px, data, 4, 2);
    char bob[] = "Bob";
    PX_put_data_alpha(px, data + 4, 20, bob);
    PX_put_record(px, data);
    PX_close(px);
    PX_delete(px);
    return true;
}

// items.dbf: code (C 10), qty (N 9), price (N 10.2), ok (L), day (D), and
// with memo set a memo field note (M), with the rows (A1, 3, 2.50, T,
// 2021-02-03) and (B2, 5, null, F, null); a third record is deleted.
bool writeDbf(const QString &path, bool memo = false)
{
    DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
    if (!h) return false;
    DBFAddNativeFieldType(h, "code", 'C', 10, 0);
    DBFAddNativeFieldType(h, "qty", 'N', 9, 0);
    DBFAddNativeFieldType(h, "price", 'N', 10, 2);
    DBFAddNativeFieldType(h, "ok", 'L', 1, 0);
    DBFAddNativeFieldType(h, "day", 'D', 8, 0);
    if (memo) DBFAddNativeFieldType(h, "note", 'M', 10, 0);
    DBFWriteStringAttribute(h, 0, 0, "A1");
    DBFWriteIntegerAttribute(h, 0, 1, 3);
    DBFWriteDoubleAttribute(h, 0, 2, 2.5);
    DBFWriteLogicalAttribute(h, 0, 3, 'T');
    char day[] = "20210203";
    DBFWriteAttributeDirectly(h, 0, 4, day);
    DBFWriteStringAttribute(h, 1, 0, "B2");
    DBFWriteIntegerAttribute(h, 1, 1, 5);
    DBFWriteNULLAttribute(h, 1, 2);
    DBFWriteLogicalAttribute(h, 1, 3, 'F');
    DBFWriteNULLAttribute(h, 1, 4);
    DBFWriteStringAttribute(h, 2, 0, "gone");
    DBFMarkRecordDeleted(h, 2, 1);
    DBFClose(h);
    return true;
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestBdeKind : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(writeParadox(path(QStringLiteral("people.db"))));
        QVERIFY(writeDbf(path(QStringLiteral("items.dbf"))));
        writeText(path(QStringLiteral("notes.txt")), "title,\"body, long\"\nfirst,\"a, b\"\nsecond,c\n");
    }

    void resolveTableFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow(".db before .dbf") << QStringList{"t.dbf", "t.db", "t.txt"} << "t" << "t.db";
        QTest::newRow(".dbf before .txt") << QStringList{"t.txt", "t.dbf"} << "t" << "t.dbf";
        QTest::newRow("only .txt") << QStringList{"t.txt"} << "t" << "t.txt";
        QTest::newRow("letter case of the file") << QStringList{"T.DBF"} << "t" << "T.DBF";
        QTest::newRow("none") << QStringList{"u.db"} << "t" << "t";
        QTest::newRow("name leaving the folder") << QStringList{"t.db"} << "../t" << "../t";
    }
    void resolveTableFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &f : files) writeText(dir.filePath(f), "x");
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(c.ResolveTableFile(table), expected);
    }

    // Tables by name, each opened with its values.
    void tablesOpen()
    {
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        QStringList tables;
        c.GetTables(tables);
        QCOMPARE(tables, (QStringList{"items", "notes", "people"}));
        const QHash<QString, QStringList> expected{
            {"people", {"1|Ann|1990-05-17|10.5", "2|Bob|-|-"}},
            {"items", {"A1|3|2.5|true|2021-02-03", "B2|5|-|false|-"}},
            {"notes", {"first|a, b", "second|c"}},
        };
        for (const QString &table : tables) {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, table));
            t->Open();
            QCOMPARE(rowsOf(t.get()), expected.value(table));
        }
        QStringList fields;
        c.GetFields(QStringLiteral("people"), fields);
        QCOMPARE(fields, (QStringList{"id", "name", "born", "amount"}));
        fields.clear();
        c.GetFields(QStringLiteral("nothing"), fields);
        QVERIFY(fields.isEmpty());
        QStringList info;
        c.GetInfo(info);
        QCOMPARE(info, QStringList{"Database name: " + m_dir->path()});
        QCOMPARE(errorOf([&] { c.Import(nullptr, QStringLiteral("people"), {}, {}, {}); }),
                 QStringLiteral("Importing not supported."));
    }

    // A table tab's changes are written to the file at each post, through
    // the library: another reader sees them.
    void editWritesFile_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Paradox") << "people" << QStringList{"1|Anna|1990-05-17|10.5", "3|Cy|-|-"};
        QTest::newRow("dBASE") << "items" << QStringList{"A1|3|2.5|true|2021-02-03", "Cy|-|-|-|-"};
        QTest::newRow("text") << "notes" << QStringList{"first|a, b", "Cy|-"};
    }
    void editWritesFile()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, table));
            t->Open();
            // Change the first row of Paradox, delete the second row and
            // append one everywhere.
            if (table == QLatin1String("people")) {
                t->Edit();
                t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Anna"));
                t->Post();
            }
            t->Last();
            t->Delete();
            t->Append();
            t->Fields()[table == QLatin1String("people") ? 1 : 0]->SetAsString(QStringLiteral("Cy"));
            if (table == QLatin1String("people")) t->FieldByName(QStringLiteral("id"))->SetValue(3);
            t->Post();
        }
        std::unique_ptr<TDataSet> again(c.OpenTable(nullptr, table));
        again->Open();
        QCOMPARE(rowsOf(again.get()), expected);
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("vdx-new")).isEmpty());
    }

    // SQL over the folder; a statement's change is written once and seen by
    // tables opened later; a table tab's change is seen by the next
    // statement; a tab holding rows older than the file refuses to write.
    void sqlOverTables()
    {
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT p.name, i.code FROM people p, items i WHERE p.id = 1 AND i.qty > 4")),
                 QStringList{"Ann|B2"});
        std::unique_ptr<TDataSet> tab(c.OpenTable(nullptr, QStringLiteral("items")));
        tab->Open();
        QCOMPARE(c.ExecuteQuery(QStringLiteral("UPDATE items SET qty = qty + 10"), nullptr), 2);
        std::unique_ptr<TDataSet> fresh(c.OpenTable(nullptr, QStringLiteral("items")));
        fresh->Open();
        QCOMPARE(fresh->FieldByName(QStringLiteral("qty"))->AsInteger(), 13);
        // The older tab would overwrite the statement's change.
        tab->Edit();
        tab->FieldByName(QStringLiteral("code"))->SetAsString(QStringLiteral("Z"));
        const QString error = errorOf([&] { tab->Post(); });
        QVERIFY2(error.contains(QLatin1String("changed since it was read")), qPrintable(error));
        tab->Cancel();
        fresh->Edit();
        fresh->FieldByName(QStringLiteral("code"))->SetAsString(QStringLiteral("Z"));
        fresh->Post();
        QCOMPARE(queryRows(c, QStringLiteral("SELECT code, qty FROM items ORDER BY qty")),
                 (QStringList{"Z|13", "B2|15"}));
        QCOMPARE(c.ExecuteQuery(QStringLiteral("DELETE FROM notes WHERE title = 'second'"), nullptr), 1);
        QCOMPARE(readAll(path(QStringLiteral("notes.txt"))), QByteArray("title,\"body, long\"\nfirst,\"a, b\"\n"));
        const QString failed = errorOf([&] { c.ExecuteQuery(QStringLiteral("UPDATE nothing SET a = 1"), nullptr); });
        QVERIFY(!failed.isEmpty());
    }

    void notAFolder()
    {
        TConnectionBDE c;
        c.SetDatabaseName(QStringLiteral("DBDEMOS"));
        QStringList tables;
        QVERIFY(errorOf([&] { c.GetTables(tables); }).contains(QLatin1String("DBDEMOS is not a folder")));
        QCOMPARE(c.ResolveTableFile(QStringLiteral("customer")), QStringLiteral("customer"));
        QVERIFY(!errorOf([&] { c.OpenTable(nullptr, QStringLiteral("customer")); }).isEmpty());
        QStringList fields;
        c.GetFields(QStringLiteral("customer"), fields);
        QVERIFY(fields.isEmpty());
    }

    // A dBASE table with a memo field opens read-only and says why.
    void memoTableReadOnly()
    {
        QVERIFY(writeDbf(path(QStringLiteral("memo.dbf")), true));
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("memo")));
        t->Open();
        QCOMPARE(t->RecordCount(), 2);
        QVERIFY(!t->CanModify());
        QVERIFY(errorOf([&] { t->Edit(); }).contains(QLatin1String("read-only")));
    }

    // Damaged files: a clear error naming the file, never a crash.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("keep");   // bytes of a good file kept; -1: garbage
        QTest::newRow("Paradox truncated") << "people.db" << 3000;
        QTest::newRow("Paradox header only") << "people.db" << 120;
        QTest::newRow("Paradox garbage") << "people.db" << -1;
        QTest::newRow("Paradox empty") << "people.db" << 0;
        QTest::newRow("dBASE truncated") << "items.dbf" << 100;
        QTest::newRow("dBASE garbage") << "items.dbf" << -1;
        QTest::newRow("dBASE empty") << "items.dbf" << 0;
        QTest::newRow("text without header") << "notes.txt" << 0;
    }
    void damagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, keep);
        const QString p = path(file);
        QByteArray content;
        if (keep < 0) {
            content.resize(6000);
            for (int i = 0; i < content.size(); ++i) content[i] = char((i * 7919 + 13) % 253);
        } else {
            content = readAll(p).left(keep);
        }
        writeText(p, content);
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        const QString error = errorOf([&] {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QFileInfo(file).completeBaseName()));
            t->Open();
        });
        QVERIFY2(error.contains(p), qPrintable(error));
    }

    // The define-connection dialog offers all twelve kinds in this order.
    void registeredKinds()
    {
        QVERIFY(BDEInstalled());
        RegisterConnectionClasses();
        QCOMPARE(ConnectionTypes(),
                 (QStringList{"TConnectionMDBXLS", "TConnectionADO", "TConnectionBDE", "TConnectionTXT",
                              "TConnectionMySQL", "TConnectionSQLite", "TConnectionInterbase", "TConnectionXML",
                              "TConnectionABS", "TConnectionMSSQL", "TConnectionOracle", "TConnectionPostgre"}));
    }
};

QTEST_MAIN(TestBdeKind)
#include "tst_bdekind.moc"
