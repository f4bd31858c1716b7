// The connection model and its generic SQL, over a real SQLite file.
#include <QMetaProperty>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "SqlTestConnection.h"
#include "dataset/MemDataSet.h"

namespace {
// A kind that brackets table names and quotes identifiers the way SQL Server
// does (SQLite understands the brackets, so its texts can run).
class TBracketConnection : public TSqlTestConnection {
    Q_OBJECT
    Q_CLASSINFO("ConnectionName", "Bracket test connection")
    Q_CLASSINFO("ThreadReady", "False")
public:
    using TSqlTestConnection::TSqlTestConnection;
    // The table name is bracketed here. tableTexts shows that drop, delete, update, insert, where
    // and the listed-field select use this form, while the select-all and create texts do not.
    QString GetTableNameForSql(const QString &TableName) override { return QLatin1Char('[') + TableName + QLatin1Char(']'); }
    // Identifiers quoted with these brackets appear in the WHERE text of GetWhereSQL.
    QString QuoteBegin() override { return QStringLiteral("["); }
    QString QuoteEnd() override { return QStringLiteral("]"); }
};

// GetTables and GetFields that fail after listing part of their answer.
class TFailingListsConnection : public TSqlTestConnection {
    Q_OBJECT
    Q_CLASSINFO("ConnectionName", "Failing lists")
public:
    using TSqlTestConnection::TSqlTestConnection;
    // When true, GetFields throws after listing its one field; the test sets it to false to let a
    // second request succeed.
    bool failFields = true;
    // Lists one table and then throws, so the caller holds a partial answer at the moment the
    // error arrives.
    void GetTables(QStringList &sl) override
    {
        ++getTablesCalls;
        sl << QStringLiteral("Orders");
        throw EDatabaseError(QStringLiteral("lost connection"));
    }
    void GetFields(const QString &TableName, QStringList &sl) override
    {
        ++getFieldsCalls;
        sl << QStringLiteral("ID");
        if (failFields) throw EDatabaseError(QStringLiteral("lost connection"));
    }
};

// The generated SQL texts separate their lines with CRLF.
const QString CRLF = QStringLiteral("\r\n");
} // namespace

// Each test makes its database files in m_dir, which is removed together with the test object.
class TestConnection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A connection on a new SQLite file holding Orders(ID, Name) and One(A).
    std::unique_ptr<TSqlTestConnection> sqliteConnection(std::unique_ptr<TSqlTestConnection> c = nullptr)
    {
        // A plain test connection unless the caller passes another kind, for example the
        // bracketing one.
        if (!c) c = std::make_unique<TSqlTestConnection>();
        // The counter gives each call a new file (db1.sqlite, db2.sqlite, ...), so the CREATE
        // TABLE statements never meet tables that already exist.
        static int n = 0;
        c->SetDatabase(m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++n)));
        c->Open();
        QSqlQuery q(c->db());
        for (const char *sql : {"CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Name VARCHAR(40))",
                                "CREATE TABLE One (A INTEGER)", "INSERT INTO Orders VALUES (1, 'first')"})
            if (!q.exec(QLatin1String(sql))) qFatal("%s", qPrintable(q.lastError().text()));
        return c;
    }

