// Datasets over real databases: SQLite and Firebird files, the PostgreSQL and
// MariaDB test servers. Queries with parameters, reading in chunks, and
// tables whose rows change one at a time through their identity.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "SqlTestDatabase.h"
#include "TestSupport.h"
#include "dataset/SqlDataSet.h"

using namespace testsupport;


class TestDataSetSql : public QObject {
    Q_OBJECT
private slots:
    void queryReadsTypedRowsWithParameters_data() { addKinds(); }
    void queryReadsTypedRowsWithParameters()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        d->exec(QString("CREATE TABLE t (id INTEGER NOT NULL, name %1, amount %2, born DATE)").arg(d->text, d->number));
        d->db().transaction();
        for (int i = 1; i <= 1000; ++i)
            d->exec(QString("INSERT INTO t (id, name, amount, born) VALUES (%1, 'n%1', %1.5, %2)")
                        .arg(i)
                        .arg(i % 10 == 0 ? "NULL" : "'2001-02-03'"));
        d->db().commit();
        TSqlQuery q;
        q.SetConnectionName(d->name);
        // A marker inside a comment or a literal is no parameter; a repeated
        // one is bound twice.
        q.SetSQL("SELECT id, name, amount, born FROM t -- skip :nothing?\n"
                 "WHERE (id >= :low OR id = :low) AND name <> ':x' ORDER BY id");
        QCOMPARE(q.Params().Names(), QStringList({"low"}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open()); // no value yet
        q.ParamByName("LOW")->SetAsInteger(3);
        q.Open();
        QCOMPARE(q.FieldCount(), 4);
        QCOMPARE(q.FieldByName("id")->AsInteger(), 3);
        QCOMPARE(q.FieldByName("name")->AsString(), QString("n3"));
        QCOMPARE(q.FieldByName("amount")->AsFloat(), 3.5);
        if (kind != SQLite) {
            QCOMPARE(q.FieldByName("amount")->DataType(), ftFloat);
            QCOMPARE(q.FieldByName("born")->DataType(), ftDate);
            QCOMPARE(q.FieldByName("born")->Value(), QVariant(QDate(2001, 2, 3)));
        }
        // Rows arrive in chunks; counting reads the rest.
        QVERIFY(q.FetchedRecordCount() < 998);
        QVERIFY(q.CanFetchMore());
        QCOMPARE(q.RecordCount(), 998);
        QVERIFY(!q.CanFetchMore());
        q.Last();
        QCOMPARE(q.FieldByName("id")->AsInteger(), 1000);
        QVERIFY(q.FieldByName("born")->IsNull());
        QVERIFY(q.Locate("name", "N500", loCaseInsensitive));
        QCOMPARE(q.FieldByName("id")->AsInteger(), 500);
        // Rows of a keyless table are named by the engine's row address,
        // which this SELECT does not show; MySQL has none and names a row by
        // all its values, which it does show.
        QCOMPARE(q.CanModify(), kind == MariaDB);
        if (kind != MariaDB) QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Edit());

        q.Close();
        q.ParamByName("low")->Clear(); // NULL matches nothing
        q.Open();
        QVERIFY(q.IsEmpty());
        q.Close();

        // Quoted names and literals holding colons reach the driver intact.
        TSqlQuery quoted;
        quoted.SetConnectionName(d->name);
        quoted.SetSQL(kind == MariaDB ? "SELECT id AS `a:b`, 'x:y' AS c FROM t WHERE id = :id"
                                      : "SELECT id AS \"a:b\", 'x:y' AS c FROM t WHERE id = :id");
        quoted.ParamByName("id")->SetAsInteger(7);
        quoted.Open();
        QCOMPARE(quoted.Fields()[0]->AsInteger(), 7);
        QCOMPARE(quoted.Fields()[0]->FieldName(), QString("a:b"));
        QCOMPARE(quoted.Fields()[1]->AsString().trimmed(), QString("x:y")); // Firebird pads CHAR literals

