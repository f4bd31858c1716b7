// Catalogue queries of the SQL kinds against the real engines, and the
// metadata rows to CREATE script functions of all six kinds.
#include <QSqlField>
#include <QtTest>

#include "Engines.h"
#include "UniErrors.h"
#include "UniMetadata.h"

using namespace engines;
using UniMetadata::Kind;

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QList<QSqlRecord>)

namespace {

QSqlRecord row(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QSqlRecord r;
    for (const auto &[name, value] : values) {
        QSqlField f(QString::fromLatin1(name), value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

QString lines(std::initializer_list<const char *> l)
{
    QStringList s;
    for (const char *x : l) s << QString::fromLatin1(x);
    return s.join(QStringLiteral("\r\n"));
}

const QVariant nullInt = QVariant(QMetaType::fromType<int>());

} // namespace

class TestUniMetadata : public QObject {
    Q_OBJECT
private slots:
    void scriptFromRows_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QSqlRecord>>("rows");
        QTest::addColumn<QString>("script");

        for (Kind k : {Kind::MSSQL, Kind::PostgreSQL, Kind::MySQL, Kind::SQLite, Kind::Oracle, Kind::Interbase})
            QTest::addRow("no rows %d", int(k)) << k << "T" << QList<QSqlRecord>() << "Unable to retrieve struct";

        // SQL Server: the length only when positive, NOT NULL unless "YES" in any case.
        QTest::newRow("mssql")
            << Kind::MSSQL << "sales.orders"
            << QList<QSqlRecord>{
                   row({{"COLUMN_NAME", "name"}, {"DATA_TYPE", "varchar"}, {"CHARACTER_MAXIMUM_LENGTH", 50},
                        {"IS_NULLABLE", "YES"}}),
                   row({{"COLUMN_NAME", "id"}, {"DATA_TYPE", "int"}, {"CHARACTER_MAXIMUM_LENGTH", nullInt},
                        {"IS_NULLABLE", "NO"}}),
                   row({{"COLUMN_NAME", "body"}, {"DATA_TYPE", "nvarchar"}, {"CHARACTER_MAXIMUM_LENGTH", -1},
                        {"IS_NULLABLE", "yes"}}),
                   row({{"COLUMN_NAME", "flag"}, {"DATA_TYPE", "bit"}, {"CHARACTER_MAXIMUM_LENGTH", 0},
                        {"IS_NULLABLE", "NO"}})}
            << lines({"CREATE TABLE sales.orders(", " name varchar(50),", " id int NOT NULL,", " body nvarchar,",
                      " flag bit NOT NULL", ")"});
        QTest::newRow("postgresql")
            << Kind::PostgreSQL << "t"
            << QList<QSqlRecord>{row({{"num", 1}, {"name", "id"}, {"typ", "integer"}, {"notnull", true}}),
                                 row({{"num", 2}, {"name", "note"}, {"typ", "character varying(30)"}})}
            << lines({"CREATE TABLE t(", " id integer,", " note character varying(30)", ")"});
        QTest::newRow("mysql one column")
            << Kind::MySQL << "t" << QList<QSqlRecord>{row({{"COLUMN_NAME", "id"}, {"COLUMN_TYPE", "int(11)"}})}
            << lines({"CREATE TABLE t(", " id int(11)", ")"});
        // Firebird: names come padded; the declared character length wins over
        // the stored byte length; both boolean codes; unknown codes.
        QTest::newRow("interbase")
            << Kind::Interbase << "T1"
            << QList<QSqlRecord>{
                   row({{"FNAME", "ID                             "}, {"FTYPE", 8}, {"FLENGTH", 4}, {"CLENGTH", nullInt}}),
                   row({{"FNAME", "CODE\t "}, {"FTYPE", 14}, {"FLENGTH", 10}, {"CLENGTH", nullInt}}),
                   row({{"FNAME", "NAME"}, {"FTYPE", 37}, {"FLENGTH", 120}, {"CLENGTH", 30}}),
                   row({{"FNAME", "OLD"}, {"FTYPE", 37}, {"FLENGTH", 30}, {"CLENGTH", nullInt}}),
                   row({{"FNAME", "B3"}, {"FTYPE", 23}, {"FLENGTH", 1}, {"CLENGTH", nullInt}}),
                   row({{"FNAME", "B"}, {"FTYPE", 17}, {"FLENGTH", 1}, {"CLENGTH", nullInt}}),
                   row({{"FNAME", "X"}, {"FTYPE", 99}, {"FLENGTH", 8}, {"CLENGTH", nullInt}}),
                   row({{"FNAME", "M"}, {"FTYPE", 261}, {"FLENGTH", 8}, {"CLENGTH", nullInt}})}
            << lines({"CREATE TABLE T1(", " ID integer,", " CODE char(10),", " NAME varchar(30),", " OLD varchar(30),",
                      " B3 boolean,", " B boolean,", " X unknown,", " M blob", ")"});
        // The whole statement, exactly as the database gives it.
        const QString stored = QStringLiteral("CREATE TABLE \"t\" (\n  a  INTEGER ,b TEXT)");
        QTest::newRow("sqlite") << Kind::SQLite << "t" << QList<QSqlRecord>{row({{"sql", stored}})} << stored;
        const QString generated = QStringLiteral("\n  CREATE TABLE \"U\".\"T\" (\"A\" NUMBER)");
        QTest::newRow("oracle") << Kind::Oracle << "T" << QList<QSqlRecord>{row({{"SQL", generated}})} << generated;
    }

    void scriptFromRows()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, table);
        QFETCH(QList<QSqlRecord>, rows);
        QFETCH(QString, script);
        QCOMPARE(UniMetadata::scriptFromRows(kind, table, rows), script);
    }

