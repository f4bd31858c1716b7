/*
 * Carries out TSqlConnection's database operations on one QSqlDatabase registered under FConnName,
 * which is created on first use and removed by the destructor. Each operation that reaches the
 * database first calls EnsureSession. If the session was dropped, EnsureSession reopens it through
 * Open and raises when a transaction was lost with it. Queries and tables are TSqlQuery or
 * TSqlTable datasets bound to the same connection name; their statement text passes through
 * NativeSql, and ApplyParameters fills their parameters. FInTransaction, FSessionWanted and the
 * cached catalogue statements in FCatalog are the shared state, and Close and OpenDatabase reset
 * or set them.
 */
#include "SqlConnection.h"

#include <QSqlError>
#include <QUuid>
#include <memory>

#include "BoundedOpen.h"
#include "ImportDestination.h"
#include "TerminationSignal.h"
#include "VandrelDbExplorerClasses.h"
#include "UniErrors.h"
#include "dataset/SqlSession.h"
#include "dataset/SqlDataSet.h"
#include "dataset/SqlSupport.h"
#include "dataset/SqliteGuard.h"

namespace {

// Appends a line to the text of a line list: it starts after the last line.
void addLine(QString &text, const QString &line)
{
    // CRLF goes in front only when text is non-empty and does not already end in a line feed; an
    // empty text takes the line as it is.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QStringLiteral("\r\n");
    text += line;
}

// The field types whose filter values ApplyFilter passes through ReplaceWildCard.
bool isTextType(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo: return true;
    default: return false;
    }
}

// The other field types ApplyFilter sets filter parameters for; their values pass unchanged.
bool isNumberOrDateType(TFieldType t)
{
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftDateTime: return true;
    default: return false;
    }
}

QString lostTransactionMessage()
{
    return QStringLiteral("The connection to the server was lost, and the open transaction with it: its changes were "
                          "not saved.");
}

} // namespace

void TSqlConnection::ensureDatabase()
{
    // Registered on first use only; each later call finds it by the name, which is unique to this
    // object.
    if (QSqlDatabase::contains(FConnName)) return;
    QSqlDatabase::addDatabase(QtDriverName(), FConnName);
}

QSqlDatabase TSqlConnection::SqlDatabase() const
{
    const_cast<TSqlConnection *>(this)->ensureDatabase();
    // false keeps Qt from opening the connection here; opening is left to OpenDatabase.
    return QSqlDatabase::database(FConnName, false);
}

void TSqlConnection::EnsureSession()
{
    if (!FSessionWanted || !sqlSessionLost(SqlDatabase())) return;
    // Read before Open, so the error reflects whether a transaction was open when the session was
    // lost.
    const bool transactionLost = FInTransaction;
    try {
        Open();
    } catch (...) {
        // Still lost: the next operation tries again.
        FSessionWanted = true;
        throw;
    }
    // The reopened connection is kept, but the operation does not run, because its statements were
    // meant for the lost transaction.
    if (transactionLost) throw EDatabaseError(lostTransactionMessage() + QStringLiteral(" The connection is open again."));
}

void TSqlConnection::endTransaction(bool commit)
{
    QSqlDatabase db = SqlDatabase();
    if (endSqlTransaction(db, commit)) {
        FInTransaction = false;
        return;
    }
    const QSqlError error = db.lastError();
    if (sqlSessionLost(db)) {
        // The server ended the session, and the transaction with it; the
        // next operation opens the connection again.
        forgetSqlTransaction(db);
        FInTransaction = false;
        // The next operation's EnsureSession sees the closed session and reopens it.
        throw EDatabaseError(lostTransactionMessage() + QLatin1Char('\n') + sqlErrorText(error));
    }
    // A transaction whose commit failed is over on most servers; rolling
    // back makes sure of it, so the state stays true to the database.
    if (commit) endSqlTransaction(db, false);
    FInTransaction = false;
    // The original error is raised; the result of the rollback above is ignored.
    raiseSqlError(error);
}

void TSqlConnection::Close()
{
    // Cleared first, so EnsureSession does not take a database closed on purpose for a lost
    // session.
    FSessionWanted = false;
    if (!QSqlDatabase::contains(FConnName)) return;
    // Datasets still open on the connection are closed first, so none reads
    // from a closed connection.
    TSqlDataSet::ConnectionClosing(FConnName);
    // The cached catalogue statements go with the session.
    FCatalog.clear();
    SqlDatabase().close();
    forgetSqlTransaction(SqlDatabase());
    FInTransaction = false;
}

// contains is tested first, so asking about an unused connection does not register its
// QSqlDatabase.
bool TSqlConnection::GetActive() { return QSqlDatabase::contains(FConnName) && SqlDatabase().isOpen(); }

void TSqlConnection::GetTables(QStringList &sl)
{
    EnsureSession();
    sl << UniMetadata::tables(FCatalog, SqlDatabase(), MetadataKind());
}

