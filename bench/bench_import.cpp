// Times the import loop copying a SQLite table into another SQLite file, the
// way an IMPORT statement does it: a forward-only source query through the
// dataset layer (the loop counts its rows with SELECT COUNT(*) and reads them
// once, as it imports them), the loop, and the SQL destination writer.
//
//   bench_import MODE SOURCE.db SOURCE_TABLE DEST.db DEST_TABLE
//
// MODE is append or overwrite (key field id). Prints one line:
//   rows=N seconds=S rows_per_second=R source_seconds=T ...
// where T is the part of S spent opening the source.
// bench_import.sh prepares the files and compares with SQLite's own
// INSERT ... SELECT over an attached database.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <cstdio>

#include "ImportDestination.h"
#include "VandrelDatabaseConnection.h"
#include "dataset/SqlDataSet.h"

namespace {
// Only what the loop asks of its connection: no user transaction.
class BenchConnection : public TConnection {
public:
    void SetValues(QWidget *) override {}
    void GetValues(QWidget *) override {}
    void Open() override {}
    void Close() override {}
    void GetTables(QStringList &) override {}
    void GetFields(const QString &, QStringList &) override {}
    void ProcessParameters(const QString &, TVandrelParams &) override {}
    void GetInfo(QStringList &) override {}
    void ApplyFilter(TDataSet *, const QString &, const TVandrelParams *, const TFilterItems *) override {}
    bool GetActive() override { return true; }
    QWidget *CreateEditFrame() override { return nullptr; }
    TDataSet *OpenQuery(TComponent *, const QString &, const TVandrelParams *, bool) override { return nullptr; }
    int ExecuteQuery(const QString &, const TVandrelParams *) override { return 0; }
    int ExecuteQuery(TDataSet *, const TVandrelParams *) override { return 0; }
    TDataSet *OpenTable(TComponent *, const QString &) override { return nullptr; }
    bool SupportsSQL() override { return true; }
    bool SupportsTable() override { return true; }
    bool SupportsFilter() override { return false; }
    bool SupportsTransaction() override { return true; }
    QVariant Find(const QString &, const QString &, const QString &, const TVandrelParams *) override { return {}; }
    QString GetParameters() override { return {}; }
};

QSqlDatabase openSqlite(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(db.lastError().text()));
        std::exit(2);
    }
    return db;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: %s append|overwrite SOURCE.db SOURCE_TABLE DEST.db DEST_TABLE\n", argv[0]);
        return 2;
    }
    const bool overwrite = args.at(1) == QLatin1String("overwrite");
    openSqlite(QStringLiteral("source"), args.at(2));
    QSqlDatabase dest = openSqlite(QStringLiteral("dest"), args.at(4));

    int errors = 0;
    int progressCalls = 0;
    OnImportProgress = [&](int) { ++progressCalls; };
    BenchConnection connection;
    connection.SetOnImportRecordError([&](const QString &e) {
        if (++errors <= 3) std::fprintf(stderr, "row error: %s\n", qPrintable(e));
    });

    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    double sourceSeconds = 0;
    try {
        TSqlQuery source;
        source.SetConnectionName(QStringLiteral("source"));
        source.SetUniDirectional(true);
        source.SetSQL(QStringLiteral("SELECT id, name, qty, price FROM %1").arg(args.at(3)));
        source.Open();
        sourceSeconds = double(timer.nsecsElapsed()) / 1e9;
        TSqlImportDestination destination(dest, args.at(5));
        rows = connection.ImportDataset(&source, destination, QStringLiteral("id, name, qty, price"),
                                        overwrite ? QStringLiteral("id") : QString(),
                                        overwrite ? QStringLiteral("OVERWRITE") : QString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import failed: %s\n", e.what());
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("rows=%d seconds=%.3f rows_per_second=%.0f source_seconds=%.3f errors=%d progress_calls=%d\n", rows,
                seconds, rows / seconds, sourceSeconds, errors, progressCalls);
    return errors ? 1 : 0;
}
