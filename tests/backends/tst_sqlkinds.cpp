// The one suite every runnable SQL kind passes against its real engine:
// SQLite, Firebird (embedded), PostgreSQL and MariaDB. Each test runs once per
// engine on a private, empty database.
#include <QtTest>

#include "UniConnections.h"
#include "dataset/MemDataSet.h"
#include "dataset/SqlDataSet.h"

using namespace engines;

namespace {

// The rows of a query on the test's own connection, one text per row with
// the values joined by "|" ("<null>" for NULL).
QStringList rowsOf(Scratch &db, const QString &sql)
{
    QSqlQuery q(db.admin());
    if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList rowsOf(TDataSet *ds)
{
    QStringList rows;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList values;
        for (TField *f : ds->Fields()) values << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

TVandrelParams params(std::initializer_list<std::pair<const char *, QVariant>> items)
{
    TVandrelParams list;
    for (const auto &[name, value] : items) list.append(TVandrelParam{QString::fromLatin1(name), value});
    return list;
}

// The table most tests use: three rows, one of them with a text outside ASCII.
const QStringList mainTable{
    "CREATE TABLE t_main (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30), note VARCHAR(10))",
    "INSERT INTO t_main (id, name, note) VALUES (1, 'alpha', 'x')",
    "INSERT INTO t_main (id, name, note) VALUES (2, 'beta', 'x')",
    "INSERT INTO t_main (id, name, note) VALUES (3, 'Grüße', 'y')",
};

} // namespace

class TestSqlKinds : public QObject {
    Q_OBJECT
private slots:
    void init() { m_ui = std::make_unique<testsupport::ScopedUiRecorders>(); }
    void cleanup() { m_ui.reset(); }

    // Tables and views of the current database or schema only; names that
    // need quoting; fields in table order; a missing table raises the
    // database's own error.
    void openAndCatalogue_data() { addEngineRows(); }
    void openAndCatalogue()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_catalogue");
        const UniMetadata::Kind kind = db->kind();
        QVERIFY(db->exec(mainTable));
        QVERIFY(db->exec({"CREATE VIEW v_main AS SELECT id, name FROM t_main",
                          "CREATE TABLE " + UniMetadata::quoteIdentifier(kind, "it's") + " (a INTEGER)"}));
        std::unique_ptr<Scratch> other;
        if (db->engine == Engine::PostgreSQL) {
            QVERIFY(db->exec({"CREATE SCHEMA other", "CREATE TABLE other.t_other (q INTEGER)"}));
        } else if (db->engine == Engine::MariaDB) {
            other = std::make_unique<Scratch>(Engine::MariaDB, QStringLiteral("kinds_other"));
            QVERIFY(other->exec({"CREATE TABLE t_main (zzz INTEGER)", "CREATE TABLE t_other (q INTEGER)"}));
        }

        auto c = connectionFor(*db);
        QVERIFY(!c->Active());
        c->Open();
        QVERIFY(c->Active());

        QStringList tables;
        c->GetTables(tables);
        tables.sort(Qt::CaseInsensitive);
        QCOMPARE(tables, (QStringList{"it's", db->stored("t_main"), db->stored("v_main")}));

        QStringList fields;
        c->GetFields(db->stored("t_main"), fields);
        QCOMPARE(fields, (QStringList{db->stored("id"), db->stored("name"), db->stored("note")}));
        fields.clear();
        c->GetFields("it's", fields);
        QCOMPARE(fields, QStringList{db->stored("a")});

        try {
            c->GetFields(QStringLiteral("nope"), fields);
            QFAIL("no error for a missing table");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QLatin1String("nope"), Qt::CaseInsensitive), qPrintable(e.message()));
        }

        // The catalogue reads hold nothing open: the table can be dropped by
        // this connection and by another one, and the lists follow.
        QVERIFY(!c->GetCreateTable(db->stored("v_main")).isEmpty());
        c->ExecuteQuery(QStringLiteral("DROP TABLE ") + UniMetadata::quoteIdentifier(kind, "it's"), nullptr);
        QVERIFY(db->exec({"DROP VIEW v_main"}));
        tables.clear();
        c->GetTables(tables);
        QCOMPARE(tables.join(','), db->stored("t_main"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c->GetFields("it's", fields));

        c->Close();
        QVERIFY(!c->Active());
        c->Close();
    }