private slots:
    // Taken together, the rows show the rule. Leading blanks, line breaks and control characters
    // are skipped, and the statement is refused when it then starts with delete, update or insert
    // in any letter case. That is why INSERTED is refused while DELET, UPSERT and a WITH whose
    // inner part deletes are accepted.
    void checkSelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("blanks, line break, lower-case delete") << "  \r\n\tdelete from t" << true;
        QTest::newRow("mixed-case Update") << "Update t set a=1" << true;
        QTest::newRow("a name beginning with INSERT") << "INSERTED" << true;
        QTest::newRow("control characters before insert") << QString("\x01\x1f" "insert into t") << true;
        QTest::newRow("select") << "SELECT * FROM t" << false;
        QTest::newRow("WITH changing data later") << "WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("shorter than six") << "DELET" << false;
        QTest::newRow("upsert word") << "UPSERT" << false;
    }

    void checkSelect()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        TSqlTestConnection c;
        // Checking is on by default.
        QVERIFY(c.ValidateSelect());
        try {
            c.CheckSelect(sql);
            QVERIFY2(!refused, "accepted a data-changing statement");
        } catch (const Exception &e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QCOMPARE(e.message(), QStringLiteral("Only SELECT can be used in OpenQuery"));
        }
        // With validation off, the same text is accepted without an exception.
        c.SetValidateSelect(false);
        c.CheckSelect(sql); // accepts everything
    }

    void openQueryRefusesChangesAndOpenSimpleQueryOpens()
    {
        auto c = sqliteConnection();
        // OpenQuery applies the select check before it runs anything.
        QVERIFY_THROWS_EXCEPTION(Exception, c->OpenQuery(nullptr, "delete from Orders", nullptr, false));
        c->Close();
        QVERIFY(!c->Active());
        // OpenSimpleQuery opens the closed connection itself, then returns the dataset already
        // open.
        std::unique_ptr<TDataSet> q(c->OpenSimpleQuery("SELECT Name FROM Orders"));
        QVERIFY(c->Active());
        QVERIFY(q->Active());
        QCOMPARE(q->Fields()[0]->AsString(), QStringLiteral("first"));
        // A query that fails to open is freed and its error reaches the caller.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c->OpenSimpleQuery("SELECT nothing FROM nowhere"));
    }

    void modifyStringPassesThroughTheHook()
    {
        TSqlTestConnection c;
        // Without a hook, the text comes back unchanged.
        QCOMPARE(c.ModifyString("/data/x.db"), QStringLiteral("/data/x.db"));
        TConnection *sender = nullptr;
        // The hook receives the connection as sender and changes the text in place; the changed
        // text is what ModifyString returns.
        c.SetOnModifyString([&](TConnection *s, QString &text) {
            sender = s;
            text.replace("x", "y");
        });
        QCOMPARE(c.ModifyString("/data/x.db"), QStringLiteral("/data/y.db"));
        QCOMPARE(sender, &c);
    }

    void replaceWildCard_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Each "*" becomes "%", one for one, so "**" turns into "%%".
        QTest::newRow("single and double") << "A*B**C" << "A%B%%C";
        QTest::newRow("none") << "plain" << "plain";
    }

    void replaceWildCard()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(TConnection::ReplaceWildCard(in), out);
    }

    void runtimeCachesFetchOnce()
    {
        auto c = sqliteConnection();
        // The second call is answered from the cache; getTablesCalls shows a single fetch.
        QCOMPARE(c->RuntimeTables(), (QStringList{"One", "Orders"}));
        QCOMPARE(c->RuntimeTables().size(), 2);
        QCOMPARE(c->getTablesCalls, 1);

        // An unknown table yields nullptr without calling GetFields, because the name is checked
        // against the cached table list first.
        QCOMPARE(c->RuntimeFields("Missing"), nullptr);
        QCOMPARE(c->getFieldsCalls, 0);

        // The lookup ignores letter case, and both spellings return the same cached list pointer.
        const QStringList *fields = c->RuntimeFields("orders"); // letter case ignored
        QVERIFY(fields);
        QCOMPARE(*fields, (QStringList{"ID", "Name"}));
        QCOMPARE(c->RuntimeFields("Orders"), fields);
        QCOMPARE(c->getFieldsCalls, 1);

        // Never refreshed for the life of the object.
        QSqlQuery(c->db()).exec("CREATE TABLE Later (X INTEGER)");
        // A table created later stays unseen, because the list is not fetched again.
        QCOMPARE(c->RuntimeTables().size(), 2);
        QCOMPARE(c->getTablesCalls, 1);
    }

    void runtimeCachesAfterFailures()
    {
        TFailingListsConnection c;
        // The first call throws the error from GetTables.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.RuntimeTables());
        // What was listed before the failure stays, and is not asked again.
        QCOMPARE(c.RuntimeTables(), QStringList{"Orders"});
        QCOMPARE(c.getTablesCalls, 1);
        // A failing field list is not kept: the next request asks again.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.RuntimeFields("Orders"));
        c.failFields = false;
        // The second request calls GetFields again, which is why getFieldsCalls reaches 2.
        QCOMPARE(*c.RuntimeFields("Orders"), QStringList{"ID"});
        QCOMPARE(c.getFieldsCalls, 2);
    }

    void publishedSettings()
    {
        const QMetaObject *meta = &TSqlTestConnection::staticMetaObject;
        const QMetaProperty coded = meta->property(meta->indexOfProperty("Coded"));
        const QMetaProperty sql = meta->property(meta->indexOfProperty("SQL"));
        // Coded is streamed; SQL is published but not stored. The default value of Coded is read
        // from the "default:Coded" class info.
        QVERIFY(coded.isValid() && coded.isStored());
        QVERIFY(sql.isValid() && !sql.isStored());
        QCOMPARE(meta->classInfo(meta->indexOfClassInfo("default:Coded")).value(), "False");
        // The base's settings come first, so Coded is read before a kind's own.
        QVERIFY(meta->indexOfProperty("Coded") < meta->indexOfProperty("Driver"));

        TSqlTestConnection c;
        QVERIFY(!c.Coded());
        QVERIFY(c.ValidateSelect());
        TStringList lines;
        lines.SetText("SELECT 1\r\nSELECT 2\r\n");
        // Setting SQL copies the lines, so adding to the source list afterwards does not reach the
        // connection.
        c.setProperty("SQL", QVariant::fromValue(&lines));
        lines.Add("changed later");
        QCOMPARE(c.SQL()->Lines(), (QStringList{"SELECT 1", "SELECT 2"}));
    }

    void baseOperations()
    {
        TSqlTestConnection c;
        try {
            // The qualified call skips any override and runs the base Import, which refuses with
            // its message.
            c.TConnection::Import(nullptr, "T", "A", "", "");
            QFAIL("Import of the base succeeded");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Importing not supported."));
        }
        // The base maps every error to vexUnknown.
        QCOMPARE(c.TranslateException(EDatabaseError("duplicate key")), vexUnknown);
        QVERIFY(!c.SupportsGetStruct());
        QVERIFY(!c.ReadOnly());
        QCOMPARE(c.GetCreateTable("T"), QString());
        // A param built from a null QVariant counts as empty for varIsEmpty.
        TVandrelParam p{"ID", QVariant()};
        QVERIFY(varIsEmpty(p.ParamValue));
    }

    void registry()
    {
        // Each registration adds an entry, so registering twice raises the count by two.
        const int before = ConnectionTypes().count("TSqlTestConnection");
        RegisterConnection<TSqlTestConnection>();
        RegisterConnection<TSqlTestConnection>();
        QCOMPARE(ConnectionTypes().count("TSqlTestConnection"), before + 2);

        // CreateConnection matches the class name without regard to case.
        std::unique_ptr<TConnection> c(CreateConnection("tsqltestconnection"));
        QCOMPARE(c->ClassName(), QStringLiteral("TSqlTestConnection"));
        QVERIFY(c->ValidateSelect());

        // Registered again for streaming, it stays a connection class.
        RegisterClass<TSqlTestConnection>();
        delete CreateConnection("TSqlTestConnection");

        // TStringList is known to the registry but is no connection, so CreateConnection refuses
        // it with the same message as an unknown name.
        RegisterClass<TStringList>(); // registered, but not as a connection
        for (const char *name : {"TNoSuchConnection", "TStringList"}) {
            try {
                delete CreateConnection(QLatin1String(name));
                QFAIL("created a connection of a class that is not one");
            } catch (const EClassNotFound &e) {
                QCOMPARE(e.message(), QStringLiteral("Class %1 not found").arg(QLatin1String(name)));
            }
        }
    }

    void classLevelFacts()
    {
        // Both facts come from class info on the meta-object, so they can be asked without an
        // instance.
        QCOMPARE(TConnection::ConnectionName(&TBracketConnection::staticMetaObject),
                 QStringLiteral("Bracket test connection"));
        QVERIFY(TConnection::ThreadReady(&TSqlTestConnection::staticMetaObject));
        QVERIFY(!TConnection::ThreadReady(&TBracketConnection::staticMetaObject));
        TBracketConnection c;
        // Through a base reference, the answers come from the actual class of the object.
        TConnection &base = c;
        QCOMPARE(base.ConnectionName(), QStringLiteral("Bracket test connection"));
        QVERIFY(!base.ThreadReady());
    }

    // --- generic SQL

    void fieldSql_data()
    {
        // Each row gives a field type and size and the column text expected for it. The size
        // appears only for string types, and types with no mapping produce UNKNOWN.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("sql");
        QTest::newRow("string") << int(ftString) << 40 << "F VARCHAR(40),";
        QTest::newRow("fixed char") << int(ftFixedChar) << 3 << "F VARCHAR(3),";
        QTest::newRow("smallint") << int(ftSmallint) << 0 << "F SMALLINT,";
        QTest::newRow("word") << int(ftWord) << 0 << "F SMALLINT,";
        QTest::newRow("integer") << int(ftInteger) << 0 << "F INT,";
        QTest::newRow("boolean") << int(ftBoolean) << 0 << "F BIT,";
        QTest::newRow("float") << int(ftFloat) << 0 << "F FLOAT,";
        QTest::newRow("currency") << int(ftCurrency) << 0 << "F MONEY,";
        QTest::newRow("date") << int(ftDate) << 0 << "F DATETIME,";
        QTest::newRow("time") << int(ftTime) << 0 << "F DATETIME,";
        QTest::newRow("datetime") << int(ftDateTime) << 0 << "F DATETIME,";
        QTest::newRow("timestamp") << int(ftTimeStamp) << 0 << "F DATETIME,";
        QTest::newRow("autoinc") << int(ftAutoInc) << 0 << "F INTEGER IDENTITY,";
        QTest::newRow("blob") << int(ftBlob) << 0 << "F BINARY,";
        QTest::newRow("memo") << int(ftMemo) << 0 << "F TEXT,";
        QTest::newRow("fmtmemo") << int(ftFmtMemo) << 0 << "F TEXT,";
        QTest::newRow("widestring") << int(ftWideString) << 12 << "F NVARCHAR(12),";
        QTest::newRow("fixedwidechar") << int(ftFixedWideChar) << 2 << "F NVARCHAR(2),";
        QTest::newRow("largeint") << int(ftLargeint) << 0 << "F INTEGER,";
        QTest::newRow("guid") << int(ftGuid) << 38 << "F UNIQUEIDENTIFIER,";
        QTest::newRow("widememo") << int(ftWideMemo) << 0 << "F NTEXT,";
        QTest::newRow("bcd") << int(ftBCD) << 0 << "F UNKNOWN,";
        QTest::newRow("bytes") << int(ftBytes) << 16 << "F UNKNOWN,";
        QTest::newRow("graphic") << int(ftGraphic) << 0 << "F UNKNOWN,";
    }

    void fieldSql()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QString, sql);
        TMemDataSet ds;
        ds.FieldDefs().Add("F", TFieldType(type), size);
        ds.CreateDataSet();
        TSqlTestConnection c;
        // A one-field dataset; the expected text drops the row's trailing comma, since the last
        // field has none. For example, a string of 40 gives "CREATE TABLE T (" + CRLF + "F
        // VARCHAR(40))".
        QCOMPARE(c.GetCreateTableFromDataset("T", &ds), "CREATE TABLE T (" + CRLF + sql.chopped(1) + ")");
    }

    void createTableFromDataset()
    {
        TMemDataSet ds;
        ds.FieldDefs().Add("Name", ftString, 40);
        ds.FieldDefs().Add("Qty", ftInteger);
        ds.FieldDefs().Add("ID", ftAutoInc);
        ds.CreateDataSet();
        TBracketConnection c; // the name stays unbracketed
        QCOMPARE(c.GetCreateTableFromDataset("T", &ds),
                 "CREATE TABLE T (" + CRLF + "Name VARCHAR(40)," + CRLF + "Qty INT," + CRLF + "ID INTEGER IDENTITY)");
        TMemDataSet none;
        QCOMPARE(c.GetCreateTableFromDataset("T", &none), QStringLiteral("CREATE TABLE T )"));
    }

    void tableTexts()
    {
        auto plain = sqliteConnection();
        auto bracket = sqliteConnection(std::make_unique<TBracketConnection>());
        QCOMPARE(plain->GetDropSQL("Orders"), QStringLiteral("DROP TABLE Orders"));
        QCOMPARE(bracket->GetDropSQL("Orders"), QStringLiteral("DROP TABLE [Orders]"));
        QCOMPARE(bracket->GetDeleteSQL("Orders"), "DELETE FROM [Orders]" + CRLF + "WHERE conditions");
        QCOMPARE(bracket->GetSelectAllSQL("Orders"), QStringLiteral("SELECT * FROM Orders"));
        // With false the field list is "*"; with true it lists the table's fields and uses the
        // bracketed name.
        QCOMPARE(plain->GetSelectSQL("Orders", 100, false), QStringLiteral("SELECT * FROM Orders"));
        QCOMPARE(bracket->GetSelectSQL("Orders", 100, true), QStringLiteral("SELECT ID, Name FROM [Orders]"));
        // A table that is not found gets "*" instead of a field list.
        QCOMPARE(plain->GetFieldList("Missing"), QStringLiteral("*"));

        // Each field becomes "name=:name", and these are joined by "," and CRLF.
        QCOMPARE(bracket->GetUpdateSQL("Orders"),
                 "UPDATE [Orders]" + CRLF + "SET ID=:ID," + CRLF + "Name=:Name" + CRLF + "WHERE conditions");
        QCOMPARE(plain->GetUpdateSQL("One"), "UPDATE One" + CRLF + "SET A=:A" + CRLF + "WHERE conditions");
        QCOMPARE(bracket->GetInsertSQL("Orders"), "INSERT INTO [Orders](" + CRLF + "ID," + CRLF + "Name" + CRLF + ")" +
                                                      CRLF + "VALUES (" + CRLF + ":ID," + CRLF + ":Name" + CRLF + ")");
        QCOMPARE(plain->GetInsertSQL("One"),
                 "INSERT INTO One(" + CRLF + "A" + CRLF + ")" + CRLF + "VALUES (" + CRLF + ":A" + CRLF + ")");
        // A table that is not found throws for update and insert texts.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, plain->GetUpdateSQL("Missing"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, plain->GetInsertSQL("Missing"));

        // The generated texts run once their parameters are filled.
        TVandrelParams params{{"ID", 2}, {"Name", "second"}};
        // The insert, with ID and Name filled from params, changes one row.
        QCOMPARE(bracket->ExecuteQuery(bracket->GetInsertSQL("Orders"), &params), 1);
        params = {{"ID", 2}};
        // The WHERE text built from the ID parameter finds the row just inserted.
        std::unique_ptr<TDataSet> q(bracket->OpenQuery(nullptr, bracket->GetWhereSQL("Orders", &params), &params, false));
        q->Open();
        QCOMPARE(q->FieldByName("Name")->AsString(), QStringLiteral("second"));
    }

    void whereSql()
    {
        TSqlTestConnection plain;
        TBracketConnection bracket;
        const TVandrelParams two{{"A", 1}, {"B", 2}};
        const TVandrelParams none;
        // Each parameter becomes "name = :name", joined with AND, and the names are wrapped in
        // QuoteBegin and QuoteEnd.
        QCOMPARE(plain.GetWhereSQL("T", &two), "SELECT * FROM T" + CRLF + "WHERE A = :A AND B = :B");
        QCOMPARE(bracket.GetWhereSQL("T", &two), "SELECT * FROM [T]" + CRLF + "WHERE [A] = :A AND [B] = :B");
        QCOMPARE(plain.GetWhereSQL("T", &none), "SELECT * FROM T" + CRLF + "WHERE ");
        // A null parameter list leaves out the WHERE clause.
        QCOMPARE(plain.GetWhereSQL("T", nullptr), QStringLiteral("SELECT * FROM T"));
    }

    void filterSql()
    {
        TSqlTestConnection c;
        // The expected text shows what each item becomes. The items with codes 0, 2 and 7 come out
        // as "=", as BETWEEN with From and To parameters, and as LIKE, and every parameter name is
        // prefixed with "Flt".
        const TFilterItems items{{"Name", 0, ftString, "x", {}}, {"Age", 2, ftInteger, 1, 9}, {"City", 7, ftString, "B%", {}}};
        QCOMPARE(c.BuildSQLFromFilter(&items),
                 QStringLiteral("Name = :FltName AND Age BETWEEN :FltAgeFrom AND :FltAgeTo AND City LIKE :FltCity"));
        // A null filter list gives an empty text.
        QCOMPARE(c.BuildSQLFromFilter(nullptr), QString());
        const TFilterItems odd{{"Name", 3, ftString, "x", {}}};
        // An item with code 3 is refused with an exception.
        QVERIFY_THROWS_EXCEPTION(Exception, c.BuildSQLFromFilter(&odd));
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
#include "moc_SqlTestConnection.cpp"
