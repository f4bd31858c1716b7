// The reading helper: reads one file from elsewhere, in a format whose library
// can hang, crash or exhaust memory on a crafted file, into an SQLite file,
// inside the limits its caller set (IsolatedProcess.h). It reports progress
// and errors on stdout the way IsolatedProcess expects.
//
//   VandrelDbExplorerReader office FILE OUT   an Excel workbook or Access
//                                             file, as OfficeFiles::readInto
//
// No QCoreApplication: the process keeps the C locale, so the libraries
// write numbers and dates the way the readers parse them back.

#include <QFile>
#include <cstdio>
#include <cstring>
#include <new>
#include <sqlite3.h>

#include "Exceptions.h"
#include "IsolatedProcess.h"
#include "office/OfficeTable.h"

namespace {

void readOffice(const QString &file, const QString &out)
{
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(out).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK)
        OfficeFiles::fail(file, QStringLiteral("its rows cannot be written (%1).")
                                    .arg(QString::fromUtf8(sqlite3_errstr(opened))));
    // A file of one process's lifetime: no journal, no syncing.
    sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    OfficeFiles::readInto(db, file);
    const int closed = sqlite3_close(db);
    if (closed != SQLITE_OK)
        OfficeFiles::fail(file, QStringLiteral("its rows cannot be written (%1).")
                                    .arg(QString::fromUtf8(sqlite3_errstr(closed))));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || std::strcmp(argv[1], "office") != 0) {
        std::fprintf(stderr, "usage: %s office FILE OUT\n", argv[0]);
        return 2;
    }
    IsolatedProcess::Progress();
    const QString file = QFile::decodeName(argv[2]);
    try {
        readOffice(file, QFile::decodeName(argv[3]));
    } catch (const std::bad_alloc &) {
        IsolatedProcess::Finish(QStringLiteral("Cannot read %1: ").arg(file) + IsolatedProcess::OutOfMemory());
    } catch (const std::exception &e) {
        IsolatedProcess::Finish(exceptionMessage(e));
    }
    IsolatedProcess::Finish();
}
