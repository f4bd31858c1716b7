#include "OdbcConnectString.h"

#include <sql.h>
#include <sqlext.h>

#include "UniErrors.h"

namespace OdbcConnectString {

QString braced(const QString &value)
{
    QString s = value;
    s.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + s + QLatin1Char('}');
}

QString bracedForFreeTds(const QString &value, const QString &what)
{
    if (value.contains(QStringLiteral("};")))
        throw EDatabaseError(QStringLiteral("%1 must not contain \"};\": the FreeTDS driver cannot take it.").arg(what));
    return QLatin1Char('{') + value + QLatin1Char('}');
}

QString sqlServer(const SqlServerSettings &settings)
{
    // Every attribute ends with ";": FreeTDS keeps the closing brace of a
    // braced value that ends the string.
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVER=") + bracedForFreeTds(settings.server, QStringLiteral("Server"))
                + QLatin1Char(';');
    if (!settings.database.isEmpty())
        s += QStringLiteral("DATABASE=") + bracedForFreeTds(settings.database, QStringLiteral("Database"))
             + QLatin1Char(';');
    s += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    if (settings.integrated) {
        s += QStringLiteral("Trusted_Connection=Yes;");
    } else {
        s += QStringLiteral("UID=") + bracedForFreeTds(settings.userName, QStringLiteral("User name"))
             + QStringLiteral(";PWD=") + bracedForFreeTds(settings.password, QStringLiteral("Password"))
             + QLatin1Char(';');
    }
    return s;
}

QString oracle(const QString &driver, const QString &server, const QString &userName, const QString &password)
{
    return QStringLiteral("DRIVER=") + braced(driver) + QStringLiteral(";DBQ=") + braced(server)
           + QStringLiteral(";UID=") + braced(userName) + QStringLiteral(";PWD=") + braced(password)
           + QLatin1Char(';');
}

QStringList installedDrivers()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR description[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, description, sizeof description, &descriptionLength,
                                    attributes, sizeof attributes, &attributesLength))) {
        names << QString::fromUtf8(reinterpret_cast<const char *>(description));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

QString findOracleDriver(const QStringList &drivers)
{
    for (const QString &name : drivers)
        if (name.contains(QLatin1String("oracle"), Qt::CaseInsensitive)) return name;
    return QString();
}

QString noOracleDriverMessage()
{
    return QStringLiteral("No Oracle ODBC driver is registered with unixODBC. Install Oracle's ODBC driver and "
                          "register it in odbcinst.ini under a name that contains \"Oracle\".");
}

} // namespace OdbcConnectString
