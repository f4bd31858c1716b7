// The metadata rows to CREATE script functions of all six kinds, and the
// catalogue texts of the two kinds that cannot run here. The queries
// themselves run against the real engines in tst_sqlkinds.
#include <QSqlField>
#include <QtTest>

#include "UniMetadata.h"

using UniMetadata::Kind;

// Registering Kind and QList<QSqlRecord> as meta types lets QTest::addColumn store them in the
// data tables and QFETCH read them back.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QList<QSqlRecord>)

namespace {

// Builds a record whose fields follow the order of the given pairs, so tests can mimic the column
// order of a catalogue query; a column left out of the list is simply absent from the record.
QSqlRecord row(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QSqlRecord r;
    for (const auto &[name, value] : values) {
        // The field type comes from the value itself, so nullInt gives an int field with no value,
        // which is how the rows express an empty catalogue cell.
        QSqlField f(QString::fromLatin1(name), value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

// Joins with "\r\n" and adds no trailing break, so every expected script here requires
// scriptFromRows to separate lines with CRLF and end right after the closing parenthesis.
QString lines(std::initializer_list<const char *> l)
{
    QStringList s;
    for (const char *x : l) s << QString::fromLatin1(x);
    return s.join(QStringLiteral("\r\n"));
}

// Typed as int but constructed without a value, so a field built from it differs from one holding
// 0 or -1.
const QVariant nullInt = QVariant(QMetaType::fromType<int>());

} // namespace

// Data-driven: QtTest runs each test slot once for every row added by the slot of the same name
// with the _data suffix.
class TestUniMetadata : public QObject {
    Q_OBJECT
private slots:
    void scriptFromRows_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QSqlRecord>>("rows");
        QTest::addColumn<QString>("script");

        // All six kinds must give the same message for an empty row list; the enum's number keeps
        // the six row names distinct.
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
        // The expected script has no NOT NULL even though the first row's notnull is true, so for
        // PostgreSQL that field does not reach the script; the type text is copied whole, length
        // included.
        QTest::newRow("postgresql")
            << Kind::PostgreSQL << "t"
            << QList<QSqlRecord>{row({{"num", 1}, {"name", "id"}, {"typ", "integer"}, {"notnull", true}}),
                                 row({{"num", 2}, {"name", "note"}, {"typ", "character varying(30)"}})}
            << lines({"CREATE TABLE t(", " id integer,", " note character varying(30)", ")"});
        // Names the database would not read as written are quoted.
        QTest::newRow("postgresql odd names")
            << Kind::PostgreSQL << "odd name"
            << QList<QSqlRecord>{row({{"num", 1}, {"name", "Order"}, {"typ", "integer"}}),
                                 row({{"num", 2}, {"name", "note"}, {"typ", "text"}})}
            << lines({"CREATE TABLE \"odd name\"(", " \"Order\" integer,", " note text", ")"});
        // Only the part after the schema prefix is bracketed, and "key" is bracketed as a reserved
        // word; IS_NULLABLE "YES" with no length field gives a bare type.
        QTest::newRow("mssql odd names")
            << Kind::MSSQL << "sales.order lines"
            << QList<QSqlRecord>{row({{"COLUMN_NAME", "key"}, {"DATA_TYPE", "int"}, {"IS_NULLABLE", "YES"}})}
            << lines({"CREATE TABLE sales.[order lines](", " [key] int", ")"});
        // COLUMN_TYPE is copied as given, "(11)" included, and a row with no nullability field
        // gets no NOT NULL.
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
        // The stored statement is returned unchanged, with its LF and odd spacing, not rebuilt
        // into CRLF lines.
        QTest::newRow("sqlite") << Kind::SQLite << "t" << QList<QSqlRecord>{row({{"sql", stored}})} << stored;
        // The leading newline must survive, so the text is not trimmed.
        const QString generated = QStringLiteral("\n  CREATE TABLE \"U\".\"T\" (\"A\" NUMBER)");
        QTest::newRow("oracle") << Kind::Oracle << "T" << QList<QSqlRecord>{row({{"SQL", generated}})} << generated;
    }

    void scriptFromRows()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, table);
        QFETCH(QList<QSqlRecord>, rows);
        QFETCH(QString, script);
        // Only the script text is compared; the table name matters for the kinds that build the
        // statement from rows.
        QCOMPARE(UniMetadata::scriptFromRows(kind, table, rows), script);
    }