    // Parameters found in the text (not in comments or literals), filled by
    // name; Null sends NULL; names the statement lacks are skipped; OpenQuery
    // refuses changing statements.
    void queryWithParameters_data() { addEngineRows(); }
    void queryWithParameters()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_query");
        QVERIFY(db->exec(mainTable));
        auto c = connectionFor(*db);
        c->Open();

        const QString sql = QStringLiteral("SELECT id, name FROM t_main\n"
                                           "-- :commented\n"
                                           "WHERE name <> ':literal' AND (id = :id OR name = :name)\n"
                                           "ORDER BY id");
        TVandrelParams found;
        c->ProcessParameters(sql, found);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].ParamName, QStringLiteral("id"));
        QCOMPARE(found[1].ParamName, QStringLiteral("name"));
        QVERIFY(!found[0].ParamValue.isValid());

        TComponent owner;
        const TVandrelParams values = params({{"id", 1}, {"name", QStringLiteral("Grüße")}, {"unused", 7}});
        TDataSet *q = c->OpenQuery(&owner, sql, &values, false);
        QCOMPARE(q->parent(), &owner);
        QVERIFY(!q->Active());
        q->Open();
        QCOMPARE(rowsOf(q), (QStringList{"1|alpha", "3|Grüße"}));

        const TVandrelParams insert = params({{"id", 4}, {"name", QStringLiteral("delta")}, {"note", varNull()}});
        QCOMPARE(c->ExecuteQuery(QStringLiteral("INSERT INTO t_main (id, name, note) VALUES (:id, :name, :note)"), &insert), 1);
        QCOMPARE(rowsOf(*db, "SELECT name, note FROM t_main WHERE id = 4"), QStringList{"delta|<null>"});

        try {
            c->OpenQuery(&owner, QStringLiteral("  \n delete FROM t_main"), nullptr, false);
            QFAIL("OpenQuery took a DELETE");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Only SELECT can be used in OpenQuery"));
        }
    }

    // Rows affected of a statement, given as text or as a prepared query.
    void statementRowsAffected_data() { addEngineRows(); }
    void statementRowsAffected()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_exec");
        QVERIFY(db->exec(mainTable));
        auto c = connectionFor(*db);
        c->Open();
        const TVandrelParams p = params({{"n", QStringLiteral("z")}, {"min", 1}});
        QCOMPARE(c->ExecuteQuery(QStringLiteral("UPDATE t_main SET note = :n WHERE id > :min"), &p), 2);
        QCOMPARE(rowsOf(*db, "SELECT id, note FROM t_main ORDER BY id"), (QStringList{"1|x", "2|z", "3|z"}));

        c->SetValidateSelect(false);
        TComponent owner;
        TDataSet *q = c->OpenQuery(&owner, QStringLiteral("DELETE FROM t_main WHERE note = :n"), nullptr, false);
        const TVandrelParams del = params({{"n", QStringLiteral("z")}});
        QCOMPARE(c->ExecuteQuery(q, &del), 2);
        QCOMPARE(rowsOf(*db, "SELECT id FROM t_main"), QStringList{"1"});
    }

    // A table dataset changes exactly the row that was edited, even when
    // another row holds the same values; without a key the engine's own row
    // identity serves, and where there is none (MariaDB) the row's values
    // with a one-row limit.
    void tableEditsOneRow_data() { addEngineRows(); }
    void tableEditsOneRow()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_table");
        QVERIFY(db->exec({"CREATE TABLE t_key (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))",
                          "INSERT INTO t_key VALUES (1, 'same')", "INSERT INTO t_key VALUES (2, 'same')",
                          "CREATE TABLE t_nokey (name VARCHAR(20))", "INSERT INTO t_nokey VALUES ('same')",
                          "INSERT INTO t_nokey VALUES ('same')"}));
        auto c = connectionFor(*db);
        c->Open();
        TComponent owner;

        TDataSet *t = c->OpenTable(&owner, db->stored("t_key"));
        t->Open();
        QVERIFY(t->Locate(db->stored("id"), 2));
        t->Edit();
        t->FieldByName(db->stored("name"))->SetAsString(QStringLiteral("changed"));
        t->Post();
        QCOMPARE(rowsOf(*db, "SELECT id, name FROM t_key ORDER BY id"), (QStringList{"1|same", "2|changed"}));

        TDataSet *n = c->OpenTable(&owner, db->stored("t_nokey"));
        n->Open();
        n->First();
        n->Edit();
        n->FieldByName(db->stored("name"))->SetAsString(QStringLiteral("changed"));
        n->Post();
        QStringList after = rowsOf(*db, "SELECT name FROM t_nokey");
        after.sort();
        QCOMPARE(after, (QStringList{"changed", "same"}));
        n->Delete();
        QCOMPARE(rowsOf(*db, "SELECT name FROM t_nokey"), QStringList{"same"});
    }

    // InTransaction follows the connection's own transaction; rollback
    // undoes, commit keeps; closing ends the transaction.
    void transactions_data() { addEngineRows(); }
    void transactions()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_trans");
        QVERIFY(db->exec({"CREATE TABLE t_tr (id INTEGER NOT NULL PRIMARY KEY)"}));
        db->closeAdmin();
        auto c = connectionFor(*db);
        c->Open();
        QVERIFY(!c->InTransaction());

        c->StartTransaction();
        QVERIFY(c->InTransaction());
        c->ExecuteQuery(QStringLiteral("INSERT INTO t_tr (id) VALUES (1)"), nullptr);
        c->Rollback();
        QVERIFY(!c->InTransaction());

        c->StartTransaction();
        c->ExecuteQuery(QStringLiteral("INSERT INTO t_tr (id) VALUES (2)"), nullptr);
        c->Commit();
        QVERIFY(!c->InTransaction());

        c->StartTransaction();
        c->ExecuteQuery(QStringLiteral("INSERT INTO t_tr (id) VALUES (3)"), nullptr);
        c->Close();
        QVERIFY(!c->InTransaction());
        c.reset();

        QCOMPARE(rowsOf(*db, "SELECT id FROM t_tr"), QStringList{"2"});
    }

    // Rows copied in with the import loop: appended, then overwritten by key
    // with a Null leaving the old value.
    void import_data() { addEngineRows(); }
    void import()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_import");
        QVERIFY(db->exec({"CREATE TABLE t_dest (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER)"}));
        auto c = connectionFor(*db);
        c->Open();

        TMemDataSet source;
        source.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        source.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        source.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
        source.CreateDataSet();
        source.AppendRecord({1, QStringLiteral("one"), 10});
        source.AppendRecord({2, QStringLiteral("two"), 20});
        source.First();
        QCOMPARE(c->Import(&source, db->stored("t_dest"), "id, name, qty", QString(), QString()), 2);

        source.EmptyDataSet();
        source.AppendRecord({2, QStringLiteral("TWO"), varNull()});
        source.AppendRecord({3, QStringLiteral("three"), 30});
        source.First();
        QCOMPARE(c->Import(&source, db->stored("t_dest"), "id, name, qty", "id", "OVERWRITE"), 2);
        QCOMPARE(rowsOf(*db, "SELECT id, name, qty FROM t_dest ORDER BY id"),
                 (QStringList{"1|one|10", "2|TWO|20", "3|three|30"}));
    }

    // Filtered re-opening with the filter's parameters, and the key lookup.
    void filterAndFind_data() { addEngineRows(); }
    void filterAndFind()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_filter");
        QVERIFY(db->exec(mainTable));
        auto c = connectionFor(*db);
        c->Open();
        TComponent owner;
        // The filter is appended to the text, so the statement ends in its
        // WHERE clause.
        const QString wrapped = QStringLiteral("SELECT * FROM (SELECT id, name, note FROM t_main) d WHERE note = :note");
        const TVandrelParams p = params({{"note", QStringLiteral("x")}});
        TDataSet *q = c->OpenQuery(&owner, wrapped, &p, false);

        TFilterItems filters;
        filters.append(TFilterItem{db->stored("name"), 7, quint8(ftString), QStringLiteral("b*"), QVariant()});
        c->ApplyFilter(q, wrapped, &p, &filters);
        QCOMPARE(rowsOf(q), QStringList{"2|beta|x"});

        filters = {TFilterItem{db->stored("id"), 2, quint8(ftInteger), 1, 2}};
        c->ApplyFilter(q, wrapped, &p, &filters);
        QStringList rows = rowsOf(q);
        rows.sort();
        QCOMPARE(rows, (QStringList{"1|alpha|x", "2|beta|x"}));

        c->ApplyFilter(q, wrapped, &p, nullptr);
        QCOMPARE(rowsOf(q).size(), 2);

        const TVandrelParams key = params({{"id", 3}});
        QCOMPARE(c->Find(QStringLiteral("SELECT name FROM t_main"), QStringLiteral("id"), QStringLiteral("name"), &key)
                     .toString(),
                 QStringLiteral("Grüße"));
        // A condition of its own, written in lower case, gets the key as AND.
        QCOMPARE(c->Find(QStringLiteral("SELECT name FROM t_main where note = 'y'"), QStringLiteral("id"),
                         QStringLiteral("name"), &key)
                     .toString(),
                 QStringLiteral("Grüße"));
        const TVandrelParams none = params({{"id", 99}});
        QVERIFY(varIsNull(c->Find(QStringLiteral("SELECT name FROM t_main"), QStringLiteral("id"),
                                  QStringLiteral("name"), &none)));
    }

    // The CREATE script read from each engine's catalogue: a column that
    // leads the primary key and another index is listed once, a table of the
    // same name elsewhere adds nothing, a UTF-8 varchar keeps its length in
    // characters and Firebird's boolean has its name; a name that matches
    // nothing gives "Unable to retrieve struct".
    void createScript_data() { addEngineRows(); }
    void createScript()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_script");
        const QString ddl = QStringLiteral("CREATE TABLE t_main (id INTEGER NOT NULL PRIMARY KEY, "
                                           "name VARCHAR(30) DEFAULT 'x', flag BOOLEAN)");
        QVERIFY(db->exec({ddl, "CREATE UNIQUE INDEX ix_main ON t_main (id, name)"}));
        std::unique_ptr<Scratch> other;
        if (db->engine == Engine::PostgreSQL) {
            QVERIFY(db->exec({"CREATE SCHEMA other", "CREATE TABLE other.t_main (zzz INTEGER)"}));
        } else if (db->engine == Engine::MariaDB) {
            other = std::make_unique<Scratch>(Engine::MariaDB, QStringLiteral("kinds_script_other"));
            QVERIFY(other->exec({"CREATE TABLE t_main (zzz INTEGER)"}));
        }
        auto c = connectionFor(*db);
        c->Open();
        QVERIFY(c->SupportsGetStruct());

        auto lines = [](const QStringList &l) { return l.join(QStringLiteral("\r\n")); };
        QString expected;
        switch (db->engine) {
        case Engine::SQLite: expected = ddl; break;
        case Engine::PostgreSQL:
            expected = lines({"CREATE TABLE t_main(", " id integer,", " name character varying(30),", " flag boolean", ")"});
            break;
        case Engine::MariaDB:
            expected = lines({"CREATE TABLE t_main(", " id int(11),", " name varchar(30),", " flag tinyint(1)", ")"});
            break;
        case Engine::Firebird:
            expected = lines({"CREATE TABLE T_MAIN(", " ID integer,", " NAME varchar(30),", " FLAG boolean", ")"});
            break;
        }
        QCOMPARE(c->GetCreateTable(db->stored("t_main")), expected);
        QCOMPARE(c->GetCreateTable(QStringLiteral("nope")), QStringLiteral("Unable to retrieve struct"));
    }

private:
    // Coded passwords use a key file of this private data folder.
    testsupport::TempConfigHome m_config;
    std::unique_ptr<testsupport::ScopedUiRecorders> m_ui;
};

QTEST_MAIN(TestSqlKinds)
#include "tst_sqlkinds.moc"
