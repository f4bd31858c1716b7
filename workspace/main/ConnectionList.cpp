/*
 * Helpers for the connection list: they pick a row's image from the kind name, cut long texts for
 * display and match a search text.
 */
#include "main/ConnectionList.h"

int ConnectionImageIndex(const QString &connectionName, const QString &parameters)
{
    struct Kind {
        const char *name;
        int image;
    };
    static const Kind kinds[] = {
        {"MSSQL", liMSSQL},       {"MySQL", liMySQL},        {"PostgreSQL", liPostgreSQL},
        {"Oracle", liOracle},     {"Interbase/Firebird", liInterbase}, {"Txt Files", liTxt},
        {"AbsoluteDatabase", liAbsolute}, {"SQLite", liSQLite},
    };
    for (const Kind &k : kinds)
        if (connectionName == QLatin1String(k.name)) return k.image;
    // Only these two kinds look at the parameters. Parameters naming both an .MDB and an .XLS file
    // get the Access image, because .MDB is tested first.
    if (connectionName == QLatin1String("Excel and Access files") || connectionName == QLatin1String("ADO")) {
        const QString upper = parameters.toUpper();
        if (upper.contains(QLatin1String(".MDB"))) return liAccess;
        if (upper.contains(QLatin1String(".XLS"))) return liExcel;
    }
    return liDefault;
}

QString ListText(const QString &text)
{
    // With the limit of 1000, text of up to 1000 characters stays whole. 1001 characters become
    // the first 1000 plus an ellipsis, or 999 plus the ellipsis when the 1000th is a high
    // surrogate.
    if (text.size() <= ListTextLimit) return text;
    qsizetype end = ListTextLimit;
    // Half a character pair would show as a broken glyph.
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end) + QChar(0x2026);
}

QString ListDescription(const QStringList &lines)
{
    QString joined;
    // Joining stops once the text passes the limit, and each line adds at most limit + 1
    // characters, so ListText still sees that there was more without a huge line being copied.
    for (qsizetype i = 0; i < lines.size() && joined.size() <= ListTextLimit; ++i) {
        if (i > 0) joined += QLatin1Char(' ');
        joined += QStringView(lines.at(i)).left(ListTextLimit + 1);
    }
    return ListText(joined);
}

bool ConnectionMatches(const TConnectionEntry &entry, const QString &search)
{
    if (search.isEmpty()) return true;
    const QString s = search.toUpper();
    return entry.Name.toUpper().contains(s) || entry.Item.ConnectionName.toUpper().contains(s)
           || entry.Item.Parameters.toUpper().contains(s) || entry.Item.Description.toUpper().contains(s);
}
