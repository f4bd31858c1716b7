// Client libraries loaded when first used: the process starts without them,
// the first call loads the library, and a missing library or function is a
// clear error rather than a crash.
#include <QtTest>
#include <dlfcn.h>

#include "Exceptions.h"
#include "clientlib/ClientLibrary.h"

namespace {
bool loaded(const char *soname)
{
    void *handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}
} // namespace

class TestClientLibrary : public QObject {
    Q_OBJECT
private slots:
    void loadedOnFirstCall()
    {
        const std::pair<TClientLibrary *, const char *> libraries[] = {
            {&LibPq(), "PQlibVersion"},           {&LibMariaDb(), "mysql_get_client_info"},
            {&LibFbClient(), "isc_get_client_version"}, {&LibZip(), "zip_libzip_version"},
            {&LibParadox(), "PX_get_majorversion"},   {&LibXml2(), "xmlCheckVersion"},
        };
        // Nothing has asked for one yet (pxlib would bring libxml2 along).
        for (const auto &[library, function] : libraries) QVERIFY2(!loaded(library->Soname()), library->Soname());
        for (const auto &[library, function] : libraries) {
            void *address = library->Symbol(function);
            QVERIFY2(loaded(library->Soname()), library->Soname());
            // The library's own function, not one of the same name elsewhere.
            void *handle = dlopen(library->Soname(), RTLD_LAZY | RTLD_NOLOAD);
            QCOMPARE(address, dlsym(handle, function));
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