        TSqlQuery cmd;
        cmd.SetConnectionName(d->name);
        cmd.SetSQL("UPDATE t SET name = :n WHERE id <= :k");
        cmd.ParamByName("n")->SetAsString("it's");
        cmd.ParamByName("k")->SetAsInteger(5);
        QCOMPARE(cmd.ExecSQL(), 5);
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM t WHERE name = 'it''s'").toInt(), 5);
    }

    void queryReportsDriverErrors()
    {
        OPEN_DB(d, SQLite);
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL("SELECT * FROM missing");
        try {
            q.Open();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains("no such table"), qPrintable(e.message()));
        }
        QVERIFY(!q.Active());
        q.SetSQL("SELECT 'open");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
        TSqlQuery nowhere;
        nowhere.SetConnectionName("no such connection");
        nowhere.SetSQL("SELECT 1");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, nowhere.Open());
    }

    // A driver error is worded by the database's own text, without what
    // says nothing: PostgreSQL's empty error-code parentheses (a lost
    // connection) and SQLite's "not an error" when its driver refused on its
    // own, where the driver's text says what happened.
    void driverErrorTexts_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("text");
        QTest::newRow("lost PostgreSQL connection")
            << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n()"
            << "QPSQL: Could not commit transaction"
            << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally";
        QTest::newRow("PostgreSQL error code kept") << "ERROR:  relation \"x\" does not exist\n(42P01)"
                                                    << "QPSQL: Unable to create query"
                                                    << "ERROR:  relation \"x\" does not exist\n(42P01)";
        QTest::newRow("only empty parentheses") << "()" << "QPSQL: Could not commit transaction"
                                                << "QPSQL: Could not commit transaction";
        QTest::newRow("SQLite refusal of its driver") << "not an error"
                                                      << "Unable to execute multiple statements at a time"
                                                      << "Unable to execute multiple statements at a time";
        QTest::newRow("no database text") << "" << "Driver not loaded" << "Driver not loaded";
    }

    void driverErrorTexts()
    {
        QFETCH(QString, database);
        QFETCH(QString, driver);
        QFETCH(QString, text);
        QCOMPARE(sqlErrorText(QSqlError(driver, database, QSqlError::TransactionError)), text);
    }

    // Text with no statement in it reads the same on every database, run or
    // opened; the drivers would answer with an empty or cryptic message.
    void emptyStatementIsReported_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sql");
        const QList<QPair<const char *, QString>> texts{
            {"blanks", " \n\t "}, {"semicolon", " ;"}, {"comments", "-- done\n/* : */"}};
        for (const auto &[kindName, kind] : QList<QPair<const char *, int>>{
                 {"SQLite", SQLite}, {"PostgreSQL", PostgreSQL}, {"MariaDB", MariaDB}, {"Firebird", Firebird}})
            for (const auto &[textName, text] : texts) QTest::addRow("%s, %s", kindName, textName) << kind << text;
    }
    void emptyStatementIsReported()
    {
        QFETCH(int, kind);
        QFETCH(QString, sql);
        OPEN_DB(d, kind);
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL(sql);
        for (bool open : {false, true}) {
            try {
                open ? q.Open() : void(q.ExecSQL());
                QFAIL("no error");
            } catch (const EDatabaseError &e) {
                QCOMPARE(e.message(), QStringLiteral("The statement is empty"));
            }
        }
    }

    // A result that fails after its first row: the row read stays, the
    // read that meets the error raises it once, and the connection goes on.
    void readErrorAfterTheFirstRowKeepsIt_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<int>("kept"); // rows read before the error
        // Outside a transaction PostgreSQL computes the whole result before
        // the first row arrives, as psql shows it: the open itself fails.
        QTest::newRow("PostgreSQL") << int(PostgreSQL) << "SELECT 1/(2-g) AS v FROM generate_series(1,10) g"
                                    << false << 0;
        // Inside one the rows come chunk by chunk: the first chunk stays.
        QTest::newRow("PostgreSQL in a transaction")
            << int(PostgreSQL) << "SELECT 1/(1500-g) * 0 + 1 AS v FROM generate_series(1,2000) g" << true << 1024;
        QTest::newRow("Firebird") << int(Firebird)
                                  << "WITH RECURSIVE c(g) AS (SELECT 1 FROM RDB$DATABASE UNION ALL "
                                     "SELECT g + 1 FROM c WHERE g < 10) SELECT 1/(2-g) AS v FROM c"
                                  << false << 1;
        // abs() of the smallest integer overflows at run time.
        QTest::newRow("SQLite") << int(SQLite)
                                << "WITH RECURSIVE c(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM c WHERE g < 10) "
                                   "SELECT CASE WHEN g = 2 THEN abs(-9223372036854775807 - 1) ELSE 1 END AS v FROM c"
                                << false << 1;
    }
    void readErrorAfterTheFirstRowKeepsIt()
    {
        QFETCH(int, kind);
        QFETCH(QString, sql);
        QFETCH(bool, inTransaction);
        QFETCH(int, kept);
        OPEN_DB(d, kind);
        const QRegularExpression failure("divi(de|sion) by zero|overflow", QRegularExpression::CaseInsensitiveOption);
        for (bool uniDirectional : {false, true}) {
            if (inTransaction) d->db().transaction();
            TSqlQuery q;
            q.SetConnectionName(d->name);
            q.SetSQL(sql);
            q.SetUniDirectional(uniDirectional);
            if (kept == 0) {
                try {
                    q.Open();
                    QFAIL("no error");
                } catch (const EDatabaseError &e) {
                    QVERIFY2(e.message().contains(failure), qPrintable(e.message()));
                }
                QVERIFY(!q.Active());
                continue;
            }
            q.Open();
            QCOMPARE(q.FieldByName("v")->AsInteger(), 1);
            int seen = 1;
            try {
                if (uniDirectional) {
                    for (q.Next(); !q.Eof(); q.Next()) ++seen;
                } else {
                    q.RecordCount();
                }
                QFAIL("no error");
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.message().contains(failure), qPrintable(e.message()));
            }
            QVERIFY(q.Active());
            QVERIFY(!q.CanFetchMore());
            if (uniDirectional) {
                QCOMPARE(seen, kept);
            } else {
                QCOMPARE(q.RecordCount(), kept);
                QCOMPARE(q.ValueAt(kept - 1, 0).toInt(), 1);
            }
            q.Close();
            if (inTransaction) d->db().rollback();
        }
        QCOMPARE(d->scalar(kind == Firebird ? "SELECT 7 FROM RDB$DATABASE" : "SELECT 7").toInt(), 7);
    }

    // The server ends the connection while a result is read row by row:
    // the driver's error is reported, not a missing result.
    void mariaDbConnectionKilledDuringARead()
    {
        OPEN_DB(d, MariaDB);
        d->exec("CREATE TABLE t (g INT)");
        d->exec("INSERT INTO t VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)");
        const qint64 id = d->scalar("SELECT CONNECTION_ID()").toLongLong();
        const ServerSettings server = *d->server;
        std::thread killer([server, id] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "killer");
                db.setHostName(server.host);
                db.setPort(server.port);
                db.setUserName(server.user);
                db.setPassword(server.password);
                if (db.open()) QSqlQuery(db).exec(QStringLiteral("KILL %1").arg(id));
            }
            QSqlDatabase::removeDatabase("killer");
        });
        TSqlQuery q;
        q.SetConnectionName(d->name);
        // Rows larger than the server's network buffer reach the client
        // while the rest is still being made, so the kill breaks the
        // transfer of the result, not the query.
        q.SetSQL("SELECT g, REPEAT('x', 40000) AS pad, SLEEP(0.1) AS s FROM t");
        q.SetUniDirectional(true);
        QString message;
        try {
            q.Open();
            while (!q.Eof()) q.Next();
        } catch (const EDatabaseError &e) {
            message = e.message();
        }
        killer.join();
        QVERIFY2(!message.isEmpty(), "no error");
        QVERIFY2(!message.contains("no result set"), qPrintable(message));
        QVERIFY2(message.contains(QRegularExpression("lost connection|gone away|interrupted|killed",
                                                     QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(message));
    }

    // What one call sends is one statement, whatever the database would take:
    // a second statement after a ";" is refused, by the dataset or by the
    // server, and a table's filter cannot leave its WHERE condition.
    void oneCallRunsOneStatement_data() { addKinds(); }
    void oneCallRunsOneStatement()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        d->exec("CREATE TABLE t (a INTEGER)");
        for (int i = 1; i <= 3; ++i) d->exec(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM t");
        TSqlQuery q;
        q.SetConnectionName(d->name);
        for (const char *sql : {"SELECT COUNT(*) FROM t; DELETE FROM t", "SELECT COUNT(*) FROM t;DELETE FROM t;"}) {
            q.SetSQL(sql);
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
            QCOMPARE(d->scalar(rows).toInt(), 3);
        }
        q.SetSQL("UPDATE t SET a = a + 1; DELETE FROM t");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL());
        QCOMPARE(d->scalar(rows).toInt(), 3);
        // A ";" inside a literal is no separator.
        q.SetSQL("SELECT COUNT(*) AS n FROM t WHERE 'x;y' <> ';'");
        q.Open();
        QCOMPARE(q.FieldByName("n")->AsInteger(), 3);
        q.Close();

        TSqlTable table;
        table.SetConnectionName(d->name);
        table.SetTableName(kind == Firebird ? "T" : "t"); // as each database folds the unquoted name
        table.SetFilter("a > 0); DELETE FROM t; SELECT (1");
        table.SetFiltered(true);
        try {
            table.Open();
            QFAIL("the filter left its condition");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith("Invalid filter"), qPrintable(e.message()));
        }
        QCOMPARE(d->scalar(rows).toInt(), 3);
        table.SetFilter("a > 1 AND (a < 3 OR a = 3)");
        table.Open();
        QCOMPARE(table.RecordCount(), 2);
    }

    void uniDirectionalKeepsOnlyTheCurrentRow()
    {
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (id INTEGER)");
        d->exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                "INSERT INTO t SELECT x FROM c");
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL("SELECT id FROM t ORDER BY id");
        q.SetUniDirectional(true);
        q.Open();
        QCOMPARE(q.RecordCount(), -1);
        qint64 sum = 0;
        for (; !q.Eof(); q.Next()) sum += q.FieldByName("id")->AsInteger();
        QCOMPARE(sum, qint64(20000) * 20001 / 2);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Prior());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.First());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Locate("id", 1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.SetUniDirectional(false));
    }

    void closingTheConnectionClosesItsDataSets()
    {
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (id INTEGER)");
        d->exec("INSERT INTO t VALUES (1), (2)");
        TSqlTable table;
        table.SetConnectionName(d->name);
        table.SetTableName("t");
        table.Open();
        table.Edit();
        table.FieldByName("id")->SetAsInteger(9);
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL("SELECT * FROM t");
        q.Open();
        QCOMPARE(TSqlDataSet::OpenDataSetCount(d->name), 2);
        QSignalSpy closed(&table, &TDataSet::activeChanged);
        TSqlDataSet::ConnectionClosing(d->name);
        QVERIFY(!table.Active());
        QVERIFY(!q.Active());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(TSqlDataSet::OpenDataSetCount(d->name), 0);
        QCOMPARE(d->scalar("SELECT MAX(id) FROM t").toInt(), 2); // the pending edit was dropped
        d->db().close();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Open());
    }

    // A table without a primary key: each row is reached through the
    // database's own row id, so one of two equal rows changes alone.
    // Bytes written to a Firebird table arrive whole, every byte value, in
    // byte text of both widths and in a binary blob, by insert and update.
    void firebirdWritesBytesWhole()
    {
        OPEN_DB(d, Firebird);
        d->exec("CREATE TABLE bin (id INTEGER NOT NULL PRIMARY KEY, o VARCHAR(4) CHARACTER SET OCTETS, "
                "c CHAR(2) CHARACTER SET OCTETS, b BLOB SUB_TYPE BINARY)");
        QByteArray every;
        for (int i = 0; i < 256 * 4; ++i) every += char(i);
        const auto stored = [&] {
            TSqlQuery q;
            q.SetConnectionName(d->name);
            q.SetSQL("SELECT o, c, b FROM bin WHERE id = 1");
            q.Open();
            return QList<QByteArray>{q.FieldByName("o")->AsBytes(), q.FieldByName("c")->AsBytes(),
                                     q.FieldByName("b")->AsBytes()};
        };
        TSqlTable t;
        t.SetConnectionName(d->name);
        t.SetTableName("BIN");
        t.Open();
        t.Append();
        t.FieldByName("ID")->SetAsInteger(1);
        t.FieldByName("O")->SetAsBytes(QByteArray("\x00\xff\x80", 3));
        t.FieldByName("C")->SetAsBytes(QByteArray("\xfe\x7f", 2));
        t.FieldByName("B")->SetAsBytes(every);
        t.Post();
        QCOMPARE(stored(), (QList<QByteArray>{QByteArray("\x00\xff\x80", 3), QByteArray("\xfe\x7f", 2), every}));
        t.Edit();
        t.FieldByName("O")->SetAsBytes(QByteArray("\xc3\x28", 2));
        t.FieldByName("B")->SetAsBytes(every.right(300));
        t.Post();
        QCOMPARE(stored(), (QList<QByteArray>{QByteArray("\xc3\x28", 2), QByteArray("\xfe\x7f", 2), every.right(300)}));
    }

    void tableChangesOneOfEqualRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("SQLite rowid") << int(SQLite);
        QTest::newRow("PostgreSQL ctid") << int(PostgreSQL);
        QTest::newRow("Firebird db key") << int(Firebird);
        QTest::newRow("MariaDB values, one row") << int(MariaDB);
    }
    void tableChangesOneOfEqualRows()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        d->exec(QString("CREATE TABLE twins (name %1, n INTEGER)").arg(d->text));
        d->exec("INSERT INTO twins (name, n) VALUES ('same', 1)");
        d->exec("INSERT INTO twins (name, n) VALUES ('same', 1)");
        d->exec("INSERT INTO twins (name, n) VALUES ('same', 1)");
        TSqlTable t;
        t.SetConnectionName(d->name);
        // Firebird keeps unquoted names in capitals, as its catalogue lists them.
        t.SetTableName(kind == Firebird ? "TWINS" : "twins");
        t.Open();
        QVERIFY(t.CanModify());
        QCOMPARE(t.FieldNames(), QStringList({kind == Firebird ? "NAME" : "name", kind == Firebird ? "N" : "n"}));
        t.Next();
        t.Edit();
        t.Fields()[1]->SetAsInteger(2);
        t.Post();
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM twins WHERE n = 2").toInt(), 1);
        // Changing it again finds it again (PostgreSQL gives it a new ctid).
        t.Edit();
        t.Fields()[1]->SetAsInteger(3);
        t.Post();
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM twins WHERE n = 3").toInt(), 1);
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM twins").toInt(), 3);
        t.First();
        t.Delete();
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM twins").toInt(), 2);
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM twins WHERE n = 3").toInt(), 1);
        t.Append();
        t.Fields()[0]->SetAsString("new");
        t.Post();
        t.Edit();
        t.Fields()[1]->SetAsInteger(7);
        t.Post();
        QCOMPARE(d->scalar("SELECT n FROM twins WHERE name = 'new'").toInt(), 7);
    }

    // Inserts name only the assigned fields, so defaults and generated keys
    // apply and are read back; updates write only what changed; a row that
    // is gone is reported, and the edit stays so it can be cancelled.
    void tableWritesOnlyWhatChanged_data() { addKinds(); }
    void tableWritesOnlyWhatChanged()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        const QString weird = kind == MariaDB ? "`odd \"name`" : "\"odd \"\"name\"";
        const QString col = kind == MariaDB ? "`se lect`" : "\"se lect\"";
        d->exec(QString("CREATE TABLE %1 (id %2, %3 %4, status %4 DEFAULT 'fresh' NOT NULL, score INTEGER)")
                    .arg(weird, d->autoKey, col, d->text));
        if (d->kind == Firebird) d->db().commit(); // DDL becomes visible to other statements
        TSqlTable t;
        t.SetConnectionName(d->name);
        t.SetTableName(weird);
        t.Open();
        QCOMPARE(t.KeyFields().join(',').toLower(), QString("id"));
        t.Append();
        t.FieldByName("se lect")->SetAsString("first");
        t.Post();
        QVERIFY(!t.FieldByName("id")->IsNull());
        const int id = t.FieldByName("id")->AsInteger();
        QCOMPARE(t.FieldByName("status")->AsString(), QString("fresh"));
        QVERIFY(t.FieldByName("score")->IsNull());
        t.Append();
        t.FieldByName("se lect")->SetAsString("second");
        t.FieldByName("status")->SetAsString("set");
        t.Post();
        QCOMPARE(t.RecordCount(), 2);

        // Someone else changes the score of the first row; our edit of
        // another column keeps it.
        const QString table = weird;
        d->exec(QString("UPDATE %1 SET score = 42 WHERE id = %2").arg(table).arg(id));
        t.First();
        t.Edit();
        t.FieldByName("status")->SetAsString("edited");
        t.FieldByName("score")->SetAsInteger(t.FieldByName("score")->AsInteger()); // null -> 0 would be a change
        t.Post();
        QCOMPARE(d->scalar(QString("SELECT score FROM %1 WHERE id = %2").arg(table).arg(id)).toInt(), 0);
        d->exec(QString("UPDATE %1 SET score = 42 WHERE id = %2").arg(table).arg(id));
        t.Edit();
        t.FieldByName("status")->SetAsString("again");
        t.Post();
        QCOMPARE(d->scalar(QString("SELECT score FROM %1 WHERE id = %2").arg(table).arg(id)).toInt(), 42);
        QCOMPARE(t.FieldByName("score")->AsInteger(), 42); // read back after the change
        QCOMPARE(d->scalar(QString("SELECT %1 FROM %2 WHERE id = %3").arg(col, table).arg(id)).toString(), QString("first"));

        // The row disappears behind the dataset's back.
        d->exec(QString("DELETE FROM %1 WHERE id = %2").arg(table).arg(id));
        t.Edit();
        t.FieldByName("status")->SetAsString("lost");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Post());
        QCOMPARE(t.State(), dsEdit);
        t.Cancel();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Delete());
        QCOMPARE(t.RecordCount(), 2);

        // A constraint the database enforces: the insert fails and can be
        // cancelled, as the import loop does.
        t.Append();
        t.FieldByName("status")->Clear();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Post());
        t.Cancel();
        t.Refresh();
        QCOMPARE(t.RecordCount(), 1);
        QVERIFY(t.Locate("SE LECT", "SECOND", loCaseInsensitive));
        t.Delete();
        QCOMPARE(d->scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    }

    void tableFilterIsAWhereCondition()
    {
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        d->exec("INSERT INTO t (v) VALUES ('a'), ('b'), ('c')");
        TSqlTable t;
        t.SetConnectionName(d->name);
        t.SetTableName("t");
        t.SetFilter("v <> 'b'");
        t.SetFiltered(true);
        t.Open();
        QCOMPARE(t.RecordCount(), 2);
        t.SetFilter("v = 'c'");
        QCOMPARE(t.RecordCount(), 1);
        t.SetFiltered(false);
        QCOMPARE(t.RecordCount(), 3);
        t.SetFiltered(true);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.SetFilter("no_such_column = 1"));
        QVERIFY(!t.Active());
    }

    void tableNamesAreQuotedNotTrusted()
    {
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (id INTEGER PRIMARY KEY)");
        d->exec("CREATE TABLE \"t; DROP TABLE t\" (id INTEGER PRIMARY KEY)");
        TSqlTable t;
        t.SetConnectionName(d->name);
        t.SetTableName("t; DROP TABLE t");
        t.Open();
        t.Close();
        t.SetTableName("main.t");
        t.Open();
        t.Close();
        t.SetTableName("\"t\" x");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Open());
        QCOMPARE(d->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 't'").toInt(), 1);
    }

    // SQLite declares types by name only; the usual names give typed fields,
    // and values bound to parameters arrive in the forms SQLite's functions
    // read.
    void sqliteTypesFromDeclarations()
    {
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (d DATE, ts DATETIME, b BOOLEAN, m DECIMAL(10,2), v VARCHAR(20), "
                "big NUMERIC(30,10), x, blobby BLOB)");
        d->exec("INSERT INTO t VALUES ('2024-02-29', '2024-02-29 13:14:15', 1, 12.5, 'abc', "
                "'12345678901234567890.0123456789', 7, x'0001ff')");
        TSqlQuery q;
        q.SetConnectionName(d->name);
        q.SetSQL("SELECT t.*, 1.5 * 2 AS e FROM t WHERE d = :day AND ts < :later AND b = :yes");
        q.ParamByName("day")->SetValue(QDate(2024, 2, 29));
        q.ParamByName("later")->SetAsDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        q.ParamByName("yes")->SetAsBoolean(true);
        q.Open();
        QCOMPARE(q.RecordCount(), 1);
        const QList<QPair<QString, TFieldType>> expected = {
            {"d", ftDate},   {"ts", ftDateTime}, {"b", ftBoolean}, {"m", ftBCD},   {"v", ftWideString},
            {"big", ftFMTBcd}, {"x", ftLargeint}, {"blobby", ftBlob}, {"e", ftFloat}};
        for (const auto &[name, type] : expected)
            QVERIFY2(q.FieldByName(name)->DataType() == type, qPrintable(name + " is " + FieldTypeName(q.FieldByName(name)->DataType())));
        QCOMPARE(q.FieldByName("v")->Size(), 20);
        QCOMPARE(q.FieldByName("d")->Value(), QVariant(QDate(2024, 2, 29)));
        QCOMPARE(q.FieldByName("ts")->AsDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)));
        QCOMPARE(q.FieldByName("b")->AsBoolean(), true);
        QCOMPARE(q.FieldByName("m")->AsCurrency().value, 125000);
        QCOMPARE(q.FieldByName("blobby")->AsBytes(), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(q.FieldByName("e")->AsFloat(), 3.0);
    }

    // SQLite lets any column hold any value; what does not fit the declared
    // type is kept and shown as it is.
    void sqliteKeepsValuesThatDoNotFitTheirColumn()
    {
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL)");
        d->exec("INSERT INTO t (n, r) VALUES ('abc', 'x1'), (5, 2.5)");
        TSqlTable t;
        t.SetConnectionName(d->name);
        t.SetTableName("t");
        t.Open();
        QCOMPARE(t.FieldByName("n")->DataType(), ftLargeint);
        QCOMPARE(t.FieldByName("n")->DisplayText(), QString("abc"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.FieldByName("n")->AsInteger());
        QCOMPARE(t.FieldByName("r")->AsString(), QString("x1"));
        t.Edit();
        t.FieldByName("r")->SetAsFloat(1.5);
        t.Post();
        QCOMPARE(d->scalar("SELECT n FROM t WHERE id = 1").toString(), QString("abc"));
        t.Next();
        QCOMPARE(t.FieldByName("n")->AsInteger(), 5);
    }

    // A table without primary key is changed through SQLite's row address;
    // a column named rowid hides it under that name, and then another of its
    // names must be used, or equal values of that column would change
    // several rows at once.
    void sqliteRowAddressHiddenByAColumn_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("rowId");
        QTest::newRow("plain") << "a INTEGER, name TEXT" << "rowid";
        QTest::newRow("rowid column") << "rowid INTEGER, name TEXT" << "_rowid_";
        QTest::newRow("rowid and _rowid_ columns") << "rowid INTEGER, _rowid_ INTEGER, name TEXT" << "oid";
    }
    void sqliteRowAddressHiddenByAColumn()
    {
        QFETCH(QString, columns);
        QFETCH(QString, rowId);
        OPEN_DB(d, SQLite);
        d->exec("CREATE TABLE t (" + columns + ")");
        d->exec("INSERT INTO t (name) VALUES ('a')");
        d->exec("INSERT INTO t (name) VALUES ('b')");
        const SqlRowIdentity identity = findSqlRowIdentity(d->db(), "t");
        QCOMPARE(identity.keyColumns, QStringList());
        QCOMPARE(identity.rowId, rowId);
        TSqlTable t;
        t.SetConnectionName(d->name);
        t.SetTableName("t");
        t.Open();
        t.Next();
        t.Edit();
        t.FieldByName("name")->SetAsString("changed");
        t.Post();
        t.Delete(); // the second row again
        QCOMPARE(d->scalar("SELECT group_concat(name) FROM t").toString(), QString("a"));
    }

    void rowIdentityOfEachDatabase_data() { addKinds(); }
    void rowIdentityOfEachDatabase()
    {
        QFETCH(int, kind);
        OPEN_DB(d, kind);
        d->exec("CREATE TABLE keyed (b INTEGER NOT NULL, a INTEGER NOT NULL, PRIMARY KEY (a, b))");
        d->exec("CREATE TABLE plain (a INTEGER)");
        if (kind == Firebird) d->db().commit(); // DDL becomes visible to other statements
        d->exec("CREATE VIEW plainview AS SELECT a FROM plain");
        const QHash<int, QString> rowIds{{SQLite, "rowid"}, {PostgreSQL, "ctid"}, {Firebird, "RDB$DB_KEY"}};
        // Unquoted names fold as the database folds them (MariaDB on Linux
        // does not).
        const SqlRowIdentity keyed = findSqlRowIdentity(d->db(), kind == MariaDB ? "keyed" : "KEYED");
        QStringList key = keyed.keyColumns;
        for (QString &k : key) k = k.toLower();
        key.sort();
        QCOMPARE(key, QStringList({"a", "b"}));
        const SqlRowIdentity plain = findSqlRowIdentity(d->db(), kind == Firebird ? "\"PLAIN\"" : "plain");
        QCOMPARE(plain.keyColumns, QStringList());
        QCOMPARE(plain.rowId, rowIds.value(kind));
        // A Firebird view's key is longer than a table's: none is used.
        if (kind == Firebird) QCOMPARE(findSqlRowIdentity(d->db(), "PLAINVIEW").rowId, QString());
        if (kind == SQLite) {
            d->exec("CREATE TABLE packed (k TEXT PRIMARY KEY) WITHOUT ROWID");
            QCOMPARE(findSqlRowIdentity(d->db(), "packed").rowId, QString());
        }
    }
};

QTEST_MAIN(TestDataSetSql)
#include "tst_dataset_sql.moc"
