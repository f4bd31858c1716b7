// Client libraries loaded when first used: the program starts without them,
// a call reaches the library's own function, and a missing library or
// function is a clear error rather than a crash.
#include <QProcess>
#include <QtTest>
#include <dlfcn.h>

#include "Exceptions.h"
#include "clientlib/ClientLibrary.h"

namespace {
struct Client {
    TClientLibrary *library;
    const char *function;
};

QList<Client> clients()
{
    return {{&LibPq(), "PQlibVersion"},       {&LibMariaDb(), "mysql_get_client_info"},
            {&LibFbClient(), "isc_get_client_version"}, {&LibZip(), "zip_libzip_version"},
            {&LibParadox(), "PX_get_majorversion"}, {&LibXml2(), "xmlCheckVersion"},
            {&LibOdbc(), "SQLAllocHandle"},     {&LibSodium(), "sodium_version_string"},
            {&LibFreeXL(), "freexl_version"},   {&LibShp(), "DBFOpen"},
            {&LibMdb(), "mdb_open"}};
}
} // namespace

class TestClientLibrary : public QObject {
    Q_OBJECT
private slots:
    void programStartsWithoutThem()
    {
        // The loader lists what the program loads at start, without running it.
        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        loader.setProcessEnvironment(env);
        loader.start(QStringLiteral(VDX_PROGRAM), {});
        QVERIFY(loader.waitForFinished(30000));
        QCOMPARE(loader.exitCode(), 0);
        const QString loaded = QString::fromLocal8Bit(loader.readAllStandardOutput());
        QVERIFY2(loaded.contains(QLatin1String("libQt6Core.so")), qPrintable(loaded));
        for (const Client &client : clients())
            QVERIFY2(!loaded.contains(QLatin1String(client.library->Soname())), client.library->Soname());
    }

    void callsReachTheLibrary()
    {
        for (const Client &client : clients()) {
            void *address = client.library->Symbol(client.function);
            // The library's own function, not one of the same name elsewhere.
            void *handle = dlopen(client.library->Soname(), RTLD_LAZY | RTLD_NOLOAD);
            QVERIFY2(handle, client.library->Soname());
            QCOMPARE(address, dlsym(handle, client.function));
            dlclose(handle);
        }
    }

    void missingPiecesAreReported_data()
    {
        QTest::addColumn<QByteArray>("soname");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("message");
        QTest::newRow("library") << QByteArray("libvdx-missing.so.7") << QByteArray("f")
                                 << QStringLiteral("The test library (libvdx-missing.so.7) could not be loaded: ");
        QTest::newRow("function") << QByteArray(LibZip().Soname()) << QByteArray("zip_no_such_function")
                                  << QStringLiteral("The test library (%1) has no function zip_no_such_function.")
                                         .arg(QLatin1String(LibZip().Soname()));
    }
    void missingPiecesAreReported()
    {
        QFETCH(QByteArray, soname);
        QFETCH(QByteArray, function);
        QFETCH(QString, message);
        TClientLibrary library("The test library", soname.constData());
        // Asked twice: a failed load is tried again, and fails the same way.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.Symbol(function.constData());
                QFAIL("no exception");
            } catch (const Exception &e) {
                QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestClientLibrary)
#include "tst_clientlibrary.moc"
