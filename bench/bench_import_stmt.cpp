// An IMPORT statement run from a query tab, the way a user runs it: the
// source is a stored SQLite connection (its connection file in the data
// folder), the destination the tab's own connection.
//
//   bench_import_stmt SOURCE.db DEST append|skip|overwrite
//
// DEST is an SQLite file (.db), a Firebird file (.fdb, opened embedded), or
// postgresql://USER:PASSWORD@HOST:PORT/DATABASE or mariadb://... for a server.
// The source table is src, the destination dst, both (id, name, qty, price);
// skip and overwrite find rows by id. Prints key=value lines: ms (the whole
// statement: reading the connection file, opening the source, copying) and
// the tab's messages.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "ConnectionUniInterbase.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "StringCoding.h"
#include "tabs/FrameQuery.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.db DEST append|skip|overwrite\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[3]).toUpper();
    try {
        RegisterConnection<TConnectionSQLite>();
        RegisterConnection<TConnectionPostgre>();
        RegisterConnection<TConnectionMySQL>();
        RegisterConnection<TConnectionInterbase>();
        ForceDataFolder();
        {
            TVandrelExplorerFile source;
            source.SetConnectionType(QStringLiteral("TConnectionSQLite"));
            static_cast<TConnectionSQLite *>(source.Connection())->SetDatabase(QString::fromLocal8Bit(argv[1]));
            WriteConnectionFile(&source, ConnectionFilePath(QStringLiteral("Source")));
        }
        TVandrelExplorerFile file;
        file.SetFileName(QStringLiteral("Destination"));
        const QString dest = QString::fromLocal8Bit(argv[2]);
        const QUrl url(dest);
        if (url.scheme() == QLatin1String("postgresql") || url.scheme() == QLatin1String("mariadb")) {
            const bool pg = url.scheme() == QLatin1String("postgresql");
            file.SetConnectionType(pg ? QStringLiteral("TConnectionPostgre") : QStringLiteral("TConnectionMySQL"));
            auto *server = static_cast<TConnectionUniServer *>(file.Connection());
            server->SetServer(url.host());
            server->SetPort(url.port());
            server->SetDatabase(url.path().mid(1));
            server->SetUserName(url.userName());
            server->SetPassword(EncodeString(url.password()));
            server->SetSavePassword(true);
        } else if (dest.endsWith(QLatin1String(".fdb"))) {
            file.SetConnectionType(QStringLiteral("TConnectionInterbase"));
            auto *firebird = static_cast<TConnectionInterbase *>(file.Connection());
            firebird->SetDatabase(dest);
            firebird->SetUserName(QStringLiteral("SYSDBA"));
            firebird->SetPassword(EncodeString(QStringLiteral("masterkey")));
            firebird->SetSavePassword(true);
        } else {
            file.SetConnectionType(QStringLiteral("TConnectionSQLite"));
            static_cast<TConnectionSQLite *>(file.Connection())->SetDatabase(dest);
        }
        file.Connection()->Open();

        QTabWidget pages;
        auto *tab = new TQueryTab(&file);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(tab->Frame());
        pages.addTab(page, QStringLiteral("import"));
        QString statement = QStringLiteral("IMPORT SELECT id, name, qty, price FROM src\n"
                                           "FROM CONNECTION Source INTO dst FIELDS id, name, qty, price");
        if (mode != QLatin1String("APPEND")) statement += QStringLiteral("\nKEY FIELDS id MODE ") + mode;
        tab->SetSQL(statement);

        QElapsedTimer timer;
        timer.start();
        tab->Execute(false);
        const qint64 ms = timer.elapsed();
        std::printf("ms %lld\n", static_cast<long long>(ms));
        for (const QString &line : tab->QueryFrame()->Memo1->toPlainText().split(QLatin1Char('\n')))
            std::printf("message %s\n", qPrintable(line));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