void TSqlConnection::GetFields(const QString &TableName, QStringList &sl)
{
    EnsureSession();
    sl << UniMetadata::fields(FCatalog, SqlDatabase(), MetadataKind(), TableName);
}

TSqlQuery *TSqlConnection::query(TComponent *owner) const
{
    auto *q = new TSqlQuery(owner);
    q->SetConnectionName(FConnName);
    return q;
}

TSqlQuery *TSqlConnection::asQuery(TDataSet *dataset) const
{
    auto *q = qobject_cast<TSqlQuery *>(dataset);
    if (!q) throw EConvertError(QStringLiteral("Invalid class typecast"));
    return q;
}

void TSqlConnection::ProcessParameters(const QString &sql, TVandrelParams &ParamList)
{
    // A query without owner, deleted on return; it serves only to scan its SQL for parameter
    // names.
    const std::unique_ptr<TSqlQuery> q(query(nullptr));
    q->SetSQL(NativeSql(sql));
    // Each name found is appended with a null value, after any entries ParamList already holds.
    for (const QString &name : q->Params().Names()) ParamList.append(TVandrelParam{name, QVariant()});
}

void TSqlConnection::ApplyParameters(TDataSet *ADataset, const TVandrelParams *ParamList)
{
    // A null list changes nothing. Names the dataset lacks are skipped, and null values clear the
    // parameter instead of setting it.
    if (!ParamList) return;
    for (const TVandrelParam &item : *ParamList) {
        TParam *param = ADataset->FindParam(item.ParamName);
        if (!param) continue;
        if (varIsNull(item.ParamValue))
            param->Clear();
        else
            param->SetValue(item.ParamValue);
    }
}

TDataSet *TSqlConnection::OpenQuery(TComponent *AOwner, const QString &sql, const TVandrelParams *ParamList,
                                    bool UniDirectional)
{
    // The text is checked before any reconnect, so rejected text never reopens a dropped session.
    CheckSelect(sql);
    EnsureSession();
    std::unique_ptr<TSqlQuery> q(query(AOwner));
    q->SetUniDirectional(UniDirectional);
    q->SetSQL(NativeSql(sql));
    ApplyParameters(q.get(), ParamList);
    // The unique_ptr deletes the query if setting SQL or parameters throws; on success it is
    // returned unopened, for the caller to own.
    return q.release();
}

int TSqlConnection::ExecuteQuery(const QString &sql, const TVandrelParams *ParamList)
{
    EnsureSession();
    const std::unique_ptr<TSqlQuery> q(query(nullptr));
    q->SetSQL(NativeSql(sql));
    ApplyParameters(q.get(), ParamList);
    return q->ExecSQL();
}

int TSqlConnection::ExecuteQuery(TDataSet *q, const TVandrelParams *ParamList)
{
    EnsureSession();
    // Raises EConvertError for a dataset that is not a TSqlQuery.
    TSqlQuery *sqlQuery = asQuery(q);
    ApplyParameters(sqlQuery, ParamList);
    return sqlQuery->ExecSQL();
}

TDataSet *TSqlConnection::OpenTable(TComponent *AOwner, const QString &TableName)
{
    EnsureSession();
    // Bound and named but not opened here.
    auto *t = new TSqlTable(AOwner);
    t->SetConnectionName(FConnName);
    t->SetTableName(TableName);
    return t;
}

void TSqlConnection::StartTransaction()
{
    EnsureSession();
    QSqlDatabase db = SqlDatabase();
    if (!beginSqlTransaction(db)) raiseSqlError(db.lastError());
    // Set only once the begin succeeded.
    FInTransaction = true;
}

void TSqlConnection::Commit()
{
    EnsureSession();
    endTransaction(true);
}

void TSqlConnection::Rollback()
{
    EnsureSession();
    endTransaction(false);
}

