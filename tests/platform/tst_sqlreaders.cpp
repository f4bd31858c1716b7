// The readers of each engine, for real: every kind of value arriving exactly
// (through query datasets, as the program reads them), results larger than
// a chunk, an error after the first rows, other statements on the
// connection between chunks, the user's own uncommitted rows, one statement
// per call, and cancelling a statement that runs. Reads in steps and reads
// of every row at once take different paths on PostgreSQL: both are run.
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>
#include <limits>
#include <thread>

#include "WallClock.h"
#include "SqlTestDatabase.h"
#include "TestSupport.h"
#include "dataset/SqlDataSet.h"
#include "dataset/SqlReader.h"
#include "dataset/SqlSupport.h"

using namespace testsupport;

namespace {

// A table n(x) holding 0..999, for results of any size built by joins.
void createNumbers(const Db &d)
{
    d.exec("CREATE TABLE n (x INTEGER NOT NULL)");
    d.db().transaction();
    QSqlQuery q(d.db());
    q.prepare("INSERT INTO n (x) VALUES (?)");
    for (int i = 0; i < 1000; ++i) {
        q.addBindValue(i);
        if (!q.exec()) QFAIL(qPrintable(q.lastError().text()));
    }
    d.db().commit();
}

QString concat(Kind kind, const QString &a, const QString &b)
{
    return kind == MariaDB ? QString("CONCAT(%1, %2)").arg(a, b) : QString("%1 || %2").arg(a, b);
}

// A query dataset over the connection, opened; with all, reading every row
// at once (as a query tab does).
std::unique_ptr<TSqlQuery> openQuery(const Db &d, const QString &sql, bool all = false)
{
    auto q = std::make_unique<TSqlQuery>();
    q->SetConnectionName(d.name);
    q->SetSQL(sql);
    if (all) q->OpenAll();
    else q->Open();
    return q;
}

// Every engine, read in steps and read whole at once (PostgreSQL then runs
// the statement itself instead of a cursor).
void addKindsAndReads()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("all");
    for (const auto &[name, kind] : {std::pair{"SQLite", SQLite}, {"PostgreSQL", PostgreSQL}, {"MariaDB", MariaDB},
                                     {"Firebird", Firebird}}) {
        QTest::newRow(name) << int(kind) << false;
        QTest::newRow(qPrintable(QString("%1, every row at once").arg(name))) << int(kind) << true;
    }
}

} // namespace

