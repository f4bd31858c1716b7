#pragma once
// Connection strings for the kinds that reach their database through
// unixODBC (SQL Server through FreeTDS, Oracle through an Oracle ODBC driver
// that the user registers, and the ODBC strings of the ADO kind): every
// string is built here, on the rules of the parsers that read it.
//
//  - unixODBC's driver manager (2.3.11) reads KEY=VALUE pairs: it skips
//    blanks and ";" before a key, takes everything up to the next "=" as the
//    key (";" included), and a value that starts with "{" ends at the first
//    "}" (a doubled "}}" is not read as one brace), any other value at the
//    next ";". A key given twice takes its last value: a second DRIVER names
//    the library it loads, SAVEFILE names a file it writes, DMConnAttr sets
//    attributes. The first of DSN and DRIVER/FILEDSN wins over the other.
//  - The driver reads the same string again with its own parser: FreeTDS
//    ends a braced value at the first "};" (or a "}" that ends the string);
//    the SQLite and MDBTools drivers know no braces and end every value at
//    the next ";".
//  - Qt's ODBC driver hands the string on as it is only when it contains
//    "DRIVER=" or "SERVER="; otherwise it puts "DSN=" in front, and "FILEDSN="
//    when the string contains ".dsn" anywhere.
//
// So every value goes in braces where the driver reads them, every attribute
// ends with ";", and a value that holds "{", "}" or a control character (a
// NUL would end the string early), or a ";" for a driver without braces, is
// refused with an error that names the setting: no value can end its field
// early or add a key, whichever parser reads it.
//
// A typed ODBC string (the ADO kind) is outside input: it is split exactly as
// the driver manager splits it and built again from the pairs that passed
// the checks, so nothing unchecked reaches a parser. Its DRIVER must be a
// driver registered with unixODBC (never a library file) and its DSN a
// registered data source; each driver takes only the keys known to be safe
// for it (a driver that can load a library or write a file by a key of the
// string never gets that key), and a driver not known here only the keys of
// the ODBC standard. Opening never creates a database file: the SQLite
// driver always gets NoCreat=1, and a database file it names that does not
// exist is refused with "<file> does not exist" before the driver is asked.

#include <QList>
#include <QPair>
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

using Pair = QPair<QString, QString>;
using Pairs = QList<Pair>;

// The pairs of s as the driver manager keeps them: in order of first
// appearance, a key given again taking its last value, a DSN after a DRIVER
// (or the other way round) left out. Keys are trimmed. Raises EDatabaseError
// where the driver manager's versions read s differently ("}}" in braces).
Pairs split(const QString &s);

// The ODBC string of pairs (see above): DSN or DRIVER first, then the others
// in order, then the pairs the program sets for the driver. Raises
// EDatabaseError naming the entry that is not allowed or cannot be passed,
// or the database file that does not exist, or when neither a registered
// DRIVER nor a registered DSN is named.
QString checked(const Pairs &pairs);

// What QSqlDatabase::setDatabaseName must get for Qt's ODBC driver to hand
// odbc to the driver manager unchanged (odbc as built here). Raises
// EDatabaseError for a string Qt would read as a file DSN.
QString forQtOdbc(const QString &odbc);

// The driver names registered with unixODBC (odbcinst.ini), in its order.
QStringList installedDrivers();
// The data sources (user and system) with the driver each names.
Pairs installedDataSources();
// The first name that names an Oracle driver, or the empty text.
QString findOracleDriver(const QStringList &drivers);
// The message of an Oracle connection without a registered Oracle driver.
QString noOracleDriverMessage();

} // namespace OdbcConnectString
