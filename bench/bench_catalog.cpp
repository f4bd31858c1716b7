// Catalogue speed of the PostgreSQL kind: GetTables once and GetFields for
// every table of a database, against the same work done by psql (see
// bench_catalog.sh, which prepares the database and runs both).
//
// Usage: bench_catalog HOST PORT DATABASE USER PASSWORD [FIELD_SAMPLE]
// Prints one "name milliseconds count" line per measurement.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>

#include "ConnectionUniPostgre.h"
#include "qvStringCoding.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: bench_catalog HOST PORT DATABASE USER PASSWORD [FIELD_SAMPLE]\n");
        return 2;
    }
    const int sample = args.size() > 6 ? args[6].toInt() : 0;
    QTextStream out(stdout);
    try {
        TConnectionPostgre c;
        c.SetServer(args[1]);
        c.SetPort(args[2].toInt());
        c.SetDatabase(args[3]);
        c.SetUserName(args[4]);
        c.SetPassword(EncodeString(args[5]));
        c.SetSavePassword(true);
        c.Open();

        QElapsedTimer t;
        QStringList tables;
        c.GetTables(tables); // warm the server's catalogue caches once
        tables.clear();
        t.start();
        c.GetTables(tables);
        out << "GetTables " << t.nsecsElapsed() / 1e6 << ' ' << tables.size() << Qt::endl;

        const qsizetype count = sample > 0 ? qMin<qsizetype>(sample, tables.size()) : tables.size();
        qsizetype fields = 0;
        t.restart();
        for (qsizetype i = 0; i < count; ++i) {
            QStringList names;
            c.GetFields(tables.at(i), names);
            fields += names.size();
        }
        out << "GetFields " << t.nsecsElapsed() / 1e6 << ' ' << count << ' ' << fields << Qt::endl;
        c.Close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_catalog: %s\n", e.what());
        return 1;
    }
    return 0;
}
