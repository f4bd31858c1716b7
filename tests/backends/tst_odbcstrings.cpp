// ODBC connection strings of the SQL Server and Oracle kinds: values in
// braces, so that no value can end its field or add attributes, checked on the
// strings, on the real FreeTDS driver and unixODBC driver manager, and on
// unixODBC's driver list.
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include "TestSupport.h"

#include "ConnectionUniMSSQL.h"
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

    // Each value goes in braces; one that could end its field early in
    // either parser is refused with the setting's name.
    void braces_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("plain") << "secret" << "{secret}";
        QTest::newRow("empty") << "" << "{}";
        QTest::newRow("semicolon and equals") << "a;PWD=x" << "{a;PWD=x}";
        QTest::newRow("spaces and unicode") << " p\u00e4ss w " << "{ p\u00e4ss w }";
        QTest::newRow("closing brace") << "a}b" << "";
        QTest::newRow("doubled closing brace") << "a}}b" << "";
        QTest::newRow("opening brace") << "a{b" << "";
        QTest::newRow("line break") << "a\nDRIVER=x" << "";
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "";
        QTest::newRow("delete") << QString(QStringLiteral("a") + QChar(0x7f)) << "";
    }
    void braces()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        try {
            const QString result = braced(value, QStringLiteral("Password"));
            QVERIFY2(!expected.isEmpty(), qPrintable(result));
            QCOMPARE(result, expected);
        } catch (const EDatabaseError &e) {
            QVERIFY2(expected.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(QLatin1String("Password must not contain")), qPrintable(e.message()));
        }
    }

    // Every setting of both kinds goes through the same check, and the
    // message names the one that was refused.
    void refusalsNameTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        for (const char *name : {"Server", "Database", "User name", "Password"}) QTest::newRow(name) << name;
    }
    void refusalsNameTheSetting()
    {
        QFETCH(QString, setting);
        const QString bad = QStringLiteral("x} ;DRIVER={/tmp/x.so");
        SqlServerSettings s{QStringLiteral("db1"), QStringLiteral("Sales"), QStringLiteral("sa"), QStringLiteral("pw"), false};
        QString oracleServer = QStringLiteral("//db:1521/orcl"), oracleUser = s.userName, oraclePassword = s.password;
        if (setting == QLatin1String("Server")) s.server = oracleServer = bad;
        if (setting == QLatin1String("Database")) s.database = bad;
        if (setting == QLatin1String("User name")) s.userName = oracleUser = bad;
        if (setting == QLatin1String("Password")) s.password = oraclePassword = bad;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, sqlServer(s));
        try {
            sqlServer(s);
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith(setting + QLatin1String(" must not contain")), qPrintable(e.message()));
        }
        if (setting == QLatin1String("Database")) return;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, oracle(QStringLiteral("Oracle 21"), oracleServer, oracleUser, oraclePassword));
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
                        QStringLiteral("scott"), QStringLiteral("ti;ger=x")),
                 QStringLiteral("DRIVER={Oracle 21 ODBC driver};DBQ={//db:1521/orcl};UID={scott};PWD={ti;ger=x};"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, oracle(QStringLiteral("Oracle}"), QStringLiteral("db"),
                                                        QStringLiteral("scott"), QStringLiteral("tiger")));
        QCOMPARE(findOracleDriver({"FreeTDS", "SQLite3", "Oracle in instantclient_21_9", "Oracle 19"}),
                 QStringLiteral("Oracle in instantclient_21_9"));
        QCOMPARE(findOracleDriver({"FreeTDS", "SQLite3"}), QString());
    }

    // A connection's values try to make the real driver manager load a
    // library of their choosing; opening fails with the setting named, and
    // the library is never loaded. The first row shows that the marker
    // library does tell when the driver manager loads it.
    void valuesNeverLoadALibrary_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        const QString lib = QStringLiteral(VDX_ODBC_MARKER_LIBRARY);
        QTest::newRow("the marker itself") << "direct" << "" << lib;
        const QStringList payloads{QStringLiteral("db1} ;DRIVER={%1").arg(lib), QStringLiteral("db1};DRIVER={%1};").arg(lib),
                                   QStringLiteral("db1}DRIVER=%1;").arg(lib), QStringLiteral("{db1};DRIVER=%1;").arg(lib)};
        for (const char *setting : {"Server", "Database", "User name", "Password"})
            for (int i = 0; i < payloads.size(); ++i)
                QTest::addRow("SQL Server, %s, %d", setting, i) << "mssql" << setting << payloads.at(i);
        for (const char *setting : {"Server", "User name", "Password"})
            QTest::addRow("Oracle, %s", setting) << "oracle" << setting << payloads.at(0);
    }
    void valuesNeverLoadALibrary()
    {
        QFETCH(QString, kind);
        QFETCH(QString, setting);
        QFETCH(QString, value);
        testsupport::ScopedUiRecorders ui; // a login prompt would answer "cancelled"
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("loaded"));
        qputenv("VDX_ODBC_MARKER", marker.toLocal8Bit());
        if (kind == QLatin1String("direct")) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("direct"));
                db.setDatabaseName(QStringLiteral("DRIVER={%1};").arg(value));
                QVERIFY(!db.open());
            }
            QSqlDatabase::removeDatabase(QStringLiteral("direct"));
            QVERIFY2(QFile::exists(marker), "the driver manager did not load the marker library");
            return;
        }
        std::unique_ptr<TConnectionUni> c;
        if (kind == QLatin1String("mssql")) {
            auto *mssql = new TConnectionMSSQL;
            mssql->SetAuthentication(TConnectionMSSQL::auServer);
            mssql->SetServer(setting == QLatin1String("Server") ? value : QStringLiteral("127.0.0.1,1"));
            mssql->SetDatabase(setting == QLatin1String("Database") ? value : QStringLiteral("Sales"));
            c.reset(mssql);
        } else {
            auto *oracle = new TConnectionOracle;
            oracle->SetServer(setting == QLatin1String("Server") ? value : QStringLiteral("//127.0.0.1:1/orcl"));
            c.reset(oracle);
        }
        c->SetUserName(setting == QLatin1String("User name") ? value : QStringLiteral("sa"));
        c->SetPassword(EncodeString(setting == QLatin1String("Password") ? value : QStringLiteral("pw")));
        c->SetSavePassword(true);
        try {
            c->Open();
            QFAIL("opened");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith(setting + QLatin1String(" must not contain")), qPrintable(e.message()));
        }
        QVERIFY(!c->Active());
        QVERIFY2(!QFile::exists(marker), "the driver manager loaded the library named in a value");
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
