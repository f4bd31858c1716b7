// The BDE kind on a folder of Paradox, dBASE and text tables made by other
// programs (pxlib, shapelib, Python's dbf module): table names and the file
// each opens, reading every field type, editing a table and writing the
// file back exactly as the other program reads it, values a field cannot
// hold, SQL over the folder and its live results, files changed behind a
// dataset's back, a DatabaseName that is no folder, damaged, crafted and
// foreign files beside the tables.
#include <QDate>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <ctime>
#include <QtTest>
// pxlib declares its functions without C linkage guards.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include "BdeFixtures.h"
#include "ConnectionBDE.h"
#include "ConnectionUniSQLite.h"
#include "KindChecks.h"
#include "TestSupport.h"
#include "Variant.h"
#include "WallClock.h"
#include "dataset/DataSet.h"
#include "main/RegConnections.h"

using namespace testsupport;
using namespace bdefixtures;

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

// Where the header of a pxtool table ends and its first block's records
// begin, and its record size: id 4, name 20, qty 2, amount 8, born 4.
constexpr int pxRecords = 2048 + 6;
constexpr int pxRecordSize = 38;
constexpr int pxName = 4;
// Where a pxtool table's field descriptors (type, length) begin.
constexpr int pxFieldInfo = 0x78;
// Field descriptors' lengths to change: field index, declared length.
using Lengths = QList<QPair<int, int>>;

// The rows of a dataset as pxtool dump prints them.
QList<QByteArray> pxRowsOf(TDataSet *ds)
{
    QList<QByteArray> rows;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList values;
        for (TField *f : ds->Fields()) {
            const QVariant v = f->Value();
            if (varIsEmptyOrNull(v)) values << QStringLiteral("-");
            else if (v.typeId() == QMetaType::QDateTime) values << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (v.typeId() == QMetaType::QDate) values << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QTime) values << v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
            else if (v.typeId() == QMetaType::QByteArray) values << QString::fromLatin1(v.toByteArray().toHex());
            else if (v.typeId() == QMetaType::Double) values << QString::number(v.toDouble(), 'g', 6);
            else values << v.toString();
        }
        rows << values.join(QLatin1Char('|')).toLatin1();
    }
    return rows;
}

// Runs the test under a time zone, and then under the one it had.
class TimeZone {
public:
    explicit TimeZone(const QByteArray &zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had) qputenv("TZ", m_old);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// The header and record lengths of a dBASE file.
int dbfHeaderLength(const QByteArray &file) { return quint8(file[8]) | quint8(file[9]) << 8; }
int dbfRecordLength(const QByteArray &file) { return quint8(file[10]) | quint8(file[11]) << 8; }

// Edits one row of table: through a table dataset, or through SQL.
void editRow(TConnectionBDE &c, const QString &table, bool sql, const QString &keyField, const QVariant &key,
             const QString &field, const QVariant &value)
{
    if (sql) {
        TVandrelParams params{TVandrelParam{QStringLiteral("v"), value}, TVandrelParam{QStringLiteral("k"), key}};
        QCOMPARE(c.ExecuteQuery(QStringLiteral("UPDATE %1 SET %2 = :v WHERE %3 = :k").arg(table, field, keyField), &params), 1);
        return;
    }
    std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, table));
    t->Open();
    QVERIFY(t->Locate(keyField, key, {}));
    t->Edit();
    t->FieldByName(field)->SetValue(value);
    t->Post();
}

