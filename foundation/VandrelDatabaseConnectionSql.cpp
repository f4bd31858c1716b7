// The generic SQL texts of a connection. They are templates for the user to
// complete: names are written as they are (a backend quotes them by
// overriding GetTableNameForSql, GetFieldNameForSql, QuoteBegin and
// QuoteEnd), parameters get names that can follow a colon, and placeholders
// such as "WHERE conditions" are left in the text.

#include "VandrelDatabaseConnection.h"
#include "dataset/DataSet.h"

namespace {
const QString CRLF = QStringLiteral("\r\n");

// Drops the last count characters (fewer when the text is shorter).
void chopUpTo(QString &s, qsizetype count)
{
    s.chop(qMin(count, s.size()));
}

// The parameter names of the fields: a name that could not stand after the
// colon (a blank, a sign, a leading digit) gets an underscore for each such
// character, and one that then repeats an earlier one a number.
QStringList parameterNames(const QStringList &fields)
{
    QStringList names;
    for (const QString &field : fields) {
        QString name = field;
        for (QChar &c : name)
            if (!c.isLetterOrNumber() && c != QLatin1Char('_')) c = QLatin1Char('_');
        if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_'))) name.prepend(QLatin1Char('_'));
        const QString stem = name;
        for (int n = 2; names.contains(name, Qt::CaseInsensitive); ++n) name = stem + QLatin1Char('_') + QString::number(n);
        names << name;
    }
    return names;
}
} // namespace

QString TConnection::GetFieldSQL(TField *Field)
{
    const QString size = QString::number(Field->Size());
    QString type;
    switch (Field->DataType()) {
    case ftString:
    case ftFixedChar: type = QStringLiteral("VARCHAR(") + size + QLatin1Char(')'); break;
    case ftSmallint:
    case ftWord: type = QStringLiteral("SMALLINT"); break;
    case ftInteger: type = QStringLiteral("INT"); break;
    case ftBoolean: type = QStringLiteral("BIT"); break;
    case ftFloat: type = QStringLiteral("FLOAT"); break;
    case ftCurrency: type = QStringLiteral("MONEY"); break;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: type = QStringLiteral("DATETIME"); break;
    case ftAutoInc: type = QStringLiteral("INTEGER IDENTITY"); break;
    case ftBlob: type = QStringLiteral("BINARY"); break;
    case ftMemo:
    case ftFmtMemo: type = QStringLiteral("TEXT"); break;
    case ftWideString:
    case ftFixedWideChar: type = QStringLiteral("NVARCHAR(") + size + QLatin1Char(')'); break;
    case ftLargeint: type = QStringLiteral("INTEGER"); break;
    case ftGuid: type = QStringLiteral("UNIQUEIDENTIFIER"); break;
    case ftWideMemo: type = QStringLiteral("NTEXT"); break;
    default: type = QStringLiteral("UNKNOWN"); break;
    }
    return GetFieldNameForSql(Field->FieldName()) + QLatin1Char(' ') + type + QLatin1Char(',');
}

QString TConnection::GetCreateTableFromDataset(const QString &TableName, TDataSet *FTblSrc)
{
    QString result = QStringLiteral("CREATE TABLE ") + TableName + QStringLiteral(" (");
    for (TField *field : FTblSrc->Fields()) result += CRLF + GetFieldSQL(field);
    // Drops the last column's comma; without columns, the opening parenthesis.
    result.chop(1);
    return result + QLatin1Char(')');
}

QString TConnection::GetSelectSQL(const QString &TableName, int Top, bool WithFields)
{
    // The base has no row limit; backends that have one override this.
    if (WithFields)
        return QStringLiteral("SELECT ") + GetFieldList(TableName) + QStringLiteral(" FROM ") +
               GetTableNameForSql(TableName);
    return QStringLiteral("SELECT * FROM ") + GetTableNameForSql(TableName);
}

QString TConnection::GetFieldList(const QString &TableName)
{
    QStringList fields;
    try {
        GetFields(TableName, fields);
    } catch (const std::exception &) {
        return QStringLiteral("*");
    }
    for (QString &f : fields) f = GetFieldNameForSql(f);
    return fields.join(QStringLiteral(", "));
}

QString TConnection::GetDropSQL(const QString &TableName)
{
    return QStringLiteral("DROP TABLE ") + GetTableNameForSql(TableName);
}

QString TConnection::GetDeleteSQL(const QString &TableName)
{
    return QStringLiteral("DELETE FROM ") + GetTableNameForSql(TableName) + CRLF +
           QStringLiteral("WHERE conditions");
}

QString TConnection::GetSelectAllSQL(const QString &TableName)
{
    return QStringLiteral("SELECT * FROM ") + TableName;
}

QString TConnection::GetUpdateSQL(const QString &TableName)
{
    QStringList fields;
    GetFields(TableName, fields);
    const QStringList params = parameterNames(fields);
    QString block;
    for (qsizetype i = 0; i < fields.size(); ++i)
        block += GetFieldNameForSql(fields.at(i)) + QStringLiteral("=:") + params.at(i) + QLatin1Char(',') + CRLF;
    chopUpTo(block, 3);
    block += CRLF;
    return QStringLiteral("UPDATE ") + GetTableNameForSql(TableName) + CRLF + QStringLiteral("SET ") +
           block + QStringLiteral("WHERE conditions");
}

QString TConnection::GetInsertSQL(const QString &TableName)
{
    QStringList fields;
    GetFields(TableName, fields);
    const QStringList names = parameterNames(fields);
    QString columns, params;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        columns += GetFieldNameForSql(fields.at(i)) + QLatin1Char(',') + CRLF;
        params += QLatin1Char(':') + names.at(i) + QLatin1Char(',') + CRLF;
    }
    chopUpTo(columns, 3);
    chopUpTo(params, 3);
    columns += CRLF;
    params += CRLF;
    return QStringLiteral("INSERT INTO ") + GetTableNameForSql(TableName) + QLatin1Char('(') + CRLF + columns +
           QLatin1Char(')') + CRLF + QStringLiteral("VALUES (") + CRLF + params + QLatin1Char(')');
}

QString TConnection::GetWhereSQL(const QString &TableName, const TVandrelParams *ParamList)
{
    QString result = QStringLiteral("SELECT * FROM ") + GetTableNameForSql(TableName);
    if (!ParamList) return result;
    result += CRLF + QStringLiteral("WHERE ");
    for (qsizetype i = 0; i < ParamList->size(); ++i) {
        const QString &name = ParamList->at(i).ParamName;
        if (i > 0) result += QStringLiteral(" AND ");
        result += QuoteBegin() + name + QuoteEnd() + QStringLiteral(" = :") + name;
    }
    return result;
}

QString TConnection::BuildSQLFromFilter(const TFilterItems *FilterList)
{
    if (!FilterList) return QString();
    QStringList conditions;
    for (const TFilterItem &item : *FilterList) {
        const QString &f = item.FieldName;
        const QString param = QStringLiteral(":Flt") + f;
        switch (item.Kind) {
        case 0:
            conditions << f + QStringLiteral(" = ") + param;
            break;
        case 2:
            conditions << f + QStringLiteral(" BETWEEN ") + param + QStringLiteral("From AND ") + param +
                              QStringLiteral("To");
            break;
        case 7:
            conditions << f + QStringLiteral(" LIKE ") + param;
            break;
        default:
            // Dropping an unknown condition would widen the filter silently.
            throw Exception(QStringLiteral("Unsupported filter kind %1 for field %2").arg(item.Kind).arg(f));
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}
