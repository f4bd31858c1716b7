// What sets the six SQL kinds apart: information lines, summaries,
// row-limited SELECTs, copying settings, opening (login rule, SQLite's
// ForceCreate, PostgreSQL's schema, the ODBC kinds) and the settings frames.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "ConnectionUniMSSQL.h"
#include "ConnectionUniOracle.h"
#include "FDefineConnection.h"
#include "OdbcConnectString.h"
#include "OdbcTestDrivers.h"
#include "UniConnections.h"
#include "UniFrames.h"
#include "dataset/MemDataSet.h"

using namespace engines;

namespace {

// One connection of every kind, with settings filled in.
std::unique_ptr<TConnectionUni> sample(const QString &kind)
{
    // Any kind not matched by the branches below, "Interbase" included, falls through to the
    // Interbase connection at the end.
    if (kind == QLatin1String("MSSQL")) {
        auto c = std::make_unique<TConnectionMSSQL>();
        c->SetServer(QStringLiteral("db1\\inst"));
        c->SetDatabase(QStringLiteral("Sales"));
        c->SetAuthentication(TConnectionMSSQL::auServer);
        c->SetUserName(QStringLiteral("sa"));
        // The password is stored only in coded form; info() later checks that the coded line never
        // shows the plain text yet decodes back to "s3cret;".
        c->SetPassword(EncodeString(QStringLiteral("s3cret;")));
        c->SetSavePassword(true);
        return c;
    }
    if (kind == QLatin1String("PostgreSQL")) {
        auto c = std::make_unique<TConnectionPostgre>();
        c->SetServer(QStringLiteral("pg1"));
        // 5433 differs from the 5432 that a fresh PostgreSQL frame shows, so a copied port can be
        // told apart from a default one.
        c->SetPort(5433);
        c->SetDatabase(QStringLiteral("shop"));
        c->SetSchema(QStringLiteral("sales"));
        c->SetUserName(QStringLiteral("ann"));
        c->SetPassword(EncodeString(QStringLiteral("s3cret;")));
        c->SetSavePassword(true);
        return c;
    }
    if (kind == QLatin1String("MySQL")) {
        auto c = std::make_unique<TConnectionMySQL>();
        c->SetServer(QStringLiteral("my1"));
        // 3307 likewise differs from the 3306 that a fresh MySQL frame starts with.
        c->SetPort(3307);
        c->SetDatabase(QStringLiteral("shop"));
        c->SetUserName(QStringLiteral("bob"));
        c->SetPassword(EncodeString(QStringLiteral("s3cret;")));
        // SavePassword is left unset here, so opening this sample prompts for a login, preset with
        // the user name but with an empty password (see loginPromptStartsWithUserName).
        return c;
    }
    if (kind == QLatin1String("SQLite")) {
        auto c = std::make_unique<TConnectionSQLite>();
        c->SetDatabase(QStringLiteral("/data/shop.db"));
        // ForceCreate is set so that the Assign and frame round-trip tests cover it with a value
        // other than its unchecked default.
        c->SetForceCreate(true);
        return c;
    }
    if (kind == QLatin1String("Oracle")) {
        auto c = std::make_unique<TConnectionOracle>();
        // Oracle has no Database setting here; the whole target is in the server string, which is
        // also its summary.
        c->SetServer(QStringLiteral("//ora1:1521/orcl"));
        c->SetUserName(QStringLiteral("scott"));
        c->SetPassword(EncodeString(QStringLiteral("s3cret;")));
        c->SetSavePassword(true);
        return c;
    }
    // Interbase sets a Server, but its frame has no control for it, so frameRoundTrip expects that
    // setting to come back empty.
    auto c = std::make_unique<TConnectionInterbase>();
    c->SetServer(QStringLiteral("fb1"));
    c->SetDatabase(QStringLiteral("/data/shop.fdb"));
    c->SetUserName(QStringLiteral("SYSDBA"));
    c->SetPassword(EncodeString(QStringLiteral("s3cret;")));
    return c;
}

// A coded password that no key file decodes (coded with another key, or damaged).
QString unreadablePassword() { return QStringLiteral("vx1:") + QString::fromLatin1(QByteArray(48, 'x').toBase64()); }

// The order of this list sets the row order of assign_data and frameRoundTrip_data and the loop
// order of framesStartEmpty.
const QStringList allKinds{"MSSQL", "PostgreSQL", "MySQL", "SQLite", "Oracle", "Interbase"};

// Collects every property declared above QObject, keyed by name, so that two connections can be
// compared with a single QCOMPARE. SQL is left out, and Password is decoded so that the comparison
// is on the plain text whatever coded form each side holds.
QVariantMap published(const QObject *o)
{
    QVariantMap m;
    const QMetaObject *meta = o->metaObject();
    // Starting at QObject's own property count skips objectName and keeps only the properties
    // added by the connection classes.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (QLatin1String(p.name()) == QLatin1String("SQL")) continue;
        QVariant v = p.read(o);
        if (QLatin1String(p.name()) == QLatin1String("Password")) v = DecodeString(v.toString());
        m.insert(QString::fromLatin1(p.name()), v);
    }
    return m;
}