    // The two kinds that cannot run here: the table name is bound, and SQL
    // Server picks the schema of the prefix or the caller's default one.
    void serverQueriesBindTheName_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("schemaRule");
        QTest::newRow("mssql bare") << Kind::MSSQL << "it's" << QVariantList{"it's"} << "TABLE_SCHEMA = SCHEMA_NAME()";
        QTest::newRow("mssql prefixed") << Kind::MSSQL << "sales.it's" << QVariantList{"it's", "sales"}
                                        << "TABLE_SCHEMA = ?";
        QTest::newRow("oracle") << Kind::Oracle << "it's" << QVariantList{"it's"} << "";
    }

    void serverQueriesBindTheName()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, table);
        QFETCH(QVariantList, values);
        QFETCH(QString, schemaRule);
        for (const UniMetadata::CatalogQuery &q :
             {UniMetadata::fieldsQuery(kind, table), UniMetadata::createTableQuery(kind, table)}) {
            QVERIFY2(!q.sql.contains(QLatin1String("it's")), qPrintable(q.sql));
            QCOMPARE(q.values, values);
            QCOMPARE(q.sql.count(QLatin1Char('?')), values.size());
            QVERIFY(q.sql.contains(schemaRule));
        }
        if (kind == Kind::MSSQL)
            QVERIFY(UniMetadata::createTableQuery(kind, table).sql.endsWith(QLatin1String("ORDER BY ORDINAL_POSITION")));
    }

    // Tables and views of the current database or schema only, with names
    // that need quoting; fields in table order.
    void tablesAndFields_data() { addEngineRows(); }
    void tablesAndFields()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "meta_tables");
        const Kind kind = db->kind();
        const QString odd = QStringLiteral("it's");
        QVERIFY(db->exec({"CREATE TABLE t_main (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30), note VARCHAR(10))",
                          "CREATE VIEW v_main AS SELECT id, name FROM t_main",
                          "CREATE TABLE " + UniMetadata::quoteIdentifier(kind, odd) + " (a INTEGER)"}));
        std::unique_ptr<Scratch> other;
        if (db->engine == Engine::PostgreSQL) {
            QVERIFY(db->exec({"CREATE SCHEMA other", "CREATE TABLE other.t_main (zzz INTEGER)",
                              "CREATE TABLE other.t_other (q INTEGER)"}));
        } else if (db->engine == Engine::MariaDB) {
            other = std::make_unique<Scratch>(Engine::MariaDB, QStringLiteral("meta_other"));
            QVERIFY(other->exec({"CREATE TABLE t_main (zzz INTEGER)", "CREATE TABLE t_other (q INTEGER)"}));
        }

        QSqlDatabase conn = db->admin();
        QStringList expected{odd, db->stored("t_main"), db->stored("v_main")};
        QStringList got = UniMetadata::tables(conn, kind);
        got.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(got, expected);

        QCOMPARE(UniMetadata::fields(conn, kind, db->stored("t_main")),
                 (QStringList{db->stored("id"), db->stored("name"), db->stored("note")}));
        QCOMPARE(UniMetadata::fields(conn, kind, db->stored("v_main")), (QStringList{db->stored("id"), db->stored("name")}));
        QCOMPARE(UniMetadata::fields(conn, kind, odd), QStringList{db->stored("a")});
    }

    // A table the database does not know raises the database's own error.
    void fieldsOfMissingTable_data() { addEngineRows(); }
    void fieldsOfMissingTable()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "meta_missing");
        try {
            UniMetadata::fields(db->admin(), db->kind(), QStringLiteral("nope"));
            QFAIL("no error for a missing table");
        } catch (const EUniError &e) {
            QVERIFY2(e.message().contains(QLatin1String("nope"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        QCOMPARE(UniMetadata::createTableScript(db->admin(), db->kind(), QStringLiteral("nope")),
                 QStringLiteral("Unable to retrieve struct"));
    }

    // The script read back from each engine's catalogue: a column that leads
    // the primary key and another index is listed once, another table of the
    // same name elsewhere adds nothing, a UTF-8 varchar keeps its length in
    // characters and Firebird's boolean has its name.
    void createScript_data() { addEngineRows(); }
    void createScript()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "meta_script");
        const QString ddl = QStringLiteral("CREATE TABLE t_main (id INTEGER NOT NULL PRIMARY KEY, "
                                           "name VARCHAR(30) DEFAULT 'x', flag BOOLEAN)");
        QVERIFY(db->exec({ddl, "CREATE UNIQUE INDEX ix_main ON t_main (id, name)"}));
        std::unique_ptr<Scratch> other;
        if (db->engine == Engine::PostgreSQL) {
            QVERIFY(db->exec({"CREATE SCHEMA other", "CREATE TABLE other.t_main (zzz INTEGER)"}));
        } else if (db->engine == Engine::MariaDB) {
            other = std::make_unique<Scratch>(Engine::MariaDB, QStringLiteral("meta_script_other"));
            QVERIFY(other->exec({"CREATE TABLE t_main (zzz INTEGER)"}));
        }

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
        QCOMPARE(UniMetadata::createTableScript(db->admin(), db->kind(), db->stored("t_main")), expected);
    }
};

QTEST_MAIN(TestUniMetadata)
#include "tst_unimetadata.moc"
