// The import loop against real databases: SQLite and Firebird files and the
// PostgreSQL and MariaDB test servers. Sources are SQLite queries through the
// dataset layer.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <sqlite3.h>

#include "WallClock.h"
#include "SqlTestConnection.h"
#include "Rounding.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {
// Small batches, so that a handful of rows crosses batch boundaries.
class TSmallBatchDestination : public TSqlImportDestination {
public:
    TSmallBatchDestination(const QSqlDatabase &db, const QString &table, int size)
        : TSqlImportDestination(db, table), m_size(size)
    {
    }
    int BatchSize() const override { return m_size; }

private:
    int m_size;
};

class TSmallBatchConnection : public TSqlTestConnection {
    Q_OBJECT
    Q_CLASSINFO("ConnectionName", "Small batches")
public:
    using TSqlTestConnection::TSqlTestConnection;
    int batchSize = 3;
    int Import(TDataSet *SourceDataset, const QString &TableName, const QString &Fields, const QString &KeyFields,
               const QString &Mode) override
    {
        TSmallBatchDestination dest(db(), TableName, batchSize);
        return ImportDataset(SourceDataset, dest, Fields, KeyFields, Mode);
    }
};

void exec(TSqlTestConnection &c, const QString &sql)
{
    QSqlQuery q(c.db());
    if (!q.exec(sql)) QFAIL(qPrintable(sql + ": " + q.lastError().text()));
}
} // namespace

class TestImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    std::map<int, ServerSettings> m_scratch; // one scratch database per server for the whole run
    std::unique_ptr<TSqlTestConnection> m_source;
    std::unique_ptr<TSmallBatchConnection> m_dest;
    QStringList m_errors;
    QList<int> m_progress;

    QString newFile(const QString &ext) { return m_dir.filePath(QStringLiteral("f%1.%2").arg(++m_files).arg(ext)); }

    // Opens m_dest on a fresh destination of the backend named in the data
    // row's "backend" column; false when the test was skipped.
    bool openDestination()
    {
        QFETCH(QString, backend);
        m_dest = std::make_unique<TSmallBatchConnection>();
        if (backend == "SQLite") {
            m_dest->SetDatabase(newFile("sqlite"));
        } else if (backend == "ODBC") {
            // An ODBC data source, here an SQLite file through the SQLite3 ODBC driver.
            m_dest->SetDriver("QODBC");
            m_dest->SetDatabase("DRIVER={SQLite3};Database=" + newFile("sqlite"));
        } else if (backend == "Firebird") {
            const QString path = newFile("fdb");
            createFirebirdDatabase(path);
            m_dest->SetDriver("QIBASE");
            m_dest->SetDatabase(path);
            m_dest->user = "SYSDBA";
        } else {
            const Server server = backend == "PostgreSQL" ? Server::PostgreSQL : Server::MariaDB;
            if (!serverSettings(server)) {
                if (serversRequired()) qFatal("the test servers should be running but their settings are missing");
                return false;
            }
            if (!m_scratch.count(int(server))) m_scratch[int(server)] = createScratchDatabase(server, "import");
            const ServerSettings &s = m_scratch[int(server)];
            m_dest->SetDriver(driverName(server));
            m_dest->SetDatabase(s.database);
            m_dest->host = s.host;
            m_dest->port = s.port;
            m_dest->user = s.user;
            m_dest->password = s.password;
            m_dest->Open();
            QSqlQuery(m_dest->db()).exec("DROP TABLE IF EXISTS t");
        }
        m_dest->Open();
        m_dest->SetOnImportRecordError([this](const QString &e) { m_errors << e; });
        return true;
    }

    // A source query over a new SQLite table s(columns) holding rows.
    std::unique_ptr<TDataSet> source(const QString &columns, const QList<QVariantList> &rows,
                                     bool uniDirectional = false)
    {
        m_source = std::make_unique<TSqlTestConnection>();
        m_source->SetDatabase(newFile("sqlite"));
        m_source->Open();
        exec(*m_source, "CREATE TABLE s (" + columns + ")");
        QSqlDatabase db = m_source->db();
        db.transaction();
        for (const QVariantList &row : rows) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO s VALUES (" + QStringList(row.size(), "?").join(",") + ")");
            for (int i = 0; i < row.size(); ++i) q.bindValue(i, row.at(i));
            if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
        }
        db.commit();
        std::unique_ptr<TDataSet> ds(m_source->OpenQuery(nullptr, "SELECT * FROM s ORDER BY rowid", nullptr, uniDirectional));
        ds->Open();
        return ds;
    }

    // The destination's rows as "a:b" texts in the given order.
    QStringList content(const QString &columns, const QString &order, const QString &table = "t")
    {
        QStringList result;
        QSqlQuery q(m_dest->db());
        if (!q.exec("SELECT " + columns + " FROM " + table + " ORDER BY " + order))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString().trimmed());
            result << cells.join(":");
        }
        return result;
    }

    static void backends()
    {
        QTest::addColumn<QString>("backend");
        for (const char *b : {"SQLite", "Firebird", "PostgreSQL", "MariaDB"}) QTest::newRow(b) << QString(b);
    }

#define OPEN_DESTINATION()                                                                 \
    do {                                                                                   \
        if (!openDestination()) QSKIP("no test server; run scripts/test.sh");              \
    } while (0)

