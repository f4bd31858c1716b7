// The grid export and the XML editor's layout as whole programs, for the
// scripts beside them to time against the reference tools:
//
//   bench_export csv FILE "SELECT ..." OUT     rows of an SQLite query to CSV
//   bench_export xls FILE "SELECT ..." OUT     the same to an Excel file
//   bench_export indentxml IN OUT              IndentXml of a file's text
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

#include "Exceptions.h"
#include "FormatSettings.h"
#include "dataset/SqlDataSet.h"
#include "editors/XmlLayout.h"
#include "grid/export/ExportAsCSV.h"
#include "grid/export/ExportAsXLS.h"
#include "grid/export/ExportDriver.h"

namespace {

int exportQuery(const QString &kind, const QString &file, const QString &select, const QString &out)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    TSqlQuery q;
    q.SetConnectionName(QStringLiteral("bench"));
    q.SetSQL(select);
    q.Open();
    TExportAsCSV csv;
    TExportAsXLS xls;
    TExportWriter &writer = kind == QLatin1String("xls") ? static_cast<TExportWriter &>(xls) : csv;
    const qint64 rows = ExportToFile(q, ExportColumnsOf(q), writer, out);
    std::printf("rows %lld\n", static_cast<long long>(rows));
    q.Close();
    return 0;
}

int indentXml(const QString &in, const QString &out)
{
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QString laidOut = IndentXmlText(QString::fromUtf8(file.readAll()));
    QFile target(out);
    if (!target.open(QIODevice::WriteOnly)) return 1;
    target.write(laidOut.toUtf8());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The invariant formats, as the shell writes numbers.
    FormatSettings::setCurrent(FormatSettings::invariant());
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && (args[1] == QLatin1String("csv") || args[1] == QLatin1String("xls")))
            return exportQuery(args[1], args[2], args[3], args[4]);
        if (args.size() == 4 && args[1] == QLatin1String("indentxml")) return indentXml(args[2], args[3]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionMessage(e)));
        return 1;
    }
    std::fprintf(stderr, "usage: %s csv|xls FILE SELECT OUT | indentxml IN OUT\n", argv[0]);
    return 2;
}
