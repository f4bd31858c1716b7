#include "OdbcConnectString.h"

#include "clientlib/LibOdbc.h"

#include "UniErrors.h"

namespace OdbcConnectString {

QString braced(const QString &value, const QString &what)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            throw EDatabaseError(QStringLiteral("%1 must not contain \"{\" or \"}\": the ODBC connection string "
                                                "cannot hold them safely.")
                                     .arg(what));
        if (c.category() == QChar::Other_Control)
            throw EDatabaseError(QStringLiteral("%1 must not contain control characters.").arg(what));
    }
    return QLatin1Char('{') + value + QLatin1Char('}');
}

QString attribute(const QString &key, const QString &value, const QString &what)
{
    return key + QLatin1Char('=') + braced(value, what) + QLatin1Char(';');
}

QString sqlServer(const SqlServerSettings &settings)
{
    QString s = QStringLiteral("DRIVER={FreeTDS};") + attribute(QStringLiteral("SERVER"), settings.server, QStringLiteral("Server"));
    if (!settings.database.isEmpty())
        s += attribute(QStringLiteral("DATABASE"), settings.database, QStringLiteral("Database"));
    s += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    if (settings.integrated) {
        s += QStringLiteral("Trusted_Connection=Yes;");
    } else {
        s += attribute(QStringLiteral("UID"), settings.userName, QStringLiteral("User name"));
        s += attribute(QStringLiteral("PWD"), settings.password, QStringLiteral("Password"));
    }
    return s;
}

QString oracle(const QString &driver, const QString &server, const QString &userName, const QString &password)
{
    return attribute(QStringLiteral("DRIVER"), driver, QStringLiteral("The ODBC driver name"))
           + attribute(QStringLiteral("DBQ"), server, QStringLiteral("Server"))
           + attribute(QStringLiteral("UID"), userName, QStringLiteral("User name"))
           + attribute(QStringLiteral("PWD"), password, QStringLiteral("Password"));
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