private slots:
    void init()
    {
        m_errors.clear();
        m_progress.clear();
        OnImportProgress = [this](int percent) { m_progress << percent; };
    }

    void cleanup()
    {
        OnImportProgress = nullptr;
        m_dest.reset();
        m_source.reset();
    }

    void cleanupTestCase()
    {
        for (auto &[server, settings] : m_scratch) dropScratchDatabase(Server(server), settings);
    }

    void appendCopiesByPosition_data() { backends(); }
    void appendCopiesByPosition()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (a INTEGER, b VARCHAR(20), c INTEGER DEFAULT 7)");
        auto src = source("x, y", {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, QVariant()},
                                   {6, "six"}, {7, "seven"}, {8, "eight"}});
        // A comma and a blank between the names; the mode's empty text appends.
        QCOMPARE(m_dest->Import(src.get(), "t", "A, B", "", ""), 8);
        QCOMPARE(content("a, b, c", "a"), (QStringList{"1:one:7", "2:two:7", "3:three:7", "4:four:7", "5:NULL:7",
                                                      "6:six:7", "7:seven:7", "8:eight:7"}));
        // Halves go to the even neighbour: 12.5 -> 12, 37.5 -> 38.
        QCOMPARE(m_progress, (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
        QVERIFY(m_errors.isEmpty());
        // Read to its end, unless SQLite copied the rows from SQLite itself.
        QFETCH(QString, backend);
        QCOMPARE(src->Eof(), backend != "SQLite");
    }

    void emptySourceCallsNoHook_data() { backends(); }
    void emptySourceCallsNoHook()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (a INTEGER)");
        auto src = source("x", {});
        QCOMPARE(m_dest->Import(src.get(), "t", "a", "a", "OVERWRITE"), 0);
        QVERIFY(m_progress.isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    void overwriteKeepsValuesOfNulls_data() { backends(); }
    void overwriteKeepsValuesOfNulls()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER)");
        exec(*m_dest, "INSERT INTO t VALUES (1, 'one', 10)");
        exec(*m_dest, "INSERT INTO t VALUES (2, 'two', 20)");
        auto src = source("i, n, q", {{1, QVariant(), 11}, {3, "three", 30}, {2, "TWO", QVariant()}});
        QCOMPARE(m_dest->Import(src.get(), "t", "ID,NAME,QTY", "ID", "OVERWRITE"), 3);
        QCOMPARE(content("id, name, qty", "id"), (QStringList{"1:one:11", "2:TWO:20", "3:three:30"}));
        QCOMPARE(m_progress, (QList<int>{33, 67, 100}));
    }

    void skipInsertsOnlyNewKeys_data() { backends(); }
    void skipInsertsOnlyNewKeys()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))");
        exec(*m_dest, "INSERT INTO t VALUES (2, 'old')");
        exec(*m_dest, "INSERT INTO t VALUES (4, 'old')");
        auto src = source("i, n", {{1, "new"}, {2, "new"}, {3, "new"}, {4, "new"}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name", "id", "SKIP"), 2);
        QCOMPARE(content("id, name", "id"), (QStringList{"1:new", "2:old", "3:new", "4:old"}));
        // Skipped rows are not counted and report no progress.
        QCOMPARE(m_progress, (QList<int>{25, 50}));
    }

    void keysIgnoreLetterCase_data() { backends(); }
    void keysIgnoreLetterCase()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, name VARCHAR(20), note VARCHAR(20))");
        exec(*m_dest, "INSERT INTO t VALUES (1, 'Alpha', 'old')");
        exec(*m_dest, "INSERT INTO t VALUES (2, 'Alpha', 'old')");
        // Two key fields given as "ID, NAME": located on both, the text
        // without regard to letter case.
        auto src = source("i, n, x", {{2, "ALPHA", "new"}, {1, "beta", "added"}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name, note", "ID, NAME", "OVERWRITE"), 2);
        QCOMPARE(content("id, name, note", "id, note"), (QStringList{"1:beta:added", "1:Alpha:old", "2:ALPHA:new"}));
    }

    // Keys found without regard to letter case, through rows the run itself
    // inserted and changed: a key whose case the run changed is found again,
    // in its old case and in its new.
    void keysIgnoreCaseThroughTheRun_data() { backends(); }
    void keysIgnoreCaseThroughTheRun()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (name VARCHAR(20), note VARCHAR(20))"); // no primary key
        exec(*m_dest, "CREATE INDEX t_name ON t (name)");
        exec(*m_dest, "INSERT INTO t VALUES ('Alpha', 'old')");
        exec(*m_dest, "INSERT INTO t VALUES ('Beta', 'old')");
        auto src = source("n, x", {{"ALPHA", "n1"}, {"gamma", "n2"}, {"GAMMA", "n3"}, {"alpha", "n4"},
                                   {"Delta", "n5"}, {"Beta", "n6"}, {"DELTA", "n7"}, {"Alpha", "n8"}});
        QCOMPARE(m_dest->Import(src.get(), "t", "name, note", "name", "OVERWRITE"), 8);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        QCOMPARE(content("name, note", "note"), (QStringList{"GAMMA:n3", "Beta:n6", "DELTA:n7", "Alpha:n8"}));
        m_errors.clear();
        auto again = source("n", {{"beta"}, {"gAmMa"}, {"nothing"}, {"delta"}});
        QCOMPARE(m_dest->Import(again.get(), "t", "name", "name", "DELETE"), 3);
        QCOMPARE(content("name, note", "note"), QStringList{"Alpha:n8"});
    }

    // A key that is not in the table as written is looked for without regard
    // to letter case among the table's keys, read once: a run of new text
    // keys does not read the table once per key. Counted in SQLite's
    // statement statistics: the steps of full scans and the statements run.
    void newTextKeysReadTheTableOnce_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("mode");
        for (const char *mode : {"SKIP", "OVERWRITE"}) QTest::addRow("%s", mode) << "SQLite" << QString(mode);
    }
    void newTextKeysReadTheTableOnce()
    {
        QFETCH(QString, mode);
        OPEN_DESTINATION();
        m_dest->batchSize = 50;
        exec(*m_dest, "CREATE TABLE t (name VARCHAR(20) NOT NULL PRIMARY KEY, note VARCHAR(20))");
        const int tableRows = 300;
        {
            QSqlQuery q(m_dest->db());
            m_dest->db().transaction();
            q.prepare("INSERT INTO t VALUES (?, 'old')");
            for (int i = 0; i < tableRows; ++i) {
                q.bindValue(0, QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')));
                QVERIFY(q.exec());
            }
            m_dest->db().commit();
        }
        // Half of the keys are there in another case, half are new.
        QList<QVariantList> rows;
        for (int i = 0; i < 100; ++i) {
            rows << QVariantList{QStringLiteral("NAME%1").arg(i * 3, 3, 10, QLatin1Char('0')), "new"};
            rows << QVariantList{QStringLiteral("New%1").arg(i, 3, 10, QLatin1Char('0')), "new"};
        }
        auto src = source("n, x", rows);

        struct Counts {
            int statements = 0;
            int scanSteps = 0;
        } counts;
        sqlite3 *handle = sqliteHandle(m_dest->db());
        QVERIFY(handle);
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_PROFILE,
            [](unsigned, void *context, void *statement, void *) {
                auto *c = static_cast<Counts *>(context);
                ++c->statements;
                c->scanSteps += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement),
                                                    SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
                return 0;
            },
            &counts);
        const int imported = m_dest->Import(src.get(), "t", "name, note", "name", mode);
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);

        QCOMPARE(imported, mode == "SKIP" ? 100 : 200);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(content("count(*)", "1"), QStringList{QString::number(tableRows + 100)});
        QCOMPARE(content("count(*)", "1", "t WHERE note = 'new'"), QStringList{mode == "SKIP" ? "100" : "200"});
        // One read of the table's keys; a scan per key would be thousands of steps.
        QVERIFY2(counts.scanSteps <= tableRows + rows.size(), qPrintable(QString::number(counts.scanSteps)));
        // Per row a lookup as written, one without regard to case where the
        // key is there in another case, and a change; and the batches.
        QVERIFY2(counts.statements <= 3 * rows.size() + 20, qPrintable(QString::number(counts.statements)));
    }

    // Tables without a primary key: one row per source row, on every kind,
    // an ODBC data source among them.
    static void keylessBackends()
    {
        backends();
        QTest::newRow("ODBC") << QString("ODBC");
    }

    void deleteRemovesOneRowPerSourceRow_data() { keylessBackends(); }
    void deleteRemovesOneRowPerSourceRow()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, name VARCHAR(20))"); // no primary key
        for (const char *row : {"(1, 'a')", "(1, 'b')", "(2, 'c')", "(3, 'd')"})
            exec(*m_dest, QStringLiteral("INSERT INTO t VALUES %1").arg(QLatin1String(row)));
        // Key 9 is not there: nothing is deleted and it is not counted.
        auto src = source("i", {{1}, {9}, {2}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id", "id", "DELETE"), 2);
        const QStringList left = content("id", "id");
        QCOMPARE(left, (QStringList{"1", "3"}));
        QVERIFY(m_progress.isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    void overwriteChangesOneOfDuplicates_data() { keylessBackends(); }
    void overwriteChangesOneOfDuplicates()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, name VARCHAR(20))");
        exec(*m_dest, "INSERT INTO t VALUES (1, 'a')");
        exec(*m_dest, "INSERT INTO t VALUES (1, 'a')");
        auto src = source("i, n", {{1, "z"}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name", "id", "OVERWRITE"), 1);
        QCOMPARE(content("id, name", "name"), (QStringList{"1:a", "1:z"}));
    }

    // A NULL key finds the rows whose key is NULL, in every locating mode,
    // alone or as a part of a key of two fields; other keys do not match it.
    void nullKeysAreLocated_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("rows");
        for (const char *b : {"SQLite", "Firebird", "PostgreSQL", "MariaDB", "ODBC"}) {
            const QString backend(b);
            QTest::addRow("%s: skip", b) << backend << "id" << "SKIP" << 1
                                          << QStringList{"NULL:a:1", "5:NULL:2", "1:NULL:3", "2:c:9"};
            QTest::addRow("%s: overwrite", b) << backend << "id" << "OVERWRITE" << 3
                                               << QStringList{"NULL:x:7", "5:NULL:2", "1:NULL:8", "2:c:9"};
            QTest::addRow("%s: delete", b) << backend << "id" << "DELETE" << 2 << QStringList{"5:NULL:2"};
            QTest::addRow("%s: overwrite, key of two", b)
                << backend << "id, name" << "OVERWRITE" << 3
                << QStringList{"NULL:a:1", "5:NULL:2", "1:NULL:8", "NULL:x:7", "2:c:9"};
            QTest::addRow("%s: delete, key of two", b) << backend << "id, name" << "DELETE" << 1
                                                        << QStringList{"NULL:a:1", "5:NULL:2"};
        }
    }
    void nullKeysAreLocated()
    {
        QFETCH(QString, keys);
        QFETCH(QString, mode);
        QFETCH(int, count);
        QFETCH(QStringList, rows);
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, name VARCHAR(20), qty INTEGER)");
        for (const char *row : {"(NULL, 'a', 1)", "(5, NULL, 2)", "(1, NULL, 3)"})
            exec(*m_dest, QStringLiteral("INSERT INTO t VALUES %1").arg(QLatin1String(row)));
        auto src = source("i, n, q", {{QVariant(), "x", 7}, {1, QVariant(), 8}, {2, "c", 9}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name, qty", keys, mode), count);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        QStringList got = content("id, name, qty", "qty");
        QStringList expected = rows;
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // SKIP and OVERWRITE by the table's own unique key go to the database
    // many rows at a time where it can take them so: what is kept, counted,
    // reported and in which order is what row after row gives. Among the
    // rows: keys that exist, keys written earlier in the same run, NULL keys,
    // a value that does not convert on a row that exists (SKIP does not
    // look at it) and on one that does not, and a row the database refuses.
    void keyedRowsMatchRowByRow_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("failing"); // source rows whose errors are reported, in order
        const QStringList skipped{"1:old1:1", "2:old2:2", "3:old3:3", "4:old4:4", "5:old5:5", "6:old6:6",
                                  "7:old7:7", "8:old8:8", "9:old9:9", "10:old10:10", "11:new11:11", "12:new12:12",
                                  "13:new13:13", "15:new15:15", "16:new16:16", "18:new18:18", "NULL:new19:19",
                                  "20:new20:20", "14:new29:29"};
        const QStringList overwritten{"1:new1:1", "2:new2:2", "3:old3:3", "4:new4:4", "5:new5:5",
                                      "6:new21:21", "7:new22:22", "8:new23:23", "9:new9:9", "10:new25:25",
                                      "11:new26:26", "12:new27:27", "13:new28:28", "14:new29:29", "15:new30:30",
                                      "16:new16:16", "18:new18:18", "20:new20:20", "NULL:new24:24"};
        for (const char *b : {"SQLite", "Firebird", "PostgreSQL", "MariaDB"}) {
            QTest::addRow("%s: skip", b) << QString(b) << "SKIP" << 11 << skipped << QList<int>{14, 17};
            QTest::addRow("%s: overwrite", b) << QString(b) << "OVERWRITE" << 30 << overwritten << QList<int>{3, 14, 17};
        }
    }
    void keyedRowsMatchRowByRow()
    {
        QFETCH(QString, mode);
        QFETCH(int, count);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, failing);
        OPEN_DESTINATION();
        m_dest->batchSize = 100;
        exec(*m_dest, "CREATE TABLE t (id INTEGER UNIQUE, name VARCHAR(20), qty INTEGER CHECK (qty >= 0))");
        for (int id = 1; id <= 10; ++id) exec(*m_dest, QStringLiteral("INSERT INTO t VALUES (%1, 'old%1', %1)").arg(id));
        QList<QVariantList> source;
        for (int i = 1; i <= 30; ++i) {
            const QVariant id = i == 19 || i == 24 ? QVariant() : QVariant(i <= 20 ? i : i - 15);
            const QVariant qty = i == 3 || i == 14 ? QVariant("x") : QVariant(i == 17 ? -1 : i);
            source << QVariantList{id, QStringLiteral("new%1").arg(i), qty};
        }
        auto src = this->source("i, n, q", source);
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name, qty", "id", mode), count);
        QStringList got = content("id, name, qty", "qty");
        QStringList expected = rows;
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        QCOMPARE(m_errors.size(), failing.size());
        for (int k = 0; k < failing.size(); ++k) {
            const bool conversion = failing.at(k) != 17;
            QVERIFY2(m_errors.at(k).contains("'x' is not a valid integer value") == conversion,
                     qPrintable(m_errors.join("; ")));
        }
        QList<int> progress;
        for (int k = 1; k <= count; ++k) progress << int(roundHalfEven(k * 100.0 / 30));
        QCOMPARE(m_progress, progress);
    }

    // SKIP by a unique key, rows many to a statement: a value the table
    // would refuse on a row whose key is there fails the statement, yet that
    // row is only left alone, and the rows around it are inserted.
    void skipLeavesFoundRowsAlone_data() { backends(); }
    void skipLeavesFoundRowsAlone()
    {
        OPEN_DESTINATION();
        m_dest->batchSize = 100;
        exec(*m_dest, "CREATE TABLE t (id INTEGER UNIQUE, name VARCHAR(5))");
        exec(*m_dest, "INSERT INTO t VALUES (2, 'old')");
        auto src = source("i, n", {{1, "a"}, {2, "far too long"}, {3, "c"}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name", "id", "SKIP"), 2);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        QCOMPARE(content("id, name", "id"), (QStringList{"1:a", "2:old", "3:c"}));
        QCOMPARE(m_progress, (QList<int>{33, 67})); // the rows counted
    }

    // SQLite to SQLite, the rows of a source query are appended inside
    // SQLite at once where that writes what row by row writes: NULLs take
    // the column's default, values keep their types. A value the loop would
    // refuse, or a row the table refuses, makes it go row by row, so each
    // such row is reported and the others kept.
    void sqliteToSqliteAtOnce_data()
    {
        QTest::addColumn<QVariantList>("odd");      // the values of the third source row
        QTest::addColumn<QString>("error");         // the third row's error, empty when none
        QTest::addColumn<bool>("atOnce");           // the source was not read row by row
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all map") << QVariantList{3, QVariant(), QVariant(), QByteArray("\x01\x00", 2)} << QString() << true
                                 << QStringList{"1:a:10:X'61'", "2:none:7:NULL", "3:none:7:X'0100'"};
        QTest::newRow("text in an integer field") << QVariantList{3, "c", "x", QVariant()}
                                                  << "'x' is not a valid integer value" << false
                                                  << QStringList{"1:a:10:X'61'", "2:none:7:NULL"};
        QTest::newRow("a refused row") << QVariantList{1, "dup", 5, QVariant()} << "UNIQUE" << false
                                       << QStringList{"1:a:10:X'61'", "2:none:7:NULL"};
    }
    void sqliteToSqliteAtOnce()
    {
        QFETCH(QVariantList, odd);
        QFETCH(QString, error);
        QFETCH(bool, atOnce);
        QFETCH(QStringList, rows);
        m_dest = std::make_unique<TSmallBatchConnection>();
        m_dest->SetDatabase(newFile("sqlite"));
        m_dest->Open();
        m_dest->SetOnImportRecordError([this](const QString &e) { m_errors << e; });
        exec(*m_dest, "CREATE TABLE t (id INTEGER UNIQUE, name TEXT DEFAULT 'none', qty INT DEFAULT (3 + 4), data BLOB)");
        m_source = std::make_unique<TSqlTestConnection>();
        m_source->SetDatabase(newFile("sqlite"));
        m_source->Open();
        exec(*m_source, "CREATE TABLE s (i INTEGER, n TEXT, q INTEGER, b BLOB)");
        exec(*m_source, "INSERT INTO s VALUES (1, 'a', 10, x'61'), (2, NULL, NULL, NULL)");
        QSqlQuery insert(m_source->db());
        insert.prepare("INSERT INTO s VALUES (?, ?, ?, ?)");
        for (int i = 0; i < odd.size(); ++i) insert.bindValue(i, odd.at(i));
        QVERIFY(insert.exec());
        const TVandrelParams params{{"from", 1}};
        std::unique_ptr<TDataSet> src(
            m_source->OpenQuery(nullptr, "SELECT i, n, q, b FROM s WHERE i >= :from ORDER BY rowid -- all", &params, true));
        src->Open();
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name, qty, data", "", ""), 3);
        QCOMPARE(src->Eof() == false && src->RecNo() == 1, atOnce);
        QCOMPARE(content("id, name, qty, quote(data)", "rowid"), rows);
        QCOMPARE(m_errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) QVERIFY2(m_errors.first().contains(error), qPrintable(m_errors.first()));
        QCOMPARE(m_progress, (QList<int>{33, 67, 100}));
    }

    // SQLite to SQLite, a query reading a whole table into every column of
    // the destination is copied inside SQLite, appending or by the table's
    // own key, only where that writes what row by row writes: a NULL that
    // would take a default, a NULL key (found by IS NULL row by row), a value
    // of another type or a row the table refuses make it go row by row.
    void sqliteWholeTableCopies_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("content");
        QTest::addColumn<QString>("error"); // of the only failing row, empty when none
        QTest::addColumn<bool>("atOnce");
        const QStringList old{"1:10:old1:1", "2:NULL:old2:2"};
        QTest::newRow("append") << "" << "" << QList<QVariantList>{{3, 30, "a", 3}, {4, 40, "b", 4}} << 2
                                << old + QStringList{"3:30:a:3", "4:40:b:4"} << QString() << true;
        QTest::newRow("append, a NULL takes the default")
            << "" << "" << QList<QVariantList>{{3, 30, QVariant(), 3}} << 1 << old + QStringList{"3:30:none:3"}
            << QString() << true;
        QTest::newRow("append, text in an integer column")
            << "" << "" << QList<QVariantList>{{3, 30, "a", "x"}, {4, 40, "b", 4}} << 2
            << old + QStringList{"4:40:b:4"} << "'x' is not a valid integer value" << false;
        {
            // The check finds the bad row while the copy is well under way:
            // what was copied is undone and the rows go one by one.
            QList<QVariantList> many;
            QStringList copied = old;
            for (int i = 3; i < 3000; ++i) {
                many << QVariantList{i, i * 10, "r", i};
                copied << QStringLiteral("%1:%2:r:%1").arg(i).arg(i * 10);
            }
            many << QVariantList{3000, 30000, "r", "x"};
            QTest::newRow("append, text in an integer column after many rows")
                << "" << "" << many << 2998 << copied << "'x' is not a valid integer value" << false;
        }
        QTest::newRow("append, a fraction in an integer column")
            << "" << "" << QList<QVariantList>{{3, 30, "a", 2.5}} << 1 << old + QStringList{"3:30:a:2"} << QString()
            << false;
        QTest::newRow("skip") << "code" << "SKIP" << QList<QVariantList>{{5, 10, "new", 5}, {6, 60, "n6", 6}} << 1
                              << old + QStringList{"6:60:n6:6"} << QString() << true;
        QTest::newRow("skip, a NULL key") << "code" << "SKIP"
                                          << QList<QVariantList>{{5, QVariant(), "n5", 5}, {6, 60, "n6", 6}} << 1
                                          << old + QStringList{"6:60:n6:6"} << QString() << false;
        QTest::newRow("overwrite") << "code" << "OVERWRITE"
                                   << QList<QVariantList>{{5, 10, "new", QVariant()}, {6, 60, "n6", QVariant()}} << 2
                                   << QStringList{"2:NULL:old2:2", "5:10:new:1", "6:60:n6:NULL"} << QString() << true;
        QTest::newRow("overwrite, a refused row") << "code" << "OVERWRITE"
                                                  << QList<QVariantList>{{5, 10, "new", -1}, {6, 60, "n6", 6}} << 2
                                                  << old + QStringList{"6:60:n6:6"} << "CHECK" << false;
    }
    void sqliteWholeTableCopies()
    {
        QFETCH(QString, keys);
        QFETCH(QString, mode);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(int, count);
        QFETCH(QStringList, content);
        QFETCH(QString, error);
        QFETCH(bool, atOnce);
        m_dest = std::make_unique<TSmallBatchConnection>();
        m_dest->batchSize = 500; // the loop's batches, for the rows that fall back to it
        m_dest->SetDatabase(newFile("sqlite"));
        m_dest->Open();
        m_dest->SetOnImportRecordError([this](const QString &e) { m_errors << e; });
        exec(*m_dest, "CREATE TABLE t (id INTEGER PRIMARY KEY, code INTEGER UNIQUE, name TEXT DEFAULT 'none', "
                      "qty INTEGER CHECK (qty >= 0))");
        exec(*m_dest, "INSERT INTO t VALUES (1, 10, 'old1', 1), (2, NULL, 'old2', 2)");
        m_source = std::make_unique<TSqlTestConnection>();
        m_source->SetDatabase(newFile("sqlite"));
        m_source->Open();
        exec(*m_source, "CREATE TABLE s (i INTEGER PRIMARY KEY, c INTEGER, n TEXT, q INTEGER)");
        QVERIFY(m_source->db().transaction());
        for (const QVariantList &row : rows) {
            QSqlQuery insert(m_source->db());
            insert.prepare("INSERT INTO s VALUES (?, ?, ?, ?)");
            for (int i = 0; i < row.size(); ++i) insert.bindValue(i, row.at(i));
            QVERIFY(insert.exec());
        }
        QVERIFY(m_source->db().commit());
        std::unique_ptr<TDataSet> src(m_source->OpenQuery(nullptr, "SELECT * FROM s", nullptr, true));
        src->Open();
        QCOMPARE(m_dest->Import(src.get(), "t", "id, code, name, qty", keys, mode), count);
        QCOMPARE(src->Eof() == false && src->RecNo() == 1, atOnce);
        QCOMPARE(this->content("id, code, name, qty", "id"), content);
        QCOMPARE(m_errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) QVERIFY2(m_errors.first().contains(error), qPrintable(m_errors.first()));
        QList<int> progress;
        for (int k = 1; k <= count; ++k) progress << int(roundHalfEven(k * 100.0 / rows.size()));
        QCOMPARE(m_progress, progress);
    }

    // Texts that mean something to a bulk format (COPY's tab, newline,
    // backslash and \N) arrive as they were.
    void textsSurviveBulkWrites_data() { backends(); }
    void textsSurviveBulkWrites()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, txt VARCHAR(40))");
        const QStringList texts{"a\tb", "line\nnext", "back\\slash", "cr\rx", "\\N", QString::fromUtf8("Grüße ☃")};
        QList<QVariantList> rows;
        for (int i = 0; i < texts.size(); ++i) rows << QVariantList{i, texts.at(i)};
        auto src = source("i, s", rows);
        QCOMPARE(m_dest->Import(src.get(), "t", "id, txt", "", ""), int(texts.size()));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        QSqlQuery q(m_dest->db());
        QVERIFY(q.exec("SELECT txt FROM t ORDER BY id"));
        QStringList got;
        while (q.next()) got << (q.isNull(0) ? QStringLiteral("<null>") : q.value(0).toString());
        QCOMPARE(got, texts);
    }

    // Numbers and texts go from the source's rows to the destination as they
    // are stored where the field takes them as they are, and are converted
    // as before otherwise: an integer past 32 bits fails its row for a
    // 32-bit column and fits a 64-bit one, an integer goes into a floating
    // column, text that is not UTF-8 arrives as the source's field reads it,
    // texts larger than the loop's buffers, bytes with zeros and a date (read
    // through the field) arrive whole, NULLs leave columns to their default.
    void valuesKeepTheirConversions_data() { backends(); }
    void valuesKeepTheirConversions()
    {
        QFETCH(QString, backend);
        OPEN_DESTINATION();
        m_dest->batchSize = 100;
        const QString longText = backend == "Firebird" ? "BLOB SUB_TYPE TEXT" : backend == "MariaDB" ? "LONGTEXT" : "TEXT";
        const QString bytes = backend == "PostgreSQL" ? "BYTEA" : backend == "MariaDB" ? "LONGBLOB" : "BLOB";
        exec(*m_dest, QString("CREATE TABLE t (id INTEGER, big BIGINT, f DOUBLE PRECISION, s VARCHAR(20), lt %1, b %2, "
                              "dy DATE, q INTEGER DEFAULT 9)")
                          .arg(longText, bytes));
        const qint64 wide = 3000000000;
        const QByteArray blob("\x00\xff\x41", 3);
        QList<QVariantList> rows{
            {1, wide, 7, "plain", QString(65000, 'a'), blob, "2024-02-29", 1},
            {wide, 2, 1, "b", QString(65000, 'b'), QVariant(), QVariant(), 2},
            {3, -5, 2, "to be replaced", QString::fromUtf8("Grüße ") + QString(65000, 'c'), QVariant(), QVariant(), 3},
            {4, QVariant(), QVariant(), QVariant(), QString(65000, 'd'), QVariant(), QVariant(), QVariant()},
            {5, QVariant(), QVariant(), QVariant(), QString(70000, 'e'), QVariant(), QVariant(), 5},
            {6, 6, 6, "six", QString(65000, 'f'), QVariant(), QVariant(), 6},
        };
        source("i INTEGER, big INTEGER, n INTEGER, s TEXT, lt TEXT, b BLOB, dy DATE, q INTEGER", rows);
        exec(*m_source, "UPDATE s SET s = CAST(X'61FF62' AS TEXT) WHERE i = 3");
        std::unique_ptr<TDataSet> src(m_source->OpenQuery(nullptr, "SELECT * FROM s ORDER BY rowid", nullptr, false));
        src->Open();
        QCOMPARE(m_dest->Import(src.get(), "t", "id, big, f, s, lt, b, dy, q", "", ""), 6);
        // SQLite's integers are all 64-bit wide.
        const bool narrow = backend != "SQLite";
        QCOMPARE(m_errors.size(), narrow ? 1 : 0);
        if (narrow) QVERIFY2(m_errors.first().contains("is out of range"), qPrintable(m_errors.first()));

        QSqlQuery q(m_dest->db());
        QVERIFY(q.exec("SELECT id, big, f, s, lt, b, dy, q FROM t ORDER BY id"));
        QStringList got;
        while (q.next()) {
            const auto cell = [&](int i, const QString &text) { return q.isNull(i) ? QString("NULL") : text; };
            const QString lt = q.value(4).toString();
            got << QStringList{cell(0, q.value(0).toString()), cell(1, q.value(1).toString()),
                               cell(2, q.value(2).toString()), cell(3, q.value(3).toString()),
                               QString("%1x%2").arg(lt.left(6)).arg(lt.size()), cell(5, q.value(5).toByteArray().toHex()),
                               cell(6, q.value(6).toDate().toString(Qt::ISODate)), cell(7, q.value(7).toString())}
                       .join(":");
        }
        QStringList expected{"1:3000000000:7:plain:aaaaaax65000:00ff41:2024-02-29:1",
                             "3:-5:2:a\uFFFDb:Grüße x65006:NULL:NULL:3",
                             "4:NULL:NULL:NULL:ddddddx65000:NULL:NULL:9",
                             "5:NULL:NULL:NULL:eeeeeex70000:NULL:NULL:5",
                             "6:6:6:six:ffffffx65000:NULL:NULL:6"};
        if (!narrow) expected.append("3000000000:2:1:b:bbbbbbx65000:NULL:NULL:2");
        QCOMPARE(got, expected);
    }

    // What a MariaDB row receives from the import's own statements: a date,
    // a time and a date-time with fractions, an unsigned integer past the
    // signed range, bytes with zeros, and NULL, given back by the server as
    // text.
    void mariaDbRowsArriveExactly_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("MariaDB") << QString("MariaDB");
    }
    void mariaDbRowsArriveExactly()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (d DATE, t TIME(3), ts DATETIME(3), u BIGINT UNSIGNED, b LONGBLOB, n INTEGER)");
        TSqlImportDestination dest(m_dest->db(), "t");
        dest.Insert({0, 1, 2, 3, 4, 5},
                    {QDate(2024, 2, 29), QTime(13, 45, 10, 250), WallClock(QDate(1999, 12, 31), QTime(23, 59, 58, 125)),
                     QVariant::fromValue(quint64(9223372036854775813ull)), QByteArray("\x00\xff\x41", 3), QVariant()});
        QCOMPARE(content("DATE_FORMAT(d, '%Y-%m-%d'), TIME_FORMAT(t, '%H:%i:%s.%f'), "
                         "DATE_FORMAT(ts, '%Y-%m-%d %H:%i:%s.%f'), CAST(u AS CHAR), HEX(b), n",
                         "d"),
                 QStringList{"2024-02-29:13:45:10.250000:1999-12-31 23:59:58.125000:9223372036854775813:00FF41:NULL"});
    }

    // MariaDB's BIT columns take booleans (BIT(1)) and numbers (BIT(8)),
    // appended in bulk and written by key, and read back as such.
    void mariaDbBitColumns_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("mode");
        QTest::newRow("MariaDB, appended") << QString("MariaDB") << QString();
        QTest::newRow("MariaDB, by key") << QString("MariaDB") << QString("OVERWRITE");
    }
    void mariaDbBitColumns()
    {
        QFETCH(QString, mode);
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER PRIMARY KEY, active BIT(1), bits BIT(8))");
        exec(*m_dest, "INSERT INTO t VALUES (2, b'1', b'1')");
        auto src = source("id INTEGER, active BOOLEAN, bits INTEGER",
                          {{1, true, 5}, {3, false, 255}, {4, QVariant(), QVariant()}, {5, true, 0}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, active, bits", mode.isEmpty() ? "" : "id", mode), 4);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        std::unique_ptr<TDataSet> back(m_dest->OpenQuery(nullptr, "SELECT active, bits FROM t ORDER BY id", nullptr, false));
        back->Open();
        QCOMPARE(back->Fields()[0]->DataType(), ftBoolean);
        QCOMPARE(back->Fields()[1]->DataType(), ftLargeint);
        QStringList got;
        for (; !back->Eof(); back->Next()) {
            QStringList cells;
            for (TField *f : back->Fields()) cells << (f->IsNull() ? QString("NULL") : f->Value().toString());
            got << cells.join(':');
        }
        QCOMPARE(got, (QStringList{"true:5", "true:1", "false:255", "NULL:NULL", "true:0"}));
    }

    // Bytes of every value arrive whole in a bytes column, in bulk appends
    // and in rows written by their key.
    void bytesSurviveImport_data() { backends(); }
    void bytesSurviveImport()
    {
        OPEN_DESTINATION();
        QFETCH(QString, backend);
        const QString bytesType = backend == "PostgreSQL" ? "BYTEA"
                                : backend == "MariaDB"    ? "VARBINARY(8)"
                                : backend == "Firebird"   ? "VARCHAR(8) CHARACTER SET OCTETS"
                                                          : "BLOB";
        exec(*m_dest, "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, b " + bytesType + ")");
        QList<QVariantList> rows;
        QList<QByteArray> values;
        for (int i = 0; i < 64; ++i) {
            const char bytes[] = {char(i * 4), char(i * 4 + 1), char(i * 4 + 2), char(i * 4 + 3), '\0', '\xff'};
            values << QByteArray(bytes, sizeof bytes);
            rows << QVariantList{i, values.last()};
        }
        const auto stored = [&] {
            std::unique_ptr<TDataSet> q(m_dest->OpenQuery(nullptr, "SELECT b FROM t ORDER BY id", nullptr, false));
            q->Open();
            QList<QByteArray> got;
            for (; !q->Eof(); q->Next()) got << q->FieldByName("b")->AsBytes();
            return got;
        };
        auto src = source("i, b", rows);
        QCOMPARE(m_dest->Import(src.get(), "t", "id, b", "", ""), 64);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        QCOMPARE(stored(), values);
        for (QByteArray &v : values) std::reverse(v.begin(), v.end());
        for (int i = 0; i < rows.size(); ++i) rows[i][1] = values.at(i);
        auto changed = source("i, b", rows);
        QCOMPARE(m_dest->Import(changed.get(), "t", "id, b", "id", "OVERWRITE"), 64);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        QCOMPARE(stored(), values);
    }

    void lowerCaseModeAppends_data() { backends(); }
    void lowerCaseModeAppends()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER)");
        exec(*m_dest, "INSERT INTO t VALUES (1)");
        auto src = source("i", {{1}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id", "id", "skip"), 1);
        QCOMPARE(content("id", "id"), (QStringList{"1", "1"}));
    }

    // A source query on the server itself, through the dataset layer: exact
    // decimals, dates, text beyond ASCII and NULLs arrive unchanged.
    void sourceOnTheSameDatabase_data() { backends(); }
    void sourceOnTheSameDatabase()
    {
        OPEN_DESTINATION();
        for (const char *table : {"s", "t"}) {
            QSqlQuery(m_dest->db()).exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
            exec(*m_dest, QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), "
                                         "born DATE, ratio DOUBLE PRECISION)")
                              .arg(QLatin1String(table)));
        }
        exec(*m_dest, "INSERT INTO s VALUES (1, 'a', 12.34, '2024-02-29', 0.5)");
        exec(*m_dest, "INSERT INTO s VALUES (2, NULL, NULL, NULL, NULL)");
        exec(*m_dest, QString::fromUtf8("INSERT INTO s VALUES (3, 'Grüße', -0.01, '1999-12-31', 10000000000.25)"));
        std::unique_ptr<TDataSet> src(m_dest->OpenQuery(nullptr, "SELECT * FROM s ORDER BY id", nullptr, false));
        src->Open();
        QCOMPARE(m_dest->Import(src.get(), "T", "ID, NAME, AMOUNT, BORN, RATIO", "", ""), 3);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join("; ")));
        const QString columns = "id, name, amount, born, ratio";
        QCOMPARE(content(columns, "id"), content(columns, "id", "s"));
        QCOMPARE(content(columns, "id").at(1), QStringLiteral("2:NULL:NULL:NULL:NULL"));
    }

    // Rows are written in batches of three here: a failing row in the second
    // batch is reported once, the rows around it are imported.
    void failingRowIsConfined_data() { backends(); }
    void failingRowIsConfined()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))");
        auto src = source("i, n", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {2, "dup"}, {6, "f"}, {7, "g"}, {8, "h"}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name", "", ""), 8);
        QCOMPARE(content("id, name", "id"), (QStringList{"1:a", "2:b", "3:c", "4:d", "6:f", "7:g", "8:h"}));
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(!m_errors.first().isEmpty(), "the database's message is reported");
        // The failed row is counted like any other.
        QCOMPARE(m_progress, (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    }

    // Appended rows go to the database many at a time where it allows that:
    // rows that fail inside such a group, next to each other or alone, are
    // reported one by one in row order, every other row of the group is
    // imported, and a row whose NULLs leave other fields to their defaults
    // is written as such.
    void failingRowsAmongAppendedRows_data() { backends(); }
    void failingRowsAmongAppendedRows()
    {
        OPEN_DESTINATION();
        m_dest->batchSize = 100;
        exec(*m_dest, "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER DEFAULT 7)");
        QList<QVariantList> rows;
        QStringList expected;
        const QSet<int> duplicates{5, 6, 25};
        for (int i = 1; i <= 30; ++i) {
            const int id = duplicates.contains(i) ? i - 3 : i;
            const QVariant name = i >= 15 && i <= 17 ? QVariant() : QVariant(QStringLiteral("n%1").arg(i));
            const QVariant qty = i == 12 ? QVariant("x") : QVariant(i);
            rows << QVariantList{id, name, qty};
            if (!duplicates.contains(i) && i != 12)
                expected << QStringLiteral("%1:%2:%3").arg(id).arg(name.isNull() ? "NULL" : name.toString()).arg(i);
        }
        expected.sort();
        auto src = source("i, n, q", rows);
        QCOMPARE(m_dest->Import(src.get(), "t", "id, name, qty", "", ""), 30);
        QStringList got = content("id, name, qty", "id");
        got.sort();
        QCOMPARE(got, expected);
        QCOMPARE(m_errors.size(), 4);
        QVERIFY2(m_errors.at(2).contains("'x' is not a valid integer value"), qPrintable(m_errors.join("; ")));
        QList<int> progress;
        for (int k = 1; k <= 30; ++k) progress << int(roundHalfEven(k * 100.0 / 30));
        QCOMPARE(m_progress, progress);
    }

    void badInputFailsPerRow_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"1:a", "2:b", "3:c"};
        const QStringList none;
        for (const char *b : {"SQLite", "Firebird", "PostgreSQL", "MariaDB"}) {
            const QString backend(b);
            QTest::addRow("%s: field list longer than the source", b)
                << backend << "id, name, name" << "" << "" << "The field list names 3 fields but the source has 2" << none;
            QTest::addRow("%s: key not in the field list", b)
                << backend << "id" << "name" << "OVERWRITE" << "Key field name is not in the field list" << none;
            QTest::addRow("%s: text into an integer", b)
                << backend << "name, id" << "" << "" << "'a' is not a valid integer value" << none;
        }
    }

    void badInputFailsPerRow()
    {
        QFETCH(QString, fields);
        QFETCH(QString, keys);
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(QStringList, kept);
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, name VARCHAR(20))");
        auto src = source("i, n", {{1, "a"}, {2, "b"}, {3, "c"}});
        QCOMPARE(m_dest->Import(src.get(), "t", fields, keys, mode), 3);
        QCOMPARE(content("id, name", "id"), kept);
        QCOMPARE(m_errors.size(), 3);
        QVERIFY2(m_errors.first().contains(error), qPrintable(m_errors.first()));
    }

    // A field or key name the destination lacks refuses the whole import
    // before the first row, also when some rows would hold NULL there (NULL
    // is not written, so those rows would go in while the others fail).
    void unknownNamesRefuseTheImport_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("unknown");
        for (const char *b : {"SQLite", "Firebird", "PostgreSQL", "MariaDB"}) {
            const QString backend(b);
            QTest::addRow("%s: field", b) << backend << "id, NOSUCH" << "" << "" << "NOSUCH";
            QTest::addRow("%s: key", b) << backend << "id, name" << "id, nokey" << "OVERWRITE" << "nokey";
            QTest::addRow("%s: key of an append", b) << backend << "id, name" << "nokey" << "" << "nokey";
        }
    }

    void unknownNamesRefuseTheImport()
    {
        QFETCH(QString, fields);
        QFETCH(QString, keys);
        QFETCH(QString, mode);
        QFETCH(QString, unknown);
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, name VARCHAR(20))");
        exec(*m_dest, "INSERT INTO t VALUES (1, 'old')");
        auto src = source("i, n", {{1, "a"}, {2, QVariant()}, {3, "c"}});
        try {
            m_dest->Import(src.get(), "t", fields, keys, mode);
            QFAIL("imported into a field the table lacks");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), "The destination table has no field '" + unknown + "': nothing was imported");
        }
        QCOMPARE(content("id, name", "id"), QStringList{"1:old"});
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_progress.isEmpty());
    }

    void mixedRowsKeepTheGoodOnes_data() { backends(); }
    void mixedRowsKeepTheGoodOnes()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, qty INTEGER)");
        exec(*m_dest, "INSERT INTO t VALUES (2, 0)");
        // A value that is no number fails its row only; a NULL key is a key.
        auto src = source("i, q", {{1, "10"}, {QVariant(), 20}, {2, "x"}, {2, 30}, {4, 40}, {QVariant(), 50}});
        QCOMPARE(m_dest->Import(src.get(), "t", "id, qty", "id", "OVERWRITE"), 6);
        QStringList got = content("id, qty", "qty");
        got.sort();
        QCOMPARE(got, (QStringList{"1:10", "2:30", "4:40", "NULL:50"}));
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.at(0).contains("'x' is not a valid integer value"), qPrintable(m_errors.at(0)));
    }

    void locatingModesNeedKeys_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("mode");
        for (const char *m : {"SKIP", "OVERWRITE", "DELETE"}) QTest::addRow("%s", m) << "SQLite" << QString(m);
    }

    void locatingModesNeedKeys()
    {
        QFETCH(QString, mode);
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER)");
        exec(*m_dest, "INSERT INTO t VALUES (5)");
        auto src = source("i", {{1}, {2}});
        try {
            m_dest->Import(src.get(), "t", "id", " ", mode);
            QFAIL("imported without key fields");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), "Import mode " + mode + " needs key fields");
        }
        QCOMPARE(content("id", "id"), QStringList{"5"});
    }

    // A source read once from start to end is counted by its database, with
    // its parameters and whatever its text ends in; one the database cannot
    // count gets no progress.
    void forwardOnlySourceIsCounted_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QList<int>>("progress");
        QTest::newRow("query") << "SQLite" << "SELECT i FROM s WHERE i > :low ORDER BY i -- the last line"
                               << QList<int>{33, 67, 100};
        QTest::newRow("ends in a semicolon") << "SQLite" << "SELECT i FROM s WHERE i > :low;" << QList<int>{33, 67, 100};
        QTest::newRow("not a query") << "SQLite" << "PRAGMA table_info(s)" << QList<int>{};
    }

    void forwardOnlySourceIsCounted()
    {
        QFETCH(QString, select);
        QFETCH(QList<int>, progress);
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER)");
        auto all = source("i", {{1}, {2}, {3}, {4}});
        const TVandrelParams params{{"low", 1}};
        std::unique_ptr<TDataSet> src(m_source->OpenQuery(nullptr, select, &params, true));
        src->Open();
        QCOMPARE(src->RecordCount(), -1);
        QCOMPARE(m_dest->Import(src.get(), "t", "id", "", ""), progress.isEmpty() ? 1 : 3);
        QCOMPARE(m_progress, progress);
    }

    // Inside the user's transaction the loop neither commits nor rolls back;
    // a failing row is undone alone and the transaction goes on.
    void userTransactionIsLeftToTheUser_data()
    {
        backends();
        QTest::newRow("ODBC") << QString("ODBC");
    }
    void userTransactionIsLeftToTheUser()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY)");
        exec(*m_dest, "INSERT INTO t VALUES (2)");
        for (bool commit : {false, true}) {
            auto src = source("i", {{1}, {2}, {3}, {4}});
            m_errors.clear();
            m_dest->StartTransaction();
            QCOMPARE(m_dest->Import(src.get(), "t", "id", "", ""), 4);
            QCOMPARE(m_errors.size(), 1);
            QVERIFY(m_dest->InTransaction());
            QCOMPARE(content("id", "id"), (QStringList{"1", "2", "3", "4"}));
            commit ? m_dest->Commit() : m_dest->Rollback();
            QCOMPARE(content("id", "id"), commit ? (QStringList{"1", "2", "3", "4"}) : QStringList{"2"});
        }
    }

    // A constraint checked only at commit fails the whole batch; the rows are
    // then written one by one, so only the offending row is lost.
    void deferredConstraint_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }

    void deferredConstraint()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER, CONSTRAINT u UNIQUE (id) DEFERRABLE INITIALLY DEFERRED)");
        auto src = source("i", {{1}, {2}, {1}, {4}});
        m_dest->batchSize = 10;
        QCOMPARE(m_dest->Import(src.get(), "t", "id", "", ""), 4);
        QCOMPARE(content("id", "id"), (QStringList{"1", "2", "4"}));
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(m_progress, (QList<int>{25, 50, 75, 100}));
    }

    // A cancel from the progress hook ends the import and reaches the
    // caller; every row reported before it stays imported, and so do the
    // others of its batch (SQLite copying from SQLite writes every row in
    // one statement, so one batch).
    void cancelFromProgressHook_data() { backends(); }
    void cancelFromProgressHook()
    {
        OPEN_DESTINATION();
        exec(*m_dest, "CREATE TABLE t (id INTEGER)");
        auto src = source("i", {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}});
        OnImportProgress = [this](int percent) {
            m_progress << percent;
            if (percent >= 50) Abort();
        };
        QVERIFY_THROWS_EXCEPTION(EAbort, m_dest->Import(src.get(), "t", "id", "", ""));
        QCOMPARE(m_progress.last(), 50);
        const QStringList kept = content("id", "id");
        QFETCH(QString, backend);
        if (backend == "SQLite")
            QCOMPARE(kept.size(), 8);
        else
            QVERIFY2(kept.size() >= 4 && kept.size() < 8, qPrintable(kept.join(",")));
        QCOMPARE(kept.mid(0, 4), (QStringList{"1", "2", "3", "4"}));
    }

    void missingTable_data() { backends(); }
    void missingTable()
    {
        OPEN_DESTINATION();
        auto src = source("i", {{1}});
        QVERIFY_THROWS_EXCEPTION(Exception, m_dest->Import(src.get(), "nosuchtable", "id", "", ""));
        QVERIFY(m_errors.isEmpty());
    }
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
#include "moc_SqlTestConnection.cpp"
