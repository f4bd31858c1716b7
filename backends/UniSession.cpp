#include "UniSession.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include "clientlib/LibMariaDb.h"

namespace {

// The errors after which a MySQL session is over.
bool endsMySqlSession(unsigned int code)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR:  // 2006
    case CR_SERVER_LOST:        // 2013
    case 2055:                  // lost connection at a system call
    case 1053:                  // server shutdown in progress
    case 1927:                  // connection killed
    case 4031:                  // disconnected by the server for inactivity
        return true;
    default: return false;
    }
}

} // namespace

bool UniSessionLost(const QSqlDatabase &db)
{
    if (!db.isValid()) return false;
    if (!db.isOpen()) return true;
    const QVariant handle = db.driver()->handle();
    // The MySQL driver's handle is a MYSQL*, which its type names by the
    // structure's own name.
    if (handle.isValid()
        && (qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0)) {
        MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData());
        // The client closes its socket when it finds the session gone.
        return mysql && (mysql_get_socket(mysql) < 0 || endsMySqlSession(mysql_errno(mysql)));
    }
    return false;
}
