// The ADO kinds and the Absolute Database kind: connection strings and what
// they become for unixODBC, the login rule, the settings as connection files
// hold them, and the kinds opened for real: an ODBC source through the SQLite
// ODBC driver (by DRIVER and by a DSN of a user odbc.ini), strings that try to
// make the real driver manager, the SQLite driver or FreeTDS load a library
// or write a file, Excel workbooks made here (also through Jet and ACE
// strings of the ADO kind), SQLite files as Absolute Database files, and
// damaged files of every kind.
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "AdoConnectString.h"
#include "ConnectionABS.h"
#include "ConnectionADO.h"
#include "ConnectionLines.h"
#include "ConnectionMDBXLS.h"
#include "OdbcConnectString.h"
#include "FDataLink.h"
#include "OdbcTestDrivers.h"
#include "OfficeFixtures.h"
#include "StringCoding.h"
#include "KindChecks.h"
#include "TestSupport.h"
#include "dataset/DataSet.h"
#include "main/RegConnections.h"

using namespace testsupport;

namespace {

// A SQLite file with the table people(id, name) and two rows.
void makeSqliteFile(const QString &path)
{
    {
        // The inner block lets the QSqlDatabase handle and the query go out of scope before
        // removeDatabase, so the fixed connection name "fixture" is no longer in use when it is
        // removed. A failing QVERIFY returns from this helper only; the failure is still recorded
        // for the running test.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The id column gets the values 1 and 2 given below, which the tests read back as "Ann"
        // and "Bob" when ordered by id.
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO people VALUES(1, 'Ann'), (2, 'Bob')")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Collects the connection's table names and sorts them, so comparisons with fixed lists do not
// depend on the order the connection reports them in, e.g. {"Empty$", "People$"} for the workbook.
QStringList tablesOf(TConnection &c)
{
    QStringList tables;
    c.GetTables(tables);
    tables.sort();
    return tables;
}

} // namespace

// Each test slot runs in declaration order after initTestCase. Both temporary folders live as long
// as the test object and are removed with it.
class TestAdoKinds : public QObject {
    Q_OBJECT
    QTemporaryDir m_odbc;
    // Shared fixture folder: the SQLite files made in initTestCase, plus files that single tests
    // add (odbc.db, marker.db, workbooks).
    QTemporaryDir m_dir;

private slots:
    // Runs once, before any slot. useOdbcDrivers writes odbcinst.ini into m_odbc and points
    // ODBCSYSINI at it, so it must come before any ODBC call in the process. The driver names
    // "SQLite3 test" and "FreeTDS test" are the ones the test strings use.
    void initTestCase()
    {
        // The SQLite ODBC driver and FreeTDS under names of this process's
        // own, and a user odbc.ini with the data source "sales" on an SQLite
        // file.
        QVERIFY(useOdbcDrivers(m_odbc, "[SQLite3 test]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                                       "[FreeTDS test]\nDriver=libtdsodbc.so\n"));
        // Every later test builds paths under m_dir, so an invalid folder stops the run here.
        QVERIFY(m_dir.isValid());
        // login.db serves loginRule and the ODBC reopen at the end of jetAndAceStrings.
        makeSqliteFile(m_dir.filePath(QStringLiteral("login.db")));
        // a.db and b.db are the files behind %d in odbcStrings; x.dsn.db exists for the
        // odbcStringErrors row where the data source name looks like a file.
        for (const char *name : {"a.db", "b.db", "x.dsn.db"}) makeSqliteFile(m_dir.filePath(QLatin1String(name)));
        // sales.db is the file behind the data source "sales" written below.
        const QString sales = m_dir.filePath(QStringLiteral("sales.db"));
        makeSqliteFile(sales);
        // The user odbc.ini defines section [sales] with the driver registered above; ODBCINI
        // makes unixODBC read this file as the user's list of data sources.
        QFile ini(m_odbc.filePath(QStringLiteral("user-odbc.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[sales]\nDriver=SQLite3 test\nDatabase=" + sales + "\n").toUtf8());
        ini.close();
        qputenv("ODBCINI", ini.fileName().toLocal8Bit());
    }

    // What an ADO string becomes for unixODBC when the connection opens:
    // split as the driver manager splits it, built again from the checked
    // pairs, values in braces only for a driver that reads them; the SQLite
    // driver is always told not to create its file. %d is a folder holding
    // the SQLite files a.db and b.db.
    void odbcStrings_data()
    {
        // ado is the input string, user and password stand for what the login prompt returns
        // (empty: no prompt answer), odbc is the expected unixODBC string.
        QTest::addColumn<QString>("ado");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("odbc");
        // Expected: the braces around a driver that reads none are dropped, blanks around the key
        // and value are trimmed, Persist Security Info is left out and NoCreat=1 is appended.
        QTest::newRow("ODBC as typed, without our entry")
            << "DRIVER={SQLite3 test}; Database = %d/a.db ;Persist Security Info=True" << "" << ""
            << "DRIVER=SQLite3 test;Database=%d/a.db;NoCreat=1;";
        // "Database" and "database" count as one key; b.db wins, and DRIVER still comes first in
        // the result.
        QTest::newRow("a key given twice takes its last value")
            << "Database=%d/a.db;DRIVER={SQLite3 test};database=%d/b.db" << "" << ""
            << "DRIVER=SQLite3 test;Database=%d/b.db;NoCreat=1;";
        // A NoCreat=0 in the input is replaced by NoCreat=1.
        QTest::newRow("the string cannot let the SQLite driver create its file")
            << "DRIVER={SQLite3 test};NoCreat=0;Database=%d/a.db" << "" << ""
            << "DRIVER=SQLite3 test;Database=%d/a.db;NoCreat=1;";
        QTest::newRow("a DRIVER after a DSN is left out, as unixODBC leaves it")
            << "DSN=sales;DRIVER={SQLite3 test};Timeout=5" << "" << "" << "DSN=sales;Timeout=5;NoCreat=1;";
        // UID=old and PWD=old give way to the prompt's "ann" and "pw".
        QTest::newRow("ODBC, the prompt's login replaces the string's")
            << "DSN=sales;UID=old;PWD=old" << "ann" << "pw" << "DSN=sales;UID=ann;PWD=pw;NoCreat=1;";
        // For FreeTDS every value is braced, Server included, and the braces keep the ";" and "="
        // inside the password as one value.
        QTest::newRow("FreeTDS reads braces")
            << "DRIVER={FreeTDS test};Server=db1;PWD={a;b=c}" << "" << ""
            << "DRIVER={FreeTDS test};Server={db1};PWD={a;b=c};";
        // Expected mapping: Data Source becomes SERVER, Initial Catalog becomes DATABASE, the
        // quoted password loses its quotes and gains braces, and TDS_Version and ClientCharset are
        // added.
        QTest::newRow("SQL Server to FreeTDS")
            << "Provider=SQLOLEDB.1;Password=\"s;cret\";User ID=sa;Initial Catalog=shop;Data Source=db1\\SQLEXPRESS"
            << "" << ""
            << "DRIVER={FreeTDS};SERVER={db1\\SQLEXPRESS};DATABASE={shop};TDS_Version=7.4;ClientCharset=UTF-8;"
               "UID={sa};PWD={s;cret};";
        // Integrated Security=SSPI becomes Trusted_Connection=Yes, with no UID or PWD.
        QTest::newRow("SQL Server, integrated")
            << "Provider=SQLNCLI11;Integrated Security=SSPI;Data Source=db1" << "" << ""
            << "DRIVER={FreeTDS};SERVER={db1};TDS_Version=7.4;ClientCharset=UTF-8;Trusted_Connection=Yes;";
        // MSDASQL's Data Source becomes the DSN, and the prompt's login is added.
        QTest::newRow("MSDASQL with a DSN")
            << "Provider=MSDASQL.1;Persist Security Info=False;Data Source=sales" << "ann" << "pw"
            << "DSN=sales;UID=ann;PWD=pw;NoCreat=1;";
        // The quoted Extended Properties value is used as the ODBC string itself.
        QTest::newRow("MSDASQL with an ODBC string")
            << "Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3 test};Database=%d/a.db\"" << "" << ""
            << "DRIVER=SQLite3 test;Database=%d/a.db;NoCreat=1;";
    }
    // The %d placeholder is filled in both the input and the expected string, so rows stay
    // independent of the temporary path.
    void odbcStrings()
    {
        QFETCH(QString, ado);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, odbc);
        QCOMPARE(AdoConnectString::toOdbc(ado.replace("%d", m_dir.path()), user, password),
                 odbc.replace("%d", m_dir.path()));
    }

    // part is a piece of text the error message must contain, usually the offending entry or
    // value.
    void odbcStringErrors_data()
    {
        QTest::addColumn<QString>("ado");
        QTest::addColumn<QString>("part");
        QTest::newRow("provider of Windows only") << "Provider=OraOLEDB.Oracle;Data Source=x" << "OraOLEDB.Oracle";
        QTest::newRow("Jet on a dBASE file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.dbf"
                                             << "Microsoft.Jet.OLEDB.4.0";
        QTest::newRow("MSDASQL without a source") << "Provider=MSDASQL" << "DSN";
        // A connection file must not make unixODBC load a library of its
        // choosing or write a file.
        QTest::newRow("driver as a library file") << "DRIVER=/tmp/evil.so;Database=x" << "/tmp/evil.so";
        QTest::newRow("second driver entry") << "DRIVER={SQLite3 test};Database=x;DRIVER={/tmp/evil.so}"
                                             << "/tmp/evil.so";
        QTest::newRow("unregistered driver") << "DRIVER={Nothing};" << "Nothing";
        QTest::newRow("unregistered data source") << "DSN=nothing" << "nothing";
        QTest::newRow("neither driver nor data source") << "Database=/d/a.db" << "neither";
        QTest::newRow("driver in MSDASQL's properties")
            << "Provider=MSDASQL;Extended Properties=\"DRIVER=/tmp/evil.so\"" << "/tmp/evil.so";
        QTest::newRow("file written by the driver manager") << "DSN=sales;SAVEFILE=/tmp/x" << "SAVEFILE";
        QTest::newRow("file DSN") << "DRIVER={SQLite3 test};FILEDSN=/tmp/x" << "FILEDSN";
        QTest::newRow("driver manager attribute") << "DSN=sales;DMConnAttr=[1]=2" << "DMConnAttr";
        // The expected text "junk;Database" shows the key without "=" named together with the key
        // after it.
        QTest::newRow("a key unixODBC reads with the piece before it")
            << "DRIVER={SQLite3 test};junk;Database=/d/a.db" << "junk;Database";
        QTest::newRow("doubled brace, read differently by unixODBC's versions")
            << "DRIVER={SQLite3 test};PWD={a}};DRIVER=/tmp/evil.so}" << "PWD";
        QTest::newRow("semicolon for a driver without braces") << "DRIVER={SQLite3 test};Database={/d/a;b.db}"
                                                               << "Database";
        // The expected part includes the quotes around ".dsn".
        QTest::newRow("a data source name Qt reads as a file") << "DSN=sales;Database=%d/x.dsn.db" << "\".dsn\"";
        // Opening must not create a file: the file is named instead.
        QTest::newRow("SQLite file missing") << "DRIVER={SQLite3 test};Database=%d/new.db" << "%d/new.db does not exist";
        QTest::newRow("SQLite file missing, through a data source")
            << "DSN=sales;Database=%d/new.db" << "%d/new.db does not exist";
    }
    // Both toOdbc and forQtOdbc run inside errorOf, so a refusal from either one counts. When
    // nothing throws, error is empty and contains(part) fails, so a string that is not refused
    // fails the row.
    void odbcStringErrors()
    {
        QFETCH(QString, ado);
        QFETCH(QString, part);
        ado.replace("%d", m_dir.path());
        part.replace("%d", m_dir.path());
        const QString error = errorOf([&] {
            OdbcConnectString::forQtOdbc(AdoConnectString::toOdbc(ado, QString(), QString()));
        });
        QVERIFY2(error.contains(part), qPrintable(error));
    }

    // Strings that try to make the driver manager or a registered driver
    // load a library (the marker library, whose constructor writes a file)
    // or write a file, opened for real: each is refused with the entry named,
    // and nothing is loaded or written. %1 is the marker library, %2 a file
    // nothing may write, %3 an SQLite file, %4 the folder of a copy of the
    // marker named "marker.so}".
    void nothingLoadedOrWritten_data()
    {
        // In each row the expected part names the refused entry, or in the last row the driver.
        QTest::addColumn<QString>("ado");
        QTest::addColumn<QString>("part");
        // The quotes around the UID value hold a DRIVER entry in this row.
        QTest::newRow("double quotes hide a DRIVER") << "Persist Security Info=True;UID=\"x;DRIVER=%1;\"" << "%1";
        QTest::newRow("single quotes hide a second DRIVER")
            << "Persist Security Info=True;DRIVER={SQLite3 test};Database='%3;DRIVER=%1;'" << "%1";
        QTest::newRow("quotes in MSDASQL's properties")
            << "Provider=MSDASQL;Persist Security Info=True;Extended Properties=\"UID='x;DRIVER=%1;'\"" << "%1";
        QTest::newRow("SQLite loads an extension")
            << "DRIVER={SQLite3 test};Database=%3;LoadExt=%1;Persist Security Info=True" << "LoadExt";
        QTest::newRow("SQLite loads an extension, through a data source")
            << "DSN=sales;LoadExt=%1;Persist Security Info=True" << "LoadExt";
        // %4/marker.so matches the copy named "marker.so}" made in the test, so the closing brace
        // belongs to the file name inside the UID value.
        QTest::newRow("SQLite reads no braces: the extension hides in one")
            << "Persist Security Info=True;DRIVER={SQLite3 test};UID={x;LoadExt=%4/marker.so};Database=%3" << "UID";
        QTest::newRow("SQLite writes a trace file")
            << "DRIVER={SQLite3 test};Database=%3;TraceFile=%2;Persist Security Info=True" << "TraceFile";
        // Port 1 makes the connection fail, yet the expected error still names DumpFile rather
        // than the connection failure.
        QTest::newRow("FreeTDS writes a dump file, though the connection fails")
            << "DRIVER={FreeTDS test};Server=127.0.0.1;Port=1;DumpFile=%2;Persist Security Info=True" << "DumpFile";
        // No entry here is refused, so the expected error is the failed connection's, which must
        // name FreeTDS; the marker and written-file checks still apply.
        QTest::newRow("FreeTDS, the allowed keys reach the driver")
            << "DRIVER={FreeTDS test};Server=127.0.0.1;Port=1;Database=x;Persist Security Info=True" << "FreeTDS";
    }
    // Each row gets its own temporary folder for the marker file, the file that nothing may write,
    // and the braced copy of the library.
    void nothingLoadedOrWritten()
    {
        QFETCH(QString, ado);
        QFETCH(QString, part);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("loaded"));
        const QString written = dir.filePath(QStringLiteral("written.log"));
        // VDX_ODBC_MARKER_LIBRARY has to expand to a string literal, since QStringLiteral takes
        // only literals.
        const QString library = QStringLiteral(VDX_ODBC_MARKER_LIBRARY);
        // The copy named "marker.so}" is what the braced LoadExt value in the UID row points at.
        QVERIFY(QFile::copy(library, dir.filePath(QStringLiteral("marker.so}"))));
        // marker.db is made on the first row that needs it and reused by later rows.
        const QString db = m_dir.filePath(QStringLiteral("marker.db"));
        if (!QFile::exists(db)) makeSqliteFile(db);
        // The marker library writes "loaded" to this path from its constructor, so the variable
        // must be set before Open.
        qputenv("VDX_ODBC_MARKER", marker.toLocal8Bit());
        // Fills the placeholders of a row; it is applied to both the string and the expected part,
        // so the paths match.
        const auto fill = [&](QString s) {
            return s.replace(QLatin1String("%1"), library)
                .replace(QLatin1String("%2"), written)
                .replace(QLatin1String("%3"), db)
                .replace(QLatin1String("%4"), dir.path());
        };
        // Every row carries Persist Security Info=True, so under the rule loginRule checks no
        // login prompt is expected here.
        ScopedUiRecorders ui;
        TConnectionADO c;
        c.SetConnectionString(fill(ado));
        // The entry must be refused, the connection must stay inactive, and neither file may exist
        // afterwards.
        const QString error = errorOf([&] { c.Open(); });
        QVERIFY2(error.contains(fill(part)), qPrintable(error));
        QVERIFY(!c.Active());
        QVERIFY2(!QFile::exists(marker), "a library named in the string was loaded");
        QVERIFY2(!QFile::exists(written), "a file named in the string was written");
    }

    // A data source of the user's odbc.ini, named directly and through
    // MSDASQL, opens and reads its table.
    void dataSources_data()
    {
        QTest::addColumn<QString>("ado");
        QTest::newRow("DSN") << "DSN=sales;Persist Security Info=True";
        // The key is lower case with blanks around both key and value, and a driver setting
        // follows.
        QTest::newRow("DSN with a setting of the driver") << "dsn = sales ;Timeout=2000;Persist Security Info=True";
        QTest::newRow("MSDASQL's data source") << "Provider=MSDASQL.1;Persist Security Info=True;Data Source=sales";
        QTest::newRow("MSDASQL's properties")
            << "Provider=MSDASQL;Persist Security Info=True;Extended Properties=\"DSN=sales;Timeout=2000\"";
    }
    // Each row opens on the "sales" data source and must list the people table and read its two
    // fixture rows.
    void dataSources()
    {
        QFETCH(QString, ado);
        TConnectionADO c;
        c.SetConnectionString(ado);
        c.Open();
        QVERIFY(tablesOf(c).contains(QStringLiteral("people")));
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people ORDER BY id")), (QStringList{"Ann", "Bob"}));
    }

    // The login prompt appears unless "Persist Security Info" is true in any
    // letter case; Cancel ends Open silently.
    void loginRule_data()
    {
        // asked tells whether the string needs the prompt.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("asked");
        QTest::newRow("missing") << "" << true;
        QTest::newRow("False") << "Persist Security Info=False;" << true;
        QTest::newRow("TRUE") << "Persist Security Info=TRUE;" << false;
        QTest::newRow("true") << "Persist Security Info=true;" << false;
        // A blank before the key makes it a different key, so the prompt is still asked.
        QTest::newRow("blank before the name") << " Persist Security Info=True;" << true;
    }
    // Rows that ask: the first Open, with no answer queued, is expected to throw EAbort after one
    // prompt and leave the connection closed. With an answer queued, the second Open succeeds and
    // the count becomes 2. Rows that do not ask open at once, with the count at 0.
    void loginRule()
    {
        QFETCH(QString, entry);
        QFETCH(bool, asked);
        ScopedUiRecorders ui;
        const QString file = m_dir.filePath(QStringLiteral("login.db"));
        TConnectionADO c;
        // entry goes at the very start of the string, so the leading blank in the last row stays
        // in front of the key.
        c.SetConnectionString(entry + QStringLiteral("DRIVER={SQLite3 test};Database=") + file);
        if (asked) {
            QVERIFY_THROWS_EXCEPTION(EAbort, c.Open());
            QCOMPARE(ui.login.asked, 1);
            QVERIFY(!c.Active());
            ui.login.answers.enqueue({true, QStringLiteral("ann"), QStringLiteral("pw")});
        }
        c.Open();
        QCOMPARE(ui.login.asked, asked ? 2 : 0);
        QVERIFY(c.Active());
    }

    // An ODBC source for real: tables, fields, queries, statements and a
    // table dataset.
    void odbcSource()
    {
        // Works on its own odbc.db, because it inserts a row.
        ScopedUiRecorders ui;
        const QString file = m_dir.filePath(QStringLiteral("odbc.db"));
        makeSqliteFile(file);
        TConnectionADO c;
        c.SetConnectionString(QStringLiteral("DRIVER={SQLite3 test};Database=") + file +
                              QStringLiteral(";Persist Security Info=True"));
        c.Open();
        QVERIFY(tablesOf(c).contains(QStringLiteral("people")));
        QStringList fields;
        // Columns come back in table order, id then name.
        c.GetFields(QStringLiteral("people"), fields);
        QCOMPARE(fields, (QStringList{"id", "name"}));
        // An unknown table raises EDatabaseError on this kind; the Absolute kind returns an empty
        // list instead.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.GetFields(QStringLiteral("nothing"), fields));
        TVandrelParams params{{QStringLiteral("n"), QStringLiteral("Cy")}};
        // The named parameter :n is bound from params; the 1 is the number of rows inserted.
        QCOMPARE(c.ExecuteQuery(QStringLiteral("INSERT INTO people(id, name) VALUES(3, :n)"), &params), 1);
        QCOMPARE(queryRows(c, QStringLiteral("SELECT id, name FROM people ORDER BY id")),
                 (QStringList{"1|Ann", "2|Bob", "3|Cy"}));
        // The delete is rolled back, so the table dataset below still counts the three rows.
        c.StartTransaction();
        c.ExecuteQuery(QStringLiteral("DELETE FROM people"), nullptr);
        c.Rollback();
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("people")));
        t->Open();
        QCOMPARE(t->RecordCount(), 3);
        // OpenQuery with a statement that returns no rows is expected to raise.
        QVERIFY_THROWS_EXCEPTION(Exception, c.OpenQuery(nullptr, QStringLiteral("DELETE FROM people"), nullptr, false));
    }

    // The information lines and the summary: a plain string's passwords are
    // masked; a coded one is shown coded.
    void infoAndSummary()
    {
        // The passwords are masked as a whole, so the quoted "a;b" is one value and PWD=x is
        // masked too. The summary lists Provider, Data Source and Initial Catalog, without User ID
        // or passwords.
        TempConfigHome home;
        TConnectionADO c;
        c.SetConnectionString(
            QStringLiteral("Provider=SQLOLEDB;Data Source=db1;Initial Catalog=shop;User ID=sa;Password=\"a;b\";PWD=x"));
        QStringList info;
        c.GetInfo(info);
        QCOMPARE(info, (QStringList{"Connection string:",
                                    "  Provider=SQLOLEDB;Data Source=db1;Initial Catalog=shop;User ID=sa;"
                                    "Password=*****;PWD=*****"}));
        QCOMPARE(c.GetParameters(), QStringLiteral("Provider SQLOLEDB, Data Source db1, Initial Catalog shop"));
        // After SetCoded(true) the information line is the string encoded, with the two-blank
        // indent; decoding it gives back the plain string, and the summary is empty.
        c.SetCoded(true);
        info.clear();
        c.GetInfo(info);
        QVERIFY(info.value(1).startsWith(QLatin1String("  ")));
        QCOMPARE(DecodeString(info.value(1).mid(2)), c.PlainConnectionString());
        QVERIFY(c.GetParameters().isEmpty());
    }

    // A coded connection string is written coded and read back plain;
    // Coded stands before it in the file.
    void codedSettings()
    {
        // The string is given already encoded, because Coded is set first.
        TempConfigHome home;
        TConnectionADO c;
        c.SetCoded(true);
        c.SetConnectionString(EncodeString(QStringLiteral("DSN=sales;PWD=secret")));
        // The file holds two lines, Coded first, and the ConnectionString line must not show the
        // password in plain text.
        const QStringList lines = connectionLines(&c);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Connection.Coded = True"));
        QVERIFY(lines[1].startsWith(QLatin1String("Connection.ConnectionString = ")));
        QVERIFY(!lines[1].contains(QLatin1String("secret")));
        TConnectionADO back;
        // The lines are read into a new connection, whose plain string must equal the original.
        readLines(&back, lines);
        QCOMPARE(back.PlainConnectionString(), QStringLiteral("DSN=sales;PWD=secret"));
    }

    // The Define button: the dialog's string replaces the edit's only when
    // confirmed; the pairs go in braces where they must.
    void defineButton()
    {
        // The frame's edit starts as "DSN=a", which the dialog callback must receive.
        TConnectionADO c;
        std::unique_ptr<QWidget> w(c.CreateEditFrame());
        auto *f = qobject_cast<TConnectionADOFrame *>(w.get());
        f->eConnectionString->setText(QStringLiteral("DSN=a"));
        QString seen;
        // The callback stands in for the data source dialog: it receives the edit's string in s,
        // and returning true means the new s is confirmed.
        SetPromptDataSource([&](QWidget *, QString &s) {
            seen = s;
            // stringOf braces only the value containing ";", giving
            // "DRIVER=SQLite3;Database={/d/x;y.db};".
            s = DataLink::stringOf({{"DRIVER", "SQLite3"}, {"Database", "/d/x;y.db"}});
            return true;
        });
        f->btnDefineClick();
        QCOMPARE(seen, QStringLiteral("DSN=a"));
        QCOMPARE(f->eConnectionString->text(), QStringLiteral("DRIVER=SQLite3;Database={/d/x;y.db};"));
        // A cancelled dialog (false) leaves the edit unchanged even though s was changed.
        SetPromptDataSource([](QWidget *, QString &s) {
            s = QStringLiteral("changed");
            return false;
        });
        f->btnDefineClick();
        QCOMPARE(f->eConnectionString->text(), QStringLiteral("DRIVER=SQLite3;Database={/d/x;y.db};"));
        // SetValues copies the edit into the connection.
        c.SetValues(f);
        QCOMPARE(c.PlainConnectionString(), f->eConnectionString->text());
    }

    // The connection string of a file, whichever of FileName and ReadOnly
    // is set first.
    void fileStrings_data()
    {
        // expected is the whole connection string; empty for an extension with no string.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("xls") << "/d/a.XLS" << false
                             << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.XLS;Extended Properties=\"Excel "
                                "8.0;HDR=Yes\";Persist Security Info=true";
        // The read-only forms end in ";;Mode=Read;Persist Security Info=true", as expected here.
        QTest::newRow("xls read-only") << "/d/a.xls" << true
                                       << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.xls;Extended "
                                          "Properties=\"Excel 8.0;HDR=Yes\";;Mode=Read;Persist Security Info=true";
        QTest::newRow("xlsx read-only") << "/d/a.xlsx" << true
                                        << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/a.xlsx;Extended "
                                           "Properties=\"Excel 12.0;HDR=Yes\";;Mode=Read;Persist Security Info=true";
        // For .mdb the string has no Mode entry even with read-only set.
        QTest::newRow("mdb ignores read-only")
            << "/d/a.mdb" << true
            << "Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=/d/a.mdb;Persist Security Info=True";
        QTest::newRow("other extension") << "/d/a.csv" << true << "";
    }
    // a sets FileName then ReadOnly and b the other way round; both must give the same string,
    // which must also survive a round trip through connection lines.
    void fileStrings()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        TConnectionMDBXLS a;
        a.SetFileName(fileName);
        a.SetFileReadOnly(readOnly);
        TConnectionMDBXLS b;
        b.SetFileReadOnly(readOnly);
        b.SetFileName(fileName);
        QCOMPARE(a.PlainConnectionString(), expected);
        QCOMPARE(b.PlainConnectionString(), expected);
        TConnectionMDBXLS back;
        readLines(&back, connectionLines(&a));
        QCOMPARE(back.PlainConnectionString(), expected);
        // Another extension leaves the string as it was.
        a.SetFileName(QStringLiteral("/d/notes.txt"));
        QCOMPARE(a.PlainConnectionString(), expected);
    }

    void topRewrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sqlite");
        // TOP n is removed from the select list and becomes LIMIT n on a new line.
        QTest::newRow("generated") << "SELECT TOP 100 * FROM [Sheet1$]" << "SELECT * FROM [Sheet1$]\nLIMIT 100";
        // Leading blank and lower case are kept, DISTINCT stays, and the trailing semicolon is
        // dropped before LIMIT.
        QTest::newRow("distinct, lower case, semicolon") << " select distinct top 5 a FROM t;"
                                                         << " select distinct a FROM t\nLIMIT 5";
        // "top" with no number after it is a column name and is left alone.
        QTest::newRow("no TOP") << "SELECT top FROM t" << "SELECT top FROM t";
    }
    void topRewrite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sqlite);
        QCOMPARE(TConnectionMDBXLS::RewriteTop(sql), sqlite);
    }

    // A workbook made here opens as tables "People$" and "Empty$"; the
    // generated SELECT runs; dates come out as dates; nothing changes it.
    void xlsxWorkbook()
    {
        // Three rows: ids 1 to 3, amounts 1.5, 3 and 4.5. The amount 3.0 reads back as "3", and
        // born reads as an ISO date.
        const QString file = m_dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(officefixtures::writeXlsx(file, 3));
        TConnectionMDBXLS c;
        c.SetFileName(file);
        c.Open();
        QCOMPARE(tablesOf(c), (QStringList{"Empty$", "People$"}));
        QStringList fields;
        c.GetFields(QStringLiteral("People$"), fields);
        QCOMPARE(fields, (QStringList{"id", "name", "born", "amount"}));
        // GetSelectSQL with a limit of 2 returns the first two rows only.
        QCOMPARE(queryRows(c, c.GetSelectSQL(QStringLiteral("People$"), 2, true)),
                 (QStringList{"1|name1|2020-01-01|1.5", "2|name2|2020-01-02|3"}));
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, QStringLiteral("People$")));
        t->Open();
        QCOMPARE(t->RecordCount(), 3);
        // The workbook connection is read-only although SetFileReadOnly was never called.
        QVERIFY(c.ReadOnly());
        // A plain UPDATE and a DROP hidden after a SELECT must both be refused with the file named
        // and "read-only" in the message.
        for (const QString &sql : {QStringLiteral("UPDATE [People$] SET name = 'x'"),
                                   QStringLiteral("SELECT 1; DROP TABLE [People$]")}) {
            const QString error = errorOf([&] { c.ExecuteQuery(sql, nullptr); });
            QVERIFY2(error.contains(file) && error.contains(QLatin1String("read-only")), qPrintable(error));
        }
        // Import into the sheet is refused the same way.
        const QString error = errorOf([&] { c.Import(t.get(), QStringLiteral("People$"), {}, {}, {}); });
        QVERIFY2(error.contains(QLatin1String("read-only")), qPrintable(error));
        // Three rows remain, so none of the calls changed the workbook.
        QCOMPARE(queryRows(c, QStringLiteral("SELECT count(*) FROM [People$]")), QStringList{"3"});
    }

    // An .xls written by the program's own Excel export.
    void xlsWorkbook()
    {
        const QString file = m_dir.filePath(QStringLiteral("book.xls"));
        // Two rows; the second price is null and reads back as "-".
        QVERIFY(officefixtures::writeXls(file, {{QStringLiteral("a1"), 2.5}, {QStringLiteral("b2"), QVariant()}}));
        TConnectionMDBXLS c;
        c.SetFileName(file);
        c.Open();
        // The export writes one sheet, listed as "Sheet1$".
        QCOMPARE(tablesOf(c), QStringList{"Sheet1$"});
        QCOMPARE(queryRows(c, c.GetSelectSQL(QStringLiteral("Sheet1$"), 10, false)), (QStringList{"a1|2.5", "b2|-"}));
    }

    // The ADO kind with a Jet or ACE string that names a workbook or an
    // Access file reads it as the kind "Excel and Access files" does:
    // read-only, "SELECT TOP" included; an ODBC string opened afterwards
    // on the same connection is an ODBC connection again.
    void jetAndAceStrings_data()
    {
        // Files are written into m_dir here, so every row refers to an existing path.
        QTest::addColumn<QString>("ado");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("rows"); // empty: the file is refused
        const QString xls = m_dir.filePath(QStringLiteral("jet.xls"));
        QVERIFY(officefixtures::writeXls(xls, {{QStringLiteral("a1"), 2.5}, {QStringLiteral("b2"), QVariant()}}));
        const QString xlsx = m_dir.filePath(QStringLiteral("ace.xlsx"));
        QVERIFY(officefixtures::writeXlsx(xlsx, 3));
        // 4096 bytes of "x" under an .mdb name is not an Access file, so this row expects a
        // refusal.
        const QString mdb = m_dir.filePath(QStringLiteral("not-access.mdb"));
        QFile f(mdb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QTest::newRow("Jet, .xls") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + xls +
                                          ";Extended Properties=\"Excel 8.0;HDR=Yes\";Persist Security Info=true"
                                   << "Sheet1$" << QStringList{"a1|2.5", "b2|-"};
        QTest::newRow("ACE, .xlsx") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + xlsx +
                                           ";Extended Properties=\"Excel 12.0;HDR=Yes\";Persist Security Info=true"
                                    << "People$"
                                    << QStringList{"1|name1|2020-01-01|1.5", "2|name2|2020-01-02|3"};
        QTest::newRow("Jet, .mdb, read by the program's own reader")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb + ";Persist Security Info=True" << "" << QStringList{};
    }
    void jetAndAceStrings()
    {
        QFETCH(QString, ado);
        QFETCH(QString, table);
        QFETCH(QStringList, rows);
        TConnectionADO c;
        c.SetConnectionString(ado);
        // officeFile gives the path the string names as its Data Source.
        const QString file = AdoConnectString::officeFile(ado);
        // Refusal rows: the ADO kind must raise exactly the message the Excel and Access kind
        // raises for the same file, and stay closed.
        if (rows.isEmpty()) {
            TConnectionMDBXLS kind;
            kind.SetFileName(file);
            const QString expected = errorOf([&] { kind.Open(); });
            QVERIFY(expected.contains(file));
            QCOMPARE(errorOf([&] { c.Open(); }), expected);
            QVERIFY(!c.Active());
            return;
        }
        c.Open();
        QVERIFY(c.Active());
        QVERIFY(tablesOf(c).contains(table));
        QCOMPARE(queryRows(c, c.GetSelectSQL(table, 2, true)), rows);
        std::unique_ptr<TDataSet> t(c.OpenTable(nullptr, table));
        t->Open();
        // At least 2, because the .xlsx has three rows and the .xls two.
        QVERIFY(t->RecordCount() >= 2);
        QVERIFY(c.ReadOnly());
        const QString error = errorOf([&] { c.ExecuteQuery(QStringLiteral("DELETE FROM [%1]").arg(table), nullptr); });
        QVERIFY2(error.contains(file) && error.contains(QLatin1String("read-only")), qPrintable(error));
        // The table dataset is released before the connection closes.
        t.reset();
        c.Close();
        QVERIFY(!c.Active());
        // The same connection reopened with an ODBC string must be writable again and see only the
        // SQLite file's table.
        c.SetConnectionString(QStringLiteral("DRIVER={SQLite3 test};Database=") + m_dir.filePath(QStringLiteral("login.db")) +
                              QStringLiteral(";Persist Security Info=True"));
        c.Open();
        QVERIFY(!c.ReadOnly());
        QCOMPARE(tablesOf(c), QStringList{"people"});
    }

    // Damaged and foreign files: a clear error naming the file, never a crash.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QString good = m_dir.filePath(QStringLiteral("good.xlsx"));
        // 200 rows make the file big enough that its first half is a real truncated workbook.
        QVERIFY(officefixtures::writeXlsx(good, 200));
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xlsx = f.readAll();
        const QString goodXls = m_dir.filePath(QStringLiteral("good.xls"));
        QVERIFY(officefixtures::writeXls(goodXls, {{QStringLiteral("a"), 1.0}}));
        QFile g(goodXls);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray xls = g.readAll();
        QByteArray garbage(5000, '\0');
        // The garbage is a fixed repeatable byte pattern, so a failure can be reproduced.
        for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) % 251);
        QTest::newRow("xlsx truncated") << "t.xlsx" << xlsx.left(xlsx.size() / 2);
        QTest::newRow("xlsx garbage") << "g.xlsx" << garbage;
        QTest::newRow("xlsx empty") << "e.xlsx" << QByteArray();
        QTest::newRow("xls truncated") << "t.xls" << xls.left(xls.size() / 2);
        QTest::newRow("xls garbage") << "g.xls" << garbage;
        // Only the first 512 bytes of a valid .xls.
        QTest::newRow("xls header only") << "h.xls" << xls.left(512);
        QTest::newRow("mdb garbage") << "g.mdb" << garbage;
        QTest::newRow("mdb empty") << "e.mdb" << QByteArray();
        QByteArray jet = garbage;
        // The length 20 is passed because the text holds zero bytes; without it the array would
        // end at the first zero byte. It covers the 4-byte prefix, the 15 characters and the final
        // zero.
        jet.replace(0, 20, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
        QTest::newRow("mdb with a Jet signature only") << "j.mdb" << jet;
        // An empty name means no file is written at all.
        QTest::newRow("missing file") << "" << QByteArray();
        QTest::newRow("other extension") << "a.csv" << QByteArray("a,b\n");
    }
    void damagedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // Damaged files get the prefix "bad-"; the missing case uses missing.xlsx, which is never
        // created.
        QString file = m_dir.filePath(name.isEmpty() ? QStringLiteral("missing.xlsx") : QStringLiteral("bad-") + name);
        // The QFile is destroyed at the end of this block, so the content is written and closed
        // before Open reads it. Empty content gives a zero-byte file.
        if (!name.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        TConnectionMDBXLS c;
        c.SetFileName(file);
        // Whatever the damage, the error must contain the full path and the connection must stay
        // closed.
        const QString error = errorOf([&] { c.Open(); });
        QVERIFY2(error.contains(file), qPrintable(error));
        QVERIFY(!c.Active());
    }

    // Each kind defined through its settings frame as the define-connection
    // dialog does it, opened, its tables listed and one opened.
    void definedInFrame_data()
    {
        // className picks the kind to create, edit names the line edit in its frame, value is
        // typed into it, and table must be listed and open.
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("table");
        const QString sqlite = m_dir.filePath(QStringLiteral("frame.db"));
        makeSqliteFile(sqlite);
        const QString book = m_dir.filePath(QStringLiteral("frame.xlsx"));
        // Two rows, matching the two rows of the SQLite file, so each row expects a record count
        // of 2.
        QVERIFY(officefixtures::writeXlsx(book, 2));
        QTest::newRow("ADO") << "TConnectionADO" << "eConnectionString"
                             << "DRIVER={SQLite3 test};Database=" + sqlite + ";Persist Security Info=True" << "people";
        QTest::newRow("Excel") << "TConnectionMDBXLS" << "eFileName" << book << "People$";
        QTest::newRow("ADO, ACE on a workbook")
            << "TConnectionADO" << "eConnectionString"
            << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + book + ";Persist Security Info=true" << "People$";
        QTest::newRow("Absolute") << "TConnectionABS" << "eDatabaseName" << sqlite << "people";
    }
    void definedInFrame()
    {
        QFETCH(QString, className);
        QFETCH(QString, edit);
        QFETCH(QString, value);
        QFETCH(QString, table);
        ScopedUiRecorders ui;
        // One login answer with empty user and password is queued for a kind that asks, such as
        // the Absolute row, which saves no password.
        ui.login.answers.enqueue({true, QString(), QString()});
        // Registers the kinds so CreateConnection can build one from its class name.
        RegisterConnectionClasses();
        std::unique_ptr<TConnection> c(CreateConnection(className));
        std::unique_ptr<QWidget> frame(c->CreateEditFrame());
        // The same order as the dialog: GetValues fills the frame from the connection, the edit is
        // changed, then SetValues copies the frame back.
        c->GetValues(frame.get());
        auto *line = frame->findChild<QLineEdit *>(edit);
        QVERIFY(line);
        line->setText(value);
        c->SetValues(frame.get());
        c->Open();
        QVERIFY(tablesOf(*c).contains(table));
        std::unique_ptr<TDataSet> t(c->OpenTable(nullptr, table));
        t->Open();
        QCOMPARE(t->RecordCount(), 2);
    }

    // The Absolute Database kind on an SQLite file.
    void absDatabase()
    {
        TempConfigHome home;
        ScopedUiRecorders ui;
        // The Absolute kind opens this SQLite file under an .abs name.
        const QString file = m_dir.filePath(QStringLiteral("data.abs"));
        makeSqliteFile(file);
        TConnectionABS c;
        c.SetDatabaseName(file);
        // Without a saved password every open asks for the password only.
        QVERIFY_THROWS_EXCEPTION(EAbort, c.Open());
        QVERIFY(!c.Active());
        ui.login.answers.enqueue({true, QString(), QStringLiteral("pw")});
        c.Open();
        // Two prompts: the cancelled one and the answered one. The user field was disabled and the
        // password field enabled.
        QCOMPARE(ui.login.asked, 2);
        QVERIFY(!ui.login.lastUserEnabled && ui.login.lastPasswordEnabled);
        QCOMPARE(tablesOf(c), QStringList{"people"});
        QStringList fields;
        // An unknown table gives an empty field list here rather than an error.
        c.GetFields(QStringLiteral("nothing"), fields);
        QVERIFY(fields.isEmpty());
        QCOMPARE(queryRows(c, QStringLiteral("SELECT name FROM people ORDER BY id")), (QStringList{"Ann", "Bob"}));
        // The entered password shows coded in the information, but is not
        // written while it is not saved.
        QStringList info;
        c.GetInfo(info);
        QCOMPARE(info.value(0), QStringLiteral("Database name: ") + file);
        // The first 10 characters of the second line are the label; the rest decodes to the
        // entered "pw".
        QCOMPARE(DecodeString(info.value(1).mid(10)), QStringLiteral("pw"));
        // Without SavePassword the file holds only the database name and SavePassword = False.
        QCOMPARE(connectionLines(&c),
                 (QStringList{"Connection.DatabaseName = '" + file + "'", "Connection.SavePassword = False"}));
        c.SetSavePassword(true);
        // Once saved, the Password line sits between DatabaseName and SavePassword, three lines in
        // all.
        const QStringList saved = connectionLines(&c);
        QCOMPARE(saved.size(), 3);
        QVERIFY(saved[1].startsWith(QLatin1String("Connection.Password = ")));
        TConnectionABS back;
        readLines(&back, saved);
        // back reads the saved password, so it opens without a prompt and the count stays at 2.
        back.Open();
        QCOMPARE(ui.login.asked, 2);
        // Internal names differ between connections opened at once.
        QVERIFY(!c.InternalName().isEmpty());
        QVERIFY(c.InternalName() != back.InternalName());
        QVERIFY(c.InternalName().startsWith(QLatin1String("ABSDatabase")));
        // With SavePassword set and no password, Open is expected to fail on the missing file
        // without asking, and must not create the file.
        TConnectionABS missing;
        missing.SetDatabaseName(m_dir.filePath(QStringLiteral("none.abs")));
        missing.SetSavePassword(true);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, missing.Open());
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.abs"))));
    }
};

// QTEST_MAIN supplies main: it creates the application and runs initTestCase followed by every
// private slot of TestAdoKinds.
QTEST_MAIN(TestAdoKinds)
#include "tst_adokinds.moc"
#include "moc_ConnectionLines.cpp"
