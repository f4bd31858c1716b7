// ODBC connection strings of the SQL Server and Oracle kinds: values in
// braces, so that no value can add attributes, checked on the strings, on the
// real FreeTDS driver and on unixODBC's driver list.
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSupport.h"

#include "ConnectionUniOracle.h"
#include "OdbcConnectString.h"
#include "OdbcTestDrivers.h"
#include "UniErrors.h"
#include "StringCoding.h"

using namespace OdbcConnectString;

class TestOdbcStrings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // unixODBC reads its driver list once per process: this one knows
        // FreeTDS and an Oracle driver whose library is not there.
        QVERIFY(useOdbcDrivers(m_odbcDir, "[FreeTDS]\nDriver=libtdsodbc.so\n\n[Oracle 21 ODBC driver]\nDriver=/nonexistent/libsqora.so.21.1\n"));
    }

    void braces_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("odbc");
        QTest::addColumn<QString>("freeTds");
        QTest::newRow("plain") << "secret" << "{secret}" << "{secret}";
        QTest::newRow("empty") << "" << "{}" << "{}";
        QTest::newRow("semicolon") << "a;PWD=x" << "{a;PWD=x}" << "{a;PWD=x}";
        QTest::newRow("closing brace") << "a}b" << "{a}}b}" << "{a}b}";
        QTest::newRow("brace at end") << "ab}" << "{ab}}}" << "{ab}}";
    }
    void braces()
    {
        QFETCH(QString, value);
        QFETCH(QString, odbc);
        QFETCH(QString, freeTds);
        QCOMPARE(braced(value), odbc);
        QCOMPARE(bracedForFreeTds(value, QStringLiteral("Password")), freeTds);
    }

    void freeTdsRefusesWhatItCannotRead()
    {
        SqlServerSettings s;
        s.server = QStringLiteral("db1");
        s.userName = QStringLiteral("sa");
        s.password = QStringLiteral("x};TDS_Version=4.2");
        try {
            sqlServer(s);
            QFAIL("a password with \"};\" went into the string");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("Password must not contain \"};\": the FreeTDS driver cannot take it."));
        }
    }

    void sqlServerStrings_data()
    {
        QTest::addColumn<bool>("integrated");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server login")
            << false << "Sales"
            << "DRIVER={FreeTDS};SERVER={db1\\inst};DATABASE={Sales};TDS_Version=7.4;ClientCharset=UTF-8;"
               "UID={sa};PWD={p;w};";
        QTest::newRow("windows login, no database")
            << true << "" << "DRIVER={FreeTDS};SERVER={db1\\inst};TDS_Version=7.4;ClientCharset=UTF-8;Trusted_Connection=Yes;";
    }
    void sqlServerStrings()
    {
        QFETCH(bool, integrated);
        QFETCH(QString, database);
        QFETCH(QString, expected);
        SqlServerSettings s{QStringLiteral("db1\\inst"), database, QStringLiteral("sa"), QStringLiteral("p;w"), integrated};
        QCOMPARE(sqlServer(s), expected);
    }

    void oracleString()
    {
        QCOMPARE(oracle(QStringLiteral("Oracle 21 ODBC driver"), QStringLiteral("//db:1521/orcl"),
                        QStringLiteral("scott"), QStringLiteral("ti}ger;x=1")),
                 QStringLiteral("DRIVER={Oracle 21 ODBC driver};DBQ={//db:1521/orcl};UID={scott};PWD={ti}}ger;x=1};"));
        QCOMPARE(findOracleDriver({"FreeTDS", "SQLite3", "Oracle in instantclient_21_9", "Oracle 19"}),
                 QStringLiteral("Oracle in instantclient_21_9"));
        QCOMPARE(findOracleDriver({"FreeTDS", "SQLite3"}), QString());
    }

    // FreeTDS itself reads the values as one: a password that tries to add a
    // DumpFile attribute makes no dump file.
    void freeTdsReadsBracedValuesWhole_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("semicolon") << "x;DumpFile=%1;";
        QTest::newRow("brace and semicolon") << "x};DumpFile=%1";
        QTest::newRow("brace") << "x}DumpFile=%1;";
    }
    void freeTdsReadsBracedValuesWhole()
    {
        if (!installedDrivers().contains(QStringLiteral("FreeTDS"))) QSKIP("FreeTDS is not registered with unixODBC");
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString dump = dir.filePath(QStringLiteral("dump.log"));
        SqlServerSettings s{QStringLiteral("127.0.0.1,1"), QString(), QStringLiteral("sa"), password.arg(dump), false};
        QString connect;
        try {
            connect = sqlServer(s);
        } catch (const EDatabaseError &) {
            return; // refused before reaching the driver
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("tds"));
            db.setDatabaseName(connect);
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=2"));
            QVERIFY(!db.open());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tds"));
        QVERIFY2(!QFile::exists(dump), qPrintable(connect));
    }

    // The Oracle kind finds the registered driver and hands unixODBC its
    // string; the driver manager's own message comes back.
    void oracleUsesTheRegisteredDriver()
    {
        QCOMPARE(findOracleDriver(installedDrivers()), QStringLiteral("Oracle 21 ODBC driver"));
        TConnectionOracle c;
        c.SetServer(QStringLiteral("//ora1:1521/orcl"));
        c.SetUserName(QStringLiteral("scott"));
        c.SetPassword(EncodeString(QStringLiteral("tiger")));
        c.SetSavePassword(true);
        try {
            c.Open();
            QFAIL("opened without a driver library");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QLatin1String("libsqora.so.21.1")), qPrintable(e.message()));
        }
        QVERIFY(!c.Active());
    }

private:
    // Coded passwords use a key file of this private data folder.
    testsupport::TempConfigHome m_config;
    QTemporaryDir m_odbcDir;
};

QTEST_MAIN(TestOdbcStrings)
#include "tst_odbcstrings.moc"
