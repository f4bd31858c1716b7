#include "ConnectionUniMySQL.h"

#include "UniColumnTypes.h"

TConnectionMySQLFrame::TConnectionMySQLFrame(TConnectionMySQL *connection, QWidget *parent)
    : TUniServerFrame(connection, QStringLiteral("TConnectionMySQLFrame"), 3306, parent), FConnection(connection)
{
    m_rows.finish();
}

TConnectionMySQL::TConnectionMySQL(QObject *parent) : TConnectionUniServer(3306, parent) {}

void TConnectionMySQL::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TConnectionMySQL *>(source);
    if (!s) return TConnectionUni::Assign(source);
    AssignServer(s);
    AssignLogin(s);
}

void TConnectionMySQL::SetValues(QWidget *frame) { TakeServer(FrameOf<TConnectionMySQLFrame>(frame)); }

void TConnectionMySQL::GetValues(QWidget *frame) { ShowServer(FrameOf<TConnectionMySQLFrame>(frame)); }

QWidget *TConnectionMySQL::CreateEditFrame() { return new TConnectionMySQLFrame(this); }

// Text names its character set: a database's default may be one that holds
// no more than Latin letters. Longer text goes to LONGTEXT, which does not
// count towards the row's size limit as VARCHAR does. Times keep the
// source's fraction, microseconds where it is not known.
const UniColumnTypes *TConnectionMySQL::ColumnTypes() const
{
    static const UniColumnTypes types{
        .text = "VARCHAR(%1) CHARACTER SET utf8mb4", .maxTextSize = 1000, .memo = "LONGTEXT CHARACTER SET utf8mb4",
        .bytes = "LONGBLOB", .boolean = "BOOLEAN", .smallInt = "SMALLINT", .integer = "INT", .bigInt = "BIGINT",
        .autoInc = "INT AUTO_INCREMENT UNIQUE", .floating = "DOUBLE", .decimal = "DECIMAL(%1,%2)",
        .maxPrecision = 65, .maxScale = 38, .decimalUnsized = "DECIMAL(65,30)", .date = "DATE", .time = "TIME(%1)",
        .dateTime = "DATETIME(%1)", .guid = "VARCHAR(38)", .other = "LONGTEXT CHARACTER SET utf8mb4"};
    return &types;
}