class TestSqlReaders : public QObject {
    Q_OBJECT
private slots:
    // Integers past what a double holds, exact decimals of both kinds,
    // floating point, text beyond ASCII, bytes with zeros, dates and times
    // with fractions, and NULL in every column.
    void valuesArriveExactly_data() { addKindsAndReads(); }
    void valuesArriveExactly()
    {
        QFETCH(int, kind);
        QFETCH(bool, all);
        OPEN_DB(d, kind);
        const QString blob = kind == PostgreSQL ? "BYTEA" : kind == MariaDB ? "LONGBLOB" : "BLOB";
        const QString stamp = kind == PostgreSQL ? "TIMESTAMP(3)" : kind == MariaDB ? "DATETIME(3)" : "TIMESTAMP";
        const QString time = kind == PostgreSQL ? "TIME(3)" : kind == MariaDB ? "TIME(3)" : "TIME";
        const QString text = kind == Firebird ? "VARCHAR(40) CHARACTER SET UTF8" : "VARCHAR(40)";
        const QString real = kind == SQLite ? "REAL" : "DOUBLE PRECISION";
        d->exec(QString("CREATE TABLE v (id INTEGER NOT NULL, i INTEGER, big BIGINT, money NUMERIC(12,2), "
                        "fine NUMERIC(18,6), r %1, s %2, dy DATE, tm %3, ts %4, b %5)")
                    .arg(real, text, time, stamp, blob));
        const QString bytes = kind == PostgreSQL ? "'\\x00ff41'::bytea" : kind == Firebird ? "x'00FF41'" : "x'00ff41'";
        d->exec(QString("INSERT INTO v VALUES (1, -2147483647, 9007199254740993, -1234567890.05, "
                        "123456789012.123456, 1.5e-7, '%1', '2024-02-29', '13:45:10.250', "
                        "'1999-12-31 23:59:58.125', %2)")
                    .arg(QString::fromUtf8("Zoë ✓ 日本"), bytes));
        d->exec("INSERT INTO v (id) VALUES (2)");

        // Without the blob (on Firebird, blobs send the result through Qt Sql).
        auto q = openQuery(*d, "SELECT id, i, big, money, fine, r, s, dy, tm, ts FROM v ORDER BY id", all);
        QCOMPARE(q->RecordCount(), 2);
        QCOMPARE(q->FieldByName("i")->AsInteger(), -2147483647);
        QCOMPARE(q->FieldByName("big")->DataType(), ftLargeint);
        QCOMPARE(q->FieldByName("big")->AsLargeInt(), Q_INT64_C(9007199254740993));
        QCOMPARE(q->FieldByName("r")->AsFloat(), 1.5e-7);
        QCOMPARE(q->FieldByName("s")->AsString(), QString::fromUtf8("Zoë ✓ 日本"));
        QCOMPARE(q->FieldByName("dy")->Value(), QVariant(QDate(2024, 2, 29)));
        QCOMPARE(q->FieldByName("tm")->AsDateTime().time(), QTime(13, 45, 10, kind == Firebird ? 250 : 250));
        QCOMPARE(q->FieldByName("ts")->AsDateTime(), WallClock(QDate(1999, 12, 31), QTime(23, 59, 58, 125)));
        if (kind != SQLite) {
            // SQLite keeps NUMERIC as a double; the others keep every digit.
            QCOMPARE(q->FieldByName("money")->DataType(), ftBCD);
            QCOMPARE(q->FieldByName("money")->AsCurrency().value, Q_INT64_C(-12345678900500));
            QCOMPARE(q->FieldByName("fine")->DataType(), ftFMTBcd);
            QCOMPARE(q->FieldByName("fine")->AsString(), QString("123456789012.123456"));
            QCOMPARE(q->FieldByName("tm")->DataType(), ftTime);
            QCOMPARE(q->FieldByName("ts")->DataType(), ftDateTime);
        }
        q->Next();
        QCOMPARE(q->FieldByName("id")->AsInteger(), 2);
        for (const char *name : {"i", "big", "money", "fine", "r", "s", "dy", "tm", "ts"})
            QVERIFY2(q->FieldByName(name)->IsNull(), name);

        auto b = openQuery(*d, "SELECT id, b FROM v ORDER BY id", all);
        QCOMPARE(b->FieldByName("b")->AsBytes(), QByteArray("\x00\xff\x41", 3));
        b->Next();
        QVERIFY(b->FieldByName("b")->IsNull());
    }