// The bytes that differ lie inside [from, to) and, when given, the header
// date of a dBASE file.
bool onlyChanged(const QByteArray &before, const QByteArray &after, qint64 from, qint64 to, bool dbfDate = false)
{
    for (qint64 at : differences(before, after)) {
        if (at >= from && at < to) continue;
        if (dbfDate && at >= 1 && at <= 3) continue;
        qWarning("byte %lld changed", at);
        return false;
    }
    return true;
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

    // A table made by another program, edited through a table and through
    // SQL: only the changed field's bytes change, and that program reads
    // the table back with its header, key and code page as they were.
    void paradoxWriteBack_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("sql");
        QTest::newRow("keyed, table") << true << false;
        QTest::newRow("keyed, SQL") << true << true;
        QTest::newRow("plain, table") << false << false;
        QTest::newRow("plain, SQL") << false << true;
    }
    void paradoxWriteBack()
    {
        QFETCH(bool, keyed);
        QFETCH(bool, sql);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.db"));
        QVERIFY(pxCreate(file, keyed));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT * FROM people")),
                 (QStringList{"1|B\u00e4r|3|10.25|1990-05-17", "2|Ann|-5|-2.5|-", "3|Cy|-|-|-"}));
        editRow(c, QStringLiteral("people"), sql, QStringLiteral("id"), 2, QStringLiteral("name"), QStringLiteral("Zo\u00eb"));
        const QByteArray after = readAll(file);
        const qint64 field = pxRecords + pxRecordSize + pxName;
        QVERIFY(onlyChanged(before, after, field, field + 20));
        QCOMPARE(after.mid(field, 4), QByteArray("Zo\xeb\0", 4));
        const QList<QByteArray> dump = pxDump(file);
        QCOMPARE(dump.value(0), keyed ? QByteArray("type=0 keys=1 codepage=1252 records=3")
                                      : QByteArray("type=2 keys=0 codepage=1252 records=3"));
        QCOMPARE(dump.mid(1, 3), (QList<QByteArray>{"1|B\xe4r|3|10.25|1990-05-17", "2|Zo\xeb|-5|-2.5|-", "3|Cy|-|-|-"}));
        // Read again, the program shows what it wrote.
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people")), (QStringList{"B\u00e4r", "Zo\u00eb", "Cy"}));
    }

    // A keyed table takes no new or deleted rows and no new key: its
    // primary index would no longer match. The file stays as it was.
    void paradoxKeyedRefusals_data()
    {
        QTest::addColumn<QString>("statement"); // empty: through a table
        QTest::addColumn<int>("action");        // 0 insert, 1 delete, 2 key change
        QTest::newRow("table insert") << QString() << 0;
        QTest::newRow("table delete") << QString() << 1;
        QTest::newRow("table key change") << QString() << 2;
        QTest::newRow("SQL insert") << "INSERT INTO people (id, name) VALUES (4, 'Dee')" << 0;
        QTest::newRow("SQL delete") << "DELETE FROM people WHERE id = 2" << 1;
        QTest::newRow("SQL key change") << "UPDATE people SET id = 7 WHERE id = 2" << 2;
    }
    void paradoxKeyedRefusals()
    {
        QFETCH(QString, statement);
        QFETCH(int, action);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.db"));
        QVERIFY(pxCreate(file, true));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            if (!statement.isEmpty()) {
                c.ExecuteQuery(statement, nullptr);
                return;
            }
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("people")));
            t->Open();
            changeSecondRow(t.get(), action, QStringLiteral("id"), action == 0 ? 4 : 7);
        });
        QVERIFY2(error.contains(QLatin1String("is a keyed Paradox table")), qPrintable(error));
        QCOMPARE(readAll(file), before);
        QCOMPARE(queryRows(c, QStringLiteral("SELECT id FROM people")), (QStringList{"1", "2", "3"}));
    }

    // A table without key takes new and deleted rows; the records keep
    // their bytes and pxlib reads the result.
    void paradoxRowsAddedAndDeleted()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.db"));
        QVERIFY(pxCreate(file, false));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(c.ExecuteQuery(QStringLiteral("DELETE FROM people WHERE id = 1"), nullptr), 1);
        QCOMPARE(c.ExecuteQuery(QStringLiteral("INSERT INTO people (id, name, born) VALUES (4, 'D\u00e9', '2001-02-03')"),
                                nullptr),
                 1);
        const QByteArray after = readAll(file);
        QCOMPARE(after.left(0x06), before.left(0x06));
        QCOMPARE(after.mid(pxRecords, 2 * pxRecordSize), before.mid(pxRecords + pxRecordSize, 2 * pxRecordSize));
        QCOMPARE(pxDump(file).mid(0, 4), (QList<QByteArray>{"type=2 keys=0 codepage=1252 records=3", "2|Ann|-5|-2.5|-",
                                                            "3|Cy|-|-|-", "4|D\xe9|-|-|2001-02-03"}));
        // Many rows take new blocks, which pxlib follows.
        for (int i = 0; i < 120; ++i)
            c.ExecuteQuery(QStringLiteral("INSERT INTO people (id, name) VALUES (%1, 'n%1')").arg(10 + i), nullptr);
        const QList<QByteArray> dump = pxDump(file);
        QCOMPARE(dump.value(0), QByteArray("type=2 keys=0 codepage=1252 records=123"));
        QCOMPARE(dump.value(123), QByteArray("129|n129|-|-|-"));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT COUNT(*) FROM people")), QStringList{"123"});
    }

    // A statement refused part way leaves nothing behind: the next write
    // gives the same file as that write alone on a copy of the table.
    void refusedChangeLeavesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("next");
        QTest::newRow("dBASE, changed rows") << "people.dbf"
                                             << "UPDATE people SET amt = CASE WHEN qty = 3 THEN 1.5 ELSE 1.239 END"
                                             << "UPDATE people SET qty = 4 WHERE name = 'Cy'";
        QTest::newRow("dBASE, new rows") << "people.dbf" << "INSERT INTO people (name, amt) VALUES ('Dee', 1.5), ('Eve', 1.239)"
                                         << "INSERT INTO people (name) VALUES ('Fay')";
        QTest::newRow("dBASE, deleted and changed rows")
            << "people.dbf" << "UPDATE people SET amt = CASE WHEN qty = 3 THEN 1.5 ELSE 1.239 END"
            << "DELETE FROM people WHERE name = 'Ann'";
        const QString tooLong = QStringLiteral("'%1'").arg(QString(21, u'x'));
        QTest::newRow("Paradox, changed rows")
            << "people.db" << "UPDATE people SET name = CASE WHEN id = 1 THEN 'x' ELSE " + tooLong + " END"
            << "UPDATE people SET qty = 4 WHERE id = 3";
        QTest::newRow("Paradox, new rows") << "people.db" << "INSERT INTO people (id, name) VALUES (4, 'x'), (5, " + tooLong + ")"
                                           << "INSERT INTO people (id) VALUES (6)";
    }
    void refusedChangeLeavesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, refused);
        QFETCH(QString, next);
        QTemporaryDir dir, alone;
        const bool paradox = file.endsWith(QLatin1String(".db"));
        QVERIFY(paradox ? pxCreate(dir.filePath(file), false) : pythonCreate(dir.filePath(file)));
        QVERIFY(QFile::copy(dir.filePath(file), alone.filePath(file)));
        TConnectionBDE c, reference;
        c.SetDatabaseName(dir.path());
        reference.SetDatabaseName(alone.path());
        const QString error = errorOf([&] { c.ExecuteQuery(refused, nullptr); });
        QVERIFY2(!error.isEmpty(), "the statement was taken");
        QCOMPARE(readAll(dir.filePath(file)), readAll(alone.filePath(file)));
        QCOMPARE(c.ExecuteQuery(next, nullptr), 1);
        QCOMPARE(reference.ExecuteQuery(next, nullptr), 1);
        QCOMPARE(readAll(dir.filePath(file)), readAll(alone.filePath(file)));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT * FROM people")), queryRows(reference, QStringLiteral("SELECT * FROM people")));
    }

    // Rows added so that the table takes a new block leave the header as
    // pxlib leaves it after adding the same rows (record and block counts,
    // the block count at 0x3A too); pxlib's own pointers (0x30-0x37, and
    // those after the field types) and the time of its write (0x60) aside.
    void paradoxHeaderAfterNewBlock_data()
    {
        QTest::addColumn<bool>("sql");
        QTest::newRow("SQL") << true;
        QTest::newRow("table") << false;
    }
    void paradoxHeaderAfterNewBlock()
    {
        QFETCH(bool, sql);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.db"));
        // Records of 14 bytes, 145 to a block of 2 KB: one block is full.
        QStringList rows;
        for (int i = 1; i <= 145; ++i) rows << QStringLiteral("%1|r%1").arg(i);
        QVERIFY(pxTable(file, QStringLiteral("id:I,n:A10"), rows));
        const QString theirs = dir.filePath(QStringLiteral("theirs.db"));
        QVERIFY(QFile::copy(file, theirs));
        QVERIFY(pxAppend(theirs, {"146|new", "147|more"}));
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        if (sql) {
            QCOMPARE(c.ExecuteQuery(QStringLiteral("INSERT INTO t (id, n) VALUES (146, 'new'), (147, 'more')"), nullptr), 2);
        } else {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("t")));
            t->Open();
            for (const auto &[id, n] : {std::pair{146, "new"}, {147, "more"}}) {
                t->Append();
                t->FieldByName(QStringLiteral("id"))->SetValue(id);
                t->FieldByName(QStringLiteral("n"))->SetValue(QString::fromLatin1(n));
                t->Post();
            }
        }
        QByteArray ours = readAll(file), expected = readAll(theirs);
        const int headerSize = quint8(ours[2]) | quint8(ours[3]) << 8;
        QCOMPARE(quint8(ours[0x3A]), quint8(2));
        for (QByteArray *header : {&ours, &expected}) {
            header->truncate(headerSize);
            header->replace(0x30, 8, QByteArray(8, '\0'));
            header->replace(0x60, 4, QByteArray(4, '\0'));
            header->replace(pxFieldInfo + 2 * 2, 4 + 4 * 2, QByteArray(12, '\0'));
        }
        for (qint64 at : differences(expected, ours)) qWarning("header byte 0x%llx differs", at);
        QCOMPARE(ours, expected);
        QCOMPARE(pxDump(file), pxDump(theirs));
    }

    // An edit of other fields leaves the header's autoincrement number as
    // it was, also where it is behind the numbers the table holds: only a
    // number given moves it.
    void paradoxAutoIncrementKept_data()
    {
        QTest::addColumn<int>("path"); // 0 table, 1 SQL, 2 live query result
        QTest::newRow("table") << 0;
        QTest::newRow("SQL") << 1;
        QTest::newRow("live query") << 2;
    }
    void paradoxAutoIncrementKept()
    {
        QFETCH(int, path);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.db"));
        QVERIFY(pxTable(file, QStringLiteral("id:+,n:A10"), {"1|Ann", "2|-", "7|-"}));
        QByteArray before = readAll(file);
        before.replace(0x49, 4, QByteArray(4, '\0'));
        writeText(file, before);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            if (path < 2) {
                editRow(c, QStringLiteral("t"), path == 1, QStringLiteral("id"), 2, QStringLiteral("n"), QStringLiteral("Bo"));
                return;
            }
            std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, QStringLiteral("SELECT * FROM t WHERE id = 2"), nullptr, false));
            q->Open();
            q->Edit();
            q->FieldByName(QStringLiteral("n"))->SetValue(QStringLiteral("Bo"));
            q->Post();
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray after = readAll(file);
        const qint64 at = quint8(after[2]) + 256 * quint8(after[3]) + 6 + 14 + 4;
        QVERIFY(onlyChanged(before, after, at, at + 10));
        QCOMPARE(pxDump(file).mid(0, 4), (QList<QByteArray>{"type=2 keys=0 codepage=1252 records=3 autoinc=0", "1|Ann",
                                                            "2|Bo", "7|-"}));
    }

    // A field whose descriptor gives a length other than its type's size
    // would be read from, and written into, its neighbours' bytes or past
    // the record: the table is refused as damaged, naming the field, and
    // a statement on it leaves the file as it was.
    void paradoxFieldSizes_data()
    {
        QTest::addColumn<Lengths>("lengths"); // field index, declared length
        QTest::addColumn<QString>("field");
        QTest::newRow("number of 4 bytes") << Lengths{{1, 24}, {3, 4}} << "amount";
        QTest::newRow("short of 4 bytes") << Lengths{{1, 18}, {2, 4}} << "qty";
        QTest::newRow("long of 2 bytes") << Lengths{{0, 2}, {1, 22}} << "id";
        QTest::newRow("date of 1 byte, at the record's end") << Lengths{{1, 23}, {4, 1}} << "born";
    }
    void paradoxFieldSizes()
    {
        QFETCH(Lengths, lengths);
        QFETCH(QString, field);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.db"));
        QVERIFY(pxCreate(file, false));
        QByteArray bytes = readAll(file);
        for (const auto &[index, length] : lengths) bytes[pxFieldInfo + 2 * index + 1] = char(length);
        writeText(file, bytes);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString expected = QStringLiteral("Cannot read %1: the field %2 takes").arg(file, field);
        QString error = errorOf([&] {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("people")));
            t->Open();
        });
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        error = errorOf([&] { c.ExecuteQuery(QStringLiteral("UPDATE people SET %1 = 1").arg(field), nullptr); });
        QVERIFY2(error.contains(expected), qPrintable(error));
        QCOMPARE(readAll(file), bytes);
    }

    // Every field type pxlib writes reads as pxlib reads it, in any time
    // zone: timestamps are wall-clock values, whose hours skipped or
    // repeated by a clock change are no different from others.
    void paradoxFieldTypes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("Sao Paulo") << QByteArray("America/Sao_Paulo");
    }
    void paradoxFieldTypes()
    {
        QFETCH(QByteArray, zone);
        const TimeZone inZone(zone);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kinds.db"));
        QVERIFY(pxTable(file, kindsFields, kindsRows));
        QList<QByteArray> expected;
        for (const QString &row : kindsRows) expected << row.toLatin1();
        QCOMPARE(pxDump(file).mid(1, 4), expected);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("kinds")));
        t->Open();
        QVERIFY(t->CanModify());
        QCOMPARE(pxRowsOf(t.get()), expected);
        QCOMPARE(t->FieldByName(QStringLiteral("amount"))->DataType(), ftFMTBcd);
        // SQL computes on the BCD values as numbers.
        QCOMPARE(queryRows(c, QStringLiteral("SELECT id FROM kinds WHERE amount > 10 ORDER BY amount DESC")),
                 (QStringList{"3", "1"}));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT SUM(amount) FROM kinds")), QStringList{"123456789024.09"});
    }

    // Exact decimals beyond a double's digits (Paradox BCD, Visual FoxPro
    // currency) stay whole through SQL: a SELECT shows them, UPDATE ... SET
    // other = ... and INSERT ... SELECT copy them, and IMPORT takes them to
    // another database.
    void exactDecimalsThroughSql_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("statement"); // empty: IMPORT into SQLite
        QTest::addColumn<int>("id");            // the row that holds the copy
        QTest::addColumn<QString>("field");
        const struct {
            const char *table, *value;
            bool writable;
        } tables[] = {{"money", "123456789012345678901234567.89", true}, {"cash", "123456789012345.6789", false}};
        for (const auto &t : tables) {
            QTest::addRow("%s, SELECT", t.table) << t.table << t.value << "SELECT a FROM %1 WHERE id = 1" << 0 << "a";
            QTest::addRow("%s, IMPORT", t.table) << t.table << t.value << "" << 1 << "a";
            // Visual FoxPro currency fields are read, not written.
            if (!t.writable) continue;
            QTest::addRow("%s, UPDATE", t.table) << t.table << t.value << "UPDATE %1 SET b = a WHERE id = 1" << 1 << "b";
            QTest::addRow("%s, INSERT SELECT", t.table)
                << t.table << t.value << "INSERT INTO %1 (id, a) SELECT 3, a FROM %1 WHERE id = 1" << 3 << "a";
        }
    }
    void exactDecimalsThroughSql()
    {
        QFETCH(QString, table);
        QFETCH(QString, value);
        QFETCH(QString, statement);
        QFETCH(int, id);
        QFETCH(QString, field);
        QTemporaryDir dir;
        if (table == QLatin1String("money")) {
            QVERIFY(pxTable(dir.filePath(QStringLiteral("money.db")), QStringLiteral("id:I,a:#2,b:#2"),
                            {QStringLiteral("1|%1|-").arg(value), QStringLiteral("2|-0.01|-")}));
        } else {
            bool ok = false;
            run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import dbf, sys, decimal\n"
                                "t = dbf.Table(sys.argv[1], 'id N(5,0); a Y', dbf_type='vfp')\n"
                                "t.open(dbf.READ_WRITE)\n"
                                "t.append((1, decimal.Decimal(sys.argv[2])))\n"
                                "t.append((2, decimal.Decimal('-0.0001')))\n"
                                "t.close()\n"),
                 dir.filePath(QStringLiteral("cash.dbf")), value},
                &ok);
            QVERIFY(ok);
        }
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        if (statement.startsWith(QLatin1String("SELECT"))) {
            std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, statement.arg(table), nullptr, false));
            q->Open();
            QCOMPARE(q->FieldByName(field)->AsString(), value);
            return;
        }
        if (!statement.isEmpty()) {
            QCOMPARE(c.ExecuteQuery(statement.arg(table), nullptr), 1);
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, table));
            t->Open();
            QVERIFY(t->Locate(QStringLiteral("id"), id, {}));
            QCOMPARE(t->FieldByName(field)->AsString(), value);
            return;
        }
        TConnectionSQLite target;
        target.SetDatabase(dir.filePath(QStringLiteral("target.db")));
        target.SetForceCreate(true);
        target.Open();
        target.ExecuteQuery(QStringLiteral("CREATE TABLE copy (id INTEGER, a TEXT)"), nullptr);
        std::unique_ptr<TDataSet> source(c.OpenQuery(nullptr, QStringLiteral("SELECT id, a FROM %1 WHERE id = 1").arg(table), nullptr, false));
        source->Open();
        QCOMPARE(target.Import(source.get(), QStringLiteral("copy"), QStringLiteral("id, a"), QString(), QString()), 1);
        QCOMPARE(queryRows(target, QStringLiteral("SELECT id, a FROM copy")), QStringList{QStringLiteral("1|%1").arg(value)});
        target.Close();
    }

    // Each field type edited through a table tab, SQL and the live result
    // of a query: only that field's bytes change (and the header's
    // autoincrement number where that moves), and pxlib reads the value
    // back; a value the field cannot hold exactly is refused, naming the
    // field, and the file stays as it was.
    void paradoxEditTypes_data()
    {
        QTest::addColumn<int>("path"); // 0 table, 1 SQL, 2 live query result
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected"); // as pxlib reads it; empty: refused
        QTest::newRow("BCD, table") << 0 << "amount" << QVariant("12.3") << QByteArray("12.30");
        QTest::newRow("BCD negative, SQL") << 1 << "amount" << QVariant(-1234.5) << QByteArray("-1234.50");
        QTest::newRow("BCD from a double, SQL") << 1 << "amount" << QVariant(1.1) << QByteArray("1.10");
        QTest::newRow("BCD of 30 digits, table") << 0 << "amount" << QVariant("-123456789012345678901234567890.01")
                                                  << QByteArray("-123456789012345678901234567890.01");
        QTest::newRow("BCD, live") << 2 << "amount" << QVariant(7) << QByteArray("7.00");
        QTest::newRow("BCD of 3 decimals, SQL") << 1 << "amount" << QVariant(1.239) << QByteArray();
        QTest::newRow("BCD of 3 decimals, table") << 0 << "amount" << QVariant("0.001") << QByteArray();
        QTest::newRow("BCD of 31 digits, table") << 0 << "amount" << QVariant("1e30") << QByteArray();
        QTest::newRow("timestamp in Berlin's skipped hour, SQL")
            << 1 << "stamp" << QVariant("2021-03-28 02:45:00") << QByteArray("2021-03-28 02:45:00");
        QTest::newRow("timestamp at Sao Paulo's skipped midnight, table")
            << 0 << "stamp" << QVariant(WallClock(2018, 11, 4, 0, 15)) << QByteArray("2018-11-04 00:15:00");
        QTest::newRow("time, table") << 0 << "t" << QVariant(QTime(13, 14, 15, 16)) << QByteArray("13:14:15.016");
        QTest::newRow("logical, SQL") << 1 << "ok" << QVariant(true) << QByteArray("true");
        QTest::newRow("money, live") << 2 << "price" << QVariant(7.75) << QByteArray("7.75");
        QTest::newRow("bytes, table") << 0 << "raw" << QVariant(QByteArray("\x01\x02", 2)) << QByteArray("01020000");
        QTest::newRow("short with a fraction, SQL") << 1 << "qty" << QVariant(1.5) << QByteArray();
        QTest::newRow("short with a fraction, table") << 0 << "qty" << QVariant(1.5) << QByteArray();
        QTest::newRow("short with a fraction, live") << 2 << "qty" << QVariant(1.5) << QByteArray();
        QTest::newRow("long with a fraction, SQL") << 1 << "big" << QVariant(2.5) << QByteArray();
        QTest::newRow("autoincrement of another row, SQL") << 1 << "id" << QVariant(3) << QByteArray();
        QTest::newRow("autoincrement unused, table") << 0 << "id" << QVariant(9) << QByteArray("9");
    }
    void paradoxEditTypes()
    {
        QFETCH(int, path);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        const TimeZone inZone("Europe/Berlin");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kinds.db"));
        QVERIFY(pxTable(file, kindsFields, kindsRows));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            if (path < 2) {
                editRow(c, QStringLiteral("kinds"), path == 1, QStringLiteral("id"), 2, field, value);
                return;
            }
            std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, QStringLiteral("SELECT * FROM kinds WHERE id = 2"), nullptr, false));
            q->Open();
            q->Edit();
            q->FieldByName(field)->SetValue(value);
            q->Post();
        });
        if (expected.isEmpty()) {
            QVERIFY2(error.contains(field) && (error.contains(QLatin1String("does not fit")) ||
                                               error.contains(QLatin1String("not a valid integer"))),
                     qPrintable(error));
            QCOMPARE(readAll(file), before);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray after = readAll(file);
        const qint64 at = quint8(after[2]) + 256 * quint8(after[3]) + 6 + kindsRecordSize + kindsAt.value(field).first;
        QVERIFY(onlyChanged(before, after, at, at + kindsAt.value(field).second) ||
                (field == QLatin1String("id") && onlyChanged(before.mid(0x50), after.mid(0x50), at - 0x50, at - 0x4C)));
        const QList<QByteArray> dump = pxDump(file);
        const int column = int(kindsFields.split(QLatin1Char(',')).indexOf(QRegularExpression(field + QStringLiteral(":.*"))));
        QCOMPARE(dump.value(2).split('|').value(column), expected);
        // The other rows read as before.
        QCOMPARE(dump.value(1), kindsRows[0].toLatin1());
        QCOMPARE(dump.value(3), kindsRows[2].toLatin1());
    }

    // New rows of a table with an autoincrement field take the numbers
    // after the highest the header keeps or the table holds, and the
    // header keeps the last one given; a number given by hand is taken
    // where no other row has it, and a repeated one is refused.
    void paradoxAutoIncrement_data()
    {
        QTest::addColumn<int>("counter");      // the header's number, -1: as pxlib wrote it (7)
        QTest::addColumn<QString>("statement"); // empty: a row appended in a table tab
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<int>("expectedCounter"); // -1: refused, the file unchanged
        const QList<QByteArray> file{"1|Ann", "2|-", "7|-"};
        QTest::newRow("table tab") << -1 << QString() << (file + QList<QByteArray>{"8|new"}) << 8;
        QTest::newRow("SQL, two rows") << -1 << "INSERT INTO t (n) VALUES ('new'), ('more')"
                                       << (file + QList<QByteArray>{"8|new", "9|more"}) << 9;
        QTest::newRow("header behind the table") << 0 << "INSERT INTO t (n) VALUES ('new')"
                                                 << (file + QList<QByteArray>{"8|new"}) << 8;
        QTest::newRow("header ahead of the table") << 50 << "INSERT INTO t (n) VALUES ('new')"
                                                   << (file + QList<QByteArray>{"51|new"}) << 51;
        QTest::newRow("number given") << -1 << "INSERT INTO t (id, n) VALUES (20, 'new')"
                                      << (file + QList<QByteArray>{"20|new"}) << 20;
        QTest::newRow("number given below") << -1 << "INSERT INTO t (id, n) VALUES (5, 'new'), (NULL, 'more')"
                                            << (file + QList<QByteArray>{"5|new", "8|more"}) << 8;
        QTest::newRow("number of another row") << -1 << "INSERT INTO t (id, n) VALUES (2, 'new')" << file << -1;
    }
    void paradoxAutoIncrement()
    {
        QFETCH(int, counter);
        QFETCH(QString, statement);
        QFETCH(QList<QByteArray>, rows);
        QFETCH(int, expectedCounter);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.db"));
        QVERIFY(pxTable(file, QStringLiteral("id:+,n:A10"), {"1|Ann", "2|-", "7|-"}));
        QByteArray before = readAll(file);
        if (counter >= 0) {
            before.replace(0x49, 4, QByteArray(reinterpret_cast<const char *>(&counter), 4));
            writeText(file, before);
        }
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString error = errorOf([&] {
            if (!statement.isEmpty()) {
                c.ExecuteQuery(statement, nullptr);
                return;
            }
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("t")));
            t->Open();
            t->Append();
            t->FieldByName(QStringLiteral("n"))->SetAsString(QStringLiteral("new"));
            t->Post();
            // The grid shows the number the row was given.
            QCOMPARE(t->FieldByName(QStringLiteral("id"))->AsInteger(), rows.last().split('|')[0].toInt());
        });
        const QList<QByteArray> dump = pxDump(file);
        if (expectedCounter < 0) {
            QVERIFY2(error.contains(QLatin1String("the value of id in row 4 does not fit: 2 is the number of another row")),
                     qPrintable(error));
            QCOMPARE(readAll(file), before);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(dump.value(0), QByteArray("type=2 keys=0 codepage=1252 records=%1 autoinc=%2")
                                    .replace("%1", QByteArray::number(rows.size()))
                                    .replace("%2", QByteArray::number(expectedCounter)));
        QCOMPARE(dump.mid(1, rows.size()), rows);
        QCOMPARE(queryRows(c, QStringLiteral("SELECT COUNT(DISTINCT id) FROM t")), QStringList{QString::number(rows.size())});
    }

    // Values a field cannot hold are refused with a message naming it, and
    // the file is left as it was.
    void valuesRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("sql");
        QTest::newRow("Paradox short above range") << "people.db" << "qty" << QVariant(70000) << false;
        QTest::newRow("Paradox short above range, SQL") << "people.db" << "qty" << QVariant(70000) << true;
        QTest::newRow("Paradox short below range") << "people.db" << "qty" << QVariant(-32768) << false;
        QTest::newRow("Paradox NaN") << "people.db" << "amount" << QVariant(qQNaN()) << false;
        QTest::newRow("Paradox infinity") << "people.db" << "amount" << QVariant(qInf()) << false;
        QTest::newRow("Paradox text too long") << "people.db" << "name" << QVariant(QString(21, u'x')) << false;
        QTest::newRow("Paradox text longer in the code page, SQL")
            << "people.db" << "name" << QVariant(QStringLiteral("\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4")) << true;
        QTest::newRow("Paradox text outside the code page") << "people.db" << "name" << QVariant(QStringLiteral("\u4e2d")) << false;
        QTest::newRow("dBASE number too wide") << "people.dbf" << "qty" << QVariant(123456) << false;
        QTest::newRow("dBASE number too wide, SQL") << "people.dbf" << "qty" << QVariant(123456) << true;
        QTest::newRow("dBASE NaN") << "people.dbf" << "amt" << QVariant(qQNaN()) << false;
        QTest::newRow("dBASE text too long") << "people.dbf" << "name" << QVariant(QString(21, u'x')) << false;
        QTest::newRow("dBASE text outside the code page") << "people.dbf" << "name" << QVariant(QStringLiteral("\u4e2d")) << true;
    }
    void valuesRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, sql);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QVERIFY(file.endsWith(QLatin1String(".db")) ? pxCreate(path, false) : pythonCreate(path));
        const QByteArray before = readAll(path);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QString key = file.endsWith(QLatin1String(".db")) ? QStringLiteral("id") : QStringLiteral("name");
        const QVariant keyValue = file.endsWith(QLatin1String(".db")) ? QVariant(2) : QVariant(QStringLiteral("Ann"));
        const QString error = errorOf([&] { editRow(c, QStringLiteral("people"), sql, key, keyValue, field, value); });
        // The field's range may be told already where the value is set.
        QVERIFY2((error.contains(QLatin1String("does not fit")) || error.contains(QLatin1String("out of range"))) &&
                     error.contains(field, Qt::CaseInsensitive),
                 qPrintable(error));
        QCOMPARE(readAll(path), before);
    }

    // dBASE tables from Python's dbf module (language driver 3) and from
    // shapelib (0x57), both code page 1252, edited through a table and
    // through SQL: only the changed field and the header's date change,
    // no .cpg appears, and the other program reads the table back.
    void dbfWriteBack_data()
    {
        QTest::addColumn<bool>("shapelib");
        QTest::addColumn<bool>("sql");
        QTest::newRow("Python, table") << false << false;
        QTest::newRow("Python, SQL") << false << true;
        QTest::newRow("shapelib, table") << true << false;
        QTest::newRow("shapelib, SQL") << true << true;
    }
    void dbfWriteBack()
    {
        QFETCH(bool, shapelib);
        QFETCH(bool, sql);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        if (shapelib)
            QVERIFY(shapelibCreate(file, {"-s", "name", "20", "-n", "qty", "5", "0", "-n", "amt", "12", "2"},
                                   {{"Ann", "3", "2.5"}, {"Bob", "12345", "-7.25"}, {"", "", ""}}));
        else
            QVERIFY(pythonCreate(file));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QStringList rows = queryRows(c, QStringLiteral("SELECT name, qty, amt FROM people"));
        const QStringList expected = shapelib ? QStringList{"Ann|3|2.5", "Bob|12345|-7.25", "-|-|-"}
                                              : QStringList{"B\u00e4r|3|2.5", "Ann|12345|-7.25", "Cy|-|-"};
        QCOMPARE(rows, expected);
        const QString second = shapelib ? QStringLiteral("Bob") : QStringLiteral("Ann");
        editRow(c, QStringLiteral("people"), sql, QStringLiteral("name"), second, QStringLiteral("name"), QStringLiteral("Zo\u00eb"));
        const QByteArray after = readAll(file);
        const int headerLength = dbfHeaderLength(before);
        const int recordLength = dbfRecordLength(before);
        const qint64 field = headerLength + recordLength + 1;
        QVERIFY(onlyChanged(before, after, field, field + 20, true));
        QCOMPARE(after.mid(field, 4), QByteArray("Zo\xeb "));
        const QDate today = QDate::currentDate();
        const char date[] = {char(today.year() - 1900), char(today.month()), char(today.day())};
        QCOMPARE(after.mid(1, 3), QByteArray(date, 3));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("people.cpg"))));
        if (shapelib)
            QCOMPARE(shapelibDump(file).value(2).simplified(), QByteArray("Zo\xeb 12345 -7.25"));
        else
            QCOMPARE(pythonDump(file), (QList<QByteArray>{"B\xc3\xa4r|3|2.5|1990-05-17", "Zo\xc3\xab|12345|-7.25|None",
                                                          "Cy|None|None|None"}));
    }

    // The code page of a dBASE table: its language driver byte, else the
    // .cpg file beside it, else UTF-8 when all its text reads so, else 1252.
    // Text is written back in that page.
    void dbfCodePages_data()
    {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QByteArray>("cpg"); // empty: no .cpg file
        QTest::addColumn<QString>("first");
        QTest::newRow("driver 1252") << 0x03 << QByteArray() << "B\u00e4r";
        QTest::newRow("driver 866") << 0x65 << QByteArray() << "B\u0444r";
        QTest::newRow(".cpg 866") << 0 << QByteArray("866") << "B\u0444r";
        QTest::newRow(".cpg ANSI 1252") << 0 << QByteArray("ANSI 1252\n") << "B\u00e4r";
        QTest::newRow("no code page, not UTF-8") << 0 << QByteArray() << "B\u00e4r";
    }
    void dbfCodePages()
    {
        QFETCH(int, driver);
        QFETCH(QByteArray, cpg);
        QFETCH(QString, first);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(pythonCreate(file));
        QByteArray bytes = readAll(file);
        bytes[29] = char(driver);
        writeText(file, bytes);
        if (!cpg.isEmpty()) writeText(dir.filePath(QStringLiteral("people.cpg")), cpg);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people")).value(0), first);
        // Written back in the same page, or refused where it has no such letter.
        const QString written = QStringLiteral("\u00c4\u0424");
        const bool cyrillic = first.contains(QChar(0x444));
        const QString error = errorOf([&] { editRow(c, QStringLiteral("people"), true, QStringLiteral("name"), QStringLiteral("Cy"), QStringLiteral("name"), written); });
        QVERIFY2(error.contains(QLatin1String("does not fit")), qPrintable(error));
        QVERIFY(errorOf([&] { editRow(c, QStringLiteral("people"), true, QStringLiteral("name"), QStringLiteral("Cy"), QStringLiteral("name"), cyrillic ? QStringLiteral("\u0424") : QStringLiteral("\u00c4")); }).isEmpty());
        const QByteArray after = readAll(file);
        const int headerLength = dbfHeaderLength(after);
        const int recordLength = dbfRecordLength(after);
        QCOMPARE(after.mid(headerLength + 2 * recordLength + 1, 2), cyrillic ? QByteArray("\x94 ") : QByteArray("\xc4 "));
    }

    // A deleted row is marked deleted where it stands, a new row appended
    // before the end mark; the other records keep their bytes.
    void dbfRowsAddedAndDeleted()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.dbf"));
        QVERIFY(pythonCreate(file));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("people")));
            t->Open();
            t->Delete();
            t->Append();
            t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("D\u00e9"));
            t->FieldByName(QStringLiteral("qty"))->SetValue(7);
            t->Post();
        }
        const QByteArray after = readAll(file);
        const int headerLength = dbfHeaderLength(before);
        const int recordLength = dbfRecordLength(before);
        QCOMPARE(after[headerLength], '*');
        QCOMPARE(after.mid(headerLength + 1, 3 * recordLength - 1), before.mid(headerLength + 1, 3 * recordLength - 1));
        QCOMPARE(after.size(), before.size() + recordLength);
        QCOMPARE(after.back(), '\x1A');
        QCOMPARE(quint8(after[4]), quint8(4));
        QCOMPARE(after[29], before[29]);
        QCOMPARE(pythonDump(file), (QList<QByteArray>{"Ann|12345|-7.25|None", "Cy|None|None|None", "D\xc3\xa9|7|None|None"}));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people")), (QStringList{"Ann", "Cy", "D\u00e9"}));
    }

    // Tables made by other programs with bytes changed at random: each
    // opens or fails with "Cannot read <file>"; in one that opens, a field
    // edited, a row added and a row deleted are written or refused, and
    // what was written opens again; never a crash, a hang or a write past
    // a record. One seed changes only the field descriptors, starting with
    // every field declared at each size of another type.
    void mutatedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("everyType");
        QTest::addColumn<bool>("descriptors"); // mutate the field descriptors only
        QTest::newRow("Paradox") << "t.db" << false << false;
        QTest::newRow("Paradox, every field type") << "t.db" << true << false;
        QTest::newRow("Paradox, field descriptors") << "t.db" << true << true;
        QTest::newRow("dBASE") << "t.dbf" << false << false;
    }
    void mutatedFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, everyType);
        QFETCH(bool, descriptors);
        QTemporaryDir dir;
        const QString p = dir.filePath(file);
        const bool paradox = file.endsWith(QLatin1String(".db"));
        QVERIFY(!paradox ? pythonCreate(p) : everyType ? pxTable(p, kindsFields, kindsRows) : pxCreate(p, false));
        const QByteArray good = readAll(p);
        const int fields = paradox ? quint8(good[0x21]) : 0;
        QRandomGenerator random(4711);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        const QStringList values{"1", "-1.5", "70000", "x", "", "2021-03-28 02:30:00", "12345678901234567890.123", "true"};
        const auto allowed = [&](const QString &error) {
            return error.isEmpty() || error.contains(QLatin1String("Cannot read ") + p) ||
                   error.contains(QLatin1String("Cannot write ")) || error.contains(QLatin1String("out of range")) ||
                   error.contains(QLatin1String("read-only")) || error.contains(QLatin1String("is not a valid")) ||
                   error.contains(QLatin1String("is a keyed Paradox table")) ||
                   error.contains(QLatin1String("production index"));
        };
        int opened = 0;
        for (int round = 0; round < 1000; ++round) {
            QByteArray bytes = good;
            if (descriptors && round < fields * 5) {
                // Each field at the sizes of the other fixed-size types,
                // the alpha field n taking up the difference so that the
                // sizes still add up to the record's.
                const int at = pxFieldInfo + 2 * (round / 5) + 1;
                const int alpha = pxFieldInfo + 2 * 7 + 1;
                const int size = std::array{1, 2, 4, 8, 17}[size_t(round % 5)];
                bytes[alpha] = char(quint8(bytes[alpha]) + quint8(bytes[at]) - size);
                bytes[at] = char(size);
            } else if (descriptors) {
                for (int k = 0, flips = 1 + int(random.bounded(3)); k < flips; ++k)
                    bytes[pxFieldInfo + int(random.bounded(2 * fields))] = char(random.bounded(256));
            } else {
                const int flips = 1 + int(random.bounded(6));
                // Mostly the header, where the layout is told.
                const int span = round % 4 == 0 ? int(bytes.size()) : std::min<int>(int(bytes.size()), 0x200);
                for (int k = 0; k < flips; ++k) bytes[int(random.bounded(span))] = char(random.bounded(256));
                if (round % 10 == 9) bytes.truncate(int(random.bounded(int(bytes.size()))));
            }
            writeText(p, bytes);
            std::unique_ptr<TDataSet> t;
            QString error = errorOf([&] {
                t.reset(c.OpenTable(nullptr, QStringLiteral("t")));
                t->Open();
                rowsOf(t.get());
                ++opened;
            });
            QVERIFY2(allowed(error), qPrintable(error));
            if (!error.isEmpty() || !t->CanModify()) continue;
            // Each change on its own: one refused leaves the next to try.
            const auto step = [&](const std::function<void()> &change) {
                const QString failed = errorOf(change);
                if (t->State() != dsBrowse) t->Cancel();
                QVERIFY2(allowed(failed), qPrintable(failed));
            };
            const auto field = [&] { return t->Fields()[int(random.bounded(t->FieldCount()))]; };
            const auto value = [&] { return values[int(random.bounded(values.size()))]; };
            // An edit of the first row leaves the others as they were. A
            // seed's field takes every value in turn.
            const bool seed = descriptors && round < fields * 5;
            for (int k = 0; k < (seed ? int(values.size()) : 1); ++k) {
                const QStringList before = rowsOf(t.get());
                step([&] {
                    if (t->IsEmpty()) return;
                    t->First();
                    t->Edit();
                    (seed ? t->Fields()[round / 5] : field())->SetAsString(seed ? values[k] : value());
                    t->Post();
                    std::unique_ptr<TDataSet> again(c.OpenTable(nullptr, QStringLiteral("t")));
                    again->Open();
                    QCOMPARE(rowsOf(again.get()).mid(1), before.mid(1));
                });
            }
            step([&] {
                t->Append();
                field()->SetAsString(value());
                t->Post();
            });
            step([&] {
                if (t->IsEmpty()) return;
                t->Last();
                t->Delete();
            });
            // What was written is a table again.
            error = errorOf([&] {
                std::unique_ptr<TDataSet> again(c.OpenTable(nullptr, QStringLiteral("t")));
                again->Open();
                rowsOf(again.get());
            });
            QVERIFY2(allowed(error), qPrintable(error));
        }
        QVERIFY(opened > 0);
    }

    // Files the kind cannot read beside real tables: every statement that
    // does not name them works; naming or opening one fails with a message
    // naming the file.
    void strangeFilesInFolder()
    {
        writeText(path(QStringLiteral("readme.txt")), "");
        writeText(path(QStringLiteral("junk.dbf")), QByteArray(3000, '\x9c'));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(path(QStringLiteral("other.db")));
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE cust (id INTEGER)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY(QFile::link(path(QStringLiteral("loop.db")), path(QStringLiteral("loop.db"))));
        // A hostile file that hangs other readers of Paradox tables.
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("bde/paradox-open-hang.db")), path(QStringLiteral("crafted.db"))));
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        QStringList tables;
        c.GetTables(tables);
        QCOMPARE(tables, (QStringList{"crafted", "items", "junk", "notes", "other", "people", "readme"}));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(queryRows(c, QStringLiteral("SELECT p.name, i.code FROM people p, items i WHERE p.id = 1 AND i.qty > 4")),
                     QStringList{"Ann|B2"});
        QCOMPARE(c.ExecuteQuery(QStringLiteral("UPDATE items SET qty = 6 WHERE code = 'B2'"), nullptr), 1);
        QStringList fields;
        c.GetFields(QStringLiteral("people"), fields);
        QCOMPARE(fields, (QStringList{"id", "name", "born", "amount"}));
        for (const QString &name : {"readme", "junk", "other", "crafted"}) {
            const QString file = QDir(m_dir->path()).entryList({name + QStringLiteral(".*")}).value(0);
            const QString expected = QStringLiteral("Cannot read ") + path(file) + QStringLiteral(": ");
            QString error = errorOf([&] { queryRows(c, QStringLiteral("SELECT * FROM ") + name); });
            QVERIFY2(error.startsWith(expected), qPrintable(error));
            error = errorOf([&] {
                std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, name));
                t->Open();
            });
            QVERIFY2(error.startsWith(expected), qPrintable(error));
            fields.clear();
            c.GetFields(name, fields);
            QVERIFY(fields.isEmpty());
        }
        // Mended, the file is a table at the next statement.
        writeText(path(QStringLiteral("readme.txt")), "title\nhello\n");
        QCOMPARE(queryRows(c, QStringLiteral("SELECT title FROM readme")), QStringList{"hello"});
    }

    // A one-table query edits as the table does, and writes the file; a
    // join stays read-only.
    void liveQueryResults()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("people.db"));
        QVERIFY(pxCreate(file, true));
        const QByteArray before = readAll(file);
        TConnectionBDE c;
        c.SetDatabaseName(dir.path());
        std::unique_ptr<TDataSet> q(c.OpenQuery(nullptr, QStringLiteral("SELECT name, qty FROM people WHERE id > 1"), nullptr, false));
        q->Open();
        QVERIFY(q->CanModify());
        QCOMPARE(q->FieldCount(), 2);
        q->Edit();
        q->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Zo\u00eb"));
        q->Post();
        QCOMPARE(rowsOf(q.get()), (QStringList{"Zo\u00eb|-5", "Cy|-"}));
        const qint64 field = pxRecords + pxRecordSize + pxName;
        QVERIFY(onlyChanged(before, readAll(file), field, field + 20));
        QCOMPARE(pxDump(file).value(2), QByteArray("2|Zo\xeb|-5|-2.5|-"));
        // Refusals reach the grid as they do from a table.
        q->Edit();
        q->FieldByName(QStringLiteral("qty"))->SetValue(-32768);
        QVERIFY(errorOf([&] { q->Post(); }).contains(QLatin1String("does not fit")));
        q->Cancel();
        std::unique_ptr<TDataSet> join(c.OpenQuery(nullptr, QStringLiteral("SELECT a.name FROM people a, people b WHERE a.id = b.id"),
                                                   nullptr, false));
        join->Open();
        QVERIFY(!join->CanModify());
    }

    // The table dataset's filter, in the filter language of text tables.
    void tableFilter()
    {
        TConnectionBDE c;
        c.SetDatabaseName(m_dir->path());
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("people")));
        t->SetFilter(QStringLiteral("id > 1"));
        t->SetFiltered(true);
        t->Open();
        QCOMPARE(rowsOf(t.get()), QStringList{"2|Bob|-|-"});
        std::unique_ptr<TDataSet> bad(c.OpenTable(nullptr, QStringLiteral("items")));
        bad->SetFilter(QStringLiteral("nosuch = 1"));
        bad->SetFiltered(true);
        QVERIFY(!errorOf([&] { bad->Open(); }).isEmpty());
    }

    // Table names reach no file outside the connection's folder.
    void namesStayInFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../outside";
        QTest::newRow("parent with extension") << "../outside.dbf";
        QTest::newRow("absolute") << "/tmp/outside.dbf";
    }
    void namesStayInFolder()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(writeDbf(root.filePath(QStringLiteral("outside.dbf"))));
        TConnectionBDE c;
        c.SetDatabaseName(root.filePath(QStringLiteral("folder")));
        const QString error = errorOf([&] {
            std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, name));
            t->Open();
        });
        QVERIFY2(error.contains(QLatin1String("does not exist")), qPrintable(error));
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
