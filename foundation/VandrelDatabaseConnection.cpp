#include "VandrelDatabaseConnection.h"
#include "dataset/DataSet.h"

#include <QMetaClassInfo>

TOnImportProgress OnImportProgress;

TConnection::TConnection(QObject *parent)
    : TPersistent(parent), FSQL(new TStringList(this))
{
}

TConnection::~TConnection() = default;

void TConnection::SetSQL(TStringList *value)
{
    if (value == FSQL) return;
    if (value)
        FSQL->Assign(value);
    else
        FSQL->Clear();
}

int TConnection::Import(TDataSet *, const QString &, const QString &, const QString &, const QString &)
{
    throw Exception(QStringLiteral("Importing not supported."));
}

QString TConnection::ConnectionName(const QMetaObject *cls)
{
    const int i = cls->indexOfClassInfo("ConnectionName");
    return i < 0 ? QString() : QString::fromUtf8(cls->classInfo(i).value());
}

bool TConnection::ThreadReady(const QMetaObject *cls)
{
    // TConnection declares True, so every connection class finds a value.
    const int i = cls->indexOfClassInfo("ThreadReady");
    return i < 0 || qstricmp(cls->classInfo(i).value(), "True") == 0;
}

void TConnection::CheckSelect(const QString &sql) const
{
    if (!FValidateSelect) return;
    qsizetype start = 0;
    while (start < sql.size() && sql.at(start).unicode() <= 32) ++start;
    const QString head = sql.mid(start, 6);
    for (const char *word : {"DELETE", "UPDATE", "INSERT"})
        if (head.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            throw Exception(QStringLiteral("Only SELECT can be used in OpenQuery"));
}

QString TConnection::ModifyString(const QString &s)
{
    QString result = s;
    if (FOnModifyString) FOnModifyString(this, result);
    return result;
}

const QStringList &TConnection::RuntimeTables()
{
    if (!FRuntimeTables) {
        // The cache exists before GetTables runs, so a failing GetTables
        // leaves what it appended; the list is not fetched again.
        FRuntimeTables = std::make_unique<QStringList>();
        GetTables(*FRuntimeTables);
    }
    return *FRuntimeTables;
}

const QStringList *TConnection::RuntimeFields(const QString &TableName)
{
    const QStringList &tables = RuntimeTables();
    qsizetype index = 0;
    while (index < tables.size() && tables.at(index).compare(TableName, Qt::CaseInsensitive) != 0) ++index;
    if (index == tables.size()) return nullptr;
    if (FRuntimeFieldLists.size() < size_t(tables.size())) FRuntimeFieldLists.resize(tables.size());
    std::unique_ptr<QStringList> &fields = FRuntimeFieldLists[size_t(index)];
    if (!fields) {
        // Ask with the name the database listed: a request that differs in
        // letter case must not cache an empty list on a case-sensitive server.
        auto fetched = std::make_unique<QStringList>();
        GetFields(tables.at(index), *fetched);
        fields = std::move(fetched);
    }
    return fields.get();
}

TDataSet *TConnection::OpenSimpleQuery(const QString &sql)
{
    if (!Active()) Open();
    TDataSet *query = OpenQuery(nullptr, sql, nullptr, false);
    try {
        query->Open();
    } catch (...) {
        delete query;
        throw;
    }
    return query;
}

QString TConnection::ReplaceWildCard(const QString &s)
{
    QString result = s;
    return result.replace(QLatin1Char('*'), QLatin1Char('%'));
}

// ---------------------------------------------------------------------------

QStringList &ConnectionTypes()
{
    static QStringList types;
    return types;
}

namespace connectionregistry {
void registerConnection(const QMetaObject *meta, ClassRegistry::Factory factory)
{
    ClassRegistry::registerClass(meta, std::move(factory), category);
    ConnectionTypes().append(QString::fromLatin1(meta->className()));
}
} // namespace connectionregistry

TConnection *CreateConnection(const QString &ClassName, TComponent *owner)
{
    // Only classes registered as connections: a tab class stored as a
    // connection type must not be created in its place.
    if (ClassRegistry::categoryOf(ClassName) != connectionregistry::category)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
    return static_cast<TConnection *>(ClassRegistry::create(ClassName, owner, &TConnection::staticMetaObject));
}