// What a column holds, as far as a copy between kinds must keep it.
QString valueKind(TFieldType t)
{
    // Folds the many field types into a few value classes; ftGuid and ftVariant fall to "other",
    // and createTableFromDataset adjusts those itself.
    switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo: case ftWideMemo:
        return QStringLiteral("text");
    case ftBlob: case ftBytes: case ftVarBytes: return QStringLiteral("bytes");
    case ftBoolean: return QStringLiteral("boolean");
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: return QStringLiteral("integer");
    case ftFloat: return QStringLiteral("float");
    case ftCurrency: case ftBCD: case ftFMTBcd: return QStringLiteral("decimal");
    case ftDate: return QStringLiteral("date");
    case ftTime: return QStringLiteral("time");
    case ftDateTime: return QStringLiteral("date-time");
    default: return QStringLiteral("other");
    }
}

} // namespace

// One test function per difference between the kinds; the data-driven ones run once per kind or
// per engine row.
class TestUniKinds : public QObject {
    Q_OBJECT
private slots:
    // The driver list is written into m_odbcDir before any test opens a connection. Because it is
    // read only once, every later test, oracleWithoutDriver included, sees only FreeTDS.
    void initTestCase()
    {
        // unixODBC reads its driver list once per process: this one knows
        // FreeTDS and no Oracle driver.
        QVERIFY(useOdbcDrivers(m_odbcDir, "[FreeTDS]\nDriver=libtdsodbc.so\n"));
    }
    // New recorders for each test function, so counters such as login.asked and the collected
    // messages can be compared against small absolute numbers.
    void init() { m_ui = std::make_unique<testsupport::ScopedUiRecorders>(); }
    // Dropping the recorders here means no answer queued by one test carries over into the next.
    void cleanup() { m_ui.reset(); }