    // A name stays as it is where the database reads it that way unquoted,
    // else it is quoted for the kind: blanks and other characters, reserved
    // words, and letters in the case the database does not fold to.
    void namesForSql_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table"); // tableNameForSql
        QTest::addColumn<QString>("field"); // nameForSql
        QTest::newRow("postgresql plain") << Kind::PostgreSQL << "order_lines" << "order_lines" << "order_lines";
        // "name" is a keyword PostgreSQL still accepts as a plain identifier, so it stays bare.
        QTest::newRow("postgresql unreserved keyword") << Kind::PostgreSQL << "name" << "name" << "name";
        QTest::newRow("postgresql reserved") << Kind::PostgreSQL << "order" << "\"order\"" << "\"order\"";
        // PostgreSQL folds unquoted names to lower case, so any upper-case letter forces quoting.
        QTest::newRow("postgresql mixed case") << Kind::PostgreSQL << "MixedTab" << "\"MixedTab\"" << "\"MixedTab\"";
        QTest::newRow("postgresql blank") << Kind::PostgreSQL << "odd name" << "\"odd name\"" << "\"odd name\"";
        // A non-ASCII letter is quoted even though it is lower case.
        QTest::newRow("postgresql accent") << Kind::PostgreSQL << "pr\u00e9nom" << "\"pr\u00e9nom\"" << "\"pr\u00e9nom\"";
        // An embedded double quote is doubled inside the quotes.
        QTest::newRow("postgresql quote") << Kind::PostgreSQL << "say \"hi\"" << "\"say \"\"hi\"\"\""
                                          << "\"say \"\"hi\"\"\"";
        // Firebird folds to upper case, the reverse of PostgreSQL: upper case stays bare and lower
        // case is quoted.
        QTest::newRow("firebird upper") << Kind::Interbase << "ORDER_LINES" << "ORDER_LINES" << "ORDER_LINES";
        QTest::newRow("firebird lower") << Kind::Interbase << "people" << "\"people\"" << "\"people\"";
        QTest::newRow("firebird reserved") << Kind::Interbase << "POSITION" << "\"POSITION\"" << "\"POSITION\"";
        // Oracle follows the same upper-case rule as Firebird.
        QTest::newRow("oracle upper") << Kind::Oracle << "ORDERS" << "ORDERS" << "ORDERS";
        QTest::newRow("oracle mixed") << Kind::Oracle << "Orders" << "\"Orders\"" << "\"Orders\"";
        QTest::newRow("oracle reserved") << Kind::Oracle << "LEVEL" << "\"LEVEL\"" << "\"LEVEL\"";
        // SQLite and MySQL match names without regard to case, so mixed case is left bare for
        // both.
        QTest::newRow("sqlite mixed case") << Kind::SQLite << "MixedTab" << "MixedTab" << "MixedTab";
        QTest::newRow("sqlite keyword taken as a name") << Kind::SQLite << "key" << "key" << "key";
        QTest::newRow("sqlite reserved") << Kind::SQLite << "Group" << "\"Group\"" << "\"Group\"";
        QTest::newRow("mysql mixed case") << Kind::MySQL << "MixedTab" << "MixedTab" << "MixedTab";
        QTest::newRow("mysql reserved") << Kind::MySQL << "order" << "`order`" << "`order`";
        // A backtick inside the name is doubled.
        QTest::newRow("mysql backtick") << Kind::MySQL << "a`b" << "`a``b`" << "`a``b`";
        QTest::newRow("mssql plain") << Kind::MSSQL << "Orders" << "Orders" << "Orders";
        QTest::newRow("mssql reserved") << Kind::MSSQL << "Order" << "[Order]" << "[Order]";
        // A closing bracket inside the name is doubled; an opening one would not need it.
        QTest::newRow("mssql bracket") << Kind::MSSQL << "odd]name" << "[odd]]name]" << "[odd]]name]";
        // A SQL Server table outside the default schema is listed with its
        // schema; a field name with a dot is one name.
        QTest::newRow("mssql schema") << Kind::MSSQL << "sales.order lines" << "sales.[order lines]"
                                      << "[sales.order lines]";
    }

    // Both functions get the same name; they give different results only in the SQL Server schema
    // row.
    void namesForSql()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QCOMPARE(UniMetadata::tableNameForSql(kind, name), table);
        QCOMPARE(UniMetadata::nameForSql(kind, name), field);
    }

    // A new table's columns fold as the names typed later fold: only a
    // reserved word or a name no engine reads unquoted is quoted.
    void newColumnNames_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("column");
        // Left bare so Firebird folds it to PEOPLE, matching what a user later types unquoted.
        QTest::newRow("firebird lower") << Kind::Interbase << "people" << "people";
        // The reserved word is quoted in its folded upper-case form, so the column still matches
        // an unquoted POSITION typed later.
        QTest::newRow("firebird reserved") << Kind::Interbase << "position" << "\"POSITION\"";
        QTest::newRow("oracle reserved") << Kind::Oracle << "Level" << "\"LEVEL\"";
        QTest::newRow("postgresql mixed case") << Kind::PostgreSQL << "MixedCol" << "MixedCol";
        // PostgreSQL's reserved word is quoted in lower case, the case it folds to.
        QTest::newRow("postgresql reserved") << Kind::PostgreSQL << "Order" << "\"order\"";
        // A name that must be quoted anyway keeps its case, since folding could not apply.
        QTest::newRow("postgresql blank") << Kind::PostgreSQL << "Mixed Case" << "\"Mixed Case\"";
        // The accent forces quoting in Firebird, and the case stays as typed.
        QTest::newRow("firebird accent") << Kind::Interbase << "pr\u00e9nom" << "\"pr\u00e9nom\"";
        QTest::newRow("mysql reserved") << Kind::MySQL << "order" << "`order`";
        QTest::newRow("sqlite plain") << Kind::SQLite << "Amount" << "Amount";
    }

    void newColumnNames()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, column);
        QCOMPARE(UniMetadata::newColumnNameForSql(kind, name), column);
    }

    // The two kinds that cannot run here: the table name is bound, and SQL
    // Server picks the schema of the prefix or the caller's default one.
    void serverQueriesBindTheName_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("schemaRule");
        // The apostrophe shows the name is bound, not pasted into the SQL; with no prefix the
        // schema is the caller's default.
        QTest::newRow("mssql bare") << Kind::MSSQL << "it's" << QVariantList{"it's"} << "TABLE_SCHEMA = SCHEMA_NAME()";
        // Bound values come in order: table part first, then schema.
        QTest::newRow("mssql prefixed") << Kind::MSSQL << "sales.it's" << QVariantList{"it's", "sales"}
                                        << "TABLE_SCHEMA = ?";
        // Oracle binds only the table name; an empty string is found in any text, so the schema
        // check places no demand on Oracle's SQL.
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
            // The raw name must not appear in the text, otherwise its apostrophe would end a
            // string literal early.
            QVERIFY2(!q.sql.contains(QLatin1String("it's")), qPrintable(q.sql));
            QCOMPARE(q.values, values);
            // One "?" per bound value, so every placeholder has a value and none is left over.
            QCOMPARE(q.sql.count(QLatin1Char('?')), values.size());
            QVERIFY(q.sql.contains(schemaRule));
        }
        // Only SQL Server's create-table query must sort by ordinal position, so the rows, and
        // hence the script's columns, come in declared order.
        if (kind == Kind::MSSQL)
            QVERIFY(UniMetadata::createTableQuery(kind, table).sql.endsWith(QLatin1String("ORDER BY ORDINAL_POSITION")));
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestUniMetadata)
#include "tst_unimetadata.moc"
