#include "AdoConnectString.h"

#include <QStringList>

#include "OdbcConnectString.h"
#include "UniErrors.h"

namespace AdoConnectString {

namespace {

// One entry of a string as the scan finds it: its name, its unquoted value,
// where it starts, where its "=" stands and where it ends (at its ";" or the
// end of the string).
struct Piece {
    QString name;
    QString value;
    qsizetype begin = 0;
    qsizetype equals = -1;
    qsizetype end = 0;
};

// The pieces of s in order. A piece without "=" has equals -1. A value in
// double or single quotes (a doubled quote stands for itself), or in ODBC
// braces, may hold ";".
QList<Piece> scan(const QString &s)
{
    QList<Piece> pieces;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        Piece p;
        p.begin = i;
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            p.end = semi < 0 ? n : semi;
            pieces.append(p);
            i = p.end + 1;
            continue;
        }
        p.equals = eq;
        p.name = s.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        while (j < n && s[j] == QLatin1Char(' ')) ++j;
        const QChar open = j < n ? s[j] : QChar();
        if (open == QLatin1Char('"') || open == QLatin1Char('\'') || open == QLatin1Char('{')) {
            const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
            ++j;
            while (j < n) {
                if (s[j] == close) {
                    if (close != QLatin1Char('}') && j + 1 < n && s[j + 1] == close) {
                        p.value += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                p.value += s[j++];
            }
            const qsizetype end = s.indexOf(QLatin1Char(';'), j);
            p.end = end < 0 ? n : end;
        } else {
            const qsizetype end = s.indexOf(QLatin1Char(';'), j);
            p.end = end < 0 ? n : end;
            p.value = s.mid(j, p.end - j).trimmed();
        }
        pieces.append(p);
        i = p.end + 1;
    }
    return pieces;
}

} // namespace

QList<Entry> parse(const QString &s)
{
    QList<Entry> entries;
    for (const Piece &p : scan(s))
        if (p.equals >= 0 && !p.name.isEmpty()) entries.append({p.name, p.value});
    return entries;
}

QString value(const QList<Entry> &entries, const QString &name)
{
    for (const Entry &e : entries)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0) return e.second;
    return QString();
}

QString plainValue(const QString &s, const QString &name)
{
    for (const QString &piece : s.split(QLatin1Char(';'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq >= 0 && piece.left(eq).compare(name, Qt::CaseInsensitive) == 0) return piece.mid(eq + 1);
    }
    return QString();
}

QString maskPasswords(const QString &s)
{
    QString out;
    for (const Piece &p : scan(s)) {
        const bool secret = p.name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
                            p.name.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0;
        out += secret ? s.mid(p.begin, p.equals + 1 - p.begin) + QStringLiteral("*****") : s.mid(p.begin, p.end - p.begin);
        if (p.end < s.size()) out += QLatin1Char(';');
    }
    return out;
}

namespace {

bool isSqlServerProvider(const QString &provider)
{
    const QString p = provider.toLower();
    return p.startsWith(QLatin1String("sqloledb")) || p.startsWith(QLatin1String("sqlncli")) ||
           p.startsWith(QLatin1String("msoledbsql"));
}

bool isJetProvider(const QString &provider)
{
    const QString p = provider.toLower();
    return p.startsWith(QLatin1String("microsoft.jet.oledb")) || p.startsWith(QLatin1String("microsoft.ace.oledb"));
}

bool isAccessFile(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".accdb"), Qt::CaseInsensitive);
}

// The login of a prompt, or the one the string holds.
QString loginValue(const QString &prompted, const QList<Entry> &entries, const QStringList &names)
{
    if (!prompted.isEmpty()) return prompted;
    for (const QString &name : names) {
        const QString v = value(entries, name);
        if (!v.isEmpty()) return v;
    }
    return QString();
}

QString odbcLogin(const QString &userName, const QString &password)
{
    QString s;
    if (!userName.isEmpty()) s += OdbcConnectString::attribute(QStringLiteral("UID"), userName, QStringLiteral("User name"));
    if (!password.isEmpty()) s += OdbcConnectString::attribute(QStringLiteral("PWD"), password, QStringLiteral("Password"));
    return s;
}

