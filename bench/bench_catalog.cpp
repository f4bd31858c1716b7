// Catalogue speed of the PostgreSQL kind: GetTables once and GetFields for
// every table of a database. bench_catalog.sh prepares the database and runs
// psql on the same work.
//
// Usage: bench_catalog HOST PORT DATABASE USER PASSWORD
// Prints one "name milliseconds count" line per measurement.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "ConnectionUniPostgre.h"
#include "StringCoding.h"

int main(int argc, char **argv)
{
    // The coded password needs a key file: a private data folder keeps the
    // user's own out of it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: bench_catalog HOST PORT DATABASE USER PASSWORD\n");
        return 2;
    }
    QTextStream out(stdout);
    try {
        TConnectionPostgre c;
        c.SetServer(args[1]);
        c.SetPort(args[2].toInt());
        c.SetDatabase(args[3]);
        c.SetUserName(args[4]);
        c.SetPassword(EncodeString(args[5]));
        c.SetSavePassword(true);

        QElapsedTimer t;
        t.start();
        c.Open();
        out << "Open " << t.nsecsElapsed() / 1e6 << " 1" << Qt::endl;

        QStringList tables;
        t.restart();
        c.GetTables(tables);
        out << "GetTables " << t.nsecsElapsed() / 1e6 << ' ' << tables.size() << Qt::endl;

        qsizetype fields = 0;
        t.restart();
        for (const QString &table : tables) {
            QStringList names;
            c.GetFields(table, names);
            fields += names.size();
        }
        out << "GetFields " << t.nsecsElapsed() / 1e6 << ' ' << tables.size() << ' ' << fields << Qt::endl;
        c.Close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_catalog: %s\n", e.what());
        return 1;
    }
    return 0;
}