    // The lines of the connection tab; the password only in coded form.
    void info_data()
    {
        // kind picks the sample, lines is the exact GetInfo output in order, and summary is what
        // GetParameters returns.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary");
        // SQL Server lists Authentication and has no Port line; with server login it shows the
        // user name and password.
        QTest::newRow("MSSQL") << "MSSQL"
                               << QStringList{"Server: db1\\inst", "Authentication: Server", "UserName: sa",
                                              "Password: *", "Database: Sales"}
                               << "Sales on db1\\inst";
        QTest::newRow("PostgreSQL") << "PostgreSQL"
                                    << QStringList{"Server: pg1", "Port: 5433", "UserName: ann", "Password: *",
                                                   "Database: shop", "Schema: sales"}
                                    << "shop on pg1";
        QTest::newRow("MySQL") << "MySQL"
                               << QStringList{"Server: my1", "Port: 3307", "UserName: bob", "Password: *",
                                              "Database: shop"}
                               << "shop on my1";
        // SQLite shows only its file, and the path alone is the summary, with no "on server" part.
        QTest::newRow("SQLite") << "SQLite" << QStringList{"Database: /data/shop.db"} << "/data/shop.db";
        // Oracle's summary is the server string, because it has no database setting.
        QTest::newRow("Oracle") << "Oracle" << QStringList{"Server: //ora1:1521/orcl", "UserName: scott", "Password: *"}
                                << "//ora1:1521/orcl";
        QTest::newRow("Interbase") << "Interbase"
                                   << QStringList{"Database: /data/shop.fdb", "UserName: SYSDBA", "Password: *"}
                                   << "/data/shop.fdb";
    }
    // Compares line by line so that the password line can be checked by decoding instead of by
    // exact text.
    void info()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        auto c = sample(kind);
        QStringList got;
        c->GetInfo(got);
        // The sizes are compared first so that the loop below never reads past the end of got.
        QCOMPARE(got.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            // "Password: *" is only a marker in the expected list; the real line carries the coded
            // value after the prefix.
            if (lines[i] == QLatin1String("Password: *")) {
                QVERIFY(got[i].startsWith(QLatin1String("Password: ")));
                QVERIFY2(!got[i].contains(QLatin1String("s3cret")), qPrintable(got[i]));
                // mid(10) drops "Password: ", which is ten characters, and leaves just the coded
                // value to decode.
                QCOMPARE(DecodeString(got[i].mid(10)), QStringLiteral("s3cret;"));
            } else {
                QCOMPARE(got[i], lines[i]);
            }
        }
        // For server kinds the summary is "database on server", for example "shop on pg1".
        QCOMPARE(c->GetParameters(), summary);
    }

    // With Windows authentication the UserName and Password lines are dropped, leaving three lines
    // instead of the five in info_data.
    void infoWithWindowsAuthentication()
    {
        auto c = sample(QStringLiteral("MSSQL"));
        static_cast<TConnectionMSSQL *>(c.get())->SetAuthentication(TConnectionMSSQL::auWindows);
        QStringList got;
        c->GetInfo(got);
        QCOMPARE(got, (QStringList{"Server: db1\\inst", "Authentication: Windows", "Database: Sales"}));
    }

    // Each kind limits rows in its own dialect: TOP, LIMIT, ROWNUM or FIRST.
    void selectSql_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::newRow("MSSQL") << "MSSQL" << "orders" << "SELECT TOP 100 * FROM [orders]";
        // A dotted name is split, and each part is bracketed on its own.
        QTest::newRow("MSSQL schema") << "MSSQL" << "sales.orders" << "SELECT TOP 100 * FROM [sales].[orders]";
        // A ']' inside the name is doubled, so the bracketed name ends at the right place.
        QTest::newRow("MSSQL bracket") << "MSSQL" << "odd]name" << "SELECT TOP 100 * FROM [odd]]name]";
        QTest::newRow("PostgreSQL") << "PostgreSQL" << "orders" << "SELECT * FROM orders LIMIT 100";
        QTest::newRow("MySQL") << "MySQL" << "orders" << "SELECT * FROM orders LIMIT 100";
        QTest::newRow("SQLite") << "SQLite" << "orders" << "SELECT * FROM orders LIMIT 100";
        QTest::newRow("Oracle") << "Oracle" << "ORDERS" << "SELECT * FROM ORDERS WHERE ROWNUM <= 100";
        QTest::newRow("Interbase") << "Interbase" << "ORDERS" << "SELECT FIRST 100 * FROM ORDERS";
    }
    void selectSql()
    {
        QFETCH(QString, kind);
        QFETCH(QString, table);
        QFETCH(QString, sql);
        // The last argument false asks for "*" without looking up the columns, so no open
        // connection is needed here.
        QCOMPARE(sample(kind)->GetSelectSQL(table, 100, false), sql);
    }

    // With field listing on, the column names are read from the database itself, which needs an
    // open connection to a real file.
    void selectSqlWithFields()
    {
        QTemporaryDir dir;
        TConnectionSQLite c;
        c.SetDatabase(dir.filePath(QStringLiteral("f.db")));
        c.SetForceCreate(true);
        // ForceCreate lets Open make the new file inside the temporary folder.
        c.Open();
        c.ExecuteQuery(QStringLiteral("CREATE TABLE orders (id INTEGER, total REAL)"), nullptr);
        QCOMPARE(c.GetSelectSQL(QStringLiteral("orders"), 5, true), QStringLiteral("SELECT id, total FROM orders LIMIT 5"));
        // The field list cannot be read: "*".
        QCOMPARE(c.GetSelectSQL(QStringLiteral("nope"), 5, true), QStringLiteral("SELECT * FROM nope LIMIT 5"));
    }

    // Assign copies every setting of the kind, the password arriving plain;
    // another class is refused.
    void assign_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &k : allKinds) QTest::newRow(qPrintable(k)) << k;
    }
    // Builds a second object of the same class through the meta-object and checks that Assign
    // leaves it with the same published settings.
    void assign()
    {
        QFETCH(QString, kind);
        auto source = sample(kind);
        // Coded is set on the source only, to show that Assign does not carry it over: the copy
        // reads false.
        source->SetCoded(true);
        std::unique_ptr<TConnectionUni> dest(
            static_cast<TConnectionUni *>(source->metaObject()->newInstance()));
        QVERIFY(dest);
        dest->Assign(source.get());
        QVariantMap expected = published(source.get());
        QVariantMap got = published(dest.get());
        expected.remove(QStringLiteral("Coded"));
        // take() checks Coded and removes it in one step, so the remaining maps can be compared
        // whole.
        QCOMPARE(got.take(QStringLiteral("Coded")).toBool(), false);
        // SQLite's login settings are removed from both maps, since only its own settings are
        // expected to match.
        if (kind == QLatin1String("SQLite")) {
            // The SQLite kind copies only its own two settings.
            for (const char *p : {"SavePassword", "UserName", "Password"}) expected.remove(p), got.remove(p);
        }
        QCOMPARE(got, expected);

        // Picks a class that is never the kind under test: MySQL for every kind except MySQL
        // itself, which gets PostgreSQL.
        const QString other = kind == QLatin1String("MySQL") ? QStringLiteral("PostgreSQL") : QStringLiteral("MySQL");
        QVERIFY_THROWS_EXCEPTION(EConvertError, dest->Assign(sample(other).get()));
    }

    // Authentication defaults to server login, and the option text is the enum name. A text that
    // is not an exact name, such as a different letter case, sets server login back.
    void mssqlAuthentication()
    {
        TConnectionMSSQL c;
        QCOMPARE(c.Authentication(), TConnectionMSSQL::auServer);
        c.SetAuthentication(TConnectionMSSQL::auWindows);
        QCOMPARE(c.SpecificOption(QStringLiteral("Authentication")), QStringLiteral("auWindows"));
        c.SetSpecificOption(QStringLiteral("Authentication"), QStringLiteral("AUWINDOWS"));
        QCOMPARE(c.Authentication(), TConnectionMSSQL::auServer);
    }

    // Without a saved password the login prompt asks, preset with the user
    // name; its answers serve this attempt only. Cancel connects nothing.
    void loginRule_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("PostgreSQL") << int(Engine::PostgreSQL);
        QTest::newRow("Firebird") << int(Engine::Firebird);
    }
    // Runs against a real server for each row, so both the prompt path and a successful connect
    // are exercised.
    void loginRule()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_login");
        auto c = connectionFor(*db);
        // With SavePassword off, Open prompts even though a password is stored.
        c->SetSavePassword(false);
        c->SetUserName(QStringLiteral("nobody"));
        c->SetPassword(EncodeString(QStringLiteral("wrong")));

        // The first queued answer is a cancel: Open throws EAbort, nothing is left active, and the
        // prompt was shown once with both edits usable.
        m_ui->login.answers.enqueue({false, {}, {}});
        QVERIFY_THROWS_EXCEPTION(EAbort, c->Open());
        QVERIFY(!c->Active());
        QCOMPARE(m_ui->login.asked, 1);
        QVERIFY(m_ui->login.lastUserEnabled && m_ui->login.lastPasswordEnabled);

        // The second answer carries the real login, and the connection opens with it.
        m_ui->login.answers.enqueue({true, db->user, db->password});
        c->Open();
        QVERIFY(c->Active());
        // The stored user name and password are still the wrong ones, because the prompt's answers
        // served only that attempt.
        QCOMPARE(c->UserName(), QStringLiteral("nobody"));
        QCOMPARE(DecodeString(c->Password()), QStringLiteral("wrong"));
    }

    // A saved password that cannot be decoded counts as none saved: the
    // login prompt asks, on a copy made by Assign too; the stored value is
    // kept as it was until a login given there connects, which then is the
    // saved login.
    void unreadablePasswordAsksForLogin_data() { loginRule_data(); }
    void unreadablePasswordAsksForLogin()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_unreadable");
        auto c = connectionFor(*db);
        c->SetSavePassword(true);
        // The unreadable value is stored as given; Password() returns it unchanged rather than
        // empty.
        c->SetPassword(unreadablePassword());
        QCOMPARE(c->Password(), unreadablePassword());
        std::unique_ptr<TConnectionUni> copy(static_cast<TConnectionUni *>(c->metaObject()->newInstance()));
        QVERIFY(copy);
        // The copy holds the same unreadable value, so it must prompt too.
        copy->Assign(c.get());
        QCOMPARE(copy->Password(), unreadablePassword());

        // A cancelled prompt leaves the stored value untouched.
        m_ui->login.answers.enqueue({false, {}, {}});
        QVERIFY_THROWS_EXCEPTION(EAbort, c->Open());
        QCOMPARE(c->Password(), unreadablePassword());
        // The original and the copy each prompt once; once a connection is made, the login given
        // becomes the saved password, which now decodes to the server's password.
        for (TConnectionUni *connection : {c.get(), copy.get()}) {
            const int asked = m_ui->login.asked;
            m_ui->login.answers.enqueue({true, db->user, db->password});
            connection->Open();
            QVERIFY(connection->Active());
            QCOMPARE(m_ui->login.asked, asked + 1);
            QCOMPARE(DecodeString(connection->Password()), db->password);
            connection->Close();
        }

        // The total is 3 prompts (one cancel plus one for each connection in the loop); this Open
        // adds none, because the password saved by the loop is now readable.
        c->Open();
        QVERIFY(c->Active());
        QCOMPARE(m_ui->login.asked, 3);
    }

    void loginPromptStartsWithUserName()
    {
        // Records the user and password the prompt is called with before passing the call on to
        // the recorder.
        struct Seen : testsupport::RecordingLogin {
            QString user, password;
            bool askLogin(QString &u, QString &p, bool a, bool b) override
            {
                user = u;
                password = p;
                return RecordingLogin::askLogin(u, p, a, b);
            }
        } seen;
        // The recorders are put back before any QCOMPARE, because a failing compare returns from
        // the function and seen is a local.
        UiServices::setLogin(&seen);
        auto c = sample(QStringLiteral("MySQL"));
        // With no answer queued for seen, Open ends in EAbort, after the prompt has recorded what
        // it was preset with.
        QVERIFY_THROWS_EXCEPTION(EAbort, c->Open());
        UiServices::setLogin(&m_ui->login);
        QCOMPARE(seen.user, QStringLiteral("bob"));
        // The password field starts empty, because the MySQL sample does not save its password.
        QCOMPARE(seen.password, QString());
    }

    // Without ForceCreate a missing file is an error and stays missing; with
    // it the file is made. Names with blanks, '#' and '?' are files too.
    void sqliteForceCreate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a b#c?.db"));
        TConnectionSQLite c;
        c.SetDatabase(path);
        c.SetSavePassword(false);
        // try/catch is used here instead of QVERIFY_THROWS_EXCEPTION so that the error text can be
        // checked as well.
        try {
            c.Open();
            QFAIL("a missing file opened");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QLatin1String("unable to open"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // The failed Open must not leave an empty file behind.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!c.Active());

        c.SetForceCreate(true);
        c.Open();
        // The table is made so the reopened file can be recognised by its contents.
        c.ExecuteQuery(QStringLiteral("CREATE TABLE t (a INTEGER)"), nullptr);
        c.Close();
        QVERIFY(QFile::exists(path));

        // Without ForceCreate the now existing file opens normally and still holds table t.
        c.SetForceCreate(false);
        c.Open();
        QStringList tables;
        c.GetTables(tables);
        QCOMPARE(tables, QStringList{"t"});
        // None of the three SQLite opens showed a login prompt.
        QCOMPARE(m_ui->login.asked, 0);
    }

    // The schema becomes the search path, bound as a value: a hostile text
    // cannot run SQL, it only fails to open.
    void postgresSchema()
    {
        VDX_SCRATCH(db, int(Engine::PostgreSQL), "kinds_schema");
        // public.t_public is checked again at the end to show that the schema text ran no
        // statement.
        QVERIFY(db->exec({"CREATE SCHEMA sales", "CREATE TABLE sales.orders (id INTEGER, total NUMERIC(8,2))",
                          "CREATE TABLE public.t_public (a INTEGER)"}));
        auto c = connectionFor(*db);
        auto *pg = static_cast<TConnectionPostgre *>(c.get());
        pg->SetSchema(QStringLiteral("sales"));
        c->Open();
        QStringList tables;
        c->GetTables(tables);
        // Only tables in the schema are listed; t_public in public is not.
        QCOMPARE(tables, QStringList{"orders"});
        // The generated CREATE TABLE uses CRLF line breaks, a one-space indent and the schema-less
        // table name.
        QCOMPARE(c->GetCreateTable(QStringLiteral("orders")),
                 QStringLiteral("CREATE TABLE orders(\r\n id integer,\r\n total numeric(8,2)\r\n)"));

        // Whether this Open fails or not, any error is swallowed; only the check below matters.
        pg->SetSchema(QStringLiteral("x'); DROP TABLE public.t_public; --"));
        try {
            c->Open();
        } catch (const Exception &) {
        }
        QVERIFY(db->exec({"SELECT 1 FROM public.t_public"}));
    }

    // SQL Server goes through FreeTDS: Windows authentication never asks for
    // a login; the driver's own message surfaces.
    void mssqlOpen()
    {
        TConnectionMSSQL c;
        // "host,port" is SQL Server's form for a port; port 1 on the loopback address is not
        // expected to answer, so Open must fail.
        c.SetServer(QStringLiteral("127.0.0.1,1"));
        c.SetAuthentication(TConnectionMSSQL::auWindows);
        try {
            c.Open();
            QFAIL("opened without a server");
        } catch (const EAbort &) {
            QFAIL("asked for a login");
        } catch (const Exception &e) {
            QVERIFY2(e.message().contains(QLatin1String("FreeTDS")), qPrintable(e.message()));
        }
        QCOMPARE(m_ui->login.asked, 0);
        // With Windows authentication the connect string asks for a trusted connection, even with
        // an empty user and password.
        QVERIFY(c.ConnectString(QString(), QString()).contains(QLatin1String("Trusted_Connection=Yes;")));

        // Server login with no saved password prompts; no answer is queued, so the prompt cancels
        // and Open throws EAbort.
        c.SetAuthentication(TConnectionMSSQL::auServer);
        QVERIFY_THROWS_EXCEPTION(EAbort, c.Open());
        QCOMPARE(m_ui->login.asked, 1);

        // A saved password that cannot be decoded counts as none saved.
        c.SetSavePassword(true);
        c.SetPassword(unreadablePassword());
        // The count rises to 2, showing that the unreadable saved password led to another prompt.
        QVERIFY_THROWS_EXCEPTION(EAbort, c.Open());
        QCOMPARE(m_ui->login.asked, 2);
    }

    // initTestCase registered only FreeTDS, so the missing driver is reported with the exact
    // message from OdbcConnectString. No prompt is shown, even though the password is not saved.
    void oracleWithoutDriver()
    {
        auto c = sample(QStringLiteral("Oracle"));
        c->SetSavePassword(false);
        try {
            c->Open();
            QFAIL("opened without an Oracle driver");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), OdbcConnectString::noOracleDriverMessage());
        }
        QCOMPARE(m_ui->login.asked, 0);
    }

    // --- settings frames

    void framesStartEmpty()
    {
        // A frame made from a connection that has settings must still start blank, because only
        // GetValues fills it.
        for (const QString &kind : allKinds) {
            auto c = sample(kind);
            std::unique_ptr<QWidget> frame(c->CreateEditFrame());
            // The frame's object name is the connection's class name plus "Frame".
            QCOMPARE(frame->objectName(), QString::fromLatin1(c->metaObject()->className()) + QStringLiteral("Frame"));
            // Only SQLite has an encoding edit.
            QCOMPARE(frame->findChild<QLineEdit *>(QStringLiteral("eEncoding")) != nullptr, kind == QLatin1String("SQLite"));
            for (QLineEdit *e : frame->findChildren<QLineEdit *>()) {
                // Any port edit outside MySQL is expected to show 5432.
                if (e->objectName() == QLatin1String("ePort"))
                    QCOMPARE(e->text(), kind == QLatin1String("MySQL") ? QStringLiteral("3306") : QStringLiteral("5432"));
                else if (e->objectName() == QLatin1String("eEncoding"))
                    QCOMPARE(e->text(), QStringLiteral("UTF8"));
                else if (!e->objectName().isEmpty())
                    QVERIFY2(e->text().isEmpty(), qPrintable(kind + e->objectName()));
                if (e->objectName() == QLatin1String("ePassword")) QCOMPARE(e->echoMode(), QLineEdit::Password);
            }
            for (QWidget *w : frame->findChildren<QWidget *>()) QVERIFY(w->isEnabled());
            for (QCheckBox *b : frame->findChildren<QCheckBox *>()) QVERIFY(!b->isChecked());
            // SQL Server starts with its server login chosen, the one the
            // enabled user and password edits belong to.
            if (auto *auth = frame->findChild<QComboBox *>(QStringLiteral("eAuthentication")))
                QCOMPARE(auth->currentIndex(), 1);
        }
    }

    // GetValues shows a connection, SetValues copies the frame back: a
    // fresh connection ends with the same settings, the password plain in
    // its edit.
    void frameRoundTrip_data() { assign_data(); }
    void frameRoundTrip()
    {
        QFETCH(QString, kind);
        auto source = sample(kind);
        std::unique_ptr<QWidget> frame(source->CreateEditFrame());
        // GetValues puts the decoded password into the edit.
        source->GetValues(frame.get());
        if (auto *p = frame->findChild<QLineEdit *>(QStringLiteral("ePassword")))
            QCOMPARE(p->text(), QStringLiteral("s3cret;"));

        std::unique_ptr<TConnectionUni> dest(static_cast<TConnectionUni *>(source->metaObject()->newInstance()));
        QVERIFY(dest);
        // The fresh connection takes its settings from the frame alone.
        dest->SetValues(frame.get());
        QVariantMap expected = published(source.get());
        // Settings without a control stay at their defaults.
        if (kind == QLatin1String("Interbase")) expected[QStringLiteral("Server")] = QString();
        // SQLite's login settings are removed from both maps, since its frame has no login
        // controls.
        if (kind == QLatin1String("SQLite"))
            for (const char *p : {"SavePassword", "UserName", "Password"}) expected.remove(p);
        QVariantMap got = published(dest.get());
        if (kind == QLatin1String("SQLite"))
            for (const char *p : {"SavePassword", "UserName", "Password"}) got.remove(p);
        QCOMPARE(got, expected);
    }

    // SQL Server: the login controls follow the authentication choice; with
    // Windows authentication typed login values are not taken and the stored
    // ones stay.
    void mssqlFrameAuthentication()
    {
        TConnectionMSSQL c;
        c.SetUserName(QStringLiteral("kept"));
        c.SetSavePassword(true);
        std::unique_ptr<QWidget> w(c.CreateEditFrame());
        auto *f = static_cast<TConnectionMSSQLFrame *>(w.get());
        f->eUserName->setText(QStringLiteral("typed"));
        // Typed values and an unchecked box are set before switching to Windows, so it can be seen
        // whether SetValues takes them.
        f->cbSavePassword->setChecked(false);
        f->eAuthentication->setCurrentIndex(0);
        QVERIFY(!f->eUserName->isEnabled() && !f->ePassword->isEnabled() && !f->cbSavePassword->isEnabled());
        QVERIFY(!f->lblUserName->isEnabled() && !f->lblPassword->isEnabled());
        // With Windows chosen, SetValues keeps the stored user name and SavePassword and ignores
        // the typed ones.
        c.SetValues(f);
        QCOMPARE(c.Authentication(), TConnectionMSSQL::auWindows);
        QCOMPARE(c.UserName(), QStringLiteral("kept"));
        QVERIFY(c.SavePassword());

        // Switching back to server login enables the controls again, and now the typed user and
        // the unchecked box are taken.
        f->eAuthentication->setCurrentIndex(1);
        QVERIFY(f->eUserName->isEnabled() && f->ePassword->isEnabled() && f->cbSavePassword->isEnabled());
        c.SetValues(f);
        QCOMPARE(c.Authentication(), TConnectionMSSQL::auServer);
        QCOMPARE(c.UserName(), QStringLiteral("typed"));
        QVERIFY(!c.SavePassword());

        // Back to Windows: the login values stay, and GetValues leaves the
        // frame's login controls alone.
        c.SetAuthentication(TConnectionMSSQL::auWindows);
        std::unique_ptr<QWidget> w2(c.CreateEditFrame());
        auto *f2 = static_cast<TConnectionMSSQLFrame *>(w2.get());
        // GetValues selects Windows and does not fill or enable the login edits, while the
        // connection keeps the user name taken before.
        c.GetValues(f2);
        QCOMPARE(f2->eAuthentication->currentIndex(), 0);
        QVERIFY(f2->eUserName->text().isEmpty());
        QVERIFY(!f2->eUserName->isEnabled());
        QCOMPARE(c.UserName(), QStringLiteral("typed"));
    }

    // A port that is not a whole number makes SetValues throw EConvertError.
    void portMustBeNumber()
    {
        TConnectionPostgre c;
        std::unique_ptr<QWidget> w(c.CreateEditFrame());
        w->findChild<QLineEdit *>(QStringLiteral("ePort"))->setText(QStringLiteral("54x"));
        try {
            c.SetValues(w.get());
            QFAIL("took a port that is no number");
        } catch (const EConvertError &e) {
            // The message quotes the rejected text, as in "'54x' is not a valid integer value".
            QCOMPARE(e.message(), QStringLiteral("'54x' is not a valid integer value"));
        }
    }

    // The first click finds no queued file answer and leaves the edit unchanged; the second takes
    // the queued path.
    void fileButton()
    {
        TConnectionInterbase c;
        std::unique_ptr<QWidget> w(c.CreateEditFrame());
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("eDatabase"));
        edit->setText(QStringLiteral("/old.fdb"));
        auto *button = w->findChild<QPushButton *>(QStringLiteral("btnDatabaseName"));
        button->click();
        QCOMPARE(edit->text(), QStringLiteral("/old.fdb"));
        m_ui->files.answers.enqueue(QStringLiteral("/new.fdb"));
        button->click();
        QCOMPARE(edit->text(), QStringLiteral("/new.fdb"));
    }

    // The CREATE TABLE a kind writes for a dataset (the import wizard's new
    // table) runs on its database, and each column reads back holding the
    // same kind of value as the field it was made for.
    void createTableFromDataset_data() { addEngineRows(); }
    // Builds a field list that covers every branch of valueKind, lets the kind write and run a
    // CREATE TABLE, and compares the column classes read back.
    void createTableFromDataset()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_create");
        auto c = connectionFor(*db);
        c->Open();
        TMemDataSet fields;
        TFieldDefs &defs = fields.FieldDefs();
        defs.Add(QStringLiteral("s"), ftWideString, 40);
        // Lengths of 40 and 5000 cover both a short and a long string column.
        defs.Add(QStringLiteral("ls"), ftWideString, 5000);
        defs.Add(QStringLiteral("fs"), ftFixedChar, 3);
        defs.Add(QStringLiteral("m"), ftWideMemo);
        defs.Add(QStringLiteral("b"), ftBlob);
        defs.Add(QStringLiteral("vb"), ftVarBytes, 16);
        defs.Add(QStringLiteral("f"), ftBoolean);
        defs.Add(QStringLiteral("si"), ftSmallint);
        defs.Add(QStringLiteral("i"), ftInteger);
        defs.Add(QStringLiteral("w"), ftWord);
        defs.Add(QStringLiteral("li"), ftLargeint);
        defs.Add(QStringLiteral("ai"), ftAutoInc);
        defs.Add(QStringLiteral("fl"), ftFloat);
        defs.Add(QStringLiteral("cu"), ftCurrency);
        // BCD with size 2 and precision 10, next to FMTBcd with precision 30 and an ub with
        // neither, gives decimals of known and unknown precision.
        defs.Add(QStringLiteral("bc"), ftBCD, 2).Precision = 10;
        defs.Add(QStringLiteral("fb"), ftFMTBcd, 10).Precision = 30;
        defs.Add(QStringLiteral("ub"), ftFMTBcd);
        defs.Add(QStringLiteral("d"), ftDate);
        defs.Add(QStringLiteral("t"), ftTime);
        defs.Add(QStringLiteral("dt"), ftDateTime);
        defs.Add(QStringLiteral("g"), ftGuid, 38);
        defs.Add(QStringLiteral("v"), ftVariant);
        // CreateDataSet turns the definitions into fields in the same order, which the index loop
        // below relies on.
        fields.CreateDataSet();
        const QString create = c->GetCreateTableFromDataset(QStringLiteral("made"), &fields);
        try {
            c->ExecuteQuery(create, nullptr);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(create + QStringLiteral("\n") + exceptionMessage(e)));
        }
        // The query is opened explicitly after creation; the extra Open is harmless if it is
        // already open.
        std::unique_ptr<TDataSet> back(c->OpenQuery(nullptr, QStringLiteral("SELECT * FROM made"), nullptr, false));
        back->Open();
        QCOMPARE(back->FieldCount(), fields.FieldCount());
        QStringList got, expected;
        for (int i = 0; i < fields.FieldCount(); ++i) {
            const TFieldType made = fields.Fields()[i]->DataType();
            QString kind = valueKind(made);
            // ftGuid falls to "other" in valueKind, but a GUID column is expected to come back as
            // text.
            if (made == ftGuid) kind = QStringLiteral("text");
            // MariaDB's BOOLEAN is a TINYINT. SQLite keeps a decimal of no
            // known precision as a float, and any value where it declares
            // no type; the servers keep any value as text.
            if (made == ftBoolean && db->engine == Engine::MariaDB) kind = QStringLiteral("integer");
            // ub is the decimal defined without precision.
            if (i == defs.IndexOf(QStringLiteral("ub")) && db->engine == Engine::SQLite) kind = QStringLiteral("float");
            if (made == ftVariant && db->engine != Engine::SQLite) kind = QStringLiteral("text");
            // Each entry carries the field name, so a mismatch names the column.
            expected << fields.Fields()[i]->FieldName() + QLatin1Char(' ') + kind;
            got << fields.Fields()[i]->FieldName() + QLatin1Char(' ') + valueKind(back->Fields()[i]->DataType());
        }
        QCOMPARE(got, expected);
        // The result dataset is released before the connection is closed.
        back.reset();
        c->Close();
    }

    // The database list of a frame comes from the server with the frame's
    // values, also before a database is typed; an error leaves it empty and
    // shows the error box, a cancelled login shows nothing.
    void databaseList_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("PostgreSQL") << int(Engine::PostgreSQL);
        QTest::newRow("MariaDB") << int(Engine::MariaDB);
    }
    // The combo box fills its list when its popup opens, using the frame's current values rather
    // than the connection's.
    void databaseList()
    {
        QFETCH(int, engine);
        VDX_SCRATCH(db, engine, "kinds_dblist");
        auto c = connectionFor(*db);
        std::unique_ptr<QWidget> w(c->CreateEditFrame());
        // GetValues fills the frame, including the password the list query logs in with.
        c->GetValues(w.get());
        auto *list = w->findChild<TDropDownComboBox *>(QStringLiteral("eDatabase"));
        const auto listed = [list] {
            QStringList items;
            for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
            return items;
        };
        // An empty database text still lists databases, and the text stays empty afterwards.
        list->setCurrentText(QString());
        list->showPopup();
        list->hidePopup();
        QVERIFY2(listed().contains(db->database), qPrintable(m_ui->messages.applicationErrors.join(';')));
        QCOMPARE(list->currentText(), QString());
        // "stale" is added so the next check shows the list is reloaded, not added to.
        list->addItem(QStringLiteral("stale"));
        list->setCurrentText(db->database);
        list->showPopup();
        list->hidePopup();
        const QStringList items = listed();
        QVERIFY2(items.contains(db->database), qPrintable(items.join(',') + m_ui->messages.applicationErrors.join(';')));
        QVERIFY(!items.contains(QStringLiteral("stale")));
        QCOMPARE(list->currentText(), db->database);
        // Loading the list does not open the connection itself.
        QVERIFY(!c->Active());

        // A wrong password empties the list and shows exactly one error box.
        w->findChild<QLineEdit *>(QStringLiteral("ePassword"))->setText(QStringLiteral("wrong"));
        list->showPopup();
        list->hidePopup();
        QCOMPARE(list->count(), 0);
        QCOMPARE(m_ui->messages.applicationErrors.size(), 1);

        // With the password no longer saved the prompt is shown, and with no answer queued it
        // cancels. The list stays empty, no new error box appears and login.asked is 1.
        w->findChild<QCheckBox *>(QStringLiteral("cbSavePassword"))->setChecked(false);
        list->showPopup();
        list->hidePopup();
        QCOMPARE(list->count(), 0);
        QCOMPARE(m_ui->messages.applicationErrors.size(), 1);
        QCOMPARE(m_ui->login.asked, 1);
    }

    // The define-connection dialog with a typed password that is not saved:
    // OK and Test need no data folder (no key file is made or read). Here
    // the data folder cannot exist, as a file holds its name.
    void unsavedPasswordNeedsNoDataFolder_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("PostgreSQL") << int(Engine::PostgreSQL);
        QTest::newRow("MariaDB") << int(Engine::MariaDB);
        QTest::newRow("Firebird") << int(Engine::Firebird);
    }
    void unsavedPasswordNeedsNoDataFolder()
    {
        QFETCH(int, engine);
        // The static lambda registers the three kinds once, even though this function runs once
        // per row.
        static const bool registered = [] {
            RegisterConnection<TConnectionPostgre>();
            RegisterConnection<TConnectionMySQL>();
            RegisterConnection<TConnectionInterbase>();
            return true;
        }();
        Q_UNUSED(registered);
        VDX_SCRATCH(db, engine, "kinds_nofolder");
        auto stored = connectionFor(*db);
        // A file is placed where the data folder would be made, so any attempt to make or read a
        // key file there would fail.
        testsupport::TempConfigHome home;
        QFile blocker(home.path() + QStringLiteral("/VandrelDbExplorer"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        TDefineConnectionForm form;
        form.eName->setText(QStringLiteral("x"));
        form.EditConnection(stored.get());
        form.findChild<QLineEdit *>(QStringLiteral("ePassword"))->setText(db->password);
        form.findChild<QCheckBox *>(QStringLiteral("cbSavePassword"))->setChecked(false);

        // One answer is queued, because a password that is not saved makes Test prompt.
        m_ui->login.answers.enqueue({true, db->user, db->password});
        form.btnTest->click();
        QCOMPARE(m_ui->login.asked, 1);
        // The only message is the success text; no error about the data folder appeared.
        QCOMPARE(m_ui->messages.texts(), QStringList{QStringLiteral("Test connection succeeded.")});

        form.btnOK->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The one box counted is the one Test showed; OK added none.
        QCOMPARE(m_ui->messages.boxes.size(), 1);
        // The typed password is kept in memory.
        std::unique_ptr<QWidget> frame(form.Connection()->CreateEditFrame());
        form.Connection()->GetValues(frame.get());
        QCOMPARE(frame->findChild<QLineEdit *>(QStringLiteral("ePassword"))->text(), db->password);
        // The blocking file is still a file, so no data folder was created.
        QVERIFY(!QFileInfo(home.path() + QStringLiteral("/VandrelDbExplorer")).isDir());
    }

private:
    // Coded passwords use a key file of this private data folder.
    testsupport::TempConfigHome m_config;
    // Holds the ODBC driver list for the whole run, because the list is read only once.
    QTemporaryDir m_odbcDir;
    // Rebuilt for each test function by init and dropped by cleanup.
    std::unique_ptr<testsupport::ScopedUiRecorders> m_ui;
};

// QTEST_MAIN creates the application object and runs every private slot in the order they are
// declared.
QTEST_MAIN(TestUniKinds)
#include "tst_unikinds.moc"