    // Parameters reach MariaDB as the values they are: a date, a time and a
    // date-time with fractions, an unsigned integer past the signed range,
    // bytes with zeros, and NULL. The server compares each with a stored
    // value of its column's type and gives back what it received as text.
    // The unsigned column itself reads back whole.
    void mariaDbParametersArriveExactly()
    {
        OPEN_DB(d, MariaDB);
        d->exec("CREATE TABLE p (d DATE, t TIME(3), ts DATETIME(3), u BIGINT UNSIGNED, b LONGBLOB, n INTEGER)");
        d->exec("INSERT INTO p VALUES ('2024-02-29', '13:45:10.250', '1999-12-31 23:59:58.125', "
                "9223372036854775813, x'00ff41', NULL)");
        d->exec("INSERT INTO p VALUES ('2024-02-28', '13:45:10', '1999-12-31 23:59:58', 9223372036854775812, x'00ff', 1)");
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL("SELECT COUNT(*) AS c, DATE_FORMAT(:d, '%Y-%m-%d') AS d, TIME_FORMAT(:t, '%H:%i:%s.%f') AS t, "
                 "DATE_FORMAT(:ts, '%Y-%m-%d %H:%i:%s.%f') AS ts, CAST(:u AS CHAR) AS u, HEX(:b) AS b, "
                 ":n IS NULL AS n FROM p WHERE d = :d AND t = :t AND ts = :ts AND u = :u AND b = :b AND n <=> :n");
        q.ParamByName("d")->SetValue(QDate(2024, 2, 29));
        q.ParamByName("t")->SetValue(QTime(13, 45, 10, 250));
        q.ParamByName("ts")->SetValue(WallClock(QDate(1999, 12, 31), QTime(23, 59, 58, 125)));
        q.ParamByName("u")->SetValue(QVariant::fromValue(quint64(9223372036854775813ull)));
        q.ParamByName("b")->SetValue(QByteArray("\x00\xff\x41", 3));
        q.ParamByName("n")->Clear();
        q.Open();
        QCOMPARE(q.FieldByName("c")->AsInteger(), 1);
        QCOMPARE(q.FieldByName("d")->AsString(), QString("2024-02-29"));
        QCOMPARE(q.FieldByName("t")->AsString(), QString("13:45:10.250000"));
        QCOMPARE(q.FieldByName("ts")->AsString(), QString("1999-12-31 23:59:58.125000"));
        QCOMPARE(q.FieldByName("u")->AsString(), QString("9223372036854775813"));
        QCOMPARE(q.FieldByName("b")->AsString(), QString("00FF41"));
        QCOMPARE(q.FieldByName("n")->AsInteger(), 1);

        // An unsigned value past the signed range reads back with every digit.
        auto u = openQuery(*d, "SELECT u FROM p ORDER BY u DESC");
        QCOMPARE(u->FieldByName("u")->AsString(), QString("9223372036854775813"));
        u->Next();
        QCOMPARE(u->FieldByName("u")->AsString(), QString("9223372036854775812"));
    }

