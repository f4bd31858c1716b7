#pragma once
// Connection strings for the two kinds that reach their server through
// unixODBC: SQL Server through FreeTDS and Oracle through an Oracle ODBC
// driver that the user registers. Every value is placed in braces, so that a
// ";" in a password or a name cannot add attributes to the string.

#include <QString>
#include <QStringList>

namespace OdbcConnectString {

// A value in braces by the ODBC rule: a "}" inside is doubled.
QString braced(const QString &value);
// A value in braces as FreeTDS reads them: it ends a braced value at the
// first "};" and takes "}}" literally, so nothing is doubled, and a value that
// holds "};" cannot be passed at all: that raises an error naming the value
// (what, e.g. "Password").
QString bracedForFreeTds(const QString &value, const QString &what);

struct SqlServerSettings {
    QString server;
    QString database;
    QString userName;
    QString password;
    // Windows authentication: FreeTDS logs in with the user's Kerberos ticket.
    bool integrated = false;
};
// DRIVER={FreeTDS} over TDS 7.4 with UTF-8 on the client side.
QString sqlServer(const SqlServerSettings &settings);

QString oracle(const QString &driver, const QString &server, const QString &userName, const QString &password);

// The driver names registered with unixODBC (odbcinst.ini), in its order.
QStringList installedDrivers();
// The first name that names an Oracle driver, or the empty text.
QString findOracleDriver(const QStringList &drivers);
// The message of an Oracle connection without a registered Oracle driver.
QString noOracleDriverMessage();

} // namespace OdbcConnectString