// A connection file is outside input: its string must not make unixODBC
// load a library of its choosing (a DRIVER given as a path, or a name that
// is not registered), write a file (SAVEFILE) or set attributes of the
// driver manager. Every DRIVER entry counts: unixODBC takes the last.
void checkTypedOdbc(const QString &s)
{
    QStringList drivers;
    for (const Piece &p : scan(s)) {
        if (p.equals < 0) continue;
        const QString key = p.name.toUpper();
        if (key == QLatin1String("SAVEFILE") || key == QLatin1String("FILEDSN") || key.startsWith(QLatin1String("DMCONNATTR")) ||
            key.startsWith(QLatin1String("DMSTMTATTR")))
            throw EDatabaseError(QStringLiteral("The connection string entry %1 is not allowed.").arg(p.name));
        if (key != QLatin1String("DRIVER")) continue;
        if (drivers.isEmpty()) drivers = OdbcConnectString::installedDrivers();
        bool registered = false;
        for (const QString &d : drivers) registered = registered || d.compare(p.value, Qt::CaseInsensitive) == 0;
        if (!registered)
            throw EDatabaseError(QStringLiteral("The ODBC driver \"%1\" is not registered with unixODBC. A connection "
                                                "string names a driver by its name in odbcinst.ini, never by a file.")
                                     .arg(p.value));
    }
}

// An ODBC string as typed, without the OLE DB entry that means nothing to
// a driver, and with the prompt's login in place of the string's own.
QString typedOdbc(const QString &s, const QString &userName, const QString &password)
{
    checkTypedOdbc(s);
    QStringList kept;
    for (const QString &piece : s.split(QLatin1Char(';'))) {
        const QString name = piece.section(QLatin1Char('='), 0, 0).trimmed();
        if (name.compare(QLatin1String("Persist Security Info"), Qt::CaseInsensitive) == 0) continue;
        if (!userName.isEmpty() && name.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0) continue;
        if (!password.isEmpty() && name.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0) continue;
        if (!piece.trimmed().isEmpty()) kept << piece;
    }
    QString out = kept.join(QLatin1Char(';'));
    if (!out.isEmpty()) out += QLatin1Char(';');
    return out + odbcLogin(userName, password);
}

} // namespace

QString toOdbc(const QString &s, const QString &userName, const QString &password)
{
    const QList<Entry> entries = parse(s);
    const QString provider = value(entries, QStringLiteral("Provider"));
    if (provider.isEmpty()) return typedOdbc(s, userName, password);
    if (isSqlServerProvider(provider)) {
        OdbcConnectString::SqlServerSettings settings;
        settings.server = value(entries, QStringLiteral("Data Source"));
        if (settings.server.isEmpty()) settings.server = value(entries, QStringLiteral("Server"));
        settings.database = value(entries, QStringLiteral("Initial Catalog"));
        if (settings.database.isEmpty()) settings.database = value(entries, QStringLiteral("Database"));
        const QString integrated = value(entries, QStringLiteral("Integrated Security"));
        settings.integrated = userName.isEmpty() && (integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 ||
                                                     integrated.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        settings.userName = loginValue(userName, entries, {QStringLiteral("User ID"), QStringLiteral("UID")});
        settings.password = loginValue(password, entries, {QStringLiteral("Password"), QStringLiteral("PWD")});
        return OdbcConnectString::sqlServer(settings);
    }
    const QString dataSource = value(entries, QStringLiteral("Data Source"));
    if (isJetProvider(provider) && isAccessFile(dataSource))
        return QStringLiteral("DRIVER={MDBTools};") +
               OdbcConnectString::attribute(QStringLiteral("DBQ"), dataSource, QStringLiteral("Data Source"));
    if (provider.startsWith(QLatin1String("msdasql"), Qt::CaseInsensitive)) {
        const QString extended = value(entries, QStringLiteral("Extended Properties"));
        if (!extended.isEmpty()) return typedOdbc(extended, userName, password);
        const QString dsn = value(entries, QStringLiteral("DSN")).isEmpty() ? dataSource
                                                                              : value(entries, QStringLiteral("DSN"));
        if (dsn.isEmpty()) throw EDatabaseError(QStringLiteral("The MSDASQL connection string names no data source (DSN)."));
        return OdbcConnectString::attribute(QStringLiteral("DSN"), dsn, QStringLiteral("DSN")) +
               odbcLogin(loginValue(userName, entries, {QStringLiteral("User ID"), QStringLiteral("UID")}),
                         loginValue(password, entries, {QStringLiteral("Password"), QStringLiteral("PWD")}));
    }
    throw EDatabaseError(QStringLiteral("The OLE DB provider \"%1\" does not exist on this system. Use an ODBC "
                                        "connection string (a DSN or a DRIVER) instead.")
                             .arg(provider));
}

} // namespace AdoConnectString