void TSqlConnection::ApplyFilter(TDataSet *ADataset, const QString &sql, const TVandrelParams *ParamList,
                                 const TFilterItems *FilterList)
{
    EnsureSession();
    TSqlQuery *q = asQuery(ADataset);
    q->Close();
    QString text = sql;
    const QString condition = BuildSQLFromFilter(FilterList);
    if (!condition.isEmpty()) {
        // For sql "SELECT * FROM T" and condition "A = :FltA" the text becomes "SELECT * FROM
        // T\r\n WHERE \r\n(A = :FltA)"; a WHERE anywhere in sql gives " AND " instead.
        addLine(text, sql.toUpper().contains(QLatin1String("WHERE")) ? QStringLiteral(" AND ") : QStringLiteral(" WHERE "));
        addLine(text, QLatin1Char('(') + condition + QLatin1Char(')'));
    }
    q->SetSQL(NativeSql(text));
    if (FilterList) {
        for (const TFilterItem &item : *FilterList) {
            const TFieldType type = TFieldType(item.DataType);
            // Parameter names are Flt plus the field name, with From and To appended for Kind 2.
            // Field types in neither group get no value here.
            const QString stem = QStringLiteral("Flt") + item.FieldName;
            const bool text = isTextType(type);
            if (!text && !isNumberOrDateType(type)) continue;
            auto value = [&](const QVariant &v) {
                return text ? QVariant(ReplaceWildCard(VariantAsString(v))) : v;
            };
            switch (item.Kind) {
            case 0: q->ParamByName(stem)->SetValue(value(item.Value)); break;
            case 2:
                q->ParamByName(stem + QStringLiteral("From"))->SetValue(value(item.Value));
                q->ParamByName(stem + QStringLiteral("To"))->SetValue(value(item.ValueTo));
                break;
            case 7:
                // Kind 7 applies to text fields only, and the converted value gets a trailing %.
                if (text) q->ParamByName(stem)->SetValue(value(item.Value).toString() + QLatin1Char('%'));
                break;
            default: break;
            }
        }
    }
    ApplyParameters(q, ParamList);
    q->Open();
}

QVariant TSqlConnection::Find(const QString &sql, const QString &KeyField, const QString &ResultField,
                              const TVandrelParams *ParamList)
{
    EnsureSession();
    const std::unique_ptr<TSqlQuery> q(query(nullptr));
    QString text = sql;
    // A "where" in any letter case counts, as in ApplyFilter: a second WHERE
    // would be a syntax error.
    addLine(text, (sql.contains(QLatin1String("WHERE"), Qt::CaseInsensitive) ? QStringLiteral("AND ") : QStringLiteral("WHERE "))
                      + KeyField + QStringLiteral(" = :") + KeyField);
    q->SetSQL(NativeSql(text));
    ApplyParameters(q.get(), ParamList);
    q->Open();
    // No row gives a null variant; with several rows, the first row's value is returned.
    if (q->Eof()) return varNull();
    return q->FieldByName(ResultField)->Value();
}

int TSqlConnection::Import(TDataSet *SourceDataset, const QString &TableName, const QString &Fields,
                           const QString &KeyFields, const QString &Mode)
{
    EnsureSession();
    TSqlImportDestination destination(SqlDatabase(), TableName);
    return ImportDataset(SourceDataset, destination, Fields, KeyFields, Mode);
}

QString TSqlConnection::newConnectionId()
{
    // Id128 gives the UUID as bare hex digits, without braces or hyphens.
    return QStringLiteral("vdx_uni_") + QUuid::createUuid().toString(QUuid::Id128);
}

TSqlConnection::TSqlConnection(QObject *parent) : TConnection(parent), FConnName(newConnectionId()) {}

TSqlConnection::~TSqlConnection()
{
    if (QSqlDatabase::contains(FConnName)) {
        // Datasets and the connection are closed before the name is removed from Qt's registry.
        Close();
        QSqlDatabase::removeDatabase(FConnName);
    }
}

void TSqlConnection::OpenDatabase()
{
    QSqlDatabase db = SqlDatabase();
    // Invalid means Qt has no driver under QtDriverName.
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("The Qt Sql driver %1 is not available.").arg(QtDriverName()));
    const int seconds = connectTimeoutSeconds();
    switch (openWithin(db, seconds)) {
    case BoundedOpenResult::Opened: break;
    case BoundedOpenResult::Failed: {
        const QSqlError error = db.lastError();
        // Closed again, so a failed open leaves no half-open connection.
        db.close();
        raiseSqlError(error);
    }
    case BoundedOpenResult::TimedOut: {
        // The stalled attempt keeps its connection until its client library
        // returns; the next open makes a new one.
        FCatalog.clear();
        // With a fresh name, the next SqlDatabase call registers a new QSqlDatabase and leaves the
        // stalled one alone.
        FConnName = newConnectionId();
        const QString target = OpenTarget();
        throw EDatabaseError(
            (target.isEmpty() ? QStringLiteral("The database") : QStringLiteral("The server %1").arg(target))
            + QStringLiteral(" did not answer within %1 seconds, so the connection was not opened. The bound is "
                             "the key ConnectTimeout of section [Settings] in %2.")
                  .arg(seconds)
                  .arg(SettingsFilePath()));
    }
    }
    // A client library may have put its own SIGTERM handler in place.
    TerminationSignal::keepHandler();
    // Before any statement: the user's SQL and the file's schema are outside input.
    hardenSqlite(db);
    try {
        // A failure here closes the connection before the error goes on, so a connection that
        // failed these steps is not left open.
        distrustOdbcSqliteSchema(db);
        AfterConnect();
    } catch (...) {
        Close();
        throw;
    }
    // Set only after every step succeeded; from now on EnsureSession reads a closed database as a
    // lost session.
    FSessionWanted = true;
}
