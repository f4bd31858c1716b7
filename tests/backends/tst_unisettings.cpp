// The settings of the six SQL kinds as connection files hold them: names,
// order, what is left out, the coded password, and the older names that are
// still read.
#include <QtTest>

#include "TestSupport.h"

#include "ConnectionUniInterbase.h"
#include "ConnectionUniMSSQL.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniOracle.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "qvDfmUtils.h"
#include "StringCoding.h"
#include "ConnectionLines.h"


class TestUniSettings : public QObject {
    Q_OBJECT
private slots:
    // New connections: only what is always written, in file order.
    void newConnections_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("MSSQL") << "TConnectionMSSQL"
                               << QStringList{"Connection.SavePassword = False", "Connection.Authentication = auServer"};
        QTest::newRow("PostgreSQL") << "TConnectionPostgre" << QStringList{"Connection.SavePassword = False"};
        QTest::newRow("MySQL") << "TConnectionMySQL" << QStringList{"Connection.SavePassword = False"};
        QTest::newRow("SQLite") << "TConnectionSQLite"
                                << QStringList{"Connection.SavePassword = False", "Connection.ForceCreate = False"};
        QTest::newRow("Oracle") << "TConnectionOracle" << QStringList{"Connection.SavePassword = False"};
        QTest::newRow("Interbase") << "TConnectionInterbase" << QStringList{"Connection.SavePassword = False"};
    }
    void newConnections()
    {
        QFETCH(QString, className);
        QFETCH(QStringList, lines);
        const QMetaObject *meta = nullptr;
        for (const QMetaObject *m : {&TConnectionMSSQL::staticMetaObject, &TConnectionPostgre::staticMetaObject,
                                     &TConnectionMySQL::staticMetaObject, &TConnectionSQLite::staticMetaObject,
                                     &TConnectionOracle::staticMetaObject, &TConnectionInterbase::staticMetaObject})
            if (className == QLatin1String(m->className())) meta = m;
        QVERIFY(meta);
        std::unique_ptr<TConnection> c(static_cast<TConnection *>(meta->newInstance()));
        QCOMPARE(connectionLines(c.get()), lines);
    }

    // Every setting, in file order; the password coded, and only while it is
    // saved; Coded first when set.
    void filledConnection()
    {
        TConnectionPostgre c;
        c.SetCoded(true);
        c.SetSavePassword(true);
        c.SetUserName(QStringLiteral("ann"));
        c.SetPassword(EncodeString(QStringLiteral("Open'Sesame42")));
        c.SetServer(QStringLiteral("pg1"));
        c.SetPort(5433);
        c.SetDatabase(QStringLiteral("shop"));
        c.SetSchema(QStringLiteral("sales"));
        QStringList lines = connectionLines(&c);
        QCOMPARE(lines.size(), 8);
        const QString password = lines.takeAt(3);
        QCOMPARE(lines, (QStringList{"Connection.Coded = True", "Connection.SavePassword = True",
                                     "Connection.UserName = 'ann'", "Connection.Server = 'pg1'",
                                     "Connection.Port = 5433", "Connection.Database = 'shop'",
                                     "Connection.Schema = 'sales'"}));
        QVERIFY(password.startsWith(QLatin1String("Connection.Password = '")));
        QVERIFY(!password.contains(QLatin1String("Sesame42")));

        // Read back: the plain password arrives.
        TConnectionPostgre back;
        readLines(&back, connectionLines(&c));
        QCOMPARE(back.Port(), 5433);
        QCOMPARE(back.Schema(), QStringLiteral("sales"));
        QCOMPARE(DecodeString(back.Password()), QStringLiteral("Open'Sesame42"));

        c.SetSavePassword(false);
        for (const QString &line : connectionLines(&c)) QVERIFY(!line.startsWith(QLatin1String("Connection.Password")));
    }

    // Files that name the MySQL settings Host and DatabaseName (and the
    // SQLite file DatabaseName) still load; the next save writes the current
    // names.
    void olderNames()
    {
        TConnectionMySQL my;
        readLines(&my, {"Connection.SavePassword = False", "Connection.Host = 'old-host'", "Connection.Port = 3307",
                        "Connection.DatabaseName = 'olddb'"});
        QCOMPARE(my.Server(), QStringLiteral("old-host"));
        QCOMPARE(my.Database(), QStringLiteral("olddb"));
        QCOMPARE(connectionLines(&my), (QStringList{"Connection.SavePassword = False", "Connection.Server = 'old-host'",
                                                    "Connection.Port = 3307", "Connection.Database = 'olddb'"}));

        TConnectionSQLite lite;
        readLines(&lite, {"Connection.SavePassword = False", "Connection.DatabaseName = '/data/a.db'",
                          "Connection.ForceCreate = True"});
        QCOMPARE(connectionLines(&lite), (QStringList{"Connection.SavePassword = False", "Connection.Database = '/data/a.db'",
                                                      "Connection.ForceCreate = True"}));
    }

    // SQL Server keeps its login values when Windows authentication is
    // chosen; they are still written.
    void windowsAuthenticationKeepsLogin()
    {
        TConnectionMSSQL c;
        c.SetUserName(QStringLiteral("sa"));
        c.SetSavePassword(true);
        c.SetPassword(EncodeString(QStringLiteral("x")));
        c.SetAuthentication(TConnectionMSSQL::auWindows);
        const QStringList lines = connectionLines(&c);
        QVERIFY(lines.contains(QStringLiteral("Connection.UserName = 'sa'")));
        QVERIFY(lines.contains(QStringLiteral("Connection.Authentication = auWindows")));
        TConnectionMSSQL back;
        readLines(&back, lines);
        QCOMPARE(back.Authentication(), TConnectionMSSQL::auWindows);
        QCOMPARE(DecodeString(back.Password()), QStringLiteral("x"));
    }

private:
    // Coded passwords use a key file of this private data folder.
    testsupport::TempConfigHome m_config;
};

QTEST_MAIN(TestUniSettings)
#include "tst_unisettings.moc"
#include "moc_ConnectionLines.cpp"
