// One whole process that does what a user does to see a result: opens a
// connection, runs one SELECT in a query tab into its grid until the row
// label shows "N rows", and ends. Timed from outside against the engine's
// own client doing the same read (bench_fetch.sh).
//
//   bench_fetch sqlite FILE "SELECT ..."
//   bench_fetch firebird FILE "SELECT ..."
//   bench_fetch postgresql|mysql HOST PORT DATABASE USER PASSWORD "SELECT ..."
//
// Prints "label ..." and "rows N".
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "ConnectionUniInterbase.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "StringCoding.h"
#include "dataset/DataSet.h"
#include "grid/DBGridEh.h"
#include "tabs/FrameQuery.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    const QString kind = argc > 1 ? arg(1) : QString();
    const bool file = (kind == QLatin1String("sqlite") || kind == QLatin1String("firebird")) && argc == 4;
    const bool server = (kind == QLatin1String("postgresql") || kind == QLatin1String("mysql")) && argc == 8;
    if (!file && !server) {
        std::fprintf(stderr,
                     "usage: %s sqlite|firebird FILE SELECT\n"
                     "       %s postgresql|mysql HOST PORT DATABASE USER PASSWORD SELECT\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        TVandrelExplorerFile connectionFile;
        connectionFile.SetFileName(QStringLiteral("bench"));
        if (kind == QLatin1String("sqlite")) {
            auto *c = new TConnectionSQLite;
            c->SetDatabase(arg(2));
            connectionFile.SetConnection(c);
        } else if (kind == QLatin1String("firebird")) {
            auto *c = new TConnectionInterbase;
            c->SetDatabase(arg(2));
            // The embedded engine checks no password; one is saved so no
            // login is asked for.
            c->SetUserName(QStringLiteral("SYSDBA"));
            c->SetPassword(EncodeString(QStringLiteral("masterkey")));
            c->SetSavePassword(true);
            connectionFile.SetConnection(c);
        } else {
            TConnectionUniServer *c = kind == QLatin1String("mysql") ? static_cast<TConnectionUniServer *>(new TConnectionMySQL)
                                                                     : new TConnectionPostgre;
            c->SetServer(arg(2));
            c->SetPort(arg(3).toInt());
            c->SetDatabase(arg(4));
            c->SetUserName(arg(5));
            c->SetPassword(EncodeString(arg(6)));
            c->SetSavePassword(true);
            connectionFile.SetConnection(c);
        }
        connectionFile.Connection()->Open();

        QTabWidget pages;
        pages.resize(1200, 800);
        auto *tab = new TQueryTab(&connectionFile);
        tab->SetDescription(QStringLiteral("bench"));
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(tab->Frame());
        pages.addTab(page, tab->Description());
        pages.show();
        QApplication::processEvents();
        tab->SetSQL(arg(file ? 3 : 7));
        tab->Execute(false);
        QApplication::processEvents();
        TQueryFrame *frame = tab->QueryFrame();
        if (!tab->Dataset() || !tab->Dataset()->Active()) {
            std::fprintf(stderr, "%s\n", qPrintable(frame->Memo1->toPlainText()));
            return 1;
        }
        std::printf("label %s\nrows %d\n", qPrintable(frame->lblRows->text()), frame->DBGridEh1->model()->rowCount());
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
