#pragma once
// Connection strings for the kinds that reach their database through
// unixODBC (SQL Server through FreeTDS, Oracle through an Oracle ODBC driver
// that the user registers, and any later ODBC kind): every string is built
// here, on the rules of the two parsers that read it.
//
//  - unixODBC's driver manager (2.3.11) reads KEY=VALUE pairs split at ";".
//    A value that starts with "{" ends at the first "}" (a doubled "}}" is
//    not read as one brace), and a key given twice takes its last value: a
//    second DRIVER names the library it loads, SAVEFILE names a file it
//    writes, DMConnAttr sets attributes.
//  - FreeTDS reads the same string again and ends a braced value at the
//    first "};" (or a "}" that ends the string); "}}" stays two braces.
//
// So every value goes in braces, every attribute ends with ";", and a value
// that holds "{", "}" or a control character (a NUL would end the string
// early) is refused with an error that names the setting: no value can end
// its field early or add a key, whichever parser reads it.

#include <QString>
#include <QStringList>

namespace OdbcConnectString {

// The value in braces. Raises EDatabaseError naming the setting (what, e.g.
// "Password") when the value cannot be braced safely.
QString braced(const QString &value, const QString &what);
// KEY={value}; with the value checked as by braced().
QString attribute(const QString &key, const QString &value, const QString &what);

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
