// Opens a query over an SQLite file and reads it to its last row, the way a
// result grid does when asked for the row count. Prints the time to the first
// rows, the time to the end, the row count and the bytes the rows occupy.
//
//   bench_query_open FILE "SELECT ..."
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

#include "dataset/SqlDataSet.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SELECT\n", argv[0]);
        return 2;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        try {
            TSqlQuery q;
            q.SetConnectionName(QStringLiteral("bench"));
            q.SetSQL(QString::fromLocal8Bit(argv[2]));
            QElapsedTimer timer;
            timer.start();
            q.Open();
            const qint64 openMs = timer.elapsed();
            q.Last();
            const qint64 endMs = timer.elapsed();
            std::printf("rows %d\nfields %d\nopen_ms %lld\nend_ms %lld\n", q.RecordCount(), q.FieldCount(),
                        static_cast<long long>(openMs), static_cast<long long>(endMs));
            TSqlDataSet::ConnectionClosing(QStringLiteral("bench"));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return 0;
}