    // Each Firebird type on its own, at the edges of its range: integers of
    // every width, single and double floats, dates and timestamps before the
    // engine's day zero (negative day numbers), a time with a fraction finer
    // than milliseconds, fixed-width text (padded by the engine), empty text,
    // booleans and bytes; then NULL in the same column. Each is read alone,
    // beside a blob column (whose values are read through a transaction of
    // the reader's), and beside it inside the user's transaction.
    void firebirdTypesArriveExactly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("smallint") << "SMALLINT" << "-32768" << QVariant(-32768);
        QTest::newRow("integer") << "INTEGER" << "2147483647" << QVariant(2147483647);
        QTest::newRow("bigint") << "BIGINT" << "-9223372036854775808"
                                << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("float") << "FLOAT" << "0.5" << QVariant(0.5);
        QTest::newRow("double") << "DOUBLE PRECISION" << "-1e300" << QVariant(-1e300);
        QTest::newRow("date before day zero") << "DATE" << "'0001-01-01'" << QVariant(QDate(1, 1, 1));
        QTest::newRow("time") << "TIME" << "'23:59:59.9999'" << QVariant(QTime(23, 59, 59, 999));
        QTest::newRow("timestamp before day zero")
            << "TIMESTAMP" << "'1700-03-01 12:00:00.5'" << QVariant(WallClock(QDate(1700, 3, 1), QTime(12, 0, 0, 500)));
        QTest::newRow("char padded") << "CHAR(3) CHARACTER SET UTF8" << QString::fromUtf8("'é'")
                                     << QVariant(QString::fromUtf8("é  "));
        QTest::newRow("char full, wide characters")
            << "CHAR(2) CHARACTER SET UTF8" << QString::fromUtf8("'😀✓'") << QVariant(QString::fromUtf8("😀✓"));
        QTest::newRow("char, one byte a character") << "CHAR(3) CHARACTER SET ISO8859_1" << QString::fromUtf8("'ß'")
                                                    << QVariant(QString::fromUtf8("ß  "));
        QTest::newRow("empty varchar") << "VARCHAR(5) CHARACTER SET UTF8" << "''" << QVariant(QString(""));
        QTest::newRow("boolean") << "BOOLEAN" << "TRUE" << QVariant(true);
        QTest::newRow("octets") << "VARCHAR(4) CHARACTER SET OCTETS" << "x'00FF'"
                                << QVariant(QByteArray("\x00\xff", 2));
    }
    void firebirdTypesArriveExactly()
    {
        QFETCH(QString, type);
        QFETCH(QString, literal);
        QFETCH(QVariant, expected);
        OPEN_DB(d, Firebird);
        d->exec(QString("CREATE TABLE v (id INTEGER NOT NULL, c %1, b BLOB SUB_TYPE TEXT)").arg(type));
        d->exec(QString("INSERT INTO v VALUES (1, %1, 'blob \u00e9')").arg(literal));
        d->exec("INSERT INTO v VALUES (2, NULL, NULL)");
        enum Read { Alone, BesideABlob, BesideABlobInATransaction };
        for (Read read : {Alone, BesideABlob, BesideABlobInATransaction}) {
            const QByteArray where = QByteArray("read ") + QByteArray::number(int(read));
            QSqlDatabase db = d->db();
            if (read == BesideABlobInATransaction) QVERIFY(beginSqlTransaction(db));
            auto q = openQuery(*d, read == Alone ? "SELECT c FROM v ORDER BY id" : "SELECT c, b FROM v ORDER BY id");
            const QVariant value = q->FieldByName("c")->Value();
            QVERIFY2(value.metaType() == expected.metaType(), where);
            QVERIFY2(value == expected, where + ": " + value.toString().toUtf8());
            if (read != Alone) QCOMPARE(q->FieldByName("b")->AsString(), QString::fromUtf8("blob é"));
            q->Next();
            QVERIFY2(q->FieldByName("c")->IsNull(), where);
            q->Close();
            if (read == BesideABlobInATransaction) QVERIFY(endSqlTransaction(db, false));
        }
    }

    // Stored blobs (text beyond ASCII over several segments, bytes of every
    // value, NULL) and blobs the statement computes, outside a transaction
    // and inside one, where a row the transaction added must show too. After
    // the read nothing of the reader's holds the table.
    void firebirdBlobsArriveExactly_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("outside a transaction") << false;
        QTest::newRow("inside a transaction") << true;
    }
    void firebirdBlobsArriveExactly()
    {
        QFETCH(bool, inTransaction);
        OPEN_DB(d, Firebird);
        d->exec("CREATE TABLE lob (id INTEGER NOT NULL, t BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
                "b BLOB SUB_TYPE BINARY, c CHAR(2) CHARACTER SET UTF8, o VARCHAR(2) CHARACTER SET OCTETS)");
        QString text;
        for (int i = 0; i < 12000; ++i) text += QString::fromUtf8("é✓😀 ");
        QByteArray bytes;
        for (int i = 0; i < 256 * 300; ++i) bytes += char(i);
        const QByteArray octets("\x00\xff", 2);
        QSqlDatabase db = d->db();
        const auto insert = [&](int id, const QString &t, const QByteArray &b) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO lob VALUES (?, ?, ?, ?, x'00FF')");
            for (const QVariant &v : {QVariant(id), QVariant(t), QVariant(b), QVariant(QString::fromUtf8("é"))})
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        };
        insert(1, text, bytes);
        d->exec("INSERT INTO lob (id) VALUES (2)");
        if (inTransaction) {
            QVERIFY(beginSqlTransaction(db));
            insert(3, "added", QByteArray(1, '\x01'));
        }
        const QString select = inTransaction ? "SELECT id, t, b, c, o FROM lob ORDER BY id"
                                             : "SELECT id, t, b, c, o, t || '!' AS x FROM lob ORDER BY id";
        auto q = openQuery(*d, select);
        QCOMPARE(q->RecordCount(), inTransaction ? 3 : 2);
        QCOMPARE(q->FieldByName("t")->DataType(), ftWideMemo);
        QCOMPARE(q->FieldByName("b")->DataType(), ftBlob);
        QCOMPARE(q->FieldByName("t")->AsString(), text);
        QCOMPARE(q->FieldByName("b")->AsBytes(), bytes);
        QCOMPARE(q->FieldByName("c")->AsString(), QString::fromUtf8("é "));
        QCOMPARE(q->FieldByName("o")->AsBytes(), octets);
        if (!inTransaction) QCOMPARE(q->FieldByName("x")->AsString(), text + "!");
        q->Next();
        for (const char *name : {"t", "b", "c", "o"}) QVERIFY2(q->FieldByName(name)->IsNull(), name);
        if (inTransaction) {
            q->Next();
            QCOMPARE(q->FieldByName("t")->AsString(), QString("added"));
            QCOMPARE(q->FieldByName("b")->AsBytes(), QByteArray(1, '\x01'));
        }
        q->Close();
        if (inTransaction) {
            // Blobs the statement computes come through Qt Sql, fixed-width
            // text cut to its size; beside bytes, which Qt Sql would
            // garble, they are an error, never a wrong value.
            auto computed = openQuery(*d, "SELECT c, t || '!' AS x FROM lob WHERE id = 1");
            QCOMPARE(computed->FieldByName("c")->AsString(), QString::fromUtf8("é "));
            QCOMPARE(computed->FieldByName("x")->AsString(), text + "!");
            computed->Close();
            try {
                openQuery(*d, "SELECT o, t || '!' AS x FROM lob WHERE id = 3");
                QFAIL("no error");
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.message().contains("outside a transaction"), qPrintable(e.message()));
            }
            QVERIFY(endSqlTransaction(db, false));
        }
        d->exec("DROP TABLE lob");
    }

    // Parameters of a statement the Firebird reader runs itself (one with a
    // blob column, outside a transaction), each read back as sent.
    void firebirdParametersBesideABlob_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        QString longText;
        for (int i = 0; i < 20000; ++i) longText += QString::fromUtf8("é✓");
        QByteArray everyByte;
        for (int i = 0; i < 256 * 200; ++i) everyByte += char(i);
        QTest::newRow("integer") << "INTEGER" << QVariant(-2147483647);
        QTest::newRow("bigint") << "BIGINT" << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("double") << "DOUBLE PRECISION" << QVariant(-1.2345678901234567e300);
        QTest::newRow("boolean") << "BOOLEAN" << QVariant(true);
        QTest::newRow("date") << "DATE" << QVariant(QDate(2024, 2, 29));
        QTest::newRow("time") << "TIME" << QVariant(QTime(13, 45, 10, 250));
        QTest::newRow("timestamp") << "TIMESTAMP" << QVariant(WallClock(QDate(1999, 12, 31), QTime(23, 59, 58, 125)));
        QTest::newRow("text") << "VARCHAR(8) CHARACTER SET UTF8" << QVariant(QString::fromUtf8("é😀✓"));
        QTest::newRow("octets") << "VARCHAR(4) CHARACTER SET OCTETS" << QVariant(QByteArray("\x00\xff", 2));
        QTest::newRow("text blob") << "BLOB SUB_TYPE TEXT" << QVariant(longText);
        QTest::newRow("binary blob") << "BLOB SUB_TYPE BINARY" << QVariant(everyByte);
    }
    void firebirdParametersBesideABlob()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        OPEN_DB(d, Firebird);
        auto reader = createSqlReader(d->db());
        reader->open(QString("SELECT CAST(? AS %1) AS p, CAST(NULL AS BLOB) AS b FROM RDB$DATABASE").arg(type), {value});
        const TFieldType t = reader->columns().at(0).DataType;
        reader->setTargets({0}, {t});
        TRecordStore store({t});
        reader->fetch(store, 10);
        QCOMPARE(store.recordCount(), 1);
        QCOMPARE(store.value(0, 0), value);
    }

    // 100,000 rows come whole and in order, in reads of 7000 rows (several
    // chunks each) or in one read of every row. After every read the
    // connection is free: another statement runs at once.
    void largeResultsArriveWhole_data() { addKindsAndReads(); }
    void largeResultsArriveWhole()
    {
        QFETCH(int, kind);
        QFETCH(bool, all);
        OPEN_DB(d, kind);
        createNumbers(*d);
        const QString select = QString("SELECT a.x * 1000 + b.x AS v, %1 AS s FROM n a, n b WHERE a.x < 100 "
                                       "ORDER BY 1")
                                   .arg(concat(Kind(kind), "'row '", kind == Firebird ? "CAST(a.x * 1000 + b.x AS VARCHAR(10))"
                                                                                       : "CAST(a.x * 1000 + b.x AS CHAR(10))"));
        const QString one = kind == Firebird ? "SELECT 1 FROM RDB$DATABASE" : "SELECT 1";
        auto reader = createSqlReader(d->db());
        reader->open(select, {});
        reader->setTargets({0, 1}, {reader->columns().at(0).DataType, ftWideMemo});
        TRecordStore store({reader->columns().at(0).DataType, ftWideMemo});
        int calls = 0;
        while (reader->fetch(store, all ? TDataSet::kFetchAll : 7000)) {
            ++calls;
            QCOMPARE(d->scalar(one).toInt(), 1);
        }
        QVERIFY(all ? calls <= 1 : calls >= 14);
        QCOMPARE(store.recordCount(), 100000);
        for (int r : {0, 1, 1023, 1024, 4095, 4096, 9216, 65535, 99999}) {
            QCOMPARE(store.value(r, 0).toLongLong(), qint64(r));
            QCOMPARE(store.value(r, 1).toString().trimmed(), QString("row %1").arg(r));
        }
        QVERIFY(!reader->fetch(store, 10));
        QCOMPARE(d->scalar(one).toInt(), 1);
    }

    // A statement that fails after its first rows: the error is the
    // database's, raised once, and the rows read before it stay.
    void errorAfterFirstRowsKeepsThem_data() { addKindsAndReads(); }
    void errorAfterFirstRowsKeepsThem()
    {
        QFETCH(int, kind);
        QFETCH(bool, all);
        OPEN_DB(d, kind);
        createNumbers(*d);
        QString select = "SELECT a.x * 1000 + b.x AS v, %1 AS f FROM n a, n b WHERE a.x < 10 ORDER BY 1";
        QString failing, message;
        // SQLite and MariaDB sort the whole result before the first row.
        const bool keeps = kind == PostgreSQL || kind == Firebird;
        switch (kind) {
        case SQLite:
            failing = "CASE WHEN a.x * 1000 + b.x = 3000 THEN json('{') ELSE 1 END";
            message = "malformed JSON";
            break;
        case PostgreSQL:
            // Rows in order without a sort.
            select = "SELECT x AS v, %1 AS f FROM generate_series(0, 9999) AS x";
            failing = "1 / (3000 - x)";
            message = "division by zero";
            // Outside a transaction a cursor's whole result is computed
            // before its first row; inside one, chunk by chunk. A read of
            // every row runs the statement itself: its rows come as they
            // are computed, in or out of a transaction.
            if (!all) d->db().transaction();
            break;
        case MariaDB:
            failing = "(SELECT x FROM n c WHERE c.x < CASE WHEN a.x * 1000 + b.x = 3000 THEN 2 ELSE 1 END)";
            message = "more than 1 row";
            break;
        case Firebird:
            failing = "1 / (3000 - (a.x * 1000 + b.x))";
            message = "divide by zero";
            break;
        }
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL(select.arg(failing));
        try {
            if (all) q.OpenAll();
            else q.Open();
            q.Last();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(message, Qt::CaseInsensitive), qPrintable(e.message()));
        }
        QCOMPARE(q.Active(), keeps);
        if (q.Active()) {
            const int kept = q.FetchedRecordCount();
            QVERIFY(kept <= 3000); // the rows before the value 3000
            QVERIFY(kept > 0);
            if (kind == PostgreSQL && all) QCOMPARE(kept, 3000);
            for (int r = 0; r < kept; r += 499) QCOMPARE(q.ValueAt(r, 0).toLongLong(), qint64(r));
            q.Last(); // raised once
            QCOMPARE(q.FetchedRecordCount(), kept);
        }
        if (kind == PostgreSQL && !all) d->db().rollback();
        QCOMPARE(d->scalar(kind == Firebird ? "SELECT 1 FROM RDB$DATABASE" : "SELECT 1").toInt(), 1);
    }

    // Between chunks the connection runs other statements (a row edited, an
    // import writing back), and the rest of the rows still come.
    void otherStatementsRunBetweenChunks_data() { addKinds(); }
    void otherStatementsRunBetweenChunks()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        createNumbers(*d);
        auto q = openQuery(*d, "SELECT a.x * 1000 + b.x AS v FROM n a, n b WHERE a.x < 20 ORDER BY 1");
        QVERIFY(q->CanFetchMore());
        d->exec("UPDATE n SET x = x + 1000 WHERE x = 999");
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM n WHERE x >= 1000").toInt(), 1);
        auto other = openQuery(*d, "SELECT x FROM n WHERE x < 10");
        QCOMPARE(other->RecordCount(), 10);
        QCOMPARE(q->RecordCount(), 20000);
        q->Last();
        QCOMPARE(q->FieldByName("v")->AsInteger(), 19999);
    }

    // Inside the user's transaction a query sees the rows it has not
    // committed yet, and the transaction goes on after the query.
    void queriesSeeTheirTransaction_data() { addKinds(); }
    void queriesSeeTheirTransaction()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        d->exec("CREATE TABLE t (id INTEGER NOT NULL)");
        QVERIFY(d->db().transaction());
        d->exec("INSERT INTO t (id) VALUES (41)");
        {
            auto q = openQuery(*d, "SELECT id FROM t");
            QCOMPARE(q->RecordCount(), 1);
            QCOMPARE(q->FieldByName("id")->AsInteger(), 41);
        }
        d->exec("INSERT INTO t (id) VALUES (42)");
        QVERIFY(d->db().rollback());
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM t").toInt(), 0);
    }

    // One call sends one statement: a second one after a semicolon is
    // refused, never run.
    void oneStatementPerCall_data() { addKinds(); }
    void oneStatementPerCall()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        d->exec("CREATE TABLE t (id INTEGER)");
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL("SELECT 1 AS a FROM t; DROP TABLE t");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM t").toInt(), 0);
    }

    // Statements that return rows without being queries are read whole.
    void rowsOfOtherStatements_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("first");
        QTest::newRow("PostgreSQL INSERT RETURNING") << int(PostgreSQL)
                                                     << "INSERT INTO t (id) VALUES (7), (8) RETURNING id" << "7";
        QTest::newRow("PostgreSQL WITH DELETE") << int(PostgreSQL)
                                                << "WITH gone AS (DELETE FROM t RETURNING id) SELECT id FROM gone" << "";
        QTest::newRow("PostgreSQL SHOW") << int(PostgreSQL) << "SHOW standard_conforming_strings" << "on";
        QTest::newRow("MariaDB SHOW") << int(MariaDB) << "SHOW VARIABLES LIKE 'character_set_client'"
                                      << "character_set_client";
    }
    void rowsOfOtherStatements()
    {
        QFETCH(int, kind);
        QFETCH(QString, sql);
        QFETCH(QString, first);
        OPEN_DB(d, kind);
        d->exec("CREATE TABLE t (id INTEGER)");
        auto q = openQuery(*d, sql);
        if (first.isEmpty()) {
            QVERIFY(q->IsEmpty());
        } else {
            QCOMPARE(q->Fields()[0]->AsString(), first);
        }
    }

    // Cancelling from another thread stops a statement that would run for a
    // long time; the reader reads nothing after that.
    void cancelStopsTheStatement_data() { addKindsAndReads(); }
    void cancelStopsTheStatement()
    {
        QFETCH(int, kind);
        QFETCH(bool, all);
        OPEN_DB(d, kind);
        if (kind == Firebird) createNumbers(*d);
        const QString sql = kind == SQLite ? "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                             "SELECT COUNT(*) FROM c"
                          : kind == PostgreSQL ? "SELECT pg_sleep(60)"
                          : kind == MariaDB    ? "SELECT SLEEP(60)"
                                               : "SELECT COUNT(*) FROM n a, n b, n c";
        auto reader = createSqlReader(d->db());
        QElapsedTimer timer;
        timer.start();
        std::thread canceller([&reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            reader->cancel();
        });
        bool raised = false;
        try {
            reader->open(sql, {});
            reader->setTargets({0}, {reader->columns().at(0).DataType});
            TRecordStore store({reader->columns().at(0).DataType});
            while (reader->fetch(store, all ? TDataSet::kFetchAll : 100)) {
            }
        } catch (const EDatabaseError &) {
            raised = true;
        }
        canceller.join();
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(raised || reader->cancelled());
        QVERIFY(reader->atEnd());
        // The connection goes on.
        QCOMPARE(d->scalar("SELECT 1" + QString(kind == Firebird ? " FROM RDB$DATABASE" : "")).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSqlReaders)
#include "tst_sqlreaders.moc"
